#pragma once

// Progress of a task as the window shows it: the snapshot a task reports, the throttle of
// reports of one stage, the mailbox that keeps at most one progress message queued, and the
// numbers and the line of the task panel.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "library/import_files.hpp"

namespace vorn::ui {

struct ProgressSnapshot {
    std::string status;
    std::string label;
    int stage = 0;
    std::string item;
    std::uint64_t bytes_done = 0, bytes_total = 0;
    std::uint64_t files_done = 0, files_total = 0;
    std::uint64_t games_done = 0, games_total = 0;
    bool has_progress = false;
};

// Reports of the stage last let through are dropped within 100 ms of it; a new stage always
// passes. Times are monotonic nanoseconds.
class ProgressThrottle {
public:
    // Back to the state of a new task: last stage `done`, time 0.
    void reset();
    // Whether a report of `stage` at `now_ns` passes; a passing report becomes the last one.
    bool admit(int stage, std::int64_t now_ns);

private:
    int last_stage_ = ImportProgress::done;
    std::int64_t last_time_ns_ = 0;
};

// The newest snapshot, shared by the task thread and the window. Posting stores the snapshot and
// sends one notice only when none is pending; taking clears the pending notice.
class ProgressMailbox {
public:
    explicit ProgressMailbox(std::function<bool()> notify) : notify_(std::move(notify)) {}

    void post(ProgressSnapshot snapshot);
    ProgressSnapshot take();
    bool pending();

private:
    std::function<bool()> notify_;
    std::mutex mutex_;
    ProgressSnapshot snapshot_;
    bool posted_ = false;
};

// "准备导入" … "完成" for the stages `preparing` … `done`; empty for any other stage.
std::string_view stage_name(int stage);

// The bar's per-mille for a report: capped at 990 until stage `done`, which gives 1000.
int progress_permille(ProgressSnapshot const& snapshot);

// Preparing without a game total has no measure: the bar sweeps.
bool progress_indeterminate(ProgressSnapshot const& snapshot);

// The task panel's line for a report that carries progress.
std::string progress_line(ProgressSnapshot const& snapshot);

// Bytes in MiB with one decimal and " MB".
std::string format_megabytes(std::uint64_t bytes);

// The eased fill of the bar at `now_ms`: slides from `from` to `target` over 150 ms.
double eased_fill(float from, float target, std::int64_t start_ms, bool running, std::int64_t now_ms);

struct Span {
    int left = 0;
    int right = 0;
    bool operator==(Span const&) const = default;
};

// The indeterminate segment, one fifth of `width`, at `phase` (0 … 1) of its sweep.
Span sweep_segment(int width, double phase);

// The sweep's phase `elapsed_ms` after it started; 0.5 (standing still) without animation.
double sweep_phase(std::int64_t elapsed_ms, bool animations);

} // namespace vorn::ui
