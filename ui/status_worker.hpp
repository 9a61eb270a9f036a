#pragma once

// The file-status check of the shown platform: one worker thread computes each game's status word
// and shown media in the background and hands them back in batches. At most one job waits; a new
// job replaces it and abandons the running one (generation counter), and no result of an abandoned
// job reaches the window after a newer one was submitted. The window is told through a notifier
// (WM_APP+7 in the program), at most once until it has taken the results.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/document.hpp"
#include "core/media.hpp"
#include "ui/game_rows.hpp"

namespace vorn::device {
class Session;
}

namespace vorn::ui {

struct StatusJobItem {
    // The game's position in the document's games array.
    std::uint64_t index = 0;
    GameFields fields;
};

struct StatusJob {
    std::uint64_t generation = 0;
    // The platform folder (for a handheld, the folder in its local mirror).
    std::filesystem::path platform_root;
    // The bound handheld, empty for a local library: holding it keeps the mirror folder alive while
    // the worker reads it.
    std::shared_ptr<vorn::device::Session> session;
    // In the order they are checked.
    std::vector<StatusJobItem> games;
};

struct StatusResult {
    std::uint64_t index = 0;
    std::string status;
    std::string cover;
    std::string video;
};

// A job for the unknown games of `table`: game `first` first (when it is not negative), then the
// others in display order; games whose status is known are left out. No games without a document
// or a table.
StatusJob build_status_job(vorn::Document const* document, StatusTable const* table, std::int64_t first);

// Batches hold at most this many results, and are handed over at least this often.
inline constexpr std::size_t status_batch_size = 64;
inline constexpr std::chrono::milliseconds status_batch_interval{80};

class StatusWorker {
public:
    using StatusFunction = std::function<GameStatus(std::filesystem::path const& root, GameFields const& fields)>;
    // Tells the window that results wait; false when it could not be told.
    using Notifier = std::function<bool()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` defaults to the monotonic clock.
    StatusWorker(StatusFunction status, Notifier notify, Clock clock = {});
    // Stops and joins the thread when it still runs.
    ~StatusWorker();
    StatusWorker(StatusWorker const&) = delete;
    StatusWorker& operator=(StatusWorker const&) = delete;

    // Starts the thread; raises std::system_error when it cannot.
    void start();

    // Replaces whatever the worker does with `job` (its generation is set here); results not yet
    // taken are thrown away. A job without games only cancels.
    void submit(StatusJob job);

    // The delivered results; the next delivery notifies again.
    std::vector<StatusResult> take_results();

    // Ends the thread after at most one more status call and joins it. Nothing when it does not run.
    void stop();

    bool running() const { return thread_.joinable(); }

private:
    void run() noexcept;
    void check(StatusJob const& job);

    StatusFunction status_;
    Notifier notify_;
    Clock clock_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<StatusJob> pending_;
    std::vector<StatusResult> results_;
    bool stop_ = false;
    bool posted_ = false;
    // The newest job's number: changed only under the mutex, read by the worker also without it.
    std::atomic<std::uint64_t> generation_{0};
    std::thread thread_;
};

// Rows of the game list, inclusive; the whole list by default.
struct RowSpan {
    int first = 0;
    int last = std::numeric_limits<int>::max();
};

struct AppliedStatuses {
    // The selected game got its result.
    bool selected_game = false;
    // Some row's cover text changed.
    bool cover_changed = false;
    // Some status is other than "就绪".
    bool anomaly = false;
    // The rows of `rows` inside `visible` whose game got a result; first -1 when none.
    int first_row = -1;
    int last_row = -1;
};

// Writes results into `table`: status, cover and video of each row named by a result (an index
// past the rows is passed over), and one less unknown for each row that was unknown.
AppliedStatuses apply_status_results(StatusTable& table, std::vector<StatusResult> const& results,
                                     std::filesystem::path const& platform_root, std::vector<std::uint64_t> const& rows,
                                     std::int64_t selected_game, RowSpan visible = {});

} // namespace vorn::ui
