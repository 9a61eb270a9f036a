/*
 * Checks game files on a worker thread and merges the answers into the status table. A job built
 * from the unknown rows goes through `submit` to `run`, which has `check` work it off and append
 * batches to `results_`; the notifier then announces them, `take_results` collects them and
 * `apply_status_results` writes them into the rows. One mutex guards the waiting job, the results
 * and both flags. The generation number lets the worker notice, between two games, that its job is
 * out of date.
 */
#include "ui/status_worker.hpp"

#include <algorithm>
#include <utility>

namespace vorn::ui {

// An empty status marks a game as unknown. The job's generation is left for `submit` to set, and
// its `session` is not filled in here.
StatusJob build_status_job(vorn::Document const* document, StatusTable const* table, std::int64_t first) {
    StatusJob job;
    if (document != nullptr) {
        job.platform_root = document->root;
    }
    if (document == nullptr || table == nullptr || table->unknown_count == 0) {
        return job;
    }
    std::size_t games = game_count(*document);
    auto add = [&](std::uint64_t index) {
        // The table and the document may differ in length, so the index has to fit both before
        // either is read.
        if (index >= table->rows.size() || index >= games || !table->rows[index].status.empty()) {
            return;
        }
        job.games.push_back({index, read_game_fields(*game_table(*document, static_cast<std::size_t>(index)))});
    };
    job.games.reserve(static_cast<std::size_t>(table->unknown_count));
    if (first >= 0) {
        add(static_cast<std::uint64_t>(first));
    }
    for (std::uint64_t index : table->order) {
        // Once the job holds every unknown game there is nothing more to find.
        if (job.games.size() >= table->unknown_count) {
            break;
        }
        // `first` was already added ahead of the others and must not be checked twice.
        if (first < 0 || index != static_cast<std::uint64_t>(first)) {
            add(index);
        }
    }
    return job;
}

StatusWorker::StatusWorker(StatusFunction status, Notifier notify, Clock clock)
    : status_(std::move(status)), notify_(std::move(notify)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] { return std::chrono::steady_clock::now(); };
    }
}

StatusWorker::~StatusWorker() {
    stop();
}

void StatusWorker::start() {
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared before the thread exists; after an earlier `stop` the new thread would otherwise
        // end at once.
        stop_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void StatusWorker::submit(StatusJob job) {
    std::optional<StatusJob> replaced;
    {
        std::lock_guard lock(mutex_);
        // Raising the number under the same lock that clears `results_` makes a running `check`
        // give up and keeps its late batch out. `posted_` stays as it is: a notice already sent is
        // still to be answered by `take_results`, which may then return an empty list.
        job.generation = generation_.load() + 1;
        generation_.store(job.generation);
        results_.clear();
        replaced = std::move(pending_);
        pending_.reset();
        if (!job.games.empty()) {
            pending_ = std::move(job);
        }
    }
    // A replaced job may hold the last reference to a handheld's session: it goes outside the lock.
    replaced.reset();
    ready_.notify_one();
}

std::vector<StatusResult> StatusWorker::take_results() {
    std::lock_guard lock(mutex_);
    std::vector<StatusResult> taken = std::move(results_);
    results_.clear();
    posted_ = false;
    return taken;
}

// Waits for a status call in progress, since that cannot be interrupted. It must not be called on
// the worker thread, which would then join itself.
void StatusWorker::stop() {
    std::optional<StatusJob> dropped;
    {
        std::lock_guard lock(mutex_);
        generation_.store(generation_.load() + 1);
        stop_ = true;
        dropped = std::move(pending_);
        pending_.reset();
    }
    dropped.reset();
    ready_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StatusWorker::run() noexcept {
    for (;;) {
        std::optional<StatusJob> job;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wake-ups, a notice sent before the wait began, and the
            // wake-up from a job without games.
            ready_.wait(lock, [this] { return stop_ || pending_.has_value(); });
            if (stop_) {
                return;
            }
            job = std::move(pending_);
            pending_.reset();
        }
        try {
            check(*job);
        } catch (...) {
            // Only an allocation can fail here; the job is abandoned and the worker waits again.
        }
        // The job goes here, outside the lock (it may release a handheld's session).
    }
}

void StatusWorker::check(StatusJob const& job) {
    // Dating the last delivery back by one interval sends the first result off alone, so the game
    // put first in the job shows up without waiting for a batch to fill.
    auto last = clock_() - status_batch_interval;
    std::vector<StatusResult> batch;
    for (std::size_t i = 0; i < job.games.size(); ++i) {
        if (generation_.load() != job.generation) {
            return;
        }
        StatusJobItem const& item = job.games[i];
        GameStatus s;
        try {
            s = status_(job.platform_root, item.fields);
        } catch (...) {
            // A file-system error or an allocation failure for this one game.
            s = GameStatus{status_file_problem, {}, {}};
        }
        batch.push_back({item.index, std::move(s.status), std::move(s.cover), std::move(s.video)});
        bool last_item = i + 1 == job.games.size();
        // The time is looked at only after a game is done, so a slow status call can stretch a
        // batch beyond 80 ms.
        if (batch.size() < status_batch_size && clock_() - last < status_batch_interval && !last_item) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Checked again under the lock, because a newer job may have arrived during the status
            // call; past this point `submit` has to wait, and it will clear whatever is added
            // here.
            if (generation_.load() != job.generation) {
                return;
            }
            results_.insert(results_.end(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
            if (!posted_) {
                try {
                    // Runs with the mutex held, so the notifier must only post its message:
                    // calling `submit`, `take_results` or `stop` from it would deadlock. After a
                    // failure the results stay in `results_`, and the next batch notifies again.
                    posted_ = notify_();
                } catch (...) {
                    posted_ = false;
                }
            }
        }
        batch.clear();
        last = clock_();
    }
}

AppliedStatuses apply_status_results(StatusTable& table, std::vector<StatusResult> const& results,
                                     std::filesystem::path const& platform_root, std::vector<std::uint64_t> const& rows,
                                     std::int64_t selected_game, RowSpan visible) {
    AppliedStatuses applied;
    for (StatusResult const& result : results) {
        if (result.index >= table.rows.size()) {
            continue;
        }
        GameRow& row = table.rows[result.index];
        // Read before the status is overwritten, so that a repeated result for the same game does
        // not lower the count twice.
        bool was_unknown = row.status.empty();
        row.status = widen_row_text(result.status);
        if (set_row_cover(row, platform_root, result.cover)) {
            applied.cover_changed = true;
        }
        row.video = result.video;
        if (was_unknown && table.unknown_count > 0) {
            --table.unknown_count;
        }
        if (result.status != status_ready) {
            applied.anomaly = true;
        }
        if (selected_game >= 0 && result.index == static_cast<std::uint64_t>(selected_game)) {
            applied.selected_game = true;
        }
        int shown = row_of_game(rows, &table, static_cast<std::int64_t>(result.index));
        // The test for `shown >= 0` keeps out a negative row even when `visible.first` is
        // negative.
        if (shown >= visible.first && shown <= visible.last && shown >= 0) {
            // -1 means no row yet, so the first hit sets `first_row` directly: hits in rows 7, 3
            // and 5 give the span 3 to 7, which may include rows without a result.
            applied.first_row = applied.first_row < 0 ? shown : std::min(applied.first_row, shown);
            applied.last_row = std::max(applied.last_row, shown);
        }
    }
    return applied;
}

} // namespace vorn::ui
