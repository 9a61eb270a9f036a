#pragma once

// The arithmetic of the window's animations: the ease-out cubic glide and the hover fade.

#include <cstdint>

namespace vorn::ui {

// The value of a glide from `from` to `to` that started `elapsed_ms` ago and lasts `duration_ms`:
// to + (from − to) × (1 − e / duration)³ while it runs, else `to`.
double ease_out_cubic(double from, double to, double elapsed_ms, double duration_ms);

// A hover fade of one control: 0 not hovered … 1 hovered.
struct HoverFade {
    float from = 0;
    float to = 0;
    std::int64_t start_ms = 0;
    int duration_ms = 0;
};

inline constexpr int hover_fade_ms = 105;
inline constexpr int tab_slide_ms = 150;

float hover_value(HoverFade const& fade, std::int64_t now_ms);

// Whether the fade is still moving at `now_ms`.
bool hover_fading(HoverFade const& fade, std::int64_t now_ms);

// The fade after the pointer entered (`hovered`) or left the control at `now_ms`; `existing` is
// the control's fade so far, or none for a control that has none yet.
HoverFade retarget_hover(HoverFade const* existing, bool hovered, std::int64_t now_ms);

// The underline under the details tabs: its glide between tab positions.
struct TabUnderline {
    float from = 0;
    float to = 0;
    std::int64_t start_ms = 0;
    bool running = false;
};

// The tab position the underline shows at `now_ms`.
double tab_underline_position(TabUnderline const& underline, std::int64_t now_ms);

// Left edge, in units, of the 30-unit underline bar at position `position` for a details pane at
// `details_left` that is `details_width` wide, with two tabs for the platform settings, else three.
int tab_underline_left(int details_left, int details_width, bool platform_settings, double position);

} // namespace vorn::ui
