/*
 * Checks which controls are enabled for a given window state. states_of() turns the list from
 * command_states() into a map, and the cases alter a shared starting state and compare the
 * controls they care about. An empty list means that no control is to be changed, which differs
 * from a list that disables them.
 */
#include "ui/command_states.hpp"

#include <gtest/gtest.h>

#include <map>

#include "ui/control_ids.hpp"

namespace vorn::ui {
namespace {

// A map would silently merge a repeated id, so each id is looked up before it is stored. A
// duplicate fails the test, and the later value is kept.
std::map<int, bool> states_of(CommandInputs const& in) {
    std::map<int, bool> out;
    for (auto [id, enabled] : command_states(in)) {
        EXPECT_EQ(out.count(id), 0u) << "id listed twice: " << id;
        out[id] = enabled;
    }
    return out;
}

// The middle position that the tests start from: platform 1 of 0 to 2 and game 2 of 1 to 5, so
// both can move up and down. Platforms count from 0, game positions from 1.
CommandInputs game_selected_in_library() {
    CommandInputs in;
    in.library_bound = true;
    in.selected_platform = 1;
    in.platform_count = 3;
    in.game_selected = true;
    in.selected_game_position = 2;
    in.game_count = 5;
    return in;
}

TEST(CommandStates, QuietTaskChangesNothing) {
    CommandInputs in = game_selected_in_library();
    in.task_running = in.task_quiet = true;
    EXPECT_TRUE(command_states(in).empty());
}

TEST(CommandStates, NothingBoundEnablesOnlyBinding) {
    auto s = states_of(CommandInputs{});
    for (auto [id, enabled] : s) {
        EXPECT_EQ(enabled, id == id_bind_library) << id;
    }
    // The count pins the whole list, so adding or dropping a control means changing this number.
    EXPECT_EQ(s.size(), 48u);
}

TEST(CommandStates, RunningTaskDisablesAllButCancel) {
    CommandInputs in = game_selected_in_library();
    in.task_running = true;
    // Pending edits would enable saving in an idle window, so this shows that a running task
    // overrides them.
    in.dirty = true;
    for (bool cancellable : {false, true}) {
        in.task_cancellable = cancellable;
        for (auto [id, enabled] : states_of(in)) {
            EXPECT_EQ(enabled, id == id_cancel_task && cancellable) << id;
        }
    }
}

TEST(CommandStates, FollowsSelectionAndState) {
    struct Case {
        char const* name;
        void (*change)(CommandInputs&);
        std::map<int, bool> expected;
    } cases[] = {
        {"game selected",
         [](CommandInputs&) {},
         {{id_bind_library, true},
          {id_library_menu, true},
          {id_delete_game, true},
          {id_set_cover, true},
          {id_tab_media, true},
          {id_save_now, false},
          {id_platform_up, true},
          {id_platform_down, true},
          {id_delete_platform, true},
          {id_game_up, true},
          {id_game_down, true},
          {id_cancel_task, false},
          {id_game_name, true},
          {id_platform_position, true}}},
        {"no game",
         [](CommandInputs& in) { in.game_selected = false; },
         {{id_delete_game, false},
          {id_set_cover, false},
          {id_tab_basic, false},
          {id_emulator, false},
          {id_game_up, false},
          {id_game_name, false},
          {id_game_launch, false},
          {id_platform_name, true}}},
        {"platform settings without a game",
         [](CommandInputs& in) {
             // The basic tab is disabled without a game in the case above; showing the platform
             // settings enables it again, while the ROM field stays off.
             in.game_selected = false;
             in.platform_settings_shown = true;
         },
         {{id_tab_basic, true}, {id_core, true}, {id_rom_file, false}}},
        {"first platform, last position",
         [](CommandInputs& in) {
             in.selected_platform = 0;
             in.selected_game_position = 1;
         },
         {{id_platform_up, false}, {id_platform_down, true}, {id_game_up, false}, {id_game_down, true}}},
        {"last platform, last game",
         [](CommandInputs& in) {
             in.selected_platform = 2;
             in.selected_game_position = 5;
         },
         {{id_platform_up, true}, {id_platform_down, false}, {id_game_up, true}, {id_game_down, false}}},
        {"game without a status row",
         [](CommandInputs& in) { in.selected_game_position.reset(); },
         {{id_game_up, false}, {id_game_down, false}, {id_locate_rom, true}}},
        {"single-platform library",
         [](CommandInputs& in) { in.platform_is_library_root = true; },
         {{id_delete_platform, false}, {id_open_platform_folder, true}}},
        {"edits pending", [](CommandInputs& in) { in.dirty = true; }, {{id_save_now, true}, {id_undo_edits, true}}},
        {"library without a platform",
         [](CommandInputs& in) {
             // -1 stands for no platform. game_selected stays true here, so the disabled cover
             // button shows that a platform is required as well.
             in.selected_platform = -1;
             in.selected_game_position.reset();
         },
         {{id_import_package, true},
          {id_new_platform, true},
          {id_search, false},
          {id_platform_list, false},
          {id_set_cover, false},
          {id_platform_down, false},
          {id_platform_name, false},
          {id_delete_platform, false}}},
    };
    for (auto const& c : cases) {
        CommandInputs in = game_selected_in_library();
        c.change(in);
        auto s = states_of(in);
        // The expected lists name only some of the controls; at() throws for an id absent from the
        // result, which also fails the test.
        for (auto [id, enabled] : c.expected) {
            EXPECT_EQ(s.at(id), enabled) << c.name << ": control " << id;
        }
    }
}

} // namespace
} // namespace vorn::ui
