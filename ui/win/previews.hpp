#pragma once

// The two cover previews of the details pane (class "VornPreview"): the small thumbnail in its
// head and the large image on the media tab, with the fade-in of a newly selected cover.

#include <windows.h>

#include <cstdint>

namespace vorn::ui {

struct PreviewFade {
    float from = 1;
    float to = 1;
    std::int64_t start_ms = 0;
};
inline constexpr std::int64_t preview_fade_ms = 140;

extern PreviewFade g_preview_fade;

LRESULT CALLBACK preview_wnd_proc(HWND, UINT, WPARAM, LPARAM);

// The fade-in of a cover shown for the first time (when animations are on and a preview shows).
void start_preview_fade();
void rest_preview_fade();

// Timer 3: true while the fade runs.
bool tick_preview_fade(std::int64_t now);

} // namespace vorn::ui
