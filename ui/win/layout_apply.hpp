#pragma once

// Applying the layout to the main window's children, and the splitter between the game list and
// the details pane.

#include <windows.h>

#include <map>
#include <vector>

#include "ui/win/window_state.hpp"

namespace vorn::ui {

// One layout pass; `dragging` only while the splitter is dragged.
void layout_main_window(bool dragging);

// Moves, sizes, shows and hides the children in one batch; true when any child changed.
bool apply_layout(std::map<HWND, LayoutEntry> const& layout, HWND parent, bool dragging);

bool view_state_equal(ViewState const& a, ViewState const& b);

// The children that a layout pass for the present state shows.
std::vector<HWND> children_shown_by_layout();

// The splitter. Each returns true when it handled the message.
bool splitter_set_cursor(LPARAM lparam);
void splitter_button_down(int x_pixels, int y_pixels);
void splitter_mouse_move(int x_pixels);
void splitter_button_up(int x_pixels);
void apply_splitter_drag();
void end_splitter_drag();
void invalidate_splitter();

// WM_SETREDRAW true and a full redraw of `window` when the scope ends, while armed.
class EndRedrawGuard {
public:
    explicit EndRedrawGuard(HWND window) : window_(window) {}
    ~EndRedrawGuard();
    EndRedrawGuard(EndRedrawGuard const&) = delete;
    EndRedrawGuard& operator=(EndRedrawGuard const&) = delete;
    void disarm() { window_ = nullptr; }

private:
    HWND window_;
};

} // namespace vorn::ui
