/*
 * Runs one command at a time on a worker thread and works out what its outcome changes in the
 * window. start() sets the shared flags and launches thread_main(), which fills a TaskResult with
 * the task's output or an error text and hands it over through the post hook. finish() then joins
 * the thread and ends the running state, and plan_result() turns the command number and error text
 * into view changes. An empty error text means success.
 */
#include "ui/task_runner.hpp"

#include <chrono>
#include <system_error>

namespace vorn::ui {

TaskKind task_kind(int command) {
    switch (command) {
    case 100: return {false, true, "正在读取游戏库…"};
    case 107:
    case 112: return {false, true, "正在准备导入…"};
    case 109:
    case 110:
    case 156: return {false, true, "正在处理游戏库文件…"};
    case 114:
    case 117: return {true, false, "正在调整顺序…"};
    case 154: return {false, false, "正在检查 ROM…"};
    case 155: return {false, false, "正在移除缺失 ROM 的游戏…"};
    default: return {false, false, "正在处理游戏库文件…"};
    }
}

TaskRunner::TaskRunner(TaskFlags flags, TaskHooks hooks) : flags_(flags), hooks_(std::move(hooks)) {
    // These three hooks get defaults because they are called without a check, and an empty
    // std::function would throw. The enter, leave, post and receiver_alive hooks may stay empty;
    // thread_main() tests for them.
    if (!hooks_.start_thread) {
        hooks_.start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    }
    if (!hooks_.wait_before_retry) {
        hooks_.wait_before_retry = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    }
    if (!hooks_.describe) {
        hooks_.describe = [](std::exception const& error) { return std::string(error.what()); };
    }
}

TaskRunner::~TaskRunner() {
    shut_down();
}

void TaskRunner::start(int command, TaskFunction task, std::function<void()> const& before_start,
                       std::function<void()> const& after_start) {
    // Assigning to a joinable std::thread ends the program, so the previous worker is joined
    // first. That also has to happen before closing_ is reset, since that worker may still be
    // reading it in its retry loop.
    if (flags_.thread.joinable()) {
        flags_.thread.join();
    }
    TaskKind kind = task_kind(command);
    flags_.running = true;
    flags_.quiet = kind.quiet;
    flags_.cancellable = kind.cancellable;
    flags_.cancel_requested.exchange(false);
    closing_ = false;
    try {
        if (before_start) {
            before_start();
        }
        // The closure captures this, so the runner has to outlive the thread; the destructor
        // ensures that by joining.
        flags_.thread = hooks_.start_thread(
            [this, command, task = std::move(task)]() mutable { thread_main(command, std::move(task)); });
    } catch (...) {
        // Without a thread no result ever arrives: back to idle, and the caller shows the error.
        flags_.running = false;
        flags_.quiet = false;
        flags_.cancellable = false;
        throw;
    }
    if (after_start) {
        after_start();
    }
}

void TaskRunner::thread_main(int command, TaskFunction task) {
    auto* result = new TaskResult;
    result->command = command;
    try {
        bool entered = false;
        try {
            if (hooks_.enter_thread) {
                hooks_.enter_thread();
            }
            // Marks that enter_thread returned normally. If it threw, leave_thread is skipped,
            // which keeps the two calls paired.
            entered = true;
            task(*result);
        } catch (...) {
            if (entered && hooks_.leave_thread) {
                hooks_.leave_thread();
            }
            throw;
        }
        if (hooks_.leave_thread) {
            hooks_.leave_thread();
        }
    } catch (std::exception const& error) {
        try {
            result->error = hooks_.describe(error);
        } catch (...) {
            result->error = error.what();
        }
        // plan_result() would read an empty text as success, so a failure with a blank message
        // gets a fixed one.
        if (result->error.empty()) {
            result->error = "任务失败";
        }
    } catch (...) {
        result->error = "任务失败";
    }
    task = nullptr;
    // A result is never lost while the window lives: a post that fails (a full queue) is tried
    // again until it goes through or the window begins to close.
    for (;;) {
        bool posted = false;
        try {
            posted = hooks_.post && hooks_.post(result);
        } catch (...) {
            posted = false;
        }
        // A successful post hands ownership of result to the receiver, so it is not touched again
        // here.
        if (posted) {
            return;
        }
        bool alive = false;
        try {
            alive = hooks_.receiver_alive && hooks_.receiver_alive();
        } catch (...) {
        }
        // Either condition ends the loop and frees the result here. An absent or throwing
        // receiver_alive hook counts as not alive.
        if (closing_ || !alive) {
            delete result;
            return;
        }
        hooks_.wait_before_retry();
    }
}

void TaskRunner::finish() {
    if (flags_.thread.joinable()) {
        flags_.thread.join();
    }
    flags_.running = false;
    flags_.quiet = false;
}

void TaskRunner::shut_down() {
    // Must be set before the join: a worker whose posts keep failing while the receiver lives
    // would otherwise retry for ever. The join still waits for the task itself to return.
    closing_ = true;
    if (flags_.thread.joinable()) {
        flags_.thread.join();
    }
}

ResultPlan plan_result(int command, std::string_view error, bool platform_selected) {
    ResultPlan plan;
    bool failed = !error.empty();
    bool keeps_views = !failed && (command == 114 || command == 117 || command == 154);
    plan.reset_views = !keeps_views;
    if (plan.reset_views) {
        // A success of 107 gives StatusDrop::selected when a platform is selected and
        // StatusDrop::all when none is; a failure gives all in both cases.
        bool edits_selected =
            command == 107 || command == 108 || command == 109 || command == 110 || command == 155 || command == 156;
        if (!failed && platform_selected && edits_selected) {
            plan.drop = StatusDrop::selected;
        } else if (!failed && command == 106) {
            plan.drop = StatusDrop::none;
        } else {
            plan.drop = StatusDrop::all;
        }
    }
    // A failure skips the switch, so nothing is adopted. Cancelling is recognised by an exact
    // match with cancelled_text, and then no error is shown.
    if (failed) {
        plan.reread_library = command != 100;
        plan.cancelled = error == cancelled_text;
        plan.show_error = !plan.cancelled;
        return plan;
    }
    switch (command) {
    case 100:
        plan.adopt_library = true;
        plan.adopt_all_platforms = true;
        plan.anomaly_filter_off = true;
        plan.platform_settings_off = true;
        plan.clear_search = true;
        break;
    case 106:
        plan.append_platform = true;
        plan.platform_settings_on = true;
        plan.show_message = true;
        break;
    case 107:
    case 108:
    case 109:
    case 110:
    case 114:
    case 155:
    case 156:
        plan.adopt_selected_platform = true;
        plan.anomaly_filter_off = command == 107;
        plan.clear_search = command == 107;
        plan.reorder_in_place = command == 114;
        plan.select_result_game = true;
        plan.show_message = true;
        break;
    case 112:
    case 113:
        plan.adopt_all_platforms = true;
        plan.clear_search = command == 113;
        plan.select_result_root = true;
        plan.show_message = true;
        plan.show_import_report = command == 112;
        break;
    case 116:
    case 117:
        plan.adopt_all_platforms = true;
        plan.anomaly_filter_off = command == 116;
        plan.platform_settings_off = command == 116;
        plan.clear_search = command == 116;
        plan.select_result_root = true;
        plan.select_result_game = true;
        plan.show_message = true;
        break;
    case 154: plan.confirm_missing_roms = true; break;
    default: break;
    }
    return plan;
}

} // namespace vorn::ui
