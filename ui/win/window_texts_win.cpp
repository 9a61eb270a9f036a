/*
 * Carries the shared window state into the title, the commands and the labels. The update
 * functions gather globals into plain values, pass them to functions that build a text or a list
 * of enabled states, and write the result to the controls. Refreshing the commands also refreshes
 * the save indicator, and showing the summary also refreshes the title. The globals are read
 * without locks, so these calls belong on the user-interface thread.
 */
#include "ui/win/window_texts.hpp"

#include <optional>

#include "core/text.hpp"
#include "device/session.hpp"
#include "ui/command_states.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"
#include "ui/window_texts.hpp"

namespace vorn::ui {

void update_title() {
    std::string root_name = generic_utf8(g_library_root.filename());
    std::optional<std::string> handheld;
    if (g_session) {
        try {
            handheld = narrow_utf16(g_session->display_name);
        } catch (std::exception const&) {
            // An empty but present name still marks the library as a handheld, so the title keeps
            // its USB suffix instead of falling back to the folder name.
            handheld = std::string();
        }
    }
    std::string title = main_window_title(!g_library_root.empty(), root_name, handheld, g_dirty);
    set_text_if_changed(g_main_window, widen_utf8(title));
}

void update_command_states() {
    // During a quiet task the controls keep their enabled states; only the save indicator below is
    // refreshed.
    if (!g_task_quiet) {
        CommandInputs in;
        in.task_running = g_task_running;
        in.task_quiet = g_task_quiet;
        in.task_cancellable = g_task_cancellable;
        in.library_bound = !g_library_root.empty();
        in.selected_platform = g_selected_platform;
        in.platform_count = static_cast<int>(platform_count());
        in.game_selected = game_is_selected();
        in.platform_settings_shown = g_platform_settings_shown;
        in.dirty = g_dirty;
        auto root = selected_platform_root();
        in.platform_is_library_root = root && root->native() == g_library_root.native();
        StatusTable const* table = current_status_table();
        // The selection may outlive the rows it pointed to: index 5 in a table of 3 rows leaves
        // the position at its default. game_selected is tested first, so -1 never reaches the cast
        // to an unsigned type.
        if (table != nullptr && in.game_selected && static_cast<std::size_t>(g_selected_game) < table->rows.size()) {
            in.selected_game_position =
                static_cast<int>(table->rows[static_cast<std::size_t>(g_selected_game)].position);
        }
        in.game_count = static_cast<int>(selected_platform_game_count());
        for (auto [id, enabled] : command_states(in)) {
            HWND window = control(id);
            // IsWindowEnabled returns a BOOL, so it is reduced to a bool before the comparison.
            // Controls already in the right state are left alone.
            if (window != nullptr && (IsWindowEnabled(window) != FALSE) != enabled) {
                EnableWindow(window, enabled ? TRUE : FALSE);
            }
        }
    }
    update_save_indicator();
}

void update_save_indicator() {
    // Filled by position, and every field is a bool, so reordering SaveState would still compile
    // but show the wrong text.
    SaveState state{g_task_quiet, g_task_running, g_save_failed, g_dirty, g_session != nullptr};
    set_status_text(control(id_save_state), save_indicator_text(state));
}

void update_game_count_label() {
    StatusTable const* table = current_status_table();
    std::size_t unknown = table != nullptr ? static_cast<std::size_t>(table->unknown_count) : 0;
    set_status_text(control(id_game_count), game_count_text(selected_platform_game_count(), g_rows.size(), unknown));
}

void show_status_summary() {
    set_status_text(g_status_label, library_summary_text(!g_library_root.empty(), g_selected_platform >= 0,
                                                         platform_count(), selected_platform_game_count()));
    update_title();
}

void set_status_text(HWND window, std::string_view text) {
    if (window == nullptr) {
        return;
    }
    set_text_if_changed(window, widen_utf8(with_carriage_returns(text)));
}

std::wstring library_display_name() {
    // A session takes precedence over the root path, as it does in the title.
    if (g_session) {
        return g_session->display_name + L" · USB 掌机";
    }
    return g_library_root.native();
}

} // namespace vorn::ui
