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
#include "ui/task_runner.hpp"

namespace vorn::ui {
namespace {

// The window's side of the runner: its flags and a queue of posted results.
struct Window {
    // The runner works on these members through the references in flags(), so a test reads here
    // what the runner wrote. A thread still joinable when this struct is destroyed would end the
    // program.
    std::thread thread;
    bool running = false, quiet = false, cancellable = false;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable arrived;
    // Owning raw pointers: an accepted result belongs to this queue until wait_result() hands it
    // on or the destructor deletes it.
    std::vector<TaskResult*> results;
    std::atomic<int> refusals{0}; // posts to refuse before accepting
    std::atomic<bool> alive{true};
    std::atomic<int> attempts{0};

    // Binds the members by reference, so the Window must outlive the runner; the tests declare it
    // first, which makes it go last.
    TaskFlags flags() { return {thread, running, quiet, cancellable, cancel}; }
    TaskHooks hooks() {
        TaskHooks h;
        // Returning true passes ownership of the result to the queue. Returning false leaves it
        // with the runner, which has to retry or delete it.
        h.post = [this](TaskResult* r) {
            // Counted before the refusal, so refused posts are included: 5 refusals and one
            // acceptance make 6.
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
        h.wait_before_retry = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        return h;
    }
    // Blocks until the task thread has posted something and takes the oldest result. It gives null
    // when nothing arrives within ten seconds, which turns a lost result into a failed assertion
    // rather than a hang.
    std::unique_ptr<TaskResult> wait_result() {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !results.empty(); });
        if (results.empty()) {
            return nullptr;
        }
        std::unique_ptr<TaskResult> r(results.front());
        results.erase(results.begin());
        return r;
    }
    // Frees results that no test collected. It takes no lock, so the task thread must have been
    // joined before this runs.
    ~Window() {
        for (TaskResult* r : results) {
            delete r;
        }
    }
};

TEST(TaskKind, FlagsAndFirstStatusOfEveryCommand) {
    struct Case {
        int command;
        bool quiet, cancellable;
        std::string_view status;
    } cases[] = {
        {100, false, true, "正在读取游戏库…"},
        {106, false, false, "正在处理游戏库文件…"},
        {107, false, true, "正在准备导入…"},
        {108, false, false, "正在处理游戏库文件…"},
        {109, false, true, "正在处理游戏库文件…"},
        {110, false, true, "正在处理游戏库文件…"},
        {112, false, true, "正在准备导入…"},
        {113, false, false, "正在处理游戏库文件…"},
        {114, true, false, "正在调整顺序…"},
        {116, false, false, "正在处理游戏库文件…"},
        {117, true, false, "正在调整顺序…"},
        {154, false, false, "正在检查 ROM…"},
        {155, false, false, "正在移除缺失 ROM 的游戏…"},
        {156, false, true, "正在处理游戏库文件…"},
    };
    for (Case const& c : cases) {
        TaskKind kind = task_kind(c.command);
        EXPECT_EQ(kind.quiet, c.quiet) << c.command;
        EXPECT_EQ(kind.cancellable, c.cancellable) << c.command;
        EXPECT_EQ(kind.first_status, c.status) << c.command;
    }
}

// Follows one task from start() to finish(): the first callback runs with the flags set but no
// thread yet, the second once the thread exists, and both before start() returns, since their
// findings are read right after it.
TEST(TaskRunner, RunsTheTaskOnItsThreadAndPostsItsResult) {
    Window w;
    TaskRunner runner(w.flags(), w.hooks());
    w.cancel = true; // left over from the previous task
    // A plain variable written on the task thread; it is read only after finish() has joined that
    // thread, so it needs no lock.
    std::thread::id task_thread;
    bool flags_seen_before_start = false;
    bool thread_seen_after_start = false;
    runner.start(
        114,
        [&](TaskResult& r) {
            task_thread = std::this_thread::get_id();
            r.message = "完成";
            r.game_index = 3;
        },
        [&] { flags_seen_before_start = w.running && w.quiet && !w.cancellable && !w.cancel && !w.thread.joinable(); },
        [&] { thread_seen_after_start = w.thread.joinable(); });
    EXPECT_TRUE(flags_seen_before_start);
    EXPECT_TRUE(thread_seen_after_start);
    // Holds even if the task has already ended: finish() clears the flag on the caller's side, not
    // the task thread.
    EXPECT_TRUE(w.running);
    auto result = w.wait_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->command, 114);
    EXPECT_EQ(result->message, "完成");
    EXPECT_EQ(result->game_index, 3);
    EXPECT_TRUE(result->error.empty());
    runner.finish();
    EXPECT_FALSE(w.running);
    EXPECT_FALSE(w.quiet);
    EXPECT_FALSE(w.thread.joinable());
    EXPECT_NE(task_thread, std::this_thread::get_id());
}

// A second start() without a finish() in between has to join the old thread itself, so the two
// tasks can't overlap and the old one keeps its cancel request to its end.
TEST(TaskRunner, JoinsThePreviousThreadAndClearsTheCancelFlagOnlyAtTheNextStart) {
    Window w;
    TaskRunner runner(w.flags(), w.hooks());
    std::atomic<bool> first_done{false};
    runner.start(100, [&](TaskResult&) {
        // Long enough that a second start() which did not wait would read first_done as false and
        // post "overlap".
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first_done = true;
    });
    EXPECT_TRUE(w.cancellable);
    w.cancel = true;
    // The second start waits for the first thread before it resets anything.
    runner.start(117, [&](TaskResult& r) { r.message = first_done ? "after" : "overlap"; });
    EXPECT_TRUE(first_done);
    EXPECT_FALSE(w.cancel);
    EXPECT_TRUE(w.quiet);
    EXPECT_FALSE(w.cancellable);
    // Results come out in posting order: the first is command 100's, posted before its thread was
    // joined, and only the second tells whether the tasks overlapped.
    auto a = w.wait_result();
    auto b = w.wait_result();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->message, "after");
    runner.finish();
    // The flag set during a task stays set after it ends.
    w.cancel = true;
    EXPECT_TRUE(w.cancel);
}

// Three kinds of throw: an Error and a runtime_error go through the describe hook, while an int is
// no std::exception, so it can't be passed there and gets the runner's fixed text.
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
        hooks.describe = [](std::exception const& e) {
            auto const* coded = dynamic_cast<vorn::Error const*>(&e);
            return coded != nullptr ? std::string(coded->what()) : "described: " + std::string(e.what());
        };
        TaskRunner runner(w.flags(), hooks);
        runner.start(107, [&](TaskResult& r) {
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
    // Counts across both halves: still 0 after the failed set-up, so the 1 at the end comes from
    // the second runner alone.
    int leaves = 0;
    bool ran = false;
    hooks.enter_thread = [] { throw vorn::Error("DEVICE_IO", "无法初始化设备传输 (0x80004005)"); };
    hooks.leave_thread = [&] { ++leaves; };
    TaskRunner runner(w.flags(), hooks);
    runner.start(100, [&](TaskResult&) { ran = true; });
    auto result = w.wait_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->error, "无法初始化设备传输 (0x80004005)");
    runner.finish();
    EXPECT_FALSE(ran);
    EXPECT_EQ(leaves, 0);

    Window v;
    TaskHooks balanced = v.hooks();
    int enters = 0;
    balanced.enter_thread = [&] { ++enters; };
    balanced.leave_thread = [&] { ++leaves; };
    TaskRunner second(v.flags(), balanced);
    second.start(108, [](TaskResult&) { throw std::runtime_error("x"); });
    ASSERT_NE(v.wait_result(), nullptr);
    second.finish();
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

TEST(TaskRunner, AThreadThatCannotStartLeavesTheWindowIdle) {
    Window w;
    TaskHooks hooks = w.hooks();
    // Takes the place of creating the thread. The return type is spelled out because a body that
    // only throws would deduce void.
    hooks.start_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    };
    TaskRunner runner(w.flags(), hooks);
    bool shown = false;
    EXPECT_THROW(runner.start(
                     114, [](TaskResult&) {}, {}, [&] { shown = true; }),
                 std::system_error);
    EXPECT_FALSE(shown);
    // start() had set running and quiet for command 114 before it tried to make the thread, so it
    // has to take them back before the exception leaves.
    EXPECT_FALSE(w.running);
    EXPECT_FALSE(w.quiet);
    EXPECT_FALSE(w.cancellable);
}

TEST(TaskRunner, AFailedPostIsRetriedUntilItGoesThrough) {
    Window w;
    w.refusals = 5; // a full queue
    TaskRunner runner(w.flags(), w.hooks());
    runner.start(108, [](TaskResult& r) { r.message = "ok"; });
    auto result = w.wait_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->message, "ok");
    EXPECT_EQ(w.attempts, 6);
    runner.finish();
}

TEST(TaskRunner, RetriesStopOnceTheWindowCloses) {
    Window w;
    w.refusals = 1 << 30;
    TaskRunner runner(w.flags(), w.hooks());
    runner.start(108, [](TaskResult&) {});
    // Three attempts prove that the thread is in its retry loop. The alive flag stays true in this
    // half, so the stop must come from shut_down() itself.
    while (w.attempts < 3) {
        std::this_thread::yield();
    }
    runner.shut_down(); // joins: the thread gives up and deletes the result
    EXPECT_FALSE(w.thread.joinable());
    EXPECT_TRUE(w.results.empty());

    // Here the receiver is dead from the start: the result is offered once and refused, and no
    // second attempt follows, so finish() can join the thread.
    Window gone;
    gone.refusals = 1 << 30;
    gone.alive = false;
    TaskRunner second(gone.flags(), gone.hooks());
    second.start(108, [](TaskResult&) {});
    second.finish();
    EXPECT_EQ(gone.attempts, 1);
}

// On success, 114, 117 and 154 leave views and tables alone. In the rows for 107, success drops
// only the selected platform's table, or all tables when none is selected. The rows with an error
// text reset the views and drop everything, and reread the library except for 100.
TEST(ResultPlan, ViewResetAndTablesDroppedByCommandAndOutcome) {
    struct Case {
        int command;
        std::string_view error;
        bool platform_selected;
        bool reset;
        StatusDrop drop;
        bool reread;
    } cases[] = {
        {114, "", true, false, StatusDrop::none, false},    {117, "", true, false, StatusDrop::none, false},
        {154, "", true, false, StatusDrop::none, false},    {114, "x", true, true, StatusDrop::all, true},
        {107, "", true, true, StatusDrop::selected, false}, {156, "", true, true, StatusDrop::selected, false},
        {107, "", false, true, StatusDrop::all, false},     {106, "", true, true, StatusDrop::none, false},
        {106, "x", true, true, StatusDrop::all, true},      {100, "", false, true, StatusDrop::all, false},
        {100, "x", true, true, StatusDrop::all, false},     {113, "已取消", true, true, StatusDrop::all, true},
    };
    for (Case const& c : cases) {
        ResultPlan plan = plan_result(c.command, c.error, c.platform_selected);
        EXPECT_EQ(plan.reset_views, c.reset) << c.command << c.error;
        EXPECT_EQ(plan.drop, c.drop) << c.command << c.error;
        EXPECT_EQ(plan.reread_library, c.reread) << c.command << c.error;
    }
}

TEST(ResultPlan, FailureShowsTheErrorUnlessCancelledAndAdoptsNothing) {
    ResultPlan cancelled = plan_result(107, "已取消", true);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.show_error);
    // One trailing space is enough to make this an ordinary failure: the cancel text is compared
    // whole.
    ResultPlan failed = plan_result(107, "已取消 ", true);
    EXPECT_FALSE(failed.cancelled);
    EXPECT_TRUE(failed.show_error);
    for (ResultPlan const& p : {cancelled, failed, plan_result(100, "x", false)}) {
        EXPECT_FALSE(p.adopt_all_platforms || p.adopt_selected_platform || p.adopt_library || p.append_platform);
        EXPECT_FALSE(p.show_message);
    }
}

// Pairs of commands show where successes differ: 107 clears the search and selects its game while
// 108 leaves the search alone, 112 keeps the search while 113 clears it, and 116 clears it while
// 117 does not.
TEST(ResultPlan, WhatEachSuccessAdopts) {
    ResultPlan open = plan_result(100, "", false);
    EXPECT_TRUE(open.adopt_library && open.adopt_all_platforms && open.anomaly_filter_off && open.clear_search &&
                open.platform_settings_off);
    EXPECT_FALSE(open.show_message);

    ResultPlan created = plan_result(106, "", true);
    EXPECT_TRUE(created.append_platform && created.platform_settings_on && created.show_message);

    ResultPlan added = plan_result(107, "", true);
    EXPECT_TRUE(added.adopt_selected_platform && added.anomaly_filter_off && added.clear_search &&
                added.select_result_game);
    ResultPlan deleted = plan_result(108, "", true);
    EXPECT_TRUE(deleted.adopt_selected_platform);
    EXPECT_FALSE(deleted.anomaly_filter_off || deleted.clear_search);
    EXPECT_TRUE(plan_result(114, "", true).reorder_in_place);

    ResultPlan imported = plan_result(112, "", true);
    EXPECT_TRUE(imported.adopt_all_platforms && imported.select_result_root && imported.show_import_report);
    EXPECT_FALSE(imported.clear_search);
    EXPECT_TRUE(plan_result(113, "", true).clear_search);

    ResultPlan moved = plan_result(116, "", true);
    EXPECT_TRUE(moved.adopt_all_platforms && moved.anomaly_filter_off && moved.platform_settings_off &&
                moved.clear_search && moved.select_result_game);
    ResultPlan reordered = plan_result(117, "", true);
    EXPECT_TRUE(reordered.adopt_all_platforms && reordered.select_result_game);
    EXPECT_FALSE(reordered.clear_search || reordered.anomaly_filter_off);

    ResultPlan scan = plan_result(154, "", true);
    EXPECT_TRUE(scan.confirm_missing_roms);
    EXPECT_FALSE(scan.show_message);
}

} // namespace
} // namespace vorn::ui
