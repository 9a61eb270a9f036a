#pragma once

// One row of facts per command: what the runner sets when the command's task starts, and what the
// window does with the result when it arrives. The window carries the plans out; these are plain
// values, tested natively.

#include <span>
#include <string_view>

#include "tasks/command.hpp"

namespace vorn::tasks {

// Which file-status tables the window drops when it resets its views.
enum class StatusDrop { none, selected, all };

// What a success adopts of its result.
struct SuccessPlan {
    // `documents` is the whole platform list.
    bool adopt_all_platforms = false;
    // `documents[0]` replaces the selected platform.
    bool adopt_selected_platform = false;
    // `documents[0]` is a new platform: appended and selected.
    bool append_platform = false;
    // `root` (and the session of a handheld) become the bound library.
    bool adopt_library = false;
    bool anomaly_filter_off = false;
    bool clear_search = false;
    bool platform_settings_off = false;
    bool platform_settings_on = false;
    // Select the platform of `root` after the refresh (else of the adopted document).
    bool select_result_root = false;
    // Select `game_index` after the refresh.
    bool select_result_game = false;
    // The refresh leaves the status line to the message.
    bool keep_status_line = false;
    bool show_message = false;
    bool show_import_report = false;
    // A reordering of games: the display order is applied in place, no platform refresh.
    bool reorder_in_place = false;
    // A scan for missing ROMs: the result goes to the removal confirmation.
    bool confirm_missing_roms = false;
};

struct CommandFacts {
    Command command{};
    // A reordering: the window swallows input while it runs and shows no task panel.
    bool quiet = false;
    bool cancellable = false;
    // The status line when the task starts.
    std::string_view first_status;
    // A success keeps the covers, the file states and the shown platform on screen.
    bool keeps_views = false;
    // The file-status tables a success drops when it resets the views; `selected` is the selected
    // platform's only, or all when none is selected. A failure drops all.
    StatusDrop drop = StatusDrop::none;
    SuccessPlan success;
};

// The row of `command`; a value outside the table has a row that adopts nothing.
CommandFacts const& command_facts(Command command);

// Every row, in the order of the command values.
std::span<CommandFacts const> command_table();

// How the window adopts a finished result: the success plan of its command (all false after a
// failure), and the view reset and failure handling around it.
struct ResultPlan : SuccessPlan {
    // Reset the covers, the file-status tables (`drop`) and the shown platform.
    bool reset_views = false;
    StatusDrop drop = StatusDrop::none;
    // Re-read the platforms from disk (a failure of any command but the opening).
    bool reread_library = false;
    // A cancellation: "已取消" on the status line and nothing else.
    bool cancelled = false;
    bool show_error = false;
};

// `error` is the result's error text; `platform_selected` whether the window has a selected platform.
ResultPlan plan_result(Command command, std::string_view error, bool platform_selected);

} // namespace vorn::tasks
