/*
 * Checks how a configuration document orders, moves, removes and selects its games. The helpers
 * build a Document whose text and parsed table agree, so a test can compare either one after a
 * change. Moves run against a real file in a temporary folder, because they save; removals and
 * selections work in memory and mark the result dirty when something was cut. A random test checks
 * removals against a model that knows the owner of each section.
 */
#include "core/order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/save.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Skips validate_config, so a test can hold a configuration that select_games has to refuse
// itself, such as one with an empty platform.
Document parsed(std::string text) {
    Document d;
    d.text = std::move(text);
    d.format = "Morvesk";
    d.table = parse_config_text(d.text);
    return d;
}

Document document_of(std::string text) {
    Document d = parsed(std::move(text));
    validate_config(d.table);
    return d;
}

// An empty sort writes no sort line at all, so a test that needs sort = "" writes that game by
// hand. The name goes in unescaped and must hold no quote or backslash.
std::string game(std::string const& name, std::string const& sort = {}) {
    std::string text = "[[games]]\nname = \"" + name + "\"\nfile = \"" + name + ".zip\"\n";
    if (!sort.empty()) {
        text += "sort = \"" + sort + "\"\n";
    }
    return text;
}

std::vector<std::string> names(Document const& d) {
    std::vector<std::string> result;
    for (std::uint64_t i : display_order(d)) {
        result.push_back(string_field(*game_table(d, i), "name"));
    }
    return result;
}

TEST(DisplayOrder, SortedTextsFirstInByteOrderThenFileOrder) {
    // Both "a" keys come first, game 2 before 4 as in the file, then "b" of game 0. Game 1 has an
    // empty key and game 3 none; they count alike and follow in file order.
    Document d =
        parsed("platform = \"P\"\n" + game("g0", "b") + "[[games]]\nname = \"g1\"\nfile = \"1\"\nsort = \"\"\n" +
               game("g2", "a") + game("g3") + game("g4", "a"));
    EXPECT_EQ(display_order(d), (std::vector<std::uint64_t>{2, 4, 0, 1, 3}));

    // Keys compare as bytes, not as numbers: "1", "10", "9", "z", then "é", whose first UTF-8 byte
    // 0xC3 is above every ASCII letter. The integer 3 is no text and counts as a missing key.
    Document bytes = parsed("platform = \"P\"\n" + game("nine", "9") + game("ten", "10") + game("one", "1") +
                            game("e", "é") + game("z", "z") + "[[games]]\nname = \"int\"\nfile = \"i\"\nsort = 3\n");
    EXPECT_EQ(names(bytes), (std::vector<std::string>{"one", "ten", "nine", "z", "e", "int"}));
    EXPECT_TRUE(display_order(parsed("platform = \"P\"\ngames = []\n")).empty());
}

// Against a stable sort by key, over inputs in order, nearly in order and shuffled, with repeated
// and missing keys: ties keep file order, games without a key come last.
TEST(DisplayOrder, SameAsAStableSortByKey) {
    std::mt19937 random(20270101);
    for (int shape = 0; shape < 4; ++shape) {
        std::vector<std::string> keys;
        for (int i = 0; i < 300; ++i) {
            // Dividing by 3 gives three neighbours one key: games 0 to 2 get "0000", games 297 to
            // 299 get "0099". The padding makes byte order agree with number order, so shape 0
            // really starts out sorted.
            keys.push_back(shape == 3 && i % 7 == 0 ? std::string() : zero_pad(static_cast<std::uint64_t>(i / 3), 4));
        }
        if (shape == 1) {
            std::swap(keys[10], keys[200]);
        } else if (shape >= 2) {
            std::shuffle(keys.begin(), keys.end(), random);
        }
        std::string text = "platform = \"P\"\n";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            text += game("g" + std::to_string(i), keys[i]);
        }
        std::vector<std::uint64_t> expected(keys.size());
        std::iota(expected.begin(), expected.end(), std::uint64_t{0});
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint64_t a, std::uint64_t b) {
            // When just one key is empty, the game that has a key goes first. Two empty keys
            // compare equal below, and the stable sort keeps their file order.
            if (keys[a].empty() != keys[b].empty()) {
                return keys[b].empty();
            }
            return keys[a] < keys[b];
        });
        EXPECT_EQ(display_order(parsed(text)), expected) << "shape " << shape;
    }
}

TEST(ZeroPad, PadsButNeverCuts) {
    EXPECT_EQ(zero_pad(7, 6), "000007");
    EXPECT_EQ(zero_pad(0, 1), "0");
    EXPECT_EQ(zero_pad(1234567, 6), "1234567");
    EXPECT_EQ(zero_pad(18446744073709551615ULL, 3), "18446744073709551615");
}

// Holds the same text on disk, in loaded_text and in the document. GoogleTest builds a new fixture
// for each test, so a test may overwrite the file freely.
class MoveGame : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir / "morvesk.toml", text);
        d.root = dir.path();
        d.source_path = dir / "morvesk.toml";
        d.loaded_text = text;
        d.text = text;
        d.format = "Morvesk";
        d.table = parse_config_text(text);
    }

    TempDir dir;
    // The keys give the display order C, A, B, D. Only D has an id, which lets a test see both
    // that ids are added and that a present one is kept.
    std::string const text =
        "platform = \"P\"\n" + game("A", "2") + game("B") + game("C", "1") +
        "[[games]]\nid = \"00000000-0000-4000-8000-000000000001\"\nname = \"D\"\nfile = \"D.zip\"\n";
    Document d;
};

TEST_F(MoveGame, RenumbersEveryGameAndSaves) {
    // Display order C, A, B, D; B moves to the front.
    move_game(d, 1, 0);
    EXPECT_EQ(names(d), (std::vector<std::string>{"B", "C", "A", "D"}));
    std::vector<std::string> sorts;
    for (std::size_t i = 0; i < 4; ++i) {
        // Reads in file order A, B, C, D, while the numbers follow the new display order from 1: A
        // is now third and gets 000003.
        sorts.push_back(string_field(*game_table(d, i), "sort"));
        EXPECT_TRUE(game_table(d, i)->contains("id"));
    }
    EXPECT_EQ(sorts, (std::vector<std::string>{"000003", "000001", "000002", "000004"}));
    EXPECT_EQ(read_file(dir / "morvesk.toml"), d.text);
    EXPECT_FALSE(d.dirty);
    EXPECT_EQ(string_field(*game_table(d, 3), "id"), "00000000-0000-4000-8000-000000000001");
}

TEST_F(MoveGame, AMoveToThePresentPlaceSavesNothing) {
    // A save would clear this flag, and the altered file would make it fail with CONFLICT, so this
    // state shows that the move stopped before saving.
    d.dirty = true;
    write_file(dir / "morvesk.toml", "changed by someone else");
    move_game(d, 0, 1); // A is second already
    EXPECT_EQ(d.text, text);
    EXPECT_TRUE(d.dirty);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), "changed by someone else");
}

TEST_F(MoveGame, FailuresLeaveTheDocumentAsItWas) {
    for (auto [g, p] : {std::pair<std::uint64_t, std::uint64_t>{4, 0}, {0, 4}}) {
        Error e = caught([&] { move_game(d, g, p); });
        EXPECT_EQ(e.code, "SELECTION_INVALID");
        EXPECT_STREQ(e.what(), "游戏位置无效");
    }
    write_file(dir / "morvesk.toml", "changed by someone else");
    // Moving D to the front is a real change, so it reaches the save, which finds a file other
    // than the one loaded.
    EXPECT_EQ(caught([&] { move_game(d, 3, 0); }).code, "CONFLICT");
    EXPECT_EQ(d.text, text);
    EXPECT_EQ(d.table, parse_config_text(text));
    EXPECT_FALSE(d.dirty);
}

// A owns the subtable [games.extra], which TOML attaches to the latest [[games]] entry, while
// [x_ext] belongs to no game. A removal has to take the first along and step over the second.
std::string const layout = "# 平台\n"
                           "platform = \"P\"\n"
                           "\n"
                           "# above A\n"
                           "[[games]]\n"
                           "name = \"A\"\n"
                           "file = \"a.zip\"\n"
                           "# inside A\n"
                           "[games.extra]\n"
                           "k = 1\n"
                           "\n"
                           "# above B\n"
                           "[[games]]\n"
                           "name = \"B\"\n"
                           "file = \"b.zip\"\n"
                           "[x_ext]\n"
                           "keep = true\n"
                           "[[games]]\n"
                           "name = \"C\"\n"
                           "file = \"c.zip\"\n";

TEST(RemoveGames, CutsWholeSectionsAndKeepsEverythingElse) {
    Document d = document_of(layout);
    // Cuts from A's header up to B's, so "# above B" goes with A, while "# above A" is part of the
    // opening lines and stays.
    remove_games(d, {0});
    // A comment above a header belongs to the section before it.
    EXPECT_EQ(d.text, "# 平台\nplatform = \"P\"\n\n# above A\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\n"
                      "[x_ext]\nkeep = true\n[[games]]\nname = \"C\"\nfile = \"c.zip\"\n");
    EXPECT_TRUE(d.dirty);
    EXPECT_EQ(d.table, parse_config_text(d.text));

    Document two = document_of(layout);
    remove_games(two, {2, 1});
    EXPECT_EQ(two.text, layout.substr(0, layout.find("[[games]]\nname = \"B\"")) + "[x_ext]\nkeep = true\n");

    Document all = document_of(layout);
    remove_games(all, {0, 1, 2});
    // With no [[games]] header left, an explicit empty list takes their place. It goes to the top
    // because at the end TOML would read the key as part of [x_ext].
    EXPECT_EQ(all.text, "games = []\n# 平台\nplatform = \"P\"\n\n# above A\n[x_ext]\nkeep = true\n");
    EXPECT_EQ(game_count(all), 0U);

    // A byte order mark that the parse skips stays in front of the new key.
    Document marked = document_of("\xEF\xBB\xBF" + layout);
    remove_games(marked, {0, 1, 2});
    EXPECT_TRUE(marked.text.starts_with("\xEF\xBB\xBFgames = []\n# 平台\n"));
}

TEST(RemoveGames, RefusesBadSelectionsAndInlineGames) {
    Document d = document_of(layout);
    for (std::vector<std::uint64_t> const& bad : {std::vector<std::uint64_t>{3}, {1, 1}}) {
        Error e = caught([&] { remove_games(d, bad); });
        EXPECT_EQ(e.code, "SELECTION_INVALID");
        EXPECT_STREQ(e.what(), "删除选择无效");
    }
    remove_games(d, {});
    EXPECT_EQ(d.text, layout);
    EXPECT_FALSE(d.dirty);

    // Games in an inline array have no header lines of their own to cut between.
    Document i = document_of("platform = \"P\"\ngames = [{ name = \"A\", file = \"a\" }]\n");
    Error e = caught([&] { remove_games(i, {0}); });
    EXPECT_EQ(e.code, "EDIT_INLINE");
    EXPECT_STREQ(e.what(), "删除游戏请使用 [[games]] 排版");
}

TEST(CheckSelection, RefusesACutThatChangedAnythingButTheRemovedGames) {
    toml::table const before = parse_config_text(layout);
    // Gives the code NO_ERROR when the check passes. The indices in keep count in the old table: B
    // is game 1 there, though it is game 0 in the cut text.
    auto cut = [&](std::string const& text, std::set<std::uint64_t> const& keep) {
        return caught([&] { check_selection(before, parse_config_text(text), keep); });
    };
    // The comments of layout may be missing here, as the check compares parsed tables, which hold
    // none.
    std::string const sound = "platform = \"P\"\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\n[x_ext]\nkeep = true\n";
    EXPECT_EQ(cut(sound, {1}).code, "NO_ERROR");
    // A game too many or too few, another game, a changed game, a lost or changed top-level value.
    EXPECT_EQ(cut(sound, {1, 2}).code, "EDIT_RANGE");
    EXPECT_EQ(cut(sound, {2}).code, "EDIT_RANGE");
    EXPECT_EQ(cut(sound + "[[games]]\nname = \"C\"\nfile = \"c.zip\"\n", {1}).code, "EDIT_RANGE");
    EXPECT_EQ(cut("platform = \"P\"\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\n", {1}).code, "EDIT_RANGE");
    EXPECT_EQ(cut("platform = \"P\"\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\n[x_ext]\nkeep = false\n", {1}).code,
              "EDIT_RANGE");
    EXPECT_STREQ(cut("platform = \"Q\"\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\n[x_ext]\nkeep = true\n", {1}).what(),
                 "配置位置无效");
}

// A configuration built section by section, so that the text a removal must leave is known without
// asking the parser where the sections are.
struct Sections {
    std::string prelude;
    std::vector<std::pair<int, std::string>> sections; // owner (a game index or -1) and text

    std::string text() const {
        std::string all = prelude;
        for (auto const& [owner, body] : sections) {
            all += body;
        }
        return all;
    }

    // Builds the text expected after a removal. The count is the number of games in the whole
    // layout and must be at least 1, or an empty removal would look like a full one.
    std::string without(std::set<std::uint64_t> const& removed, std::size_t count) const {
        std::string kept = prelude;
        for (auto const& [owner, body] : sections) {
            // The test for a negative owner comes first, as -1 cast to an unsigned type would be a
            // huge index.
            if (owner < 0 || !removed.contains(static_cast<std::uint64_t>(owner))) {
                kept += body;
            }
        }
        if (removed.size() == count) {
            kept.insert(kept.starts_with("\xEF\xBB\xBF") ? 3 : 0, "games = []\n");
        }
        return kept;
    }
};

Sections random_sections(std::mt19937& random, std::size_t count) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random) == 0; };
    std::string const eol = pick(2) ? "\r\n" : "\n";
    Sections s;
    if (pick(4)) {
        s.prelude += "\xEF\xBB\xBF";
    }
    s.prelude += "# 平台" + eol + "platform = \"P\"" + eol + (pick(2) ? "sort = \"1\"" + eol : "") + eol;
    for (std::size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        std::string game = (pick(2) ? "[[games]]" : "[[ games ]] # 第 " + n + " 款") + eol;
        game += "name = \"游戏 " + n + "\"" + eol + "file = 'roms/" + n + ".zip'" + eol;
        if (pick(3)) {
            // Inside the multi-line string this line is only text. A plain search for lines
            // starting with [[games]] would cut the game in two here.
            game += "description = \"\"\"" + eol + "[[games]] inside a string" + eol + "\"\"\"" + eol;
        }
        if (pick(2)) {
            game += eol + "# 注释 above the next header" + eol;
        }
        s.sections.push_back({static_cast<int>(i), game});
        if (pick(3)) {
            s.sections.push_back({static_cast<int>(i), "[games.extra]" + eol + "k = " + n + eol});
        }
        if (pick(3)) {
            s.sections.push_back({static_cast<int>(i), "  [[games.tracks]]" + eol + "t = 1" + eol + eol});
        }
        if (pick(4)) {
            // The number keeps each table name unique, since TOML refuses to define a table twice.
            // [[x_list]] below may repeat, as each header adds an entry.
            s.sections.push_back({-1, "[x_table_" + n + "]" + eol + "v = " + n + eol});
        }
        if (pick(5)) {
            s.sections.push_back({-1, "[[x_list]]" + eol + "v = " + n + eol});
        }
    }
    return s;
}

TEST(RemoveGames, RandomRemovalsOnRandomLayoutsCutExactlyTheirSections) {
    std::mt19937 random(4242);
    for (int round = 0; round < 200; ++round) {
        std::size_t const count = 1 + random() % 7;
        Sections const layout = random_sections(random, count);
        Document d = document_of(layout.text());
        std::vector<std::uint64_t> indices;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (random() % 2 == 0) {
                indices.push_back(i);
            }
        }
        std::shuffle(indices.begin(), indices.end(), random);
        std::set<std::uint64_t> const removed(indices.begin(), indices.end());
        remove_games(d, indices);
        // An empty selection must leave the text untouched. ASSERT stops at the first bad round
        // and prints the layout that caused it.
        ASSERT_EQ(d.text, indices.empty() ? layout.text() : layout.without(removed, count)) << layout.text();
        ASSERT_EQ(game_count(d), count - removed.size());
    }
}

TEST(SelectGames, KeepsTheChosenGamesWithTheirMediaSources) {
    Document package = document_of(layout);
    package.root = "/packages/p";
    package.format = "ES-DE";
    package.media_sources = {{"a.zip\ncover", "/m/a"}, {"b.zip\ncover", "/m/b"}, {"b.zip\nvideo", "/m/bv"}};

    // A media source key is a game's file and a kind, parted by a line break. Both b.zip entries
    // follow B, and the a.zip entry goes with A.
    Document some = select_games(package, {1});
    EXPECT_EQ(some.text, "# 平台\nplatform = \"P\"\n\n# above A\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\n"
                         "[x_ext]\nkeep = true\n");
    EXPECT_EQ(some.media_sources,
              (std::map<std::string, fs::path>{{"b.zip\ncover", "/m/b"}, {"b.zip\nvideo", "/m/bv"}}));
    EXPECT_EQ(some.root, package.root);
    EXPECT_EQ(some.format, "ES-DE");
    EXPECT_TRUE(some.dirty);

    // Choosing all games in any order makes no cut: they keep their file order and the document is
    // not dirty.
    Document every = select_games(package, {2, 0, 1});
    EXPECT_EQ(every.text, layout);
    EXPECT_FALSE(every.dirty);
    EXPECT_EQ(every.media_sources.size(), 3U);

    Document none = select_games(package, {});
    EXPECT_TRUE(none.text.starts_with("games = []\n"));
    EXPECT_EQ(game_count(none), 0U);
    EXPECT_TRUE(none.dirty);

    for (std::vector<std::uint64_t> const& bad : {std::vector<std::uint64_t>{3}, {0, 0}}) {
        Error e = caught([&] { select_games(package, bad); });
        EXPECT_EQ(e.code, "SELECTION_INVALID");
        EXPECT_STREQ(e.what(), "导入选择无效");
    }
    // Made by parsed, so the refusal comes from select_games, which checks the configuration even
    // when nothing is chosen.
    Document broken = parsed("platform = \"\"\ngames = []\n");
    EXPECT_EQ(caught([&] { select_games(broken, {}); }).code, "FIELD_VALUE");
}

TEST(SelectGames, InlineGamesAreRegeneratedUnlessAllAreKept) {
    std::string const text = "# kept only when every game is\nplatform = \"P\"\n"
                             "games = [{ name = \"A\", file = \"a\" }, { name = \"B\", file = \"b\" }]\n";
    Document package = document_of(text);
    EXPECT_EQ(select_games(package, {0, 1}).text, text);
    Document one = select_games(package, {1});
    // remove_games refuses an inline list, but a selection writes the table out anew: keys come
    // out sorted, strings in single quotes, and the comment is lost.
    EXPECT_EQ(one.text, "games = [ { file = 'b', name = 'B' } ]\nplatform = 'P'\n");
    EXPECT_EQ(game_count(one), 1U);
}

} // namespace
} // namespace vorn
