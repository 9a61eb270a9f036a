/*
 * Turns a snapshot of window and task state into a flat list of control ids with their enabled
 * flags, and works out where a moved game or platform lands. Nearly every flag requires that no
 * task runs; cancelling is the reverse. The move functions refuse the same end positions at which
 * the up and down buttons are disabled, so the two must change together.
 */
#include "ui/command_states.hpp"

#include "ui/control_ids.hpp"

namespace vorn::ui {

std::vector<std::pair<int, bool>> command_states(CommandInputs const& in) {
    std::vector<std::pair<int, bool>> states;
    if (in.task_quiet) {
        return states;
    }
    bool idle = !in.task_running;
    bool platform = in.selected_platform >= 0;
    bool game = platform && in.game_selected;
    auto set = [&](std::initializer_list<int> ids, bool enabled) {
        for (int id : ids) {
            states.emplace_back(id, enabled);
        }
    };
    set({id_bind_library}, idle);
    set({id_library_menu, id_new_platform, id_import_package}, idle && in.library_bound);
    set({id_platform_list, id_search, id_game_list, id_add_games, id_cover_wall, id_list_view, id_cover_wall_view},
        idle && platform);
    set({id_delete_game}, idle && platform && game);
    set({id_set_cover, id_set_video, id_locate_rom, id_replace_rom}, idle && game);
    set({id_platform_settings, id_platform_menu, id_game_menu, id_all_games, id_anomaly_filter, id_clear_search,
         id_open_platform_folder, id_edit_default},
        idle && platform);
    set({id_tab_basic, id_tab_media, id_tab_launch, id_launch_mode, id_emulator, id_core},
        idle && platform && (game || in.platform_settings_shown));
    set({id_save_now, id_undo_edits}, idle && in.dirty);
    set({id_platform_up}, idle && in.selected_platform > 0);
    set({id_platform_down}, idle && platform && in.selected_platform + 1 < in.platform_count);
    set({id_delete_platform}, idle && platform && !in.platform_is_library_root);
    // Positions are 1-based: of 5 games, position 1 enables only down, 5 only up, and 2 to 4 both.
    // A game without a position gets neither.
    bool has_row = game && in.selected_game_position.has_value();
    set({id_game_up}, idle && has_row && *in.selected_game_position >= 2);
    set({id_game_down}, idle && has_row && *in.selected_game_position < in.game_count);
    set({id_cancel_task}, in.task_running && in.task_cancellable);
    // Both loops rely on the field ids being consecutive in ControlId: 200 to 206 for the game,
    // 207 to 209 for the platform. An id inserted into either range is switched along with it.
    for (int id = id_game_name; id <= id_game_launch; ++id) {
        states.emplace_back(id, idle && platform && game);
    }
    for (int id = id_platform_name; id <= id_platform_position; ++id) {
        states.emplace_back(id, idle && platform);
    }
    return states;
}

std::optional<std::uint64_t> game_move_target(std::uint64_t position, int step, std::uint64_t games) {
    // Signed, so that stepping up from position 1 gives -1 rather than wrapping. Position 3 with
    // step +1 gives index 3; position 0 is refused separately, because 0 - 1 + 1 would pass as
    // index 0.
    std::int64_t const target = static_cast<std::int64_t>(position) - 1 + step;
    if (position == 0 || target < 0 || static_cast<std::uint64_t>(target) >= games) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(target);
}

std::optional<int> platform_move_target(int selected, int step, int platforms) {
    int const target = selected + step;
    // Without the test on `selected`, no selection (-1) and step +1 would yield index 0.
    if (selected < 0 || target < 0 || target >= platforms) {
        return std::nullopt;
    }
    return target;
}

} // namespace vorn::ui
