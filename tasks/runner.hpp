#pragma once

// Background tasks: every command that reads or changes the library runs as one task on a thread
// of its own, against a `TaskResult` that the window adopts when it arrives. The runner is plain
// C++: the window gives it the task flags it keeps and a poster that hands a finished result to
// the user-interface thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/document.hpp"
#include "tasks/command.hpp"

namespace vorn::device {
class Session;
}

namespace vorn::tasks {

// What a task hands back: written only by the task thread before it is posted, read only by the
// window afterwards.
struct TaskResult {
    Command command{};
    // The edited platform document (first element) or the whole re-read platform list.
    std::vector<vorn::Document> documents;
    std::string message;
    // Empty: success; exactly "已取消": cancelled; else the failure text.
    std::string error;
    std::string notice;
    int game_index = -1;
    // Opening a library: the library root; other commands: the folder of the platform to select.
    std::filesystem::path root;
    std::vector<std::string> notices;
    std::vector<std::uint64_t> missing_games;
    // Opening a handheld library: the new bound handheld.
    std::shared_ptr<device::Session> session;
    // Opening a handheld library: what the reading found left on the handheld by interrupted
    // changes (`device::Library::warnings`), shown once the library is open.
    std::vector<std::string> warnings;
};

using TaskFunction = std::function<void(TaskResult&)>;

inline constexpr std::string_view cancelled_text = "已取消";

// The task flags of the window, owned by the user-interface thread (the cancel flag is read by
// the task thread too).
struct TaskFlags {
    std::thread& thread;
    bool& running;
    bool& quiet;
    bool& cancellable;
    std::atomic<bool>& cancel_requested;
};

struct TaskHooks {
    // Hands the result to the user-interface thread; false when the post did not go through. On
    // success the receiver owns the result.
    std::function<bool(TaskResult*)> post;
    // Whether the receiver still exists, so that a failed post is worth retrying.
    std::function<bool()> receiver_alive;
    // The user-facing text of a failure.
    std::function<std::string(std::exception const&)> describe;
    // Set up and tear down the task thread (the window's COM apartment). `enter` may raise: the
    // task then ends with that error; `leave` runs only after a successful `enter`.
    std::function<void()> enter_thread;
    std::function<void()> leave_thread;
    // Starts a thread; the standard one unless a test says otherwise.
    std::function<std::thread(std::function<void()>)> start_thread;
    // Pause between two attempts of a failed post.
    std::function<void()> wait_before_retry;
};

class TaskRunner {
public:
    TaskRunner(TaskFlags flags, TaskHooks hooks);
    ~TaskRunner();
    TaskRunner(TaskRunner const&) = delete;
    TaskRunner& operator=(TaskRunner const&) = delete;

    // Joins the previous task thread, sets the flags of `command` (its row of facts), clears the cancel flag and
    // starts the thread; returns once it has started. `before_start` runs after the flags are set
    // and before the thread starts (what the thread reads must be ready by then); `after_start`
    // runs once the thread runs, so that the window's panel and command states are brought up
    // while the task already works. When no thread can be started the flags are put back to idle
    // and the error passes to the caller; `after_start` then does not run. An error of
    // `after_start` passes to the caller too, but the task runs on and its result arrives.
    void start(Command command, TaskFunction task, std::function<void()> const& before_start = {},
               std::function<void()> const& after_start = {});

    // The result arrived: joins the thread and returns to idle.
    void finish();

    // The receiver is going away: a result that cannot be posted any more is dropped instead of
    // retried. Then joins the thread.
    void shut_down();

private:
    void thread_main(Command command, TaskFunction task);

    TaskFlags flags_;
    TaskHooks hooks_;
    std::atomic<bool> closing_{false};
};

} // namespace vorn::tasks
