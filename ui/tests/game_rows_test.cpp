// The rows behind the game views: tables made from a document, the search and anomaly filter,
// the selection after a rebuild, the type-ahead search, the platform-list edits and the accent bar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "core/text.hpp"
#include "ui/game_rows.hpp"

namespace vorn::ui {
namespace {

// The table is parsed from the same text the document keeps, so the two agree. The tests below use
// the root just as a path to join a cover onto, so the folder need not exist.
vorn::Document document_of(std::string const& text, std::filesystem::path root = "/library/p") {
    vorn::Document d;
    d.root = std::move(root);
    d.text = text;
    d.format = "Morvesk";
    d.table = parse_config_text(text);
    return d;
}

// Folds one wchar_t at a time, so the length stays the same. Characters without a lower case, such
// as Chinese ones, come back unchanged.
std::wstring fold(std::wstring_view s) {
    std::wstring out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return std::towlower(c); });
    return out;
}

// Stands in for the user's locale: ignores case of Latin letters.
bool contains(std::wstring_view haystack, std::wstring_view needle) {
    // An empty needle is found at position 0, so it matches every text.
    return fold(haystack).find(fold(needle)) != std::wstring::npos;
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return fold(a) == fold(b);
}

// A table whose games have these names and statuses, in file order = display order.
StatusTable table_of(std::vector<std::pair<std::wstring, std::wstring>> const& games) {
    // Position counts from 1 while order holds row indices from 0, so row i sits at order[i] with
    // position i + 1. A test that reorders the games has to change both.
    StatusTable t;
    for (std::size_t i = 0; i < games.size(); ++i) {
        GameRow row;
        row.name = games[i].first;
        row.file = L"roms/" + games[i].first + L".bin";
        row.search_text = row.name + L' ' + row.file;
        row.status = games[i].second;
        row.position = i + 1;
        t.rows.push_back(row);
        t.order.push_back(i);
    }
    return t;
}

TEST(GameRows, TableFromADocumentInDisplayOrder) {
    vorn::Document d =
        document_of("platform = \"P\"\n"
                    "[[games]]\nname = \"Zeta\"\nfile = \"z.gba\"\n"
                    "[[games]]\nname = \"星际\"\nfile = \"roms/s.gba\"\nsort = \"2\"\ncover = \"c/s.png\"\n"
                    "[[games]]\nname = \"Alpha\"\nfile = \"a.gba\"\nsort = \"1\"\nvideo = \"v.mp4\"\n");
    StatusTable t = make_status_table(d);
    ASSERT_EQ(t.rows.size(), 3u);
    // Alpha (sort 1) and 星际 (sort 2) come first and Zeta, without a sort value, goes last: file
    // indices 2, 1, 0.
    EXPECT_EQ(t.order, (std::vector<std::uint64_t>{2, 1, 0}));
    // No status has been worked out yet, so each of the three games counts as unknown.
    EXPECT_EQ(t.unknown_count, 3u);
    EXPECT_EQ(t.rows[1].name, L"星际");
    EXPECT_EQ(t.rows[1].search_text, L"星际 roms/s.gba");
    EXPECT_EQ(t.rows[1].cover, "c/s.png");
    EXPECT_EQ(t.rows[1].cover_path, std::filesystem::path("/library/p") / "c/s.png");
    EXPECT_EQ(t.rows[2].video, "v.mp4");
    EXPECT_TRUE(t.rows[0].cover_path.empty());
    // Position is the inverse of order: row 2 leads the order and gets 1, row 0 ends it and gets
    // 3.
    EXPECT_EQ(t.rows[2].position, 1u);
    EXPECT_EQ(t.rows[0].position_text, L"3");
    EXPECT_TRUE(t.rows[0].status.empty());

    // The result tells whether the cover changed: the same path gives false, and an empty one
    // gives true and clears the full path too.
    EXPECT_FALSE(set_row_cover(t.rows[1], d.root, "c/s.png"));
    EXPECT_TRUE(set_row_cover(t.rows[1], d.root, ""));
    EXPECT_TRUE(t.rows[1].cover_path.empty());

    StatusTable empty = make_status_table(document_of("platform = \"E\"\ngames = []\n"));
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.unknown_count, 0u);
}

TEST(GameRows, WideTextOfUtf8) {
    EXPECT_EQ(widen_row_text("abc"), L"abc");
    EXPECT_EQ(widen_row_text("星际"), L"星际");
    EXPECT_EQ(widen_row_text("é"), L"é");
    // A four-byte UTF-8 sequence lies above U+FFFF, so it takes a surrogate pair where wchar_t has
    // 16 bits and a single unit where it has 32.
    std::wstring emoji = widen_row_text("\xF0\x9F\x8E\xAE");
    EXPECT_EQ(emoji.size(), sizeof(wchar_t) == 2 ? 2u : 1u);
    // The bad byte turns into one replacement character and its neighbours survive. The literal is
    // split because b is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(widen_row_text("a\xFF"
                             "b"),
              L"a\uFFFDb");
}

TEST(GameRows, FilterBySearchAndAnomalies) {
    StatusTable t = table_of({{L"Super X", L"就绪"},
                              {L"sub", L"文件缺失"},
                              {L"Other", L""},
                              {L"超级赛车", L"封面缺失"},
                              {L"Mario", L"就绪"}});
    // An old_game of -1 means that no game was selected. With reset false the old game stays
    // listed even if it fails the filter: in the last case game 4 is ready, yet it joins the
    // anomalies 1 and 3.
    struct Case {
        std::wstring search;
        bool anomaly;
        std::int64_t old_game;
        bool reset;
        std::vector<std::uint64_t> rows;
    } cases[] = {
        {L"", false, -1, true, {0, 1, 2, 3, 4}},
        {L"su", false, -1, true, {0, 1}},
        {L"SU", false, -1, true, {0, 1}},
        {L" ", false, -1, true, {0, 1, 2, 3, 4}}, // a single blank matches every game
        {L"sub ", false, -1, true, {1}},          // used as typed, blank included
        {L"超级", false, -1, true, {3}},
        {L"roms/mario", false, -1, true, {4}}, // the file counts too
        {L"", true, -1, true, {1, 3}},         // unknown and "就绪" are left out
        {L"su", true, -1, true, {1}},
        {L"zzz", false, 2, false, {2}}, // the kept selection stays listed
        {L"zzz", false, 2, true, {}},
        {L"", true, 4, false, {1, 3, 4}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(filter_rows(t, c.search, c.anomaly, c.old_game, c.reset, contains), c.rows)
            << std::string(c.search.begin(), c.search.end()) << c.anomaly;
    }
}

TEST(GameRows, AnomalyFilterFillsInOnlyWhenStatusesArrive) {
    StatusTable t = table_of({{L"a", L""}, {L"b", L""}, {L"c", L""}});
    // Rows with an empty status are not anomalies, so nothing is listed until statuses are set;
    // then 1 and 2 appear and 0, being ready, stays out.
    EXPECT_TRUE(filter_rows(t, L"", true, -1, true, contains).empty());
    t.rows[1].status = L"依赖异常";
    t.rows[0].status = L"就绪";
    t.rows[2].status = L"路径异常";
    EXPECT_EQ(filter_rows(t, L"", true, -1, true, contains), (std::vector<std::uint64_t>{1, 2}));
}

TEST(GameRows, SelectionAfterRebuild) {
    StatusTable t = table_of({{L"a", L""}, {L"b", L""}, {L"c", L""}, {L"d", L""}});
    std::vector<std::uint64_t> rows{1, 3};
    // Here row is an index into the listed rows and game an index into the table: with rows {1,
    // 3}, game 3 is at row 1. A game kept while hidden has row -1 but keeps its own number.
    struct Case {
        std::vector<std::uint64_t> rows;
        std::int64_t old_game;
        bool reset;
        int row;
        std::int64_t game;
    } cases[] = {
        {rows, 3, true, 1, 3},                          // still visible: same game, its row
        {rows, 2, true, 0, 1},                          // hidden: the first row
        {rows, -1, true, 0, 1},  {rows, 9, true, 0, 1}, // out of range
        {{}, 2, true, -1, -1},                          // nothing listed
        {rows, 2, false, -1, 2},                        // kept even though hidden
        {rows, 1, false, 0, 1},
    };
    for (Case const& c : cases) {
        RowSelection s = select_after_rebuild(c.rows, &t, c.old_game, c.reset);
        EXPECT_EQ(s.row, c.row) << c.old_game << c.reset;
        EXPECT_EQ(s.game, c.game) << c.old_game << c.reset;
    }
    EXPECT_EQ(row_of_game(rows, nullptr, 1), -1);
    EXPECT_EQ(row_of_game(rows, &t, 0), -1);
    EXPECT_EQ(row_of_game(rows, &t, 3), 1);
}

TEST(GameRows, RowOfGameFollowsDisplayPositions) {
    StatusTable t = table_of({{L"a", L""}, {L"b", L""}, {L"c", L""}});
    // Display order 2, 0, 1.
    t.rows[2].position = 1;
    t.rows[0].position = 2;
    t.rows[1].position = 3;
    // Has to agree with the positions set above: game 2 is first, game 0 second, game 1 third.
    t.order = {2, 0, 1};
    // These rows ascend by position (1, 3) but descend by game index, so a lookup that relied on
    // ascending indices would go wrong.
    std::vector<std::uint64_t> rows{2, 1};
    EXPECT_EQ(row_of_game(rows, &t, 2), 0);
    EXPECT_EQ(row_of_game(rows, &t, 1), 1);
    EXPECT_EQ(row_of_game(rows, &t, 0), -1);
}

TEST(GameRows, TypeAheadIsAPrefixSearchThatWrapsOnlyWhenAsked) {
    StatusTable t = table_of({{L"Super X", L""}, {L"sub", L""}, {L"Other", L""}});
    std::vector<std::uint64_t> rows = t.order;
    // The start row itself is tried first: "su" from 1 finds row 1. From 2 just "Other" is left,
    // so a match needs the wrap to row 0. A start past the end finds nothing without wrapping, a
    // negative one counts as 0, and an empty text matches no row.
    struct Case {
        std::wstring text;
        int start;
        bool wrap;
        int found;
    } cases[] = {
        {L"su", 2, false, -1},    {L"su", 2, true, 0}, {L"su", 1, false, 1},  {L"SUP", 0, false, 0},
        {L"su", 3, false, -1},    {L"su", 3, true, 0}, {L"su", -5, false, 0}, {L"ther", 0, true, -1},
        {L"Other!", 0, true, -1}, {L"", 0, true, -1},  {L"o", 0, false, 2},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(find_row_by_prefix(rows, &t, c.text, c.start, c.wrap, equal_ignoring_case), c.found)
            << std::string(c.text.begin(), c.text.end()) << " from " << c.start << (c.wrap ? " wrapping" : "");
    }
    EXPECT_EQ(find_row_by_prefix({}, &t, L"su", 0, true, equal_ignoring_case), -1);
    EXPECT_EQ(find_row_by_prefix(rows, nullptr, L"su", 0, true, equal_ignoring_case), -1);
}

// Applies list edits to a model of the list box.
std::vector<std::wstring> applied(std::vector<std::wstring> items, std::vector<ListEdit> const& edits) {
    // Edits run in sequence, so each index refers to the list as the edits before it have left it.
    for (ListEdit const& e : edits) {
        if (e.kind == ListEdit::erase) {
            items.erase(items.begin() + e.index);
        } else {
            // An index equal to the size is valid here and appends.
            items.insert(items.begin() + e.index, e.label);
        }
    }
    return items;
}

TEST(GameRows, PlatformListEditsKeepMatchingItems) {
    // The count pins how much of the list box is touched. A, X, C to A, B, C, D takes three edits:
    // X out, B and D in. Swapping A and B takes two erases and two inserts, although moving one
    // item would need just one of each.
    struct Case {
        std::vector<std::wstring> present, labels;
        std::size_t edits;
    } cases[] = {
        {{}, {L"A", L"B"}, 2},
        {{L"A", L"B"}, {L"A", L"B"}, 0},
        {{L"A", L"B", L"C"}, {L"A"}, 2},
        {{L"A", L"B"}, {L"B", L"A"}, 4},
        {{L"A", L"X", L"C"}, {L"A", L"B", L"C", L"D"}, 3},
        {{L"A"}, {}, 1},
        {{L"", L"A"}, {L"", L"A"}, 0},
    };
    for (Case const& c : cases) {
        std::vector<ListEdit> edits = platform_list_edits(c.present, c.labels);
        EXPECT_EQ(applied(c.present, edits), c.labels);
        EXPECT_EQ(edits.size(), c.edits);
    }
}

TEST(GameRows, AccentBarSlidesUpToThreeRowsAndJumpsFarther) {
    PlatformAccent a;
    // A fresh accent has no row, and going from none is a jump, so the bar is first put on row 0
    // to let it glide.
    a.from = a.to = a.drawn = 0;
    EXPECT_TRUE(retarget_accent(a, 3, 1000, true));
    EXPECT_DOUBLE_EQ(accent_position(a, 1000), 0);
    // The glide lasts 155 ms and slows towards its end: half way, 0.5 cubed = 0.125 of the three
    // rows is still to go, about 2.625. The tolerance covers 155 / 2 being cut to 77.
    EXPECT_NEAR(accent_position(a, 1000 + 155 / 2), 3 - 3 * 0.125, 0.03);
    EXPECT_DOUBLE_EQ(accent_position(a, 1155), 3);

    PlatformAccent far;
    far.from = far.to = far.drawn = 0;
    // Four rows is past the limit: the bar is drawn at the target at once and no glide is left
    // running.
    EXPECT_FALSE(retarget_accent(far, 4, 1000, true));
    EXPECT_EQ(far.to, 4);
    EXPECT_EQ(far.drawn, 4);
    EXPECT_FALSE(far.running);

    PlatformAccent still;
    still.from = still.to = still.drawn = 0;
    // With the last argument false even one row is a jump, but the target still moves.
    EXPECT_FALSE(retarget_accent(still, 1, 1000, false));
    EXPECT_EQ(still.to, 1);

    PlatformAccent none; // no row selected before: a jump
    EXPECT_FALSE(retarget_accent(none, 1, 1000, true));
    // A target of -1 means no selected row; it is stored without a glide.
    EXPECT_FALSE(retarget_accent(still, -1, 1000, true));
    EXPECT_EQ(still.to, -1);
}

} // namespace
} // namespace vorn::ui
