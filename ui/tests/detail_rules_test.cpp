// The details pane's decisions: the commit planner, the autosave timer, the launch controls and
// the pane's texts.

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "launch/catalogue.hpp"
#include "tests/support/catalogue_rows.hpp"
#include "ui/control_ids.hpp"
#include "ui/detail_rules.hpp"

namespace vorn::ui {
namespace {

// The first catalogue row of a RetroArch app and the first of any other kind.
int retroarch_row() {
    // The row is looked up in the catalogue, so the tests below hold wherever such an app is
    // listed. They assert that it is not negative before they use it as an index.
    return vorn::testing::first_emulator_row(true);
}

int other_row() {
    return vorn::testing::first_emulator_row(false);
}

TEST(CommitPlan, WritesOnlyTheFieldsThatDifferFromTheCommittedTexts) {
    // The baseline mixes fields the user can edit with three read-only ones: the ROM file, the
    // cover file and the platform position. No case shows those three, so they must neither turn
    // into changes nor be blanked.
    FieldTexts const committed = {
        {id_game_name, "甲"}, {id_rom_file, "a.gba"},    {id_cover_file, "检查中…"}, {id_description, "旧简介"},
        {id_game_launch, ""}, {id_platform_name, "GBA"}, {id_platform_launch, "x"},  {id_platform_position, "1"},
    };
    struct Case {
        char const* what;
        // An id missing here counts as an empty text. The first case leaves out id_game_launch,
        // whose committed text is "" as well, so nothing changes; the last leaves out
        // id_game_name, committed as "甲", and gets {"name", ""}.
        FieldTexts shown;
        // The platform and the game have separate change sets because both use the key "launch";
        // in one shared map the two commands would collide.
        FieldChanges platform;
        FieldChanges game;
        // Only a changed name sets a rename flag: new launch or description texts leave both
        // false, while emptying a name still counts as renaming.
        bool platform_renamed;
        bool game_renamed;
    } const cases[] = {
        {"nothing typed differs",
         {{id_game_name, "甲"}, {id_description, "旧简介"}, {id_platform_name, "GBA"}, {id_platform_launch, "x"}},
         {},
         {},
         false,
         false},
        {"a game renamed",
         {{id_game_name, "乙"}, {id_description, "旧简介"}, {id_platform_name, "GBA"}, {id_platform_launch, "x"}},
         {},
         {{"name", "乙"}},
         false,
         true},
        {"the platform renamed and its launch emptied",
         {{id_game_name, "甲"}, {id_description, "旧简介"}, {id_platform_name, "掌机"}, {id_platform_launch, ""}},
         {{"platform", "掌机"}, {"launch", ""}},
         {},
         true,
         false},
        {"description and launch of the game, multi-line",
         {{id_game_name, "甲"},
          {id_description, "一\n二"},
          {id_game_launch, "am start"},
          {id_platform_name, "GBA"},
          {id_platform_launch, "x"}},
         {},
         {{"description", "一\n二"}, {"launch", "am start"}},
         false,
         false},
        {"a name emptied stays a change (the schema refuses it)",
         {{id_description, "旧简介"}, {id_platform_name, "GBA"}, {id_platform_launch, "x"}},
         {},
         {{"name", ""}},
         false,
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The baseline stays const and the next one comes back in plan.committed, so each case
        // starts from the same eight fields.
        CommitPlan plan = plan_commit(committed, c.shown);
        EXPECT_EQ(plan.platform, c.platform);
        EXPECT_EQ(plan.game, c.game);
        EXPECT_EQ(plan.platform_renamed, c.platform_renamed);
        EXPECT_EQ(plan.game_renamed, c.game_renamed);
        // Every editable field takes the shown text; the read-only ones keep theirs.
        for (int id : {id_game_name, id_description, id_game_launch, id_platform_name, id_platform_launch}) {
            auto shown = c.shown.find(id);
            EXPECT_EQ(plan.committed.at(id), shown != c.shown.end() ? shown->second : "") << id;
        }
        // These would be lost if the missing-means-empty rule were applied to fields that cannot
        // be edited.
        EXPECT_EQ(plan.committed.at(id_rom_file), "a.gba");
        EXPECT_EQ(plan.committed.at(id_cover_file), "检查中…");
        EXPECT_EQ(plan.committed.at(id_platform_position), "1");
    }
}

// The conditions are ranked. Composing comes first and rearms the timer even with a task running
// and nothing dirty; a running task comes next and yields nothing despite pending edits; only then
// do dirty fields lead to a commit.
TEST(Autosave, ATickCommitsOnlyWhenIdleWithPendingEdits) {
    struct Case {
        bool composing, task_running, dirty;
        AutosaveStep step;
    } const cases[] = {
        {true, false, true, AutosaveStep::rearm},     {true, true, false, AutosaveStep::rearm},
        {false, false, true, AutosaveStep::commit},   {false, true, true, AutosaveStep::nothing},
        {false, false, false, AutosaveStep::nothing},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(autosave_step(c.composing, c.task_running, c.dirty), c.step)
            << c.composing << c.task_running << c.dirty;
    }
    EXPECT_EQ(autosave_delay_ms, 800u);
}

// The first flag alone is enough, even without a table. The second also needs a table whose
// unknown_count is 0: with two rows still unknown, or a null table, the answer is false.
TEST(Autosave, WhatFollowsASuccessfulCommit) {
    StatusTable known;
    StatusTable checking;
    checking.unknown_count = 2;
    EXPECT_TRUE(commit_posts_refresh(true, false, nullptr));
    EXPECT_TRUE(commit_posts_refresh(false, true, &known));
    EXPECT_FALSE(commit_posts_refresh(false, true, &checking));
    EXPECT_FALSE(commit_posts_refresh(false, true, nullptr));
    EXPECT_FALSE(commit_posts_refresh(false, false, &known));

    // A wanted refresh is due only while both of the first two flags are false; either one holds
    // it back.
    EXPECT_TRUE(refresh_after_commit_due(false, false, true));
    EXPECT_FALSE(refresh_after_commit_due(true, false, true));
    EXPECT_FALSE(refresh_after_commit_due(false, true, true));
    EXPECT_FALSE(refresh_after_commit_due(false, false, false));
}

TEST(Autosave, ARenamedGameIsCheckedAgain) {
    // The name is new but both media paths still contain the old one. The row must take its paths
    // from this table, not build them from the name.
    toml::table game = parse_config_text("name = \"新名\"\nfile = \"g.gba\"\ncover = \"media/旧名/cover.png\"\n"
                                         "video = \"media/旧名/video.mp4\"\n");
    StatusTable table;
    table.rows.resize(2);
    table.rows[0].status = L"就绪";
    table.rows[0].name = L"旧名";
    // unknown_count matches the rows whose status is empty. Row 0 has a status and row 1 has none,
    // so it starts at 1.
    table.unknown_count = 1;
    refresh_renamed_row(table, 0, game, "/lib/GBA");
    GameRow const& row = table.rows[0];
    EXPECT_EQ(row.name, L"新名");
    EXPECT_EQ(row.search_text, L"新名 g.gba");
    EXPECT_TRUE(row.status.empty());
    // Clearing the status of row 0 makes it unknown too, so the count goes from 1 to 2. Changing
    // one without the other would leave the count out of step with the rows.
    EXPECT_EQ(table.unknown_count, 2u);
    EXPECT_EQ(row.cover, "media/旧名/cover.png");
    // The cover text stays relative, as written in the config, while cover_path is joined to the
    // platform's folder. The conversion matters for the non-ASCII name: on Windows a path built
    // from a plain narrow string is read in the active code page.
    EXPECT_EQ(row.cover_path, std::filesystem::path("/lib/GBA") / utf8_path("media/旧名/cover.png"));
    EXPECT_EQ(row.video, "media/旧名/video.mp4");

    // A row still unknown is not counted twice; an index past the rows changes nothing.
    refresh_renamed_row(table, 1, game, "/lib/GBA");
    EXPECT_EQ(table.unknown_count, 2u);
    refresh_renamed_row(table, 7, game, "/lib/GBA");
    EXPECT_EQ(table.rows.size(), 2u);
}

TEST(LaunchControls, TheModeAndItemsOfACommand) {
    int ra = retroarch_row();
    int other = other_row();
    // Both rows are passed to launch_command next, so a missing one has to stop the test here.
    ASSERT_GE(ra, 0);
    ASSERT_GE(other, 0);
    // The command takes zero-based indices, with -1 for no core, while the boxes keep item 0 for
    // "nothing chosen". Core 2 therefore shows as core item 3, and row ra as emulator item ra + 1.
    std::string with_core = launch_command(ra, 2);
    std::string without_core = launch_command(other, -1);
    struct Case {
        std::string command;
        // Mode 0 is an empty command, 1 one that matches the catalogue and 2 any other text.
        // Outside mode 1 both items fall back to 0.
        int mode, emulator_item, core_item;
    } const cases[] = {
        {"", 0, 0, 0},
        {"am start -n custom/.Activity", 2, 0, 0},
        {with_core, 1, ra + 1, 3},
        {without_core, 1, other + 1, 0},
        // One byte more is a custom command again.
        {with_core + " ", 2, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.command);
        LaunchView view = launch_view(c.command);
        EXPECT_EQ(view.mode, c.mode);
        EXPECT_EQ(view.emulator_item, c.emulator_item);
        EXPECT_EQ(view.core_item, c.core_item);
    }
    // The match travels as one integer holding both indices. A plain -1 means no match and must
    // unpack to -1 for each of them.
    LaunchMatch match = unpack_launch_match(match_launch_command(with_core));
    EXPECT_EQ(match.emulator, ra);
    EXPECT_EQ(match.core, 2);
    match = unpack_launch_match(-1);
    EXPECT_EQ(match.emulator, -1);
    EXPECT_EQ(match.core, -1);

    EXPECT_EQ(launch_mode_first_item(false), "跟随平台默认");
    EXPECT_EQ(launch_mode_first_item(true), "稍后在主应用选择");
    EXPECT_EQ(catalogue_mode_description(with_core), describe_launch(with_core));
    EXPECT_EQ(catalogue_mode_description("custom"), "请选择模拟器；完成选择后替换当前配置");
    EXPECT_EQ(catalogue_mode_description(""), "请选择模拟器；完成选择后替换当前配置");
}

// This is the reverse of launch_view: items are turned back into indices by subtracting 1, so core
// item 1 gives core 0. A RetroArch app needs a core before there is a command.
TEST(LaunchControls, APickWritesACommandOnlyWhenComplete) {
    int ra = retroarch_row();
    int other = other_row();
    std::string const incomplete = "完成选择后替换当前配置；原配置暂时保留";
    struct Case {
        int emulator_item, core_item;
        // An empty optional means there is nothing to write yet. That differs from an empty
        // string, which launch_view reads as mode 0.
        std::optional<std::string> command;
    } const cases[] = {
        {0, 0, std::nullopt},
        {0, 4, std::nullopt},
        {ra + 1, 0, std::nullopt},
        {ra + 1, 1, launch_command(ra, 0)},
        // The core box is ignored for an app of another kind.
        {other + 1, 0, launch_command(other, -1)},
        {other + 1, 5, launch_command(other, -1)},
        {static_cast<int>(emulator_apps().size()) + 1, 1, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.emulator_item) + "/" + std::to_string(c.core_item));
        LaunchPick pick = pick_launch(c.emulator_item, c.core_item);
        EXPECT_EQ(pick.command, c.command);
        EXPECT_EQ(pick.description, c.command ? describe_launch(*c.command) : incomplete);
    }
    // The argument is a box item, not a catalogue row. Item 0 and the item just past the last app
    // are both accepted and give false.
    EXPECT_TRUE(is_retroarch_item(ra + 1));
    EXPECT_FALSE(is_retroarch_item(other + 1));
    EXPECT_FALSE(is_retroarch_item(0));
    EXPECT_FALSE(is_retroarch_item(static_cast<int>(emulator_apps().size()) + 1));
}

// The handheld hint outranks the platform page's hint and the media tab's. Without a handheld, a
// launch tab shows the custom hint in mode 2 and the general launch hint otherwise.
TEST(DetailTexts, KickerHeadingAndTheFirstHintThatApplies) {
    std::string const tab0 = "修改后自动保存。用 ↑ ↓ 调整列表位置。\r\n可替换 ROM；右键文件信息可复制完整路径。";
    std::string const tab1 = "通过更换按钮更新素材，路径由工具管理。\r\n右键文件信息可复制完整路径。";
    std::string const custom = "用于天马包或特殊参数，保留原始指令。\r\n留空时跟随平台；指令不在 Windows 执行。";
    std::string const launch =
        "模拟器版本须与手机安装的一致，核心须已安装。\r\n平台默认仅用于未设置专属启动方式的游戏。";
    std::string const platform = "平台名称不会重命名磁盘目录。\r\n默认启动方式可在上方「默认启动」中设置。";
    std::string const handheld = "修改会自动写回掌机，也可按 Ctrl+S 保存。\r\n移动完成后会清理源 ROM 和专属素材。";
    // On the platform page the launch tab flag decides and the game's tab number is ignored: tabs
    // 2 and 0 both appear below with that flag set.
    auto in = [](bool platform_page, bool launch_tab, int tab, int mode, bool handheld_bound, bool game) {
        DetailTextInputs i;
        i.platform_selected = true;
        i.game_selected = game;
        i.platform_page = platform_page;
        i.platform_launch_tab = launch_tab;
        i.detail_tab = tab;
        i.launch_mode = mode;
        i.handheld_bound = handheld_bound;
        i.platform_name = "GBA";
        i.game_name = "甲";
        return i;
    };
    struct Case {
        DetailTextInputs in;
        char const* kicker;
        char const* heading;
        std::string hint;
    } const cases[] = {
        {in(false, false, 0, 0, false, true), "GBA", "甲", tab0},
        {in(false, false, 0, 0, false, false), "GBA", "未选择游戏", tab0},
        {in(false, false, 1, 0, false, true), "GBA", "甲", tab1},
        {in(false, false, 2, 2, false, true), "GBA", "甲", custom},
        {in(false, false, 2, 1, false, true), "GBA", "甲", launch},
        {in(false, false, 2, 0, false, true), "GBA", "甲", launch},
        {in(true, false, 0, 0, false, false), "平台设置", "GBA", platform},
        {in(true, true, 2, 2, false, false), "平台设置", "GBA", custom},
        {in(true, true, 0, 1, false, false), "平台设置", "GBA", launch},
        {in(true, false, 0, 0, true, false), "平台设置", "GBA", handheld},
        {in(false, false, 1, 0, true, true), "GBA", "甲", handheld},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.hint);
        DetailTexts t = detail_texts(c.in);
        EXPECT_EQ(t.kicker, c.kicker);
        EXPECT_EQ(t.heading, c.heading);
        EXPECT_EQ(t.hint, c.hint);
    }
    // With nothing selected the heading is empty; "未选择游戏" appears only once a platform is selected
    // without a game.
    DetailTexts none = detail_texts(DetailTextInputs{});
    EXPECT_EQ(none.kicker, "游戏详情");
    EXPECT_EQ(none.heading, "");
}

// The note exists only on the game's launch tab, and its wording depends on whether the platform
// has a launch command.
TEST(DetailTexts, ThePlatformDefaultOnTheGameLaunchTab) {
    DetailTextInputs in;
    in.platform_selected = in.game_selected = true;
    in.detail_tab = 1;
    EXPECT_FALSE(detail_texts(in).platform_default_note);
    in.detail_tab = 2;
    DetailTexts t = detail_texts(in);
    EXPECT_EQ(*t.platform_default_note, "导入主应用后，可为游戏选择模拟器。\r\n也可以先为整个平台设置默认启动方式。");
    EXPECT_EQ(*t.platform_default_line, "平台默认 · " + describe_launch(""));
    in.platform_launch = launch_command(other_row(), -1);
    t = detail_texts(in);
    EXPECT_EQ(*t.platform_default_note,
              "此游戏使用平台默认启动方式。\r\n如需为所有跟随平台的游戏调整模拟器，请点击「编辑默认」。");
    EXPECT_EQ(*t.platform_default_line, "平台默认 · " + describe_launch(in.platform_launch));
    // detail_tab is still 2 here, so the platform page has to suppress the note by itself.
    in.platform_page = in.platform_launch_tab = true;
    EXPECT_FALSE(detail_texts(in).platform_default_note);
}

TEST(DetailTexts, MediaLabelsAndPathTips) {
    // A path that is set is shown whatever the flag says. The flag only tells an empty path known
    // to be unset from one still being checked.
    EXPECT_EQ(media_label_text("media/甲/cover.png", false), "media/甲/cover.png");
    EXPECT_EQ(media_label_text("", true), "尚未设置");
    EXPECT_EQ(media_label_text("", false), "检查中…");
    EXPECT_EQ(path_tip_text("C:\\库\\GBA\\a.gba"), "C:\\库\\GBA\\a.gba\n只读文件信息 · 右键复制完整路径");
    EXPECT_EQ(path_tip_text(""), "尚未设置素材");
    // The mirror root is cut from the platform folder and replaced by the device's label:
    // "/tmp/mirror/Roms/GBA" leaves "Roms/GBA", and the whole result is joined with backslashes.
    EXPECT_EQ(handheld_full_path("RG35XX 内部存储", "/tmp/mirror", "/tmp/mirror/Roms/GBA", "media/甲/cover.png"),
              "RG35XX 内部存储\\Roms\\GBA\\media\\甲\\cover.png");
    // A library that is a single platform folder.
    EXPECT_EQ(handheld_full_path("SD", "/tmp/mirror", "/tmp/mirror", "a.gba"), "SD\\a.gba");
}

} // namespace
} // namespace vorn::ui
