#pragma once

#include <windows.h>

namespace vorn::ui {

// Paints the whole client area of the main window: header, platform column, list area, details
// pane bands and empty states, or the welcome page before a library is bound.
void paint_main_window(HDC dc);

} // namespace vorn::ui
