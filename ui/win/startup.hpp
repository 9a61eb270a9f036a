#pragma once

// The program's start-up, its message loop and its teardown.

#include <windows.h>

#include <optional>
#include <string>

namespace vorn::ui {

// COM, the common controls, buffered painting and GDI+ for the life of the program; shut down in
// reverse order, after the window-wide objects are released.
class Facilities {
public:
    Facilities();
    ~Facilities();
    Facilities(Facilities const&) = delete;
    Facilities& operator=(Facilities const&) = delete;

private:
    bool com_ = false;
    ULONG_PTR gdiplus_token_ = 0;
};

void register_window_classes(HINSTANCE instance);

// Creates the main window at its start-up size; null when it cannot be created.
HWND create_main_window(HINSTANCE instance);

// The library to open: the first command-line argument, else the remembered `LibraryRoot`.
std::optional<std::wstring> library_to_open();

// The eight accelerators of the main window.
HACCEL create_accelerators();

// Runs the loop until WM_QUIT; the quit message's wParam.
WPARAM run_message_loop(HACCEL accelerators);

// Whether the loop drops `message` while a quiet task runs.
bool drop_while_quiet(MSG const& message);

// Releases the fonts, brushes, image list and logo left by the window.
void release_window_objects();

// The whole program: start-up, loop and teardown; the process exit code.
int run_program(HINSTANCE instance, int show_command);

} // namespace vorn::ui
