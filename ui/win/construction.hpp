#pragma once

// Building the main window: every child control with its identifier, font, subclasses and
// tooltip, the fonts for the window's dpi, and the logo.

#include <windows.h>

#include <string_view>

namespace vorn::ui {

// The WM_CREATE work; raises when the window cannot be built.
void on_create();

HWND create_child_control(wchar_t const* class_name, wchar_t const* text, DWORD style, int id);

// Creates the five fonts for g_dpi and applies them to the children.
void update_fonts();

} // namespace vorn::ui
