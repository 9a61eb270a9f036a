#pragma once

// The task panel: the task thread's progress bridges, the WM_APP+1 handler and the progress bar
// with its eased fill and indeterminate sweep.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/progress_model.hpp"

namespace vorn::ui {

inline constexpr UINT_PTR subclass_progress = 20;

// Task thread: a file operation's progress (any record with the fields of an import progress),
// throttled per stage.
void report_progress_snapshot(ProgressSnapshot snapshot);

template <typename Progress>
void report_progress(Progress const& progress, std::string_view label) {
    ProgressSnapshot s;
    s.label = std::string(label);
    s.stage = static_cast<int>(progress.stage);
    s.item = progress.item;
    s.bytes_done = progress.bytes_done;
    s.bytes_total = progress.bytes_total;
    s.files_done = progress.files_done;
    s.files_total = progress.files_total;
    s.games_done = progress.games_done;
    s.games_total = progress.games_total;
    s.has_progress = true;
    report_progress_snapshot(std::move(s));
}

// Task thread: a plain status text, never throttled.
void post_status_text(std::string_view text);

// Stores the snapshot and posts WM_APP+1 unless one is pending.
void post_progress(ProgressSnapshot snapshot);

// `run_task`: the throttle of a new task (last stage `done`, time 0) and the window the bridges post to.
void reset_progress_throttle();

// WM_APP+1.
void on_progress_message();

void show_progress(ProgressSnapshot const& snapshot);

void set_progress(bool indeterminate, int permille, bool restart);

// The fill the bar shows now (0 … 1).
double progress_fill_now();

// Timer 3: repaints the bar while it moves; true while the sweep or the fill still moves.
bool tick_progress_bar(std::int64_t now);

LRESULT CALLBACK progress_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

} // namespace vorn::ui
