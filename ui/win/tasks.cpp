#include "ui/win/tasks.hpp"

#include <objbase.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "device/hresult.hpp"
#include "device/location.hpp"
#include "device/session.hpp"
#include "library/discovery.hpp"
#include "tasks/commands.hpp"
#include "tasks/open_library.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/commands.hpp"
#include "ui/win/conflicts.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/errors.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/import_report.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/progress_panel.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/status_jobs.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace faults {
std::function<void()> before_task_thread;
} // namespace faults

namespace {

using tasks::Command;
using tasks::ResultPlan;
using tasks::StatusDrop;
using tasks::TaskResult;

// Each command is started by the control of the same identifier.
static_assert(static_cast<int>(Command::open_library) == id_bind_library);
static_assert(static_cast<int>(Command::new_platform) == id_new_platform);
static_assert(static_cast<int>(Command::add_games) == id_add_games);
static_assert(static_cast<int>(Command::delete_game) == id_delete_game);
static_assert(static_cast<int>(Command::set_cover) == id_set_cover);
static_assert(static_cast<int>(Command::set_video) == id_set_video);
static_assert(static_cast<int>(Command::import_package) == id_import_package);
static_assert(static_cast<int>(Command::delete_platform) == id_delete_platform);
static_assert(static_cast<int>(Command::move_game) == id_game_up);
static_assert(static_cast<int>(Command::transfer_game) == id_transfer_game);
static_assert(static_cast<int>(Command::move_platform) == id_platform_up);
static_assert(static_cast<int>(Command::scan_missing_roms) == id_scan_missing_roms);
static_assert(static_cast<int>(Command::replace_rom) == id_replace_rom);

// The window the task thread posts its result to; set before each task starts.
std::atomic<HWND> g_result_target{nullptr};

tasks::TaskHooks window_hooks() {
    tasks::TaskHooks hooks;
    hooks.post = [](TaskResult* result) {
        HWND target = g_result_target.load();
        return target != nullptr &&
               PostMessageW(target, WM_APP + app_task_result, 0, reinterpret_cast<LPARAM>(result)) != FALSE;
    };
    hooks.receiver_alive = [] {
        HWND target = g_result_target.load();
        return target != nullptr && IsWindow(target) != FALSE;
    };
    hooks.describe = [](std::exception const& error) { return exception_text(error); };
    hooks.enter_thread = [] {
        vorn::device::check_hresult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "无法初始化设备传输");
    };
    hooks.leave_thread = [] { CoUninitialize(); };
    hooks.start_thread = [](std::function<void()> body) {
        if (faults::before_task_thread) {
            faults::before_task_thread();
        }
        return std::thread(std::move(body));
    };
    return hooks;
}

// The library that an opened one replaces is freed on a thread of its own: a large one is some
// hundred thousand tables, tens of milliseconds the window need not wait for before it shows the
// new rows. Joined before the next release and when the tasks shut down.
struct Release {
    std::thread thread;
    Release() = default;
    Release(Release const&) = delete;
    Release& operator=(Release const&) = delete;
    ~Release() { wait(); }
    void wait() {
        if (thread.joinable()) {
            thread.join();
        }
    }
};
Release g_release;

void release_in_background(std::vector<vorn::Document>&& documents) {
    g_release.wait();
    if (documents.empty()) {
        return;
    }
    try {
        g_release.thread = std::thread([old = std::move(documents)]() mutable { old.clear(); });
    } catch (...) {
        // No thread: the documents went with the refused function, freed here.
    }
}

tasks::TaskRunner& runner() {
    static tasks::TaskRunner instance(
        tasks::TaskFlags{g_task_thread, g_task_running, g_task_quiet, g_task_cancellable, g_cancel_requested},
        window_hooks());
    return instance;
}

void empty_search_box() {
    g_updating_lists = true;
    SetWindowTextW(control(id_search), L"");
    g_updating_lists = false;
}

void reset_views(ResultPlan const& plan) {
    reset_cover_loader();
    if (plan.drop == StatusDrop::selected) {
        if (vorn::Document const* platform = selected_platform()) {
            drop_status_table(*platform);
        }
    } else if (plan.drop == StatusDrop::all) {
        g_status_tables.clear();
    }
    // The running check ends: its results would name games of the documents before the task.
    submit_status_job(nullptr, nullptr, -1);
    g_shown_platform_root.clear();
}

void adopt_failure(TaskResult& result, ResultPlan const& plan) {
    std::filesystem::path folder = selected_platform_root().value_or(std::filesystem::path());
    int game = g_selected_game;
    if (plan.reread_library && !g_library_root.empty()) {
        try {
            g_platforms = discover_or_empty(g_library_root, {});
            game = -1;
        } catch (...) {
            // The list read before stays.
        }
    }
    refresh_platform_list(folder, game, true, false);
    if (plan.cancelled) {
        set_status_text(g_status_label, tasks::cancelled_text);
        return;
    }
    show_error_box(result.error);
    // What the platforms finished before the failure left behind.
    if (!result.notices.empty()) {
        show_import_report(result);
    }
    show_status_summary();
}

void adopt_success(TaskResult& result, ResultPlan const& plan) {
    if (plan.adopt_library) {
        g_library_root = result.root;
        // The previous handheld, if any, goes here (its last owner removes its mirror).
        g_session = std::move(result.session);
    }
    if (plan.adopt_all_platforms) {
        std::vector<vorn::Document> replaced = std::move(g_platforms);
        g_platforms = std::move(result.documents);
        release_in_background(std::move(replaced));
    }
    if (plan.adopt_selected_platform && !result.documents.empty() && selected_platform() != nullptr) {
        g_platforms[static_cast<std::size_t>(g_selected_platform)] = std::move(result.documents.front());
    }
    std::filesystem::path select = plan.select_result_root ? result.root : std::filesystem::path();
    if (plan.append_platform && !result.documents.empty()) {
        select = result.documents.front().root;
        g_platforms.push_back(std::move(result.documents.front()));
    }
    if (plan.adopt_selected_platform) {
        if (vorn::Document const* platform = selected_platform()) {
            select = platform->root;
        }
    }
    if (plan.anomaly_filter_off) {
        g_anomaly_filter = false;
    }
    if (plan.platform_settings_off) {
        g_platform_settings_shown = false;
    }
    if (plan.platform_settings_on) {
        g_platform_settings_shown = true;
    }
    if (plan.clear_search) {
        empty_search_box();
    }
    int game = plan.select_result_game ? result.game_index : -1;
    if (plan.reorder_in_place) {
        if (StatusTable* table = current_status_table()) {
            apply_display_order(*table, g_platforms[static_cast<std::size_t>(g_selected_platform)]);
        }
        g_selected_game = game;
        rebuild_rows(true, true);
        InvalidateRect(control(id_game_list), nullptr, FALSE);
    } else if (!plan.confirm_missing_roms) {
        refresh_platform_list(select, game, true, plan.keep_status_line);
    }
    if (plan.show_message) {
        set_status_text(g_status_label, result.message);
    }
    if (plan.adopt_library) {
        try {
            remember_library_root(g_session ? device::encode_location(g_session->id_list) : g_library_root.native());
        } catch (std::exception const& error) {
            show_error_box(exception_text(error));
        }
        // What interrupted changes left on the handheld, over the library as it now shows.
        if (!result.warnings.empty()) {
            show_error_box(tasks::library_warnings_text(result.warnings));
        }
    }
    if (plan.confirm_missing_roms) {
        confirm_remove_missing_rom_games(result);
    }
    if (plan.show_import_report) {
        show_import_report(result);
    }
}

} // namespace

void run_task(Command command, tasks::TaskFunction task) {
    g_result_target = g_main_window;
    try {
        // The thread starts before the panel is shown: the task need not wait for the repaints.
        auto prepare = [] {
            KillTimer(g_main_window, timer_autosave);
            reset_progress_throttle();
            g_conflict_answers.clear();
        };
        runner().start(command, std::move(task), prepare, [command] {
            tasks::CommandFacts const& facts = tasks::command_facts(command);
            // The first status is set before the panel comes up, so that the panel's redraw shows
            // it rather than the text before the task.
            set_status_text(g_status_label, facts.first_status);
            if (!facts.quiet) {
                set_progress(true, 0, true);
                layout_main_window(false);
            }
            update_command_states();
            // Painted now, with what the question that started the task left uncovered: a result
            // that comes at once (a refused name) is handled before any waiting paint, and its
            // refresh of the rows and the library would otherwise keep the old status and the
            // question's image on the screen until it ends.
            RedrawWindow(g_main_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        });
    } catch (std::exception const& error) {
        if (!g_task_running) {
            // No thread, so no result will come: the panel goes and the window takes input again.
            layout_main_window(false);
            update_command_states();
            show_status_summary();
        }
        show_error_box(exception_text(error));
    }
}

tasks::TaskContext window_task_context() {
    tasks::TaskContext context;
    context.cancel = &g_cancel_requested;
    context.status = [](std::string_view text) { post_status_text(text); };
    context.progress = [](ImportProgress const& progress, std::string_view label) { report_progress(progress, label); };
    context.collision = ask_import_conflict;
    context.describe = [](std::exception const& error) { return exception_text(error); };
    return context;
}

HWND task_window() {
    return g_result_target.load();
}

void delete_result(TaskResult* result) {
    delete result;
}

void on_task_result(TaskResult* raw) {
    std::unique_ptr<TaskResult> result(raw);
    runner().finish();
    ResultPlan plan = tasks::plan_result(result->command, result->error, g_selected_platform >= 0);
    if (plan.reset_views) {
        reset_views(plan);
    }
    if (!result->error.empty()) {
        adopt_failure(*result, plan);
    } else {
        adopt_success(*result, plan);
    }
    if (g_filter_rebuild_pending && !g_task_running) {
        StatusTable const* table = current_status_table();
        if (table != nullptr && table->unknown_count == 0) {
            rebuild_rows(!g_platform_settings_shown && g_selected_game < 0, true);
        }
    }
    layout_main_window(false);
    update_command_states();
}

void shut_down_tasks() {
    runner().shut_down();
    drop_queued_conflict_questions();
    g_release.wait();
    // A result posted while the window was already closing never reaches the handler: free it.
    MSG message;
    while (g_main_window != nullptr &&
           PeekMessageW(&message, g_main_window, WM_APP + app_task_result, WM_APP + app_task_result, PM_REMOVE)) {
        delete_result(reinterpret_cast<TaskResult*>(message.lParam));
    }
}

} // namespace vorn::ui
