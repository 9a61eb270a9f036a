#pragma once

// The boxes in which commands ask before they act: message boxes and task dialogs owned by the main
// window. Tests may answer them instead of a user.

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>

namespace vorn::ui {

// A message box over the main window: text and caption from UTF-8 (strictly converted, so invalid
// text raises "UTF8" before anything is shown); the button pressed.
int ask_message_box(std::string_view text, std::string_view caption, UINT style);

struct TaskDialogAnswer {
    // A failure result when the task dialog could not be shown.
    HRESULT result = E_FAIL;
    int button = 0;
    bool verified = false;
};

TaskDialogAnswer show_task_dialog(TASKDIALOGCONFIG const& config);

namespace faults {
// Test hooks, empty in the program: when set they answer in place of the box or dialog.
extern std::function<int(std::wstring const& text, std::wstring const& caption, UINT style)> message_box;
extern std::function<TaskDialogAnswer(TASKDIALOGCONFIG const& config)> task_dialog;
} // namespace faults

} // namespace vorn::ui
