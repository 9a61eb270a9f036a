/*
 * Turns task reports into the numbers and text of a progress display. The throttle thins out
 * reports by stage and time and holds no lock, while the mailbox guards the newest snapshot with a
 * mutex, so one thread can post while another takes. The remaining functions keep no state: they
 * derive the bar's fill, its moving segment and the text line from a snapshot or from times the
 * caller passes in.
 */
#include "ui/progress_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace vorn::ui {

void ProgressThrottle::reset() {
    last_stage_ = ImportProgress::done;
    last_time_ns_ = 0;
}

bool ProgressThrottle::admit(int stage, std::int64_t now_ns) {
    // A dropped report leaves the stored time alone, so a steady stream still gets through about
    // every 100 ms instead of being held back for good.
    if (stage == last_stage_ && now_ns - last_time_ns_ < 100000000) {
        return false;
    }
    last_stage_ = stage;
    last_time_ns_ = now_ns;
    return true;
}

// The notifier runs with the mutex held, so it must not call back into this mailbox on the same
// thread. If it returns false or throws, `posted_` stays false and the next post tries again; the
// snapshot is kept either way.
void ProgressMailbox::post(ProgressSnapshot snapshot) {
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
    if (!posted_) {
        bool sent = false;
        try {
            sent = notify_ && notify_();
        } catch (...) {
        }
        posted_ = sent;
    }
}

ProgressSnapshot ProgressMailbox::take() {
    std::lock_guard lock(mutex_);
    posted_ = false;
    // Hands out a copy, so a second take without a new post returns the same snapshot.
    return snapshot_;
}

bool ProgressMailbox::pending() {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::string_view stage_name(int stage) {
    static constexpr std::string_view names[] = {"准备导入",   "复制",       "校验",     "备份原文件",
                                                 "检查原文件", "写入游戏库", "保存配置", "完成"};
    static_assert(std::size(names) == ImportProgress::done + 1);
    return stage >= ImportProgress::preparing && stage <= ImportProgress::done ? names[stage] : std::string_view();
}

namespace {

// `total` must not be zero. The cap is applied before the cast, so a `done` far above `total`
// cannot overflow the int: 1 of 3 gives 333, 999 of 1000 gives 990.
int capped_ratio(std::uint64_t done, std::uint64_t total) {
    double ratio = static_cast<double>(done) / static_cast<double>(total) * 1000.0;
    return static_cast<int>(std::min(std::trunc(ratio), 990.0));
}

} // namespace

int progress_permille(ProgressSnapshot const& s) {
    if (s.stage == ImportProgress::done) {
        return 1000;
    }
    if (s.stage == ImportProgress::preparing) {
        return s.games_total != 0 ? capped_ratio(s.games_done, s.games_total) : 0;
    }
    // Bytes are the finer measure; files count only when no byte total is known.
    if (s.bytes_total != 0) {
        return capped_ratio(s.bytes_done, s.bytes_total);
    }
    if (s.files_total != 0) {
        return capped_ratio(s.files_done, s.files_total);
    }
    return 0;
}

bool progress_indeterminate(ProgressSnapshot const& s) {
    return s.stage == ImportProgress::preparing && s.games_total == 0;
}

std::string progress_line(ProgressSnapshot const& s) {
    std::string line;
    if (!s.label.empty()) {
        line += s.label + " · ";
    }
    line += stage_name(s.stage);
    if (s.stage != ImportProgress::preparing) {
        line += " · " + std::to_string(progress_permille(s) / 10) + "% · 文件 " + std::to_string(s.files_done) + " / " +
                std::to_string(s.files_total);
        if (s.bytes_total != 0) {
            line += " · 已复制 " + format_megabytes(s.bytes_done) + " / " + format_megabytes(s.bytes_total);
        }
    } else {
        line += " · 游戏 " + std::to_string(s.games_done) + " / " + std::to_string(s.games_total);
    }
    if (!s.item.empty()) {
        line += " · " + s.item;
    }
    return line;
}

std::string format_megabytes(std::uint64_t bytes) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return buffer;
}

double eased_fill(float from, float target, std::int64_t start_ms, bool running, std::int64_t now_ms) {
    double elapsed = static_cast<double>(now_ms - start_ms);
    if (running && elapsed < 150 && from != target) {
        double rest = 1.0 - elapsed / 150.0;
        // Cubic ease-out: from 0 to 100, after 75 ms `rest` is 0.5 and the fill is already 100 -
        // 12.5 = 87.5.
        return target + (from - target) * rest * rest * rest;
    }
    return target;
}

Span sweep_segment(int width, double phase) {
    int fifth = width / 5;
    // The right edge travels `width` plus one segment, so the segment enters and leaves clipped:
    // at width 500, phase 0 gives 0–0, 0.5 gives 200–300 and 1 gives 500–500.
    int c = static_cast<int>(std::floor(static_cast<double>(width + fifth) * phase));
    return {std::max(0, c - fifth), std::min(width, c)};
}

double sweep_phase(std::int64_t elapsed_ms, bool animations) {
    if (!animations) {
        return 0.5;
    }
    std::int64_t m = elapsed_ms % 1400;
    // `%` keeps the sign of a negative time; -100 becomes 1300.
    if (m < 0) {
        m += 1400;
    }
    return static_cast<double>(m) / 1400.0;
}

} // namespace vorn::ui
