#pragma once

#include <windows.h>

namespace vorn::ui {

// The window procedure of "MorveskNative", the editor's one top-level window.
LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace vorn::ui
