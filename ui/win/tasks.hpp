#pragma once

// The window's task runner: starting a command's task and adopting its result (WM_APP+2).

#include <windows.h>

#include <functional>

#include "tasks/command.hpp"
#include "tasks/context.hpp"
#include "tasks/runner.hpp"

namespace vorn::ui {

// Starts `task` for `command`; returns once its thread has started. When no thread can be
// started the window goes back to idle and shows the error.
void run_task(tasks::Command command, tasks::TaskFunction task);

// What the window gives a task body: its cancel flag, and its status line and progress bar through
// the task thread's bridges. The collision question comes with the file-importing commands.
tasks::TaskContext window_task_context();

// WM_APP+2: `result` is owned here from now on.
void on_task_result(tasks::TaskResult* result);

void delete_result(tasks::TaskResult* result);

// Task thread: the window the running task posts to; null once it is gone.
HWND task_window();

// WM_DESTROY: no result is retried any more; joins the task thread.
void shut_down_tasks();

namespace faults {
// Test hook, empty in the program: runs where the task thread is about to start; an exception
// from it stands for a thread that cannot start.
extern std::function<void()> before_task_thread;
} // namespace faults

} // namespace vorn::ui
