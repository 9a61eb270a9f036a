/*
 * Answers from constant data what a background command needs at its start and what the window does
 * with its result. A table holds a row per command, and the lookup falls back to a spare row for a
 * value without one. The result plan is computed from that row, the error text and whether a
 * platform is selected: an error overrides the row with one common recovery plan, while a success
 * copies the row's plan and settles the view reset. Nothing here changes state, so the functions
 * can be called in any order.
 */
#include "tasks/commands.hpp"

#include <algorithm>
#include <iterator>

#include "tasks/runner.hpp"

namespace vorn::tasks {

namespace {

// The rows hold views of these texts, which stay valid because string literals live as long as the
// program.
constexpr std::string_view reading_library = "正在读取游戏库…";
constexpr std::string_view preparing_import = "正在准备导入…";
constexpr std::string_view handling_files = "正在处理游戏库文件…";
constexpr std::string_view reordering = "正在调整顺序…";

// A success that edits the selected platform: its new document, the game to select, the message.
constexpr SuccessPlan edits_selected{.adopt_selected_platform = true, .select_result_game = true, .show_message = true};

// Designated initializers must follow the field order of the structs, and a field left out keeps
// its default: not quiet, not cancellable, views reset, nothing dropped. The rows ascend by
// command value because `command_table` promises that order; the lookup does not rely on it. A new
// command without a row here silently gets `unknown`.
constexpr CommandFacts table[] = {
    {.command = Command::open_library,
     .cancellable = true,
     .first_status = reading_library,
     .drop = StatusDrop::all,
     .success = {.adopt_all_platforms = true,
                 .adopt_library = true,
                 .anomaly_filter_off = true,
                 .clear_search = true,
                 .platform_settings_off = true}},
    {.command = Command::new_platform,
     .first_status = handling_files,
     .drop = StatusDrop::none,
     .success = {.append_platform = true, .platform_settings_on = true, .show_message = true}},
    {.command = Command::add_games,
     .cancellable = true,
     .first_status = preparing_import,
     .drop = StatusDrop::selected,
     .success = {.adopt_selected_platform = true,
                 .anomaly_filter_off = true,
                 .clear_search = true,
                 .select_result_game = true,
                 .show_message = true}},
    {.command = Command::delete_game,
     .first_status = handling_files,
     .drop = StatusDrop::selected,
     .success = edits_selected},
    {.command = Command::set_cover,
     .cancellable = true,
     .first_status = handling_files,
     .drop = StatusDrop::selected,
     .success = edits_selected},
    {.command = Command::set_video,
     .cancellable = true,
     .first_status = handling_files,
     .drop = StatusDrop::selected,
     .success = edits_selected},
    {.command = Command::import_package,
     .cancellable = true,
     .first_status = preparing_import,
     .drop = StatusDrop::all,
     .success =
         {.adopt_all_platforms = true, .select_result_root = true, .show_message = true, .show_import_report = true}},
    {.command = Command::delete_platform,
     .first_status = handling_files,
     .drop = StatusDrop::all,
     .success = {.adopt_all_platforms = true, .clear_search = true, .select_result_root = true, .show_message = true}},
    {.command = Command::move_game,
     .quiet = true,
     .first_status = reordering,
     .keeps_views = true,
     .success =
         {.adopt_selected_platform = true, .select_result_game = true, .show_message = true, .reorder_in_place = true}},
    {.command = Command::transfer_game,
     .first_status = handling_files,
     .drop = StatusDrop::all,
     .success = {.adopt_all_platforms = true,
                 .anomaly_filter_off = true,
                 .clear_search = true,
                 .platform_settings_off = true,
                 .select_result_root = true,
                 .select_result_game = true,
                 .show_message = true}},
    {.command = Command::move_platform,
     .quiet = true,
     .first_status = reordering,
     .keeps_views = true,
     .success = {.adopt_all_platforms = true,
                 .select_result_root = true,
                 .select_result_game = true,
                 .keep_status_line = true,
                 .show_message = true}},
    {.command = Command::scan_missing_roms,
     .first_status = "正在检查 ROM…",
     .keeps_views = true,
     .success = {.confirm_missing_roms = true}},
    {.command = Command::remove_missing_roms,
     .first_status = "正在移除缺失 ROM 的游戏…",
     .drop = StatusDrop::selected,
     .success = edits_selected},
    {.command = Command::replace_rom,
     .cancellable = true,
     .first_status = handling_files,
     .drop = StatusDrop::selected,
     .success = edits_selected},
};

// Its `command` stays zero, which is no enumerator. A success under this row adopts nothing but
// still resets the views and drops every file-status table.
constexpr CommandFacts unknown{.first_status = handling_files, .drop = StatusDrop::all, .success = {}};

} // namespace

CommandFacts const& command_facts(Command command) {
    // A linear search by the `command` member. Either outcome refers to constants of static
    // storage, so the returned reference never dangles.
    auto row = std::ranges::find(table, command, &CommandFacts::command);
    return row != std::end(table) ? *row : unknown;
}

std::span<CommandFacts const> command_table() {
    return table;
}

// An empty `error` is what marks a success. The plan starts with every flag false, and each branch
// sets only what applies to it.
ResultPlan plan_result(Command command, std::string_view error, bool platform_selected) {
    CommandFacts const& facts = command_facts(command);
    ResultPlan plan;
    if (!error.empty()) {
        // The same for every command: views reset, the platforms re-read (except after a failed
        // opening, which leaves the open library as it was), the error shown unless cancelled.
        plan.reset_views = true;
        plan.drop = StatusDrop::all;
        // For example, a failed `add_games` gives true here and a failed `open_library` gives
        // false.
        plan.reread_library = command != Command::open_library;
        // A cancellation is recognised by its exact text alone, so an error worded differently is
        // shown as a failure.
        plan.cancelled = error == cancelled_text;
        plan.show_error = !plan.cancelled;
        // The success part is still all false here, so nothing of a failed result is adopted.
        return plan;
    }
    // Assigns only the base part; the fields that `ResultPlan` adds keep their values.
    static_cast<SuccessPlan&>(plan) = facts.success;
    plan.reset_views = !facts.keeps_views;
    // When the views are kept, `drop` stays at none whatever the row says.
    if (plan.reset_views) {
        // `delete_game` drops the selected platform's table, but with no platform selected it
        // widens to all. A row with none or all is passed on unchanged.
        plan.drop = facts.drop == StatusDrop::selected && !platform_selected ? StatusDrop::all : facts.drop;
    }
    return plan;
}

} // namespace vorn::tasks
