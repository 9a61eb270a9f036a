/*
 * Runs a command's task on its own thread and hands the outcome over as a heap-allocated
 * `TaskResult`. `start` sets the window's flags and launches `thread_main`, which runs the task
 * between the thread hooks, turns an exception into error text and posts the result. The window
 * then calls `finish` to join and return to idle, while `shut_down` tells the posting loop to give
 * up before it joins.
 */
#include "tasks/runner.hpp"

#include <chrono>
#include <system_error>

#include "tasks/commands.hpp"

namespace vorn::tasks {

TaskRunner::TaskRunner(TaskFlags flags, TaskHooks hooks) : flags_(flags), hooks_(std::move(hooks)) {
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

void TaskRunner::start(Command command, TaskFunction task, std::function<void()> const& before_start,
                       std::function<void()> const& after_start) {
    // Assigning a new thread over one that is still joinable would terminate the program.
    if (flags_.thread.joinable()) {
        flags_.thread.join();
    }
    CommandFacts const& facts = command_facts(command);
    flags_.running = true;
    flags_.quiet = facts.quiet;
    flags_.cancellable = facts.cancellable;
    flags_.cancel_requested.exchange(false);
    closing_ = false;
    try {
        if (before_start) {
            before_start();
        }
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

void TaskRunner::thread_main(Command command, TaskFunction task) {
    auto* result = new TaskResult;
    result->command = command;
    try {
        // Tells a failed `enter_thread` from a failed task, since only the latter has a set-up to
        // undo.
        bool entered = false;
        try {
            if (hooks_.enter_thread) {
                hooks_.enter_thread();
            }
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
        // An empty text would read as success.
        if (result->error.empty()) {
            result->error = "任务失败";
        }
    } catch (...) {
        result->error = "任务失败";
    }
    // Releases what the task captured here on the task thread, before the window can see the
    // result.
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
        if (posted) {
            // The receiver owns the result from here on and may already have deleted it.
            return;
        }
        bool alive = false;
        try {
            alive = hooks_.receiver_alive && hooks_.receiver_alive();
        } catch (...) {
        }
        // Nobody took the result, so it is still this thread's to delete.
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
    // Has to precede the join: with a post that keeps failing, the loop would otherwise go on
    // retrying while this thread waits for it.
    closing_ = true;
    if (flags_.thread.joinable()) {
        flags_.thread.join();
    }
}

} // namespace vorn::tasks
