#pragma once

// The package game selection (WM_APP+5): the modal dialog in which the user picks the games of a
// package to import, with a search, buttons that check or clear every shown game, the copy-ROM
// option, and the import and cancel buttons. The task thread waits for the answer.

#include <windows.h>

#include <functional>
#include <memory>

#include "tasks/package_import.hpp"

namespace vorn::ui {

// wParam of WM_APP+5: a new request in lParam, or the task's wish that the dialog end.
inline constexpr WPARAM selection_request = 0;
inline constexpr WPARAM selection_end = 1;

// WM_APP+5. A request's holder is owned here from now on; whatever happens, the request is done
// when this returns. The end wish ends the dialog that is open, if any.
void on_package_selection(WPARAM kind, LPARAM holder);

// WM_DESTROY: the request whose dialog is open and every one still queued are answered (done,
// not accepted), their holders freed, so that the task waiting for them can be joined.
void drop_package_selections();

INT_PTR CALLBACK package_selection_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

namespace faults {
// Test hooks, empty in the program: `in_selection_dialog` runs once the dialog has opened, inside
// its modal loop; `refuse_selection_dialog` makes the dialog fail to open.
extern std::function<void(HWND dialog)> in_selection_dialog;
extern bool refuse_selection_dialog;
} // namespace faults

} // namespace vorn::ui
