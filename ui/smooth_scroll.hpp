#pragma once

// The wheel glide of the game list and the cover wall: the painter shows a pixel offset that
// glides linearly to its target, each notch extending or turning the glide.

#include <cstdint>

namespace vorn::ui {

struct SmoothScroll {
    // Offset the painter shows, in pixels.
    double pos = 0;
    // Offset at the start of the current glide.
    double start_pos = 0;
    // Offset at its end.
    double target = 0;
    std::int64_t start_ms = 0;
    // 0 while no glide runs.
    std::int64_t duration_ms = 0;
    // `pos` is in use: the painter no longer follows the view's own offset.
    bool active = false;
};

inline constexpr std::int64_t notch_glide_ms = 135;
inline constexpr std::int64_t fine_glide_ms = 48;

// Lines per notch as Windows reports it (3 when the query fails), the view height and the
// distance of one line: the step of one whole notch in pixels.
int wheel_step(int lines_per_notch, int view_height, int line_height);

struct WheelGlide {
    // A glide runs now (the animation timer is wanted).
    bool gliding = false;
    // No glide: the view is to be repainted, since one had been running.
    bool repaint = false;
};

// A wheel turn of `delta` (120 a notch, positive away from the user) over a view resting at
// `offset`, scrollable from 0 to `largest`, with `step` pixels a notch, at `now`.
WheelGlide wheel_glide(SmoothScroll& scroll, int offset, int largest, int delta, int step, std::int64_t now);

// Advances the glide to `now`: `pos` moves linearly, and the glide ends at its target. True while
// it still runs.
bool advance_glide(SmoothScroll& scroll, std::int64_t now);

// The offset shown: round(`pos`) clamped into 0 … largest.
int glide_offset(SmoothScroll const& scroll, int largest);

// The list view's top row for the offset shown, rounded up at the largest offset so that the last
// row can be reached.
int glide_top_index(int offset, int row_height, int largest);

} // namespace vorn::ui
