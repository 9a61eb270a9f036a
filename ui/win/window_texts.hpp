#pragma once

// Keeps the title, the command states, the status line, the save indicator and the game count in
// step with the window and task state.

#include <windows.h>

#include <string>
#include <string_view>

namespace vorn::ui {

void update_title();
void update_command_states();
void update_save_indicator();
void update_game_count_label();
void show_status_summary();

// Sets a static control's text from UTF-8, with a carriage return before every bare line feed.
void set_status_text(HWND control, std::string_view text);

// The bound library as the header and the import dialogs name it.
std::wstring library_display_name();

} // namespace vorn::ui
