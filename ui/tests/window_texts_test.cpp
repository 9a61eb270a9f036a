/*
 * Pins the exact wording of the main window's title, save indicator, game count and summary, and
 * the two line-end conversions. The functions take plain values and return text, so no window is
 * needed. The tests share no state and can run in any order.
 */
#include "ui/window_texts.hpp"

#include <gtest/gtest.h>

namespace vorn::ui {
namespace {

// A third argument takes the place of the library name, as "ignored" shows, and the mark for
// pending edits comes last.
TEST(Title, NamesTheLibraryAndPendingEdits) {
    EXPECT_EQ(main_window_title(false, "", std::nullopt, false), "Dalvane");
    EXPECT_EQ(main_window_title(false, "", std::nullopt, true), "Dalvane · 待保存");
    EXPECT_EQ(main_window_title(true, "游戏库", std::nullopt, false), "Dalvane · 游戏库");
    // A drive root has an empty last component.
    EXPECT_EQ(main_window_title(true, "", std::nullopt, false), "Dalvane · ");
    EXPECT_EQ(main_window_title(true, "ignored", std::string("RG35XX"), true), "Dalvane · RG35XX · USB · 待保存");
}

// With several states true at once the earlier rule decides: the first row has all five set and
// still gives the reordering text.
TEST(SaveIndicator, FirstRuleThatHoldsWins) {
    struct Case {
        SaveState state;
        char const* text;
    } cases[] = {
        {{true, true, true, true, true}, "正在调整顺序…"},
        {{false, true, true, true, false}, "正在处理…"},
        {{false, false, true, false, false}, "保存失败 · 请重试"},
        {{false, false, false, false, true}, "✓ 已保存"},
        {{false, false, false, true, true}, "待保存到掌机"},
        {{false, false, false, true, false}, "等待自动保存…"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(save_indicator_text(c.state), c.text);
    }
}

// The last argument only switches the suffix on; its number, 4 here, is not shown.
TEST(GameCount, ShowsTheNarrowedShareAndOutstandingChecks) {
    EXPECT_EQ(game_count_text(30, 30, 0), "30 款游戏");
    EXPECT_EQ(game_count_text(30, 12, 0), "12 / 30 款游戏");
    EXPECT_EQ(game_count_text(30, 12, 4), "12 / 30 款游戏 · 检查文件中");
    EXPECT_EQ(game_count_text(0, 0, 0), "0 款游戏");
}

TEST(Summary, DependsOnSelectionAndLibrary) {
    EXPECT_EQ(library_summary_text(false, false, 0, 0), "");
    EXPECT_EQ(library_summary_text(true, false, 0, 0), "游戏库为空 · 新建平台或导入游戏包开始");
    EXPECT_EQ(library_summary_text(true, true, 5, 31), "5 个平台 · 当前平台 31 款游戏 · 修改自动保存");
}

// "\r\r\n" comes back unchanged because its line feed already has a carriage return directly
// before it; the extra one is kept.
TEST(StatusText, OneCarriageReturnBeforeEveryLineFeed) {
    EXPECT_EQ(with_carriage_returns("a\nb\r\nc"), "a\r\nb\r\nc");
    EXPECT_EQ(with_carriage_returns("\n\n"), "\r\n\r\n");
    EXPECT_EQ(with_carriage_returns("\r\r\n"), "\r\r\n");
    EXPECT_EQ(with_carriage_returns("plain"), "plain");
}

TEST(FieldText, EveryCarriageReturnLineFeedPairBecomesALineFeed) {
    EXPECT_EQ(without_carriage_returns("a\r\nb\r\n"), "a\nb\n");
    // A lone carriage return stays, and so does the one before a pair.
    EXPECT_EQ(without_carriage_returns("\r\r\nx\r"), "\r\nx\r");
    EXPECT_EQ(without_carriage_returns(with_carriage_returns("一\n二")), "一\n二");
}

} // namespace
} // namespace vorn::ui
