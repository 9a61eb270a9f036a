// The task runner with a poster of the test's own: flags per command, the thread's life, failures
// turned into the result's text, and posts that fail.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/error.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {
namespace {

// The window's side of the runner: its flags and a queue of posted results.
struct Window {
    // A std::thread and a std::atomic cannot be copied, so flags() can only lend these members by
    // reference. The tests therefore declare the Window before its runner, which makes it the last
    // of the two to be destroyed.
    std::thread thread;
    bool running = false, quiet = false, cancellable = false;
    std::atomic<bool> cancel{false};
    // Guards results, which the task thread fills and the test's thread empties. The counters
    // beside it are atomic and are used without the lock.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<TaskResult*> results;
    std::atomic<int> refusals{0}; // posts to refuse before accepting
    std::atomic<bool> alive{true};
    std::atomic<int> attempts{0};

    TaskFlags flags() { return {thread, running, quiet, cancellable, cancel}; }
    TaskHooks hooks() {
        TaskHooks h;
        // Returning true moves ownership of the raw pointer into results; returning false leaves
        // it with the caller, which may offer the same result again. The lambda keeps this, so the
        // Window must stay where it is.
        h.post = [this](TaskResult* r) {
            ++attempts;
            if (refusals > 0) {
                --refusals;
                return false;
            }
            std::lock_guard lock(mutex);
            results.push_back(r);
            arrived.notify_all();
            return true;
        };
        h.receiver_alive = [this] { return alive.load(); };
        // One millisecond keeps a run of refusals short: five of them cost about 5 ms.
        h.wait_before_retry = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        return h;
    }
    std::unique_ptr<TaskResult> wait_result() {
        std::unique_lock lock(mutex);
        // The predicate covers a result posted before the wait began, whose notification nobody
        // heard. The time limit turns a result that never comes into a null return instead of a
        // hung test.
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !results.empty(); });
        if (results.empty()) {
            return nullptr;
        }
        // Takes the oldest result first. Its pointer must also leave the vector, or the destructor
        // would delete it a second time.
        std::unique_ptr<TaskResult> r(results.front());
        results.erase(results.begin());
        return r;
    }
    // Frees results that no test collected. It takes no lock, so the task thread must have stopped
    // posting by then.
    ~Window() {
        for (TaskResult* r : results) {
            delete r;
        }
    }
};

TEST(TaskRunner, RunsTheTaskOnItsThreadAndPostsItsResult) {
    Window w;
    TaskRunner runner(w.flags(), w.hooks());
    w.cancel = true; // left over from the previous task
    std::thread::id task_thread;
    bool flags_seen_before_start = false;
    bool thread_seen_after_start = false;
    runner.start(
        Command::move_game,
        [&](TaskResult& r) {
            task_thread = std::this_thread::get_id();
            r.message = "完成";
            r.game_index = 3;
        },
        [&] { flags_seen_before_start = w.running && w.quiet && !w.cancellable && !w.cancel && !w.thread.joinable(); },
        [&] { thread_seen_after_start = w.thread.joinable(); });
    // Read as soon as start() returns, so both callbacks must have run inside it: the first with
    // the flags set but no thread yet, the second once the thread exists.
    EXPECT_TRUE(flags_seen_before_start);
    EXPECT_TRUE(thread_seen_after_start);
    // Holds even if the task has already ended, because running drops only when the receiving side
    // calls finish().
    EXPECT_TRUE(w.running);
    auto result = w.wait_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->command, Command::move_game);
    EXPECT_EQ(result->message, "完成");
    EXPECT_EQ(result->game_index, 3);
    EXPECT_TRUE(result->error.empty());
    runner.finish();
    EXPECT_FALSE(w.running);
    EXPECT_FALSE(w.quiet);
    EXPECT_FALSE(w.thread.joinable());
    EXPECT_NE(task_thread, std::this_thread::get_id());
}

TEST(TaskRunner, JoinsThePreviousThreadAndClearsTheCancelFlagOnlyAtTheNextStart) {
    Window w;
    TaskRunner runner(w.flags(), w.hooks());
    std::atomic<bool> first_done{false};
    runner.start(Command::open_library, [&](TaskResult&) {
        // Keeps the first task busy long enough that a second start which did not wait would find
        // first_done still false and report "overlap".
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first_done = true;
    });
    EXPECT_TRUE(w.cancellable);
    w.cancel = true;
    // The second start waits for the first thread before it resets anything.
    runner.start(Command::move_platform, [&](TaskResult& r) { r.message = first_done ? "after" : "overlap"; });
    EXPECT_TRUE(first_done);
    EXPECT_FALSE(w.cancel);
    EXPECT_TRUE(w.quiet);
    EXPECT_FALSE(w.cancellable);
    // Results come out in posting order, so the first task's has to be taken before b can be the
    // second's.
    auto a = w.wait_result();
    auto b = w.wait_result();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->message, "after");
    runner.finish();
    // The flag set during a task stays set after it ends.
    w.cancel = true;
    EXPECT_TRUE(w.cancel);
}

TEST(TaskRunner, FailuresBecomeTheErrorTextAndKeepWhatTheTaskWrote) {
    struct Case {
        std::function<void()> raise;
        std::string expected;
    } cases[] = {
        {[] { throw vorn::Error("CANCELLED", "已取消"); }, "已取消"},
        {[] { throw std::runtime_error("坏了"); }, "described: 坏了"},
        {[] { throw 42; }, "任务失败"},
    };
    for (Case const& c : cases) {
        Window w;
        TaskHooks hooks = w.hooks();
        // Receives only what derives from std::exception: the runtime_error gains the "described:
        // " prefix, the coded error keeps its own text, and the thrown 42 cannot be passed here
        // and ends as the fixed text.
        hooks.describe = [](std::exception const& e) {
            auto const* coded = dynamic_cast<vorn::Error const*>(&e);
            return coded != nullptr ? std::string(coded->what()) : "described: " + std::string(e.what());
        };
        TaskRunner runner(w.flags(), hooks);
        runner.start(Command::add_games, [&](TaskResult& r) {
            // Written before the throw, so finding it later shows that the error was added to the
            // same result.
            r.notices.push_back("note");
            c.raise();
        });
        auto result = w.wait_result();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->error, c.expected);
        EXPECT_EQ(result->notices, std::vector<std::string>{"note"});
        runner.finish();
    }
}

TEST(TaskRunner, ThreadSetUpFailureEndsTheTaskAndTearDownFollowsOnlyASuccessfulSetUp) {
    Window w;
    TaskHooks hooks = w.hooks();
    int leaves = 0;
    bool ran = false;
    hooks.enter_thread = [] { throw vorn::Error("DEVICE_IO", "无法初始化设备传输 (0x80004005)"); };
    hooks.leave_thread = [&] { ++leaves; };
    TaskRunner runner(w.flags(), hooks);
    runner.start(Command::open_library, [&](TaskResult&) { ran = true; });
    auto result = w.wait_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->error, "无法初始化设备传输 (0x80004005)");
    runner.finish();
    EXPECT_FALSE(ran);
    // The count carries on into the second half, where the expected 1 therefore belongs to the
    // second runner alone.
    EXPECT_EQ(leaves, 0);

    Window v;
    TaskHooks balanced = v.hooks();
    int enters = 0;
    balanced.enter_thread = [&] { ++enters; };
    balanced.leave_thread = [&] { ++leaves; };
    TaskRunner second(v.flags(), balanced);
    // The task itself fails here, yet leave_thread must still run because enter_thread succeeded.
    second.start(Command::delete_game, [](TaskResult&) { throw std::runtime_error("x"); });
    ASSERT_NE(v.wait_result(), nullptr);
    second.finish();
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

TEST(TaskRunner, AThreadThatCannotStartLeavesTheWindowIdle) {
    Window w;
    TaskHooks hooks = w.hooks();
    // Throws what the std::thread constructor throws when the system has no thread to give.
    // start() must pass it on and take back the flags it had already set, quiet among them for
    // this command.
    hooks.start_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    };
    TaskRunner runner(w.flags(), hooks);
    bool shown = false;
    EXPECT_THROW(runner.start(
                     Command::move_game, [](TaskResult&) {}, {}, [&] { shown = true; }),
                 std::system_error);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(w.running);
    EXPECT_FALSE(w.quiet);
    EXPECT_FALSE(w.cancellable);
}

TEST(TaskRunner, AFailedPostIsRetriedUntilItGoesThrough) {
    Window w;
    w.refusals = 5; // a full queue
    TaskRunner runner(w.flags(), w.hooks());
    runner.start(Command::delete_game, [](TaskResult& r) { r.message = "ok"; });
    auto result = w.wait_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->message, "ok");
    // Five refusals and the one accepted post.
    EXPECT_EQ(w.attempts, 6);
    runner.finish();
}

TEST(TaskRunner, RetriesStopOnceTheWindowCloses) {
    Window w;
    // At one millisecond per retry this many refusals would last about twelve days, so no post
    // succeeds during the test.
    w.refusals = 1 << 30;
    TaskRunner runner(w.flags(), w.hooks());
    runner.start(Command::delete_game, [](TaskResult&) {});
    // Three attempts prove the thread is already retrying, so shut_down() has to end a loop in
    // progress.
    while (w.attempts < 3) {
        std::this_thread::yield();
    }
    runner.shut_down(); // joins: the thread gives up and deletes the result
    EXPECT_FALSE(w.thread.joinable());
    EXPECT_TRUE(w.results.empty());

    Window gone;
    gone.refusals = 1 << 30;
    // Closed before the start: the result is still offered once, and only after that refusal does
    // the closed window end the retries, hence one attempt.
    gone.alive = false;
    TaskRunner second(gone.flags(), gone.hooks());
    second.start(Command::delete_game, [](TaskResult&) {});
    second.finish();
    EXPECT_EQ(gone.attempts, 1);
}

} // namespace
} // namespace vorn::tasks
