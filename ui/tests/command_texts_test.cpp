// The confirmations, menus and move bounds of the commands.

#include "ui/command_texts.hpp"

#include <gtest/gtest.h>

#include "ui/command_states.hpp"
#include "ui/control_ids.hpp"
#include "ui/menus.hpp"

namespace vorn::ui {
namespace {

// In a Win32 menu a single ampersand marks the next letter as a mnemonic and is not drawn, so each
// one is doubled. The target label does this for both the platform name and the folder.
TEST(MenuLabels, AmpersandsAreShownLiterally) {
    EXPECT_EQ(menu_label("A&B"), "A&&B");
    EXPECT_EQ(menu_label("&&"), "&&&&");
    EXPECT_EQ(menu_label("无"), "无");
    EXPECT_EQ(transfer_target_label("R&D 平台", "掌机/R&D"), "R&&D 平台 · 掌机/R&&D");
}

// The full wording is compared, line breaks included. These texts state which files are deleted
// for good and which stay, so they have to change along with what the commands do.
TEST(Confirmations, NameWhatIsChangedAndWhatStays) {
    EXPECT_EQ(replace_rom_question("甲", "D:/roms/a.gba"),
              "替换「甲」的 ROM？\n新 ROM：D:/roms/a.gba\n游戏资料、封面、视频和排序保留。保存成功后删除旧 ROM "
              "及专属依赖，共用文件和存档保留。");
    EXPECT_EQ(
        delete_platform_question("GBA", 12, "我的掌机/Roms/GBA"),
        "将平台「GBA」及其中 12 款游戏永久删除？\n平台文件夹「我的掌机/Roms/GBA」及其中全部 ROM、素材、存档和其他文件"
        "将一并删除，无法恢复。");
    EXPECT_EQ(delete_game_question("乙"),
              "删除游戏「乙」及其专属 ROM、依赖和素材？\n缺失文件自动跳过，共用或无法确认归属的文件及未登记存档保留。\n"
              "删除后无法恢复，也不会移入回收站。");
    EXPECT_EQ(
        transfer_question("乙", "SFC"),
        "将「乙」移动到「SFC」？\nROM、依赖、封面和视频会一起移动，共用文件和未登记存档保留。\n目标使用独立游戏目录，"
        "不覆盖同名文件；未单独设置的启动方式跟随目标平台。");
    EXPECT_EQ(missing_rom_instruction("GBA", 3), "移除「GBA」中 3 款缺失 ROM 的游戏？");
}

TEST(MissingRomList, ListsTheFirstGamesAndCountsTheRest) {
    std::vector<MissingRomLine> games{{"甲", "a.gba"}, {"乙", "roms/b.gba"}};
    // Each game line ends in CR LF, including the last, and an empty list gives an empty string
    // without a count line.
    EXPECT_EQ(missing_rom_list(games), "甲 · a.gba\r\n乙 · roms/b.gba\r\n");
    EXPECT_EQ(missing_rom_list({}), "");
    std::vector<MissingRomLine> many(50000, MissingRomLine{"G", "g.bin"});
    std::string const list = missing_rom_list(many);
    std::string const line = "G · g.bin\r\n";
    std::string expected;
    // Built from the constant rather than a fixed number, so the limit can change without touching
    // this test as long as it stays below 50000.
    for (std::size_t i = 0; i < missing_rom_listed_games; ++i) {
        expected += line;
    }
    expected += "……另有 " + std::to_string(50000 - missing_rom_listed_games) + " 款游戏未列出\r\n";
    EXPECT_EQ(list, expected);
    // Exactly as many as are listed: no count line.
    std::vector<MissingRomLine> exact(missing_rom_listed_games, MissingRomLine{"G", "g.bin"});
    EXPECT_EQ(missing_rom_list(exact).find("另有"), std::string::npos);
}

// Reduces a menu to ids and greyed states so that the whole of it can be compared in one step.
// Separators appear with id 0 and are not greyed.
std::vector<std::pair<int, bool>> greying(std::vector<MenuItem> const& items) {
    std::vector<std::pair<int, bool>> states;
    for (MenuItem const& item : items) {
        states.emplace_back(item.id, item.greyed);
    }
    return states;
}

TEST(PlatformMenu, GreysWhatCannotApply) {
    struct Case {
        char const* state;
        // Order: platform index from 0, platform count, games in the platform, single-folder flag.
        // {0, 3, 0, false} is the first of three platforms and has no games, which greys 117 and
        // 154.
        PlatformMenuInputs in;
        std::vector<std::pair<int, bool>> items;
    };
    for (Case const& c : {
             Case{"middle of three",
                  {1, 3, 4, false},
                  {{122, false},
                   {143, false},
                   {0, false},
                   {117, false},
                   {118, false},
                   {0, false},
                   {154, false},
                   {113, false}}},
             Case{"first, empty",
                  {0, 3, 0, false},
                  {{122, false},
                   {143, false},
                   {0, false},
                   {117, true},
                   {118, false},
                   {0, false},
                   {154, true},
                   {113, false}}},
             Case{"last",
                  {2, 3, 1, false},
                  {{122, false},
                   {143, false},
                   {0, false},
                   {117, false},
                   {118, true},
                   {0, false},
                   {154, false},
                   {113, false}}},
             Case{"single platform folder",
                  {0, 1, 5, true},
                  {{122, false},
                   {143, false},
                   {0, false},
                   {117, true},
                   {118, true},
                   {0, false},
                   {154, false},
                   {113, true}}},
         }) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(greying(platform_menu_items(c.in)), c.items);
    }
    std::vector<MenuItem> const items = platform_menu_items({1, 3, 4, false});
    EXPECT_EQ(items[0].text, "编辑平台设置");
    EXPECT_EQ(items[6].text, "批量移除缺失 ROM 的游戏…");
    EXPECT_EQ(items[7].text, "永久删除此平台…");
}

TEST(GameMenu, GreysEverythingWithoutAGameAndTheMovesByTheirButtons) {
    struct Case {
        char const* state;
        // Order: a game is selected, it can move up, it can move down. {true, false, true} greys
        // only 114.
        GameMenuInputs in;
        std::vector<bool> greyed; // 145 139 156 - 114 115 116 - 108
    };
    for (Case const& c : {
             // Both move flags are true here and 114 and 115 are greyed all the same, so having no
             // game outranks them.
             Case{"no game", {false, true, true}, {true, true, true, false, true, true, true, false, true}},
             Case{"first game", {true, false, true}, {false, false, false, false, true, false, false, false, false}},
             Case{"last game", {true, true, false}, {false, false, false, false, false, true, false, false, false}},
             Case{"only game", {true, false, false}, {false, false, false, false, true, true, false, false, false}},
         }) {
        SCOPED_TRACE(c.state);
        std::vector<MenuItem> const items = game_menu_items(c.in);
        // ASSERT stops the test on a size mismatch; the loop below could otherwise read past the
        // end of greyed.
        ASSERT_EQ(items.size(), c.greyed.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].greyed, c.greyed[i]) << i;
        }
    }
    std::vector<int> ids;
    for (MenuItem const& item : game_menu_items({})) {
        ids.push_back(item.id);
    }
    EXPECT_EQ(ids, (std::vector<int>{145, 139, 156, 0, 114, 115, 116, 0, 108}));
    // The tab splits the label from the shortcut, which a Win32 menu shows in its own column.
    EXPECT_EQ(game_menu_items({})[4].text, "游戏上移\tAlt+↑");
}

TEST(MoveBounds, NothingMovesPastEitherEnd) {
    struct GameCase {
        // Positions count from 1 but targets from 0: position 1 moved by 1 gives target 1, the
        // second place. Positions 0 and 5 lie outside the three games and give no target.
        std::uint64_t position;
        int step;
        std::uint64_t games;
        std::optional<std::uint64_t> target;
    };
    for (GameCase const& c : {GameCase{1, -1, 3, std::nullopt}, GameCase{1, 1, 3, 1}, GameCase{2, -1, 3, 0},
                              GameCase{3, 1, 3, std::nullopt}, GameCase{3, -1, 3, 1}, GameCase{1, 1, 1, std::nullopt},
                              GameCase{0, 1, 3, std::nullopt}, GameCase{5, -1, 3, std::nullopt}}) {
        SCOPED_TRACE(std::to_string(c.position) + " by " + std::to_string(c.step));
        EXPECT_EQ(game_move_target(c.position, c.step, c.games), c.target);
    }
    // Platforms use indexes from 0 on both sides, and -1, no selection, has no target.
    EXPECT_EQ(platform_move_target(0, -1, 3), std::nullopt);
    EXPECT_EQ(platform_move_target(0, 1, 3), 1);
    EXPECT_EQ(platform_move_target(2, 1, 3), std::nullopt);
    EXPECT_EQ(platform_move_target(2, -1, 3), 1);
    EXPECT_EQ(platform_move_target(-1, 1, 3), std::nullopt);
}

TEST(FilePicker, FiltersByKind) {
    EXPECT_EQ(file_kind_filter(FileKind::cover).name, "封面图片");
    EXPECT_EQ(file_kind_filter(FileKind::cover).patterns, "*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp");
    EXPECT_EQ(file_kind_filter(FileKind::video).patterns, "*.mp4;*.webm;*.avi;*.mkv;*.mov;*.wmv");
    EXPECT_EQ(file_kind_filter(FileKind::rom).name, "ROM / 光盘 / 压缩包");
    // Just the start and the end of the ROM list are fixed; extensions between them can change
    // without failing the test.
    EXPECT_TRUE(file_kind_filter(FileKind::rom).patterns.starts_with("*.zip;*.7z;*.gba;"));
    EXPECT_TRUE(file_kind_filter(FileKind::rom).patterns.ends_with(";*.ws;*.wsc"));
    EXPECT_EQ(all_files_filter.patterns, "*.*");
}

} // namespace
} // namespace vorn::ui
