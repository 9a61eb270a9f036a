#pragma once

// The new-platform prompt: a small modal window of the class "VornPrompt" over the main window in
// which the user names a new platform.

#include <windows.h>

#include <functional>
#include <string>

namespace vorn::ui {

// Opens the prompt and runs its own message loop until it is gone; the accepted name (UTF-8, as
// typed), or an empty text when the user cancelled or the prompt could not be made. The main
// window is disabled meanwhile; a quit message that ends the loop is posted again.
std::string ask_platform_name();

LRESULT CALLBACK prompt_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

namespace faults {
// Test hook, empty in the program: when set it names the platform in place of the prompt.
extern std::function<std::string()> platform_name;
} // namespace faults

} // namespace vorn::ui
