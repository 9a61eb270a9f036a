#pragma once

// The one 10 ms animation timer of the main window and what each tick advances.

namespace vorn::ui {

void start_animation_timer();
void tick_animations();
void invalidate_tab_indicator();
void invalidate_previews();

// Reads the client-area animation setting; with animation off, every animation comes to rest.
void read_animation_setting();

// Brings every animation to its end state and stops the timer.
void stop_all_animations();

} // namespace vorn::ui
