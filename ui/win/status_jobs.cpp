/*
 * Keeps one background worker that checks the files of games and brings what it finds into the
 * status table of the selected platform, then into the list, covers and labels. A job is stamped
 * with the current session when it is submitted; the worker posts a message, and on_status_results
 * takes the waiting results and applies them. Submitting and taking results do nothing while no
 * worker exists.
 */
#include "ui/win/status_jobs.hpp"

#include <memory>
#include <vector>

#include "core/media.hpp"
#include "ui/control_ids.hpp"
#include "ui/status_worker.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace faults {
std::function<void()> after_status_worker_start;
} // namespace faults

namespace {

std::unique_ptr<StatusWorker> g_status_worker;

} // namespace

void start_status_worker() {
    // The worker posts to the window it was started for; it never reads the window's globals.
    HWND target = g_main_window;
    auto worker = std::make_unique<StatusWorker>(
        [](std::filesystem::path const& root, GameFields const& fields) { return game_status(root, fields); },
        [target] { return PostMessageW(target, WM_APP + app_file_status, 0, 0) != FALSE; });
    // Started before it is shared: if start() throws, g_status_worker stays empty and the local
    // pointer frees the worker.
    worker->start();
    g_status_worker = std::move(worker);
    if (faults::after_status_worker_start) {
        faults::after_status_worker_start();
    }
}

void stop_status_worker() {
    if (g_status_worker) {
        g_status_worker->stop();
        g_status_worker.reset();
    }
}

void submit_status_job(vorn::Document const* document, StatusTable const* table, int first) {
    if (!g_status_worker) {
        return;
    }
    StatusJob job = build_status_job(document, table, first);
    job.session = g_session;
    g_status_worker->submit(std::move(job));
}

void drop_status_table(vorn::Document const& document) {
    auto found = find_status_table(document.root);
    if (found != g_status_tables.end()) {
        g_status_tables.erase(found);
    }
}

void on_status_results() {
    if (!g_status_worker) {
        return;
    }
    std::vector<StatusResult> results = g_status_worker->take_results();
    StatusTable* table = current_status_table();
    if (table == nullptr || results.empty()) {
        return;
    }
    RowRange visible = visible_row_range();
    // The range's end is exclusive and the span's last row inclusive: 5 to 15 becomes 5 to 14, and
    // 0 to 0 becomes 0 to -1.
    RowSpan span{static_cast<int>(visible.first), static_cast<int>(visible.end) - 1};
    AppliedStatuses applied =
        apply_status_results(*table, results, g_shown_platform_root, g_rows, g_selected_game, span);
    if (applied.selected_game) {
        show_media_labels();
        update_path_tooltips();
        request_preview_cover();
    }
    if (applied.cover_changed) {
        ++g_rows_version;
        update_tile_aspect(true);
        request_visible_covers();
    }
    if (applied.anomaly && g_anomaly_filter) {
        g_filter_rebuild_pending = true;
    }
    // While a game is still unknown, a task runs or edits are unsaved, the pending flag stays set
    // for a later call. After a rebuild the row numbers in `applied` no longer fit, hence the
    // return.
    if (g_filter_rebuild_pending && table->unknown_count == 0 && !g_task_running && !g_dirty) {
        rebuild_rows(g_selected_game < 0 && !g_platform_settings_shown, true);
        return;
    }
    invalidate_list_rows(applied.first_row, applied.last_row);
    update_game_count_label();
    if (g_anomaly_filter && g_rows.empty() && table->unknown_count == 0) {
        // The empty list changes from "正在检查文件" to "未发现文件异常".
        InvalidateRect(g_main_window, nullptr, FALSE);
    }
}

} // namespace vorn::ui
