// The command table against the window's tables of commands: the flags and the first status text
// of each command, what a success reads of its result and what else it changes, and the plan of a
// failure.

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "tasks/commands.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {
namespace {

// The names whose flag is set, in the order given.
std::string named(std::initializer_list<std::pair<bool, char const*>> flags) {
    // Joins with single spaces and none at the ends: flags on, off, on for a, b, c give "a c".
    // With no flag set the result is the empty string, which the failure tests compare against.
    std::string names;
    for (auto const& [on, name] : flags) {
        if (on) {
            names += names.empty() ? "" : " ";
            names += name;
        }
    }
    return names;
}

// What a success reads of its result, named by the result's fields.
std::string reads(SuccessPlan const& p) {
    // The order of these entries fixes the word order in the expected strings. `root` can come
    // from two flags: `adopt_library` puts it first, as in "root session documents", while
    // `select_result_root` puts it after the documents, as in "documents root message".
    return named({{p.adopt_library, "root session"},
                  {p.adopt_all_platforms, "documents"},
                  {p.append_platform, "documents[0]:new"},
                  {p.adopt_selected_platform || p.confirm_missing_roms, "documents[0]"},
                  {p.select_result_root, "root"},
                  {p.select_result_game, "game_index"},
                  {p.show_message, "message"},
                  {p.show_import_report, "notices notice"},
                  {p.confirm_missing_roms, "missing_games"}});
}

// What else a success changes in the window.
std::string changes(SuccessPlan const& p) {
    // `confirm_missing_roms` counts on both sides: in `reads` it yields "documents[0]
    // missing_games", and here it yields "confirm".
    return named({{p.anomaly_filter_off, "filter-off"},
                  {p.clear_search, "clear-search"},
                  {p.platform_settings_off, "settings-off"},
                  {p.platform_settings_on, "settings-on"},
                  {p.keep_status_line, "keep-status"},
                  {p.reorder_in_place, "in-place"},
                  {p.confirm_missing_roms, "confirm"}});
}

// Expected values are written out as literals, not taken from `command_table`, so a changed row,
// status text or plan flag has to be changed here as well.
TEST(CommandTable, EveryCommandHasItsFlagsFirstTextAndSuccessPlan) {
    struct Case {
        Command command;
        // The number behind the enumerator, checked on its own so that renumbering a command fails
        // even if its name stays.
        int id;
        bool quiet, cancellable;
        std::string_view first_status;
        // The opposite of the plan's `reset_views`: true expects the views to be left alone.
        bool keeps_views;
        StatusDrop drop; // with a platform selected
        std::string_view reads, changes;
    } cases[] = {
        {Command::open_library, 100, false, true, "正在读取游戏库…", false, StatusDrop::all, "root session documents",
         "filter-off clear-search settings-off"},
        {Command::new_platform, 106, false, false, "正在处理游戏库文件…", false, StatusDrop::none,
         "documents[0]:new message", "settings-on"},
        {Command::add_games, 107, false, true, "正在准备导入…", false, StatusDrop::selected,
         "documents[0] game_index message", "filter-off clear-search"},
        {Command::delete_game, 108, false, false, "正在处理游戏库文件…", false, StatusDrop::selected,
         "documents[0] game_index message", ""},
        {Command::set_cover, 109, false, true, "正在处理游戏库文件…", false, StatusDrop::selected,
         "documents[0] game_index message", ""},
        {Command::set_video, 110, false, true, "正在处理游戏库文件…", false, StatusDrop::selected,
         "documents[0] game_index message", ""},
        {Command::import_package, 112, false, true, "正在准备导入…", false, StatusDrop::all,
         "documents root message notices notice", ""},
        {Command::delete_platform, 113, false, false, "正在处理游戏库文件…", false, StatusDrop::all,
         "documents root message", "clear-search"},
        {Command::move_game, 114, true, false, "正在调整顺序…", true, StatusDrop::none,
         "documents[0] game_index message", "in-place"},
        {Command::transfer_game, 116, false, false, "正在处理游戏库文件…", false, StatusDrop::all,
         "documents root game_index message", "filter-off clear-search settings-off"},
        {Command::move_platform, 117, true, false, "正在调整顺序…", true, StatusDrop::none,
         "documents root game_index message", "keep-status"},
        {Command::scan_missing_roms, 154, false, false, "正在检查 ROM…", true, StatusDrop::none,
         "documents[0] missing_games", "confirm"},
        {Command::remove_missing_roms, 155, false, false, "正在移除缺失 ROM 的游戏…", false, StatusDrop::selected,
         "documents[0] game_index message", ""},
        {Command::replace_rom, 156, false, true, "正在处理游戏库文件…", false, StatusDrop::selected,
         "documents[0] game_index message", ""},
    };
    // Sorts the commands by value and folds duplicates together, so a command entered twice in
    // `cases` adds nothing to the size compared below.
    std::set<Command> listed;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(static_cast<int>(c.command), c.id);
        CommandFacts const& facts = command_facts(c.command);
        EXPECT_EQ(facts.command, c.command);
        EXPECT_EQ(facts.quiet, c.quiet);
        EXPECT_EQ(facts.cancellable, c.cancellable);
        EXPECT_EQ(facts.first_status, c.first_status);

        // The empty error text stands for success, and `true` for a platform being selected.
        ResultPlan success = plan_result(c.command, "", true);
        EXPECT_EQ(success.reset_views, !c.keeps_views);
        EXPECT_EQ(success.drop, c.drop);
        // A success sets none of the three flags that belong to a failure.
        EXPECT_FALSE(success.reread_library || success.cancelled || success.show_error);
        EXPECT_EQ(reads(success), c.reads);
        EXPECT_EQ(changes(success), c.changes);
        listed.insert(c.command);
    }
    // One row per command, in the order of their values.
    ASSERT_EQ(command_table().size(), listed.size());
    // The sizes were asserted equal first, so stepping `expected` once per row cannot run past the
    // end of the set. As the set ascends, a table row out of order fails at the first position
    // that differs.
    auto expected = listed.begin();
    for (CommandFacts const& row : command_table()) {
        EXPECT_EQ(row.command, *expected++);
    }
}

TEST(CommandTable, WithoutASelectedPlatformASuccessDropsEveryTable) {
    for (CommandFacts const& row : command_table()) {
        SCOPED_TRACE(static_cast<int>(row.command));
        ResultPlan plan = plan_result(row.command, "", false);
        // Without a selection there is no single platform to drop for, so `selected` widens to
        // `all`. For example, `add_games` goes from `selected` to `all`, `move_game` keeps its
        // views and expects `none`, and `delete_platform` stays at `all`.
        StatusDrop expected = row.keeps_views                    ? StatusDrop::none
                              : row.drop == StatusDrop::selected ? StatusDrop::all
                                                                 : row.drop;
        EXPECT_EQ(plan.drop, expected);
    }
}

TEST(ResultPlan, AFailureResetsEverythingRereadsUnlessOpeningAndAdoptsNothing) {
    for (CommandFacts const& row : command_table()) {
        // The second text differs from the cancel text only by a trailing space, which pins the
        // comparison as exact: it has to count as an error to show, not as a cancellation. The
        // third is an ordinary failure.
        for (std::string_view error : {"已取消", "已取消 ", "磁盘已满"}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(row.command)) + " " + std::string(error));
            // A platform is passed as selected, yet the drop expected below is `all`: a failure
            // does not narrow it to the selected platform as some successes do.
            ResultPlan plan = plan_result(row.command, error, true);
            EXPECT_TRUE(plan.reset_views);
            EXPECT_EQ(plan.drop, StatusDrop::all);
            // `open_library` is the one command whose failure asks for no rereading.
            EXPECT_EQ(plan.reread_library, row.command != Command::open_library);
            // Together with the next check this makes the two flags exclusive: each failure is
            // either cancelled or shown, not both and not neither.
            EXPECT_EQ(plan.cancelled, error == cancelled_text);
            EXPECT_EQ(plan.show_error, error != cancelled_text);
            // An empty string means that no flag named in `reads` is set, so nothing of the failed
            // result is taken over.
            EXPECT_EQ(reads(plan), "");
            EXPECT_EQ(changes(plan), "");
        }
    }
}

TEST(ResultPlan, AValueOutsideTheTableAdoptsNothing) {
    // 999 is none of the listed command values, so the lookup has to answer with fallback facts:
    // not quiet, not cancellable, and the general status text that `new_platform` also starts
    // with.
    auto stray = static_cast<Command>(999);
    EXPECT_FALSE(command_facts(stray).quiet || command_facts(stray).cancellable);
    EXPECT_EQ(command_facts(stray).first_status, "正在处理游戏库文件…");
    // Even with an empty error text, the plan for an unknown command takes nothing from the
    // result, but it still resets the views and drops every table.
    ResultPlan plan = plan_result(stray, "", true);
    EXPECT_TRUE(plan.reset_views);
    EXPECT_EQ(plan.drop, StatusDrop::all);
    EXPECT_EQ(reads(plan), "");
}

} // namespace
} // namespace vorn::tasks
