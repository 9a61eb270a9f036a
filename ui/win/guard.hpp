#pragma once

// No exception crosses a Win32 frame: every window procedure, subclass procedure and painting
// routine of the window code runs its body through one of these.

#include <windows.h>

#include <functional>

#include "ui/win/handles.hpp"

namespace vorn::ui {

// `body()`, or `fallback()` when the body raises anything at all.
template <typename Body, typename Fallback>
LRESULT no_throw(Body&& body, Fallback&& fallback) noexcept {
    try {
        return body();
    } catch (...) {
        try {
            return fallback();
        } catch (...) {
            return 0;
        }
    }
}

// WM_PAINT: `painter(dc, paint rectangle)` between BeginPaint and EndPaint. A failure while painting
// is dropped here, never shown: a message box would come back with every repaint. EndPaint runs in
// every case, so the update region is validated and no repaint loop follows.
template <typename Painter>
void guarded_paint(HWND window, Painter&& painter) noexcept {
    PaintScope paint(window);
    try {
        painter(paint.dc(), paint.area());
    } catch (...) {
    }
}

namespace faults {

// Test hooks, empty in the program: called before the main window handles a message and before it
// paints. A hook that raises stands for a handler or a painter that fails.
extern std::function<void(UINT message)> before_message;
extern std::function<void()> before_paint;

} // namespace faults

} // namespace vorn::ui
