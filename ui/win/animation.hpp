#pragma once

// The one 10 ms animation timer of the main window and what each tick advances.

#include <cstdint>
#include <functional>

#include "ui/smooth_scroll.hpp"

namespace vorn::ui {

void start_animation_timer();

// After a wheel turn: a glide that stopped is repainted with `repaint` when one had run; one that
// runs is advanced by the animation timer, or, when no timer runs, at once to `end_ms` by `step`.
void follow_wheel_glide(WheelGlide glide, std::int64_t end_ms, std::function<void()> const& repaint,
                        std::function<bool(std::int64_t)> const& step);
void tick_animations();
void invalidate_tab_indicator();
void invalidate_previews();

// Reads the client-area animation setting; with animation off, every animation comes to rest.
void read_animation_setting();

// Brings every animation to its end state and stops the timer.
void stop_all_animations();

} // namespace vorn::ui
