/*
 * Checks how the main window is laid out: compute_layout takes a ViewInputs and gives back
 * rectangles, the set of shown controls, captions and column widths, so no window is needed. The
 * tests start from base or game_page, change a few flags and compare the result with pixel values
 * worked out by hand. The details width is clamped first, the metrics follow from it, and the
 * controls are placed from those. A control can have a rectangle while it is hidden, so placement
 * and visibility are checked apart.
 */
#include "ui/layout.hpp"

#include <gtest/gtest.h>

#include "ui/control_ids.hpp"

namespace vorn::ui {

// Lives in the namespace of Rect, outside the unnamed one, because GoogleTest finds it by
// argument-dependent lookup; a failed comparison then shows the four edges.
void PrintTo(Rect const& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// A 1320 × 801 client at 96 dpi: F = 420, G = 706, L = 696, D = 900, X = 924, P = 372.
ViewInputs base(bool library = true) {
    ViewInputs in;
    in.client_width_px = 1320;
    in.client_height_px = 801;
    in.library_bound = library;
    // The second height goes to the emulator box and the third to the core box, as LaunchPages
    // shows by making them differ.
    in.combo_heights_px = {30, 30, 30};
    return in;
}

// Tab 0 is the basic page, 1 media and 2 launch. A selected game goes with a list that has rows,
// so rows_empty is cleared as well.
ViewInputs game_page(int tab) {
    ViewInputs in = base();
    in.platform_selected = in.game_selected = true;
    in.rows_empty = false;
    in.detail_tab = tab;
    return in;
}

// Takes a size where Rect holds edges: box(924, 76, 62, 76) runs to right 986 and bottom 152.
Rect box(int x, int y, int w, int h) {
    return Rect{x, y, x + w, y + h};
}

TEST(DetailsWidth, ClampedByTheClientWidth) {
    // The width stays between 340 and 620, and the upper limit shrinks to the client width less
    // 504: 1123 allows 619, 845 allows 341, and at 844 both limits meet at 340.
    struct Case {
        int requested, client_width, shown;
    } cases[] = {
        {420, 844, 340},  {900, 844, 340},  {900, 845, 341},  {100, 845, 340},  {420, 1000, 420},
        {900, 1123, 619}, {900, 1124, 620}, {900, 2000, 620}, {339, 2000, 340}, {500, 2000, 500},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(clamp_details_width(c.requested, c.client_width), c.shown) << c.requested << " in " << c.client_width;
    }
    // The width is the client width less the pointer's x and the grip offset, then clamped: 1320 -
    // 800 - 4 = 516, while 1116 becomes 620 and 16 becomes 340.
    EXPECT_EQ(dragged_details_width(1320, 200, 4), 620);
    EXPECT_EQ(dragged_details_width(1320, 1300, 4), 340);
    EXPECT_EQ(dragged_details_width(1320, 800, 4), 516);
}

TEST(Metrics, FollowTheClientAndTheClampedWidth) {
    LayoutMetrics m = compute_metrics(1320, 801, 420);
    // The content height is 801 - 95 = 706. The details begin at 1320 - 420 = 900 with the 10 wide
    // splitter before them at 890, and the list area from 194 to 890 is 696 wide.
    EXPECT_EQ(m, (LayoutMetrics{1320, 801, 706, 696, 900, 420, 890, 772}));
    EXPECT_EQ(splitter_strip(m), (Rect{890, 60, 900, 766}));
    // At a client height of 95 nothing is left for the content; one more gives the first pixel.
    EXPECT_EQ(compute_metrics(1000, 95, 420).content_height, 0);
    EXPECT_EQ(compute_metrics(1000, 96, 420).content_height, 1);
}

TEST(Layout, WelcomePageShowsOnlyTheBindButton) {
    Layout l = compute_layout(base(false));
    EXPECT_EQ(l.shown, (std::set<int>{id_bind_library}));
    EXPECT_EQ(l.placed.at(id_bind_library), box(234, 483, 172, 42));
    EXPECT_FALSE(l.column_widths_px);

    ViewInputs busy = base(false);
    // The cancel button needs both flags: a task that runs but cannot be cancelled shows its
    // progress without the button.
    busy.task_running = busy.task_cancellable = true;
    Layout b = compute_layout(busy);
    EXPECT_EQ(b.shown, (std::set<int>{id_bind_library, key_status_line, key_progress_bar, id_cancel_task}));
    EXPECT_EQ(b.placed.at(key_status_line), box(24, 768, 1170, 23));
    EXPECT_EQ(b.placed.at(key_progress_bar), box(24, 788, 1272, 6));
    EXPECT_EQ(b.placed.at(id_cancel_task), box(1216, 758, 80, 28));
}

TEST(Layout, LibraryWithoutPlatform) {
    Layout l = compute_layout(base());
    EXPECT_EQ(l.shown, (std::set<int>{id_library_location, id_library_kind, id_library_menu, id_import_package,
                                      id_new_platform, id_platform_list, key_status_line, id_platform_hint}));
    EXPECT_EQ(l.placed.at(id_library_kind), box(230, 10, 854, 19));
    EXPECT_EQ(l.placed.at(id_import_package), box(1096, 13, 116, 34));
    EXPECT_EQ(l.placed.at(id_platform_list), box(11, 124, 162, 535));
    // Without a platform there are no details, so the hint spans from 194 to the client edge at
    // 1320, less 32 on each side.
    EXPECT_EQ(l.placed.at(id_platform_hint), box(226, 393, 1062, 72));
    EXPECT_EQ(l.placed.at(key_status_line), box(24, 768, 1012, 24));
    EXPECT_EQ(l.texts.at(id_library_kind), "当前游戏库");

    ViewInputs handheld = base();
    handheld.handheld_bound = true;
    handheld.task_running = true;
    Layout h = compute_layout(handheld);
    EXPECT_EQ(h.texts.at(id_library_kind), "USB 掌机游戏库");
    EXPECT_EQ(h.placed.at(key_status_line), box(24, 768, 1272, 24));
    EXPECT_TRUE(h.is_shown(key_progress_bar));
    EXPECT_FALSE(h.is_shown(id_cancel_task));
}

TEST(Layout, PlatformWithoutDetails) {
    ViewInputs in = base();
    in.platform_selected = true;
    Layout l = compute_layout(in);
    for (int id : {id_platform_settings, id_platform_menu, id_add_games, id_search, id_game_count, id_all_games,
                   id_anomaly_filter, id_game_menu, id_list_view, id_cover_wall_view}) {
        EXPECT_TRUE(l.is_shown(id)) << id;
    }
    // No rows: neither the list nor the wall; empty search box: no clear button; no details.
    for (int id : {id_game_list, id_cover_wall, id_clear_search, id_platform_hint, id_tab_basic, id_save_state,
                   id_delete_game, id_delete_platform}) {
        EXPECT_FALSE(l.is_shown(id)) << id;
    }
    EXPECT_EQ(l.placed.at(id_add_games), box(770, 77, 100, 34));
    EXPECT_EQ(l.placed.at(id_search), box(214, 126, 606, 36));
    EXPECT_EQ(l.placed.at(id_clear_search), box(789, 132, 24, 24));
    // Placed although hidden for want of rows. It ends at 882, 8 before the splitter, even with no
    // details shown: the list does not widen into their space.
    EXPECT_EQ(l.placed.at(id_game_list), box(202, 216, 680, 550));
    EXPECT_EQ(l.placed.at(id_platform_settings), box(10, 688, 164, 32));
    // Keeps typed text clear of the button inside the box: the box ends at 820 and the button
    // starts at 789.
    EXPECT_EQ(l.search_right_margin, 31);
    EXPECT_EQ(l.texts.at(id_tab_basic), "基本资料");
    ASSERT_TRUE(l.column_widths_px);
    // The first column takes what the others leave: 680 - 86 - 3 - 46 - 17 = 528.
    EXPECT_EQ(*l.column_widths_px, (std::array<int, 3>{680 - 86 - 3 - 46 - 17, 46, 86}));

    in.rows_empty = false;
    in.search_has_text = true;
    Layout rows = compute_layout(in);
    EXPECT_TRUE(rows.is_shown(id_game_list));
    EXPECT_TRUE(rows.is_shown(id_clear_search));
    // The wall replaces the list, and the column widths go with the list.
    in.cover_wall_shown = true;
    Layout wall = compute_layout(in);
    EXPECT_TRUE(wall.is_shown(id_cover_wall));
    EXPECT_FALSE(wall.is_shown(id_game_list));
    EXPECT_FALSE(wall.column_widths_px);
}

TEST(Layout, GameBasicPage) {
    Layout l = compute_layout(game_page(0));
    EXPECT_EQ(l.placed.at(key_preview_thumb), box(924, 76, 62, 76));
    // The heading begins 14 after the thumbnail, 924 + 62 + 14 = 1000, and still ends at 1296.
    EXPECT_EQ(l.placed.at(id_details_heading), box(1000, 100, 296, 28));
    // Three tabs share 372 with two gaps of 4: 364 / 3 is cut to 121, so the next ones start at
    // 1049 and 1174.
    EXPECT_EQ(l.placed.at(id_tab_basic), box(924, 159, 121, 28));
    EXPECT_EQ(l.placed.at(id_tab_media), box(1049, 159, 121, 28));
    EXPECT_EQ(l.placed.at(id_tab_launch), box(1174, 159, 121, 28));
    EXPECT_EQ(l.placed.at(label_key(id_game_name)), box(924, 212, 228, 18));
    EXPECT_EQ(l.placed.at(id_game_name), box(924, 235, 228, 36));
    EXPECT_EQ(l.placed.at(label_key(id_game_position)), box(1164, 212, 132, 18));
    EXPECT_EQ(l.placed.at(id_game_position), box(1164, 235, 48, 36));
    EXPECT_EQ(l.placed.at(id_game_up), box(1220, 235, 34, 36));
    EXPECT_EQ(l.placed.at(id_game_down), box(1258, 235, 34, 36));
    EXPECT_EQ(l.placed.at(id_rom_file), box(932, 313, 202, 36)); // framed field: 8 in on each side
    // The frame of the field before it ends at 1142, 8 past the field, which leaves a gap of 8 to
    // this button.
    EXPECT_EQ(l.placed.at(id_replace_rom), box(1150, 313, 82, 36));
    EXPECT_EQ(l.placed.at(id_locate_rom), box(1240, 313, 56, 36));
    // Ends at 391 + 273 = 664, the same bottom as the default text on the launch page (386 + 278).
    EXPECT_EQ(l.placed.at(id_description), box(924, 391, 372, 273));
    EXPECT_EQ(l.placed.at(id_details_hint), box(924, 690, 372, 34));
    EXPECT_FALSE(l.is_shown(id_save_now));
    EXPECT_FALSE(l.is_shown(id_undo_edits));
    EXPECT_FALSE(l.is_shown(id_set_cover));
    EXPECT_FALSE(l.is_shown(id_game_launch));

    ViewInputs dirty = game_page(0);
    dirty.dirty = true;
    Layout d = compute_layout(dirty);
    EXPECT_TRUE(d.is_shown(id_save_now));
    EXPECT_TRUE(d.is_shown(id_undo_edits));
    EXPECT_EQ(d.placed.at(id_save_now), box(1200, 729, 96, 30));
    // After a failed save with no dirty flag, saving is offered again but there is nothing to
    // undo.
    ViewInputs failed = game_page(0);
    failed.save_failed = true;
    Layout f = compute_layout(failed);
    EXPECT_TRUE(f.is_shown(id_save_now));
    EXPECT_FALSE(f.is_shown(id_undo_edits));
}

TEST(Layout, GameMediaPage) {
    Layout l = compute_layout(game_page(1));
    // G = 706 ≥ 496: V = min(554, 490) − 260 = 230.
    EXPECT_EQ(l.placed.at(key_preview_large), box(924, 212, 372, 230));
    EXPECT_EQ(l.placed.at(id_cover_file), box(932, 481, 270, 34));
    EXPECT_EQ(l.placed.at(id_set_cover), box(1218, 481, 78, 34));
    EXPECT_EQ(l.placed.at(id_video_file), box(932, 553, 270, 34));
    EXPECT_EQ(l.placed.at(id_set_video), box(1218, 553, 78, 34));
    ViewInputs low = game_page(1);
    // One below the limit of 496, so the preview gets its fixed 84. Reading 554 as 706 - 152, the
    // formula gives 344 - 260 = 84 at 496 too, so the height does not jump there.
    low.client_height_px = 590; // G = 495
    EXPECT_EQ(compute_layout(low).placed.at(key_preview_large), box(924, 212, 372, 84));
}

TEST(Layout, LaunchPages) {
    // The launch mode is left at its default, which follows the platform: its default is shown as
    // text and the emulator box stays hidden.
    ViewInputs follow = game_page(2);
    Layout f = compute_layout(follow);
    EXPECT_EQ(f.placed.at(id_launch_mode_label), box(924, 212, 372, 18));
    EXPECT_EQ(f.placed.at(id_launch_mode), box(924, 235, 372, 30));
    EXPECT_EQ(f.placed.at(id_platform_default_line), box(924, 290, 372, 44));
    EXPECT_EQ(f.placed.at(id_edit_default), box(924, 344, 110, 30));
    EXPECT_EQ(f.placed.at(id_platform_default_text), box(924, 386, 372, 278));
    EXPECT_FALSE(f.is_shown(id_emulator));

    ViewInputs emulator = game_page(2);
    emulator.launch_mode = 1;
    // Three different heights, so that a mix-up between the boxes would show.
    emulator.combo_heights_px = {30, 32, 28};
    Layout e = compute_layout(emulator);
    EXPECT_EQ(e.placed.at(id_emulator), box(924, 305, 372, 32));
    EXPECT_FALSE(e.is_shown(id_core));
    // Lies below the core box, which would end at 375 + 28 = 403: the hidden box still keeps its
    // place.
    EXPECT_EQ(e.placed.at(id_launch_description), box(924, 422, 372, 22));
    emulator.emulator_is_retroarch = true;
    EXPECT_EQ(compute_layout(emulator).placed.at(id_core), box(924, 375, 372, 28));

    ViewInputs custom = game_page(2);
    custom.launch_mode = 2;
    Layout c = compute_layout(custom);
    EXPECT_EQ(c.placed.at(id_game_launch), box(924, 309, 372, 352));
    EXPECT_FALSE(c.is_shown(id_platform_launch));

    ViewInputs platform = base();
    platform.platform_selected = platform.platform_settings_shown = platform.platform_launch_tab = true;
    Layout p = compute_layout(platform);
    EXPECT_EQ(p.placed.at(id_launch_description), box(924, 294, 372, 44));
    EXPECT_EQ(p.texts.at(id_launch_description), "导入主应用后，再为游戏选择模拟器即可。");
    // The same mode 2 shows the platform's launch field here and the game's own on a game page.
    platform.launch_mode = 2;
    EXPECT_TRUE(compute_layout(platform).is_shown(id_platform_launch));
}

TEST(Layout, PlatformSettingsHaveTwoTabs) {
    ViewInputs in = base();
    in.platform_selected = in.platform_settings_shown = true;
    Layout l = compute_layout(in);
    EXPECT_FALSE(l.is_shown(key_preview_thumb));
    EXPECT_FALSE(l.is_shown(id_tab_media));
    // With two tabs and one gap of 4 each gets (372 - 4) / 2 = 184.
    EXPECT_EQ(l.placed.at(id_tab_basic), box(924, 159, 184, 28));
    EXPECT_EQ(l.placed.at(id_tab_launch), box(1112, 159, 184, 28));
    // No thumbnail here, so the heading takes the full 372 from 924.
    EXPECT_EQ(l.placed.at(id_details_heading), box(924, 100, 372, 28));
    EXPECT_EQ(l.texts.at(id_tab_basic), "平台资料");
    EXPECT_EQ(l.texts.at(id_tab_launch), "默认启动");
    EXPECT_EQ(l.placed.at(id_platform_name), box(924, 235, 372, 36));
    EXPECT_EQ(l.placed.at(id_platform_position), box(924, 309, 48, 36));
    EXPECT_EQ(l.placed.at(id_platform_up), box(980, 309, 34, 36));
    EXPECT_EQ(l.placed.at(id_open_platform_folder), box(1154, 309, 142, 36));
}

TEST(Layout, ScalesEveryUnitValueAtTheDpi) {
    ViewInputs in = base(false);
    // 144 dpi is a scale of 1.5, so this client equals the base one in units and the button keeps
    // its unit box of 234, 483, 172, 42.
    in.dpi = 144;
    in.client_width_px = 1980;
    in.client_height_px = 1201; // 800.67 units → 801
    Layout l = compute_layout(in);
    // Scaled by 1.5, the top 483 gives 724.5, rounded up to 725; the other values come out whole.
    EXPECT_EQ(l.placed.at(id_bind_library), (Rect{351, 725, 351 + 258, 725 + 63}));
}

TEST(Layout, LowWindowNeverGetsNegativeSizes) {
    ViewInputs in = game_page(0);
    // Below the 95 that the content height gives up: 90 - 95 is negative and has to become 0.
    in.client_height_px = 90;
    Layout l = compute_layout(in);
    EXPECT_EQ(l.metrics.content_height, 0);
    EXPECT_EQ(l.placed.at(id_game_list).height(), 0);
    EXPECT_EQ(l.placed.at(id_platform_list).height(), 0);
    // Goes through hidden controls as well, since they have rectangles too.
    for (auto const& [key, rect] : l.placed) {
        EXPECT_GE(rect.width(), 0) << key;
        EXPECT_GE(rect.height(), 0) << key;
    }
}

TEST(Layout, DraggingKeepsCaptionsAndRepaintsTheListArea) {
    ViewInputs in = game_page(0);
    in.dragging = true;
    Layout l = compute_layout(in);
    // During a drag no captions are handed out, so the ones on the controls stay as they are.
    EXPECT_TRUE(l.texts.empty());
    ASSERT_TRUE(l.drag_invalidation);
    // From the left of the list area to the client's right edge, over the content height 60 to
    // 766: both sides of the splitter change as it moves.
    EXPECT_EQ(*l.drag_invalidation, (Rect{194, 60, 1320, 766}));
}

TEST(Layout, QuietTaskShowsNoPanel) {
    ViewInputs in = game_page(0);
    // Quiet wins over running: the task goes on without a progress bar or a cancel button.
    in.task_running = in.task_quiet = true;
    Layout l = compute_layout(in);
    EXPECT_FALSE(l.is_shown(key_progress_bar));
    EXPECT_FALSE(l.is_shown(id_cancel_task));
}

} // namespace
} // namespace vorn::ui
