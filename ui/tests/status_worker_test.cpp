// The file-status worker with a status function and a notifier of the test's own: the job it is
// given, its batches, its single notification, stale jobs and stopping, and how the window writes
// the results into a table.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/text.hpp"
#include "ui/status_worker.hpp"

namespace vorn::ui {
namespace {

using namespace std::chrono_literals;

vorn::Document document_of(std::size_t games) {
    std::string text = "platform = \"P\"\n";
    for (std::size_t i = 0; i < games; ++i) {
        // Display order is the reverse of file order.
        text += "[[games]]\nname = \"g" + std::to_string(i) + "\"\nfile = \"g" + std::to_string(i) +
                ".bin\"\nsort = \"" + std::to_string(900000 - i) + "\"\n";
        if (i == 1) {
            text += "cover = \"c1.png\"\n";
        }
    }
    vorn::Document d;
    d.root = "/lib/P";
    d.text = text;
    d.table = parse_config_text(text);
    return d;
}

std::vector<std::uint64_t> indices(StatusJob const& job) {
    std::vector<std::uint64_t> out;
    for (StatusJobItem const& item : job.games) {
        out.push_back(item.index);
    }
    return out;
}

TEST(StatusJobs, TheFirstGameThenTheUnknownOnesInDisplayOrder) {
    vorn::Document d = document_of(5);
    StatusTable table = make_status_table(d);
    ASSERT_EQ(table.order, (std::vector<std::uint64_t>{4, 3, 2, 1, 0}));
    StatusJob job = build_status_job(&d, &table, 2);
    EXPECT_EQ(job.platform_root, d.root);
    EXPECT_EQ(indices(job), (std::vector<std::uint64_t>{2, 4, 3, 1, 0}));
    EXPECT_EQ(job.games[3].fields.name, "g1");
    EXPECT_EQ(job.games[3].fields.file, "g1.bin");
    EXPECT_EQ(job.games[3].fields.cover, "c1.png");
    EXPECT_FALSE(job.games[3].fields.video);

    // Known statuses are not checked again, the first game included.
    table.rows[2].status = L"就绪";
    table.rows[0].status = L"文件缺失";
    table.unknown_count = 3;
    EXPECT_EQ(indices(build_status_job(&d, &table, 2)), (std::vector<std::uint64_t>{4, 3, 1}));
    EXPECT_EQ(indices(build_status_job(&d, &table, -1)), (std::vector<std::uint64_t>{4, 3, 1}));

    // Nothing to check: no table, no document, nothing unknown.
    EXPECT_TRUE(build_status_job(&d, nullptr, 0).games.empty());
    EXPECT_TRUE(build_status_job(nullptr, nullptr, -1).games.empty());
    EXPECT_TRUE(build_status_job(nullptr, nullptr, -1).platform_root.empty());
    table.unknown_count = 0;
    EXPECT_TRUE(build_status_job(&d, &table, 2).games.empty());
}

StatusJob numbered_job(std::uint64_t first, std::size_t count) {
    StatusJob job;
    job.platform_root = "/lib/P";
    for (std::size_t i = 0; i < count; ++i) {
        StatusJobItem item;
        item.index = first + i;
        item.fields.name = "g" + std::to_string(first + i);
        job.games.push_back(item);
    }
    return job;
}

// A worker over a test clock that moves only when the status function moves it.
class Worker : public ::testing::Test {
protected:
    using Status = StatusWorker::StatusFunction;

    void make(Status status) {
        worker_ = std::make_unique<StatusWorker>(
            std::move(status),
            [this] {
                ++notified_;
                return notify_succeeds_.load();
            },
            [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms_.load())); });
        worker_->start();
    }

    // Takes results until `count` have come (or 10 s have passed).
    std::vector<StatusResult> collect(std::size_t count) {
        std::vector<StatusResult> all;
        auto end = std::chrono::steady_clock::now() + 10s;
        while (all.size() < count && std::chrono::steady_clock::now() < end) {
            for (StatusResult& r : worker_->take_results()) {
                all.push_back(std::move(r));
            }
            std::this_thread::sleep_for(1ms);
        }
        return all;
    }

    // Waits until the notifier was called `count` times (or 10 s have passed).
    bool wait_for_notifications(int count) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (notified_ < count) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::unique_ptr<StatusWorker> worker_;
    std::atomic<int> notified_{0};
    std::atomic<bool> notify_succeeds_{true};
    std::atomic<std::int64_t> clock_ms_{1000000};
};

TEST_F(Worker, TheFirstResultAtOnceThenBatchesOfSixtyFour) {
    // The status function takes what was delivered before each game.
    std::vector<std::size_t> delivered;
    make([&](std::filesystem::path const& root, GameFields const& fields) {
        EXPECT_EQ(root, std::filesystem::path("/lib/P"));
        delivered.push_back(worker_->take_results().size());
        return GameStatus{"就绪", "cover of " + fields.name, ""};
    });
    worker_->submit(numbered_job(0, 150));
    ASSERT_TRUE(wait_for_notifications(4));
    worker_->stop();
    std::vector<StatusResult> last = worker_->take_results();
    ASSERT_EQ(last.size(), 21u);
    EXPECT_EQ(last.back().index, 149u);
    EXPECT_EQ(last.back().cover, "cover of g149");
    ASSERT_EQ(delivered.size(), 150u);
    std::vector<std::pair<std::size_t, std::size_t>> batches; // (game before which it was seen, size)
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        if (delivered[i] != 0) {
            batches.emplace_back(i, delivered[i]);
        }
    }
    EXPECT_EQ(batches, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {65, 64}, {129, 64}}));
}

TEST_F(Worker, ABatchIsHandedOverOnceEightyMillisecondsHavePassed) {
    std::vector<std::size_t> delivered;
    make([&](std::filesystem::path const&, GameFields const&) {
        delivered.push_back(worker_->take_results().size());
        clock_ms_ += 30;
        return GameStatus{"就绪", "", ""};
    });
    worker_->submit(numbered_job(0, 8));
    ASSERT_TRUE(wait_for_notifications(4));
    worker_->stop();
    // Game 0 at once; then 1, 2 (60 ms) wait and 3 makes 90 ms; then 4, 5, 6; then the last alone.
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 0, 0, 3, 0, 0, 3}));
    EXPECT_EQ(worker_->take_results().size(), 1u);
}

TEST_F(Worker, OneNotificationUntilTheResultsAreTaken) {
    std::atomic<int> checked{0};
    make([&](std::filesystem::path const&, GameFields const&) {
        ++checked;
        return GameStatus{"就绪", "", ""};
    });
    worker_->submit(numbered_job(0, 200));
    auto end = std::chrono::steady_clock::now() + 10s;
    while (checked < 200 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(20ms);
    // Four deliveries (1, 64, 64, 71), one notification.
    EXPECT_EQ(notified_, 1);
    EXPECT_EQ(worker_->take_results().size(), 200u);

    // Once taken, the next delivery notifies again; a notification that did not go through is
    // tried again at the next delivery.
    notify_succeeds_ = false;
    worker_->submit(numbered_job(0, 2));
    EXPECT_EQ(collect(2).size(), 2u);
    EXPECT_EQ(notified_, 3);
    notify_succeeds_ = true;
    worker_->submit(numbered_job(0, 1));
    EXPECT_EQ(collect(1).size(), 1u);
    EXPECT_EQ(notified_, 4);
}

TEST_F(Worker, NoResultOfAnAbandonedJobAfterANewerOneWasSubmitted) {
    std::mutex m;
    std::condition_variable cv;
    bool in_old = false;
    bool release = false;
    int old_calls = 0;
    make([&](std::filesystem::path const& root, GameFields const&) {
        if (root == std::filesystem::path("/old") && ++old_calls == 2) {
            std::unique_lock lock(m);
            in_old = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            // Time for a delivery: the batch reaches the lock and finds the newer job.
            clock_ms_ += 100;
        }
        return GameStatus{root == "/old" ? "旧" : "新", "", ""};
    });
    // The old job's first game was delivered and its second is being checked.
    StatusJob old_job = numbered_job(100, 50);
    old_job.platform_root = "/old";
    worker_->submit(std::move(old_job));
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return in_old; });
    }
    // Undelivered and delivered results of the old job go with the submission.
    StatusJob fresh = numbered_job(0, 3);
    fresh.platform_root = "/new";
    worker_->submit(std::move(fresh));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    std::vector<StatusResult> all = collect(3);
    std::this_thread::sleep_for(20ms);
    for (StatusResult& r : worker_->take_results()) {
        all.push_back(std::move(r));
    }
    ASSERT_EQ(all.size(), 3u);
    for (StatusResult const& r : all) {
        EXPECT_LT(r.index, 3u);
        EXPECT_EQ(r.status, "新");
    }
}

TEST_F(Worker, AnEmptyJobOnlyCancels) {
    std::atomic<int> checked{0};
    make([&](std::filesystem::path const&, GameFields const&) {
        ++checked;
        std::this_thread::sleep_for(2ms);
        return GameStatus{"就绪", "", ""};
    });
    worker_->submit(numbered_job(0, 100000));
    while (checked == 0) {
        std::this_thread::sleep_for(1ms);
    }
    worker_->submit(StatusJob{});
    int at_cancel = checked;
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(checked, at_cancel + 1);
    EXPECT_TRUE(worker_->take_results().empty());
}

TEST_F(Worker, StopsWithinOneStatusCall) {
    std::atomic<int> checked{0};
    make([&](std::filesystem::path const&, GameFields const&) {
        ++checked;
        std::this_thread::sleep_for(5ms);
        return GameStatus{"就绪", "", ""};
    });
    worker_->submit(numbered_job(0, 100000));
    while (checked < 3) {
        std::this_thread::sleep_for(1ms);
    }
    int at_stop = checked;
    worker_->stop();
    EXPECT_FALSE(worker_->running());
    EXPECT_LE(checked, at_stop + 1);
    // Stopping twice, and a worker started again, work as the first time.
    worker_->stop();
    worker_->start();
    worker_->submit(numbered_job(0, 2));
    EXPECT_EQ(collect(2).size(), 2u);
}

TEST_F(Worker, AGameWhoseCheckFailsIsAFileProblem) {
    make([](std::filesystem::path const&, GameFields const& fields) -> GameStatus {
        if (fields.name == "g1") {
            throw std::filesystem::filesystem_error("denied", std::make_error_code(std::errc::permission_denied));
        }
        if (fields.name == "g2") {
            throw std::bad_alloc();
        }
        return GameStatus{"就绪", "c.png", "v.mp4"};
    });
    worker_->submit(numbered_job(0, 4));
    std::vector<StatusResult> all = collect(4);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].status, "就绪");
    EXPECT_EQ(all[0].cover, "c.png");
    for (std::size_t i : {1, 2}) {
        EXPECT_EQ(all[i].index, i);
        EXPECT_EQ(all[i].status, "文件异常");
        EXPECT_EQ(all[i].cover, "");
        EXPECT_EQ(all[i].video, "");
    }
    EXPECT_EQ(all[3].status, "就绪");
}

TEST(StatusResults, WriteIntoTheTableAndSayWhatChanged) {
    vorn::Document d = document_of(5);
    StatusTable table = make_status_table(d);
    table.rows[3].status = L"封面缺失";
    table.unknown_count = 4;
    // Rows shown: games 4, 3, 1 (positions 1, 2, 4).
    std::vector<std::uint64_t> rows = {4, 3, 1};
    std::vector<StatusResult> results = {
        {3, "就绪", "", ""},                       // was known: the count stays
        {1, "就绪", "c1.png", "v1.mp4"},           // cover as before
        {0, "文件缺失", "media/g0/cover.png", ""}, // not shown
        {9, "就绪", "", ""},                       // past the rows: passed over
    };
    AppliedStatuses a = apply_status_results(table, results, d.root, rows, 1);
    EXPECT_EQ(table.unknown_count, 2u);
    EXPECT_EQ(table.rows[3].status, L"就绪");
    EXPECT_EQ(table.rows[1].video, "v1.mp4");
    EXPECT_EQ(table.rows[0].status, L"文件缺失");
    EXPECT_EQ(table.rows[0].cover_path, d.root / "media/g0/cover.png");
    EXPECT_TRUE(a.selected_game);
    EXPECT_TRUE(a.cover_changed);
    EXPECT_TRUE(a.anomaly);
    EXPECT_EQ(a.first_row, 1);
    EXPECT_EQ(a.last_row, 2);

    // Within a visible span; a known row twice still never goes below zero.
    table.unknown_count = 0;
    a = apply_status_results(table, {{1, "就绪", "c1.png", "v1.mp4"}, {4, "就绪", "", ""}}, d.root, rows, -1,
                             RowSpan{0, 1});
    EXPECT_EQ(table.unknown_count, 0u);
    EXPECT_FALSE(a.selected_game);
    EXPECT_FALSE(a.cover_changed);
    EXPECT_FALSE(a.anomaly);
    EXPECT_EQ(a.first_row, 0);
    EXPECT_EQ(a.last_row, 0);
}

} // namespace
} // namespace vorn::ui
