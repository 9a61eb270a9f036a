#pragma once

// Saving a platform document from the window: the safe local save, or with a bound handheld the
// save of its mirror's configuration and the commit onto the handheld.

#include "core/document.hpp"

namespace vorn::ui {

// Held for the duration of a handheld save: whether it runs on the user-interface thread, and the
// task flag from before. While armed, its end puts the flag back (`restore_busy_flag`).
struct BusyGuard {
    bool on_ui_thread = false;
    bool previous = false;
    bool armed = false;
    BusyGuard() = default;
    BusyGuard(BusyGuard const&) = delete;
    BusyGuard& operator=(BusyGuard const&) = delete;
    ~BusyGuard();
};

// Saves `document` in place; raises what the save raises, with the document (and, for a handheld,
// the mirror's configuration file) as it was. Callable on the user-interface thread and on the
// task thread. On the user-interface thread a handheld save shows the window as busy meanwhile:
// every command refused, the autosave timer stopped, "正在保存到掌机，请保持连接…".
void save_platform_document(vorn::Document& document);

// User-interface thread only: `g_task_running` as it was before the save, and the command states.
void restore_busy_flag(BusyGuard const& guard);

} // namespace vorn::ui
