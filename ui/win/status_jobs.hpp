#pragma once

// The window side of the file-status worker: one worker for the life of the main window, the jobs
// the window hands it, and the results it brings back (WM_APP+7).

#include <functional>

#include "core/document.hpp"
#include "ui/game_rows.hpp"

namespace vorn::ui {

// Starts the worker for the main window (from on_create); raises when its thread cannot start.
void start_status_worker();

// Ends the running check after at most one more game and joins the worker. Nothing when it does
// not run.
void stop_status_worker();

// Replaces whatever the worker does with a check of the unknown games of `table`, game `first`
// first; without a table (or with nothing unknown) it only cancels.
void submit_status_job(vorn::Document const* document, StatusTable const* table, int first);

// Erases the platform's table, so that its statuses are checked again.
void drop_status_table(vorn::Document const& document);

// WM_APP+7: the results that wait go into the selected platform's table.
void on_status_results();

namespace faults {
// Test hook, empty in the program: runs in on_create right after the worker started; an
// exception from it stands for a later failure of the creation.
extern std::function<void()> after_status_worker_start;
} // namespace faults

} // namespace vorn::ui
