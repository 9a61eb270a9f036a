#include "ui/win/platform_save.hpp"

#include <memory>

#include "core/save.hpp"
#include "tasks/handheld.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

BusyGuard::~BusyGuard() {
    if (armed) {
        restore_busy_flag(*this);
    }
}

void restore_busy_flag(BusyGuard const& guard) {
    if (guard.on_ui_thread) {
        g_task_running = guard.previous;
        update_command_states();
    }
}

void save_platform_document(vorn::Document& document) {
    // A task body reads the bound handheld on the task thread: while it runs the window changes none
    // of the library state.
    std::shared_ptr<vorn::device::Session> session = g_session;
    if (!session) {
        save_document(document);
        return;
    }
    BusyGuard guard;
    guard.on_ui_thread =
        g_main_window != nullptr && GetWindowThreadProcessId(g_main_window, nullptr) == GetCurrentThreadId();
    guard.previous = g_task_running;
    guard.armed = true;
    if (guard.on_ui_thread) {
        g_task_running = true;
        KillTimer(g_main_window, timer_autosave);
        update_command_states();
        set_status_text(g_status_label, "正在保存到掌机，请保持连接…");
        // The transfer blocks this thread: the busy state is painted first.
        UpdateWindow(g_main_window);
    }
    tasks::save_platform_document(document, session);
    restore_busy_flag(guard);
    guard.armed = false;
}

} // namespace vorn::ui
