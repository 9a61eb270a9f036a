#pragma once

// Which command controls of the main window are enabled, from the window and task state.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::ui {

struct CommandInputs {
    bool task_running = false;
    bool task_quiet = false;
    bool task_cancellable = false;
    bool library_bound = false;
    int selected_platform = -1;
    int platform_count = 0;
    bool game_selected = false;
    bool platform_settings_shown = false;
    bool dirty = false;
    // The selected platform's folder is the library root itself (a single-platform library).
    bool platform_is_library_root = false;
    // The list position of the selected game's status row, when it has one.
    std::optional<int> selected_game_position;
    // Number of games of the selected platform.
    int game_count = 0;
};

// The enabled state of every command control, by control id; empty while a quiet task runs (no
// control changes its state then).
std::vector<std::pair<int, bool>> command_states(CommandInputs const& in);

// The 0-based list position a game at the 1-based `position` moves to by `step` (-1 up, +1 down);
// none past either end of the platform's `games`.
std::optional<std::uint64_t> game_move_target(std::uint64_t position, int step, std::uint64_t games);

// The index the platform at `selected` moves to by `step`; none past either end of `platforms`.
std::optional<int> platform_move_target(int selected, int step, int platforms);

} // namespace vorn::ui
