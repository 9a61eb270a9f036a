/*
 * Checks edits that patch a configuration's text in place and keep its parsed tree equal to a
 * fresh parse of that text. Most tests build a document with document_of, edit or append, then
 * compare the text byte for byte, with ids drawn at random masked by with_new_ids. Refused edits
 * are compared with the starting text through expect_unchanged. The offset and patch helpers are
 * tested on their own, and the last test generates random layouts, applies the same changes to an
 * expected tree, and checks that bytes outside the edited places survive.
 */
#include "core/edit.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <stdexcept>

#include "core/error.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

using testing::caught;
using testing::TempDir;
using testing::write_file;

// The text with every freshly drawn id written as UUID.
std::string with_new_ids(std::string const& text) {
    // The ids written by hand in these tests also have the shape that fresh matches, so fixed
    // tells them apart and leaves them readable; a wrongly replaced id then shows up in the
    // comparison.
    static std::regex const fresh("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    static std::regex const fixed("00000000-0000-4000-8000-[0-9a-f]{12}");
    std::string result;
    std::string rest = text;
    std::smatch match;
    while (std::regex_search(rest, match, fresh)) {
        result += match.prefix().str();
        result += std::regex_match(match.str(), fixed) ? match.str() : std::string("UUID");
        // The match still points into rest here, so suffix().str() has to make its own copy before
        // rest is overwritten. When the loop ends, rest holds the tail after the last id.
        rest = match.suffix().str();
    }
    return result + rest;
}

// An empty platform folder for documents whose folder does not matter.
std::filesystem::path const& empty_root() {
    // Made on the first call and shared by later ones. Tests must not put files in it: a rename
    // looks for default media under the root and would then add keys that other tests do not
    // expect.
    static TempDir const folder;
    return folder.path();
}

// The text is moved in before it is parsed, so the positions in the tree refer to d.text. The
// dirty flag is left at its default, and expect_unchanged relies on that being false.
Document document_of(std::string text, std::filesystem::path root = empty_root()) {
    Document d;
    d.root = std::move(root);
    d.text = std::move(text);
    d.format = "Morvesk";
    d.table = parse_config_text(d.text);
    validate_config(d.table);
    return d;
}

// The document's text, tree and flag, to show that a refused edit left all three alone.
void expect_unchanged(Document const& d, std::string const& text) {
    EXPECT_EQ(d.text, text);
    EXPECT_EQ(d.table, parse_config_text(text));
    EXPECT_FALSE(d.dirty);
}

// Game 0 has an id and game 1 has none, so one text serves both for keeping an id and for drawing
// one. The comments before the first key and behind the second header must survive edits.
std::string const two_games = "# 平台\n"
                              "platform = \"GBA\"\n"
                              "\n"
                              "[[games]]\n"
                              "id = \"00000000-0000-4000-8000-000000000001\"\n"
                              "name = \"A\"\n"
                              "file = \"a.zip\"\n"
                              "\n"
                              "[[games]] # second\n"
                              "name = \"B\"\n"
                              "file = \"b.zip\"\n";

TEST(EditGames, SettingTheSameTextChangesNothing) {
    Document d = document_of(two_games);
    // Game 1 has no description, and setting an absent key to empty text counts as no change. It
    // has no id either, and none is drawn, because an id is added only along with a real change.
    edit_game(d, 1, {{"name", "B"}, {"file", "b.zip"}, {"description", ""}});
    expect_unchanged(d, two_games);
    // A key that holds no string reads as empty: emptying it is no change either.
    Document n = document_of("platform = \"P\"\n[[games]]\nname = \"A\"\nfile = \"a\"\nx_count = 5\n");
    edit_game(n, 0, {{"x_count", ""}});
    EXPECT_FALSE(n.dirty);
    EXPECT_EQ(n.text.find("id ="), std::string::npos);
}

TEST(EditGames, HandsBackTheTextItReplaced) {
    Document d = document_of(two_games);
    std::string previous = "untouched";
    // The result says whether anything changed. When nothing did, previous is not written, so a
    // caller may read it only after true.
    EXPECT_FALSE(edit_games(d, {{1, {{"name", "B"}}}}, &previous));
    EXPECT_EQ(previous, "untouched");
    EXPECT_TRUE(edit_games(d, {{1, {{"name", "新名"}}}}, &previous));
    EXPECT_EQ(previous, two_games);
    EXPECT_EQ(string_field(*game_table(d, 1), "name"), "新名");
    // A refused edit hands back nothing and changes nothing.
    std::string edited = d.text;
    previous = "untouched";
    EXPECT_THROW(edit_games(d, {{0, {{"name", ""}}}}, &previous), Error);
    EXPECT_EQ(previous, "untouched");
    EXPECT_EQ(d.text, edited);
}

TEST(EditGames, NewKeysGoTogetherAfterTheHeaderAndAGameWithoutIdGetsOne) {
    Document d = document_of(two_games);
    edit_game(d, 1, {{"video", "v.mp4"}, {"cover", "c.png"}});
    // The searched header line is 19 bytes long including its line feed, so head ends exactly
    // where new keys are inserted.
    std::string const head = two_games.substr(0, two_games.find("[[games]] # second\n") + 19);
    // New lines come out in key order, not in the order given: cover before video, with the drawn
    // id sorted in between. Existing lines follow untouched.
    EXPECT_EQ(with_new_ids(d.text),
              head + "cover = \"c.png\"\nid = \"UUID\"\nvideo = \"v.mp4\"\nname = \"B\"\nfile = \"b.zip\"\n");
    EXPECT_TRUE(d.dirty);
    EXPECT_EQ(d.table, parse_config_text(d.text));

    // A game that has an id keeps it; a new top-level key goes to the very start, ahead of the comment.
    Document t = document_of(two_games);
    edit_game(t, 0, {{"name", "甲"}});
    // Index -1 addresses the top-level table instead of a game. Editing it draws no id.
    edit_game(t, -1, {{"launch", "am start"}});
    std::string expected_text = two_games;
    // Only the three bytes of the quoted "A" are replaced; the rest of the expected text is the
    // original, which also shows that game 0 got no second id.
    expected_text.replace(expected_text.find("\"A\""), 3, "\"甲\"");
    EXPECT_EQ(t.text, "launch = \"am start\"\n" + expected_text);
}

TEST(EditGames, KeepsLayoutCommentsAndLineEnds) {
    std::string const text = "platform = \"P\"\r\n"
                             "[[games]]\r\n"
                             "  name\t=   'Old'   # the title\r\n"
                             "file = \"a.zip\"\r\n"
                             "description = \"text\"   # note\r\n"
                             "id = \"00000000-0000-4000-8000-000000000001\"\r\n"
                             "inline = { a = 1, b = \"x\" }\r\n";
    Document d = document_of(text);
    // Three kinds of change in one call. The value of name is replaced between its own quotes'
    // outer edges, so the indent, tab and comment around it stay. Removing description takes the
    // bytes from key to value only, leaving its comment on a line by itself. The added sort line
    // ends in a bare line feed even though the text uses CRLF.
    edit_game(d, 0, {{"name", "新 \"名\""}, {"description", ""}, {"sort", "001"}});
    EXPECT_EQ(d.text, "platform = \"P\"\r\n"
                      "[[games]]\r\n"
                      "sort = \"001\"\n"
                      "  name\t=   \"新 \\\"名\\\"\"   # the title\r\n"
                      "file = \"a.zip\"\r\n"
                      "   # note\r\n"
                      "id = \"00000000-0000-4000-8000-000000000001\"\r\n"
                      "inline = { a = 1, b = \"x\" }\r\n");
    // Reading the value back shows that the escaped quotes in the text stand for the plain quotes
    // that were given.
    EXPECT_EQ(string_field(*game_table(d, 0), "name"), "新 \"名\"");

    // A key holding an integer is replaced by the quoted text.
    Document n = document_of("platform = \"P\"\n[[games]]\nname = \"A\"\nfile = \"a\"\nx_count = 5 # five\n");
    edit_game(n, 0, {{"x_count", "7"}});
    EXPECT_EQ(with_new_ids(n.text), "platform = \"P\"\n[[games]]\nid = \"UUID\"\nname = \"A\"\nfile = \"a\"\n"
                                    "x_count = \"7\" # five\n");
}

TEST(EditGames, RefusedEditsLeaveTheDocumentAlone) {
    Document d = document_of(two_games);
    EXPECT_EQ(caught([&] { edit_game(d, 0, {{"name", ""}}); }).code, "FIELD_VALUE");
    expect_unchanged(d, two_games);
    EXPECT_EQ(caught([&] { edit_game(d, 0, {{"cover", "../x.png"}}); }).code, "PATH_OUTSIDE_ROOT");
    expect_unchanged(d, two_games);
    // An index past the last game throws std::out_of_range, not an Error with a code.
    EXPECT_THROW(edit_game(d, 2, {{"name", "C"}}), std::out_of_range);
    expect_unchanged(d, two_games);

    std::string const inline_games =
        "platform = \"P\"\ngames = [\n  { name = \"A\", file = \"a\", sort = \"1\" },\n]\n";
    Document i = document_of(inline_games);
    // Emptying an existing key means deleting it, which is refused inside an inline table; the
    // document must come out unchanged.
    Error removal = caught([&] { edit_game(i, 0, {{"sort", ""}}); });
    EXPECT_EQ(removal.code, "EDIT_INLINE");
    EXPECT_STREQ(removal.what(), "内联 TOML 的删字段请改用 [[games]] 排版");
    Error addition = caught([&] { edit_game(i, 0, {{"name", "B"}}); }); // would add an id
    EXPECT_EQ(addition.code, "EDIT_INLINE");
    EXPECT_STREQ(addition.what(), "内联 TOML 的新增字段请改用 [[games]] 排版");
    expect_unchanged(i, inline_games);

    // Replacing a value inside an inline table is allowed when nothing is added.
    std::string const with_id = "platform = \"P\"\ngames = [{ name = \"A\", file = \"a\", "
                                "id = \"00000000-0000-4000-8000-000000000001\" }]\n";
    Document w = document_of(with_id);
    // This game already has an id, so the rename needs no new key and only the value's bytes
    // change. Without the id the same edit would be refused, as it is for inline_games above.
    edit_game(w, 0, {{"name", "B"}});
    EXPECT_EQ(w.text, "platform = \"P\"\ngames = [{ name = \"B\", file = \"a\", "
                      "id = \"00000000-0000-4000-8000-000000000001\" }]\n");
}

TEST(EditGames, RenamingPinsTheDefaultMediaFoundUnderThePresentName) {
    TempDir dir;
    // The folder is the game's name with the colon turned into an underscore. No folder exists for
    // the ROM stem "a", so the cover can be found only through the old name.
    write_file(dir / "media/Old_ Name/cover.webp", "webp");
    write_file(dir / "a.zip", "rom");
    Document d = document_of("platform = \"P\"\n[[games]]\nname = \"Old: Name\"\nfile = \"a.zip\"\n"
                             "id = \"00000000-0000-4000-8000-000000000001\"\n",
                             dir.path());
    // After the rename a lookup by name would go to another folder and lose the cover, so the edit
    // writes the found path as an explicit key. No video was found, so no video key appears.
    edit_game(d, 0, {{"name", "New"}});
    EXPECT_EQ(string_field(*game_table(d, 0), "cover"), "media/Old_ Name/cover.webp");
    EXPECT_FALSE(game_table(d, 0)->contains("video"));

    // A cover given with the rename wins; an explicit empty one is not an explicit cover to keep.
    Document e = document_of("platform = \"P\"\n[[games]]\nname = \"Old: Name\"\nfile = \"a.zip\"\n", dir.path());
    edit_game(e, 0, {{"name", "New"}, {"cover", "media/x.png"}});
    EXPECT_EQ(string_field(*game_table(e, 0), "cover"), "media/x.png");
}

TEST(TextOffset, CountsCodePointsAndFindsLinesBothWays) {
    std::string const text = "a = 1\n汉 = 2\n\n𝄞é = 3";
    std::vector<std::uint64_t> const starts = line_starts(text);
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 6, 14, 15}));
    struct Case {
        std::uint32_t line, column;
        std::uint64_t offset;
    };
    // Columns run on past the line's end up to the end of the text.
    for (Case c : {Case{1, 1, 0}, Case{1, 5, 4}, Case{2, 3, 10}, Case{2, 99, 25}, Case{3, 1, 14}, Case{4, 2, 19},
                   Case{4, 3, 21}, Case{4, 9, 25}}) {
        toml::source_position position{c.line, c.column};
        EXPECT_EQ(text_offset(text, position, starts), c.offset) << c.line << ":" << c.column;
        // With an empty list of starts the line is found from the text alone; both ways must give
        // the same offset.
        EXPECT_EQ(text_offset(text, position, {}), c.offset) << c.line << ":" << c.column;
    }
    // The text has four lines counted from 1, so 0 lies before the first and 5 is the first one
    // past the end.
    for (std::uint32_t line : {0U, 5U, 100U}) {
        EXPECT_EQ(caught([&] { text_offset(text, {line, 1}, starts); }).code, "EDIT_RANGE") << line;
        EXPECT_EQ(caught([&] { text_offset(text, {line, 1}, {}); }).code, "EDIT_RANGE") << line;
    }
    // A final line feed has a line after it.
    EXPECT_EQ(text_offset("x\n", {2, 1}, {}), 2U);
    // Without a final line feed there is no second line, so the position accepted for "x\n" is
    // refused for "x".
    EXPECT_STREQ(caught([&] { text_offset("x", {2, 1}, {}); }).what(), "配置位置无效");
}

TEST(TextOffset, ColumnsOfTheFirstLineCountAfterAByteOrderMark) {
    // A file with two marks keeps one in the document's text; the parse skips it.
    std::string const text = "\xEF\xBB\xBFplatform = \"P\" # c\n[[games]]\nname = \"A\"\nfile = \"a\"\n";
    Document d = document_of(text);
    toml::node const* platform = d.table.get("platform");
    // The parser counts the value's column from after the mark: column 12, which alone would be
    // byte 11. The mark's three bytes have to be added to reach byte 14, where the quote stands.
    EXPECT_EQ(text_offset(text, platform->source().begin, {}), text.find("\"P\""));
    EXPECT_EQ(text_offset(text, platform->source().begin, line_starts(text)), text.find("\"P\""));

    // The new top-level key must go in behind the mark, not before it, so that the mark stays the
    // first thing in the text.
    edit_game(d, -1, {{"platform", "平台"}, {"sort", "01"}});
    EXPECT_EQ(d.text, "\xEF\xBB\xBFsort = \"01\"\nplatform = \"平台\" # c\n[[games]]\nname = \"A\"\nfile = \"a\"\n");
    EXPECT_EQ(string_field(d.table, "sort"), "01");
}

TEST(SortTextPatches, LargestBeginFirstKeepingOrderOfEquals) {
    // Patches applied from the highest begin downwards leave the offsets of those still to come
    // valid. Equal begins keep the given order, so b stays ahead of e although e ends earlier, and
    // a stays ahead of c.
    std::vector<TextPatch> patches = {{1, 1, "a"}, {5, 6, "b"}, {1, 2, "c"}, {9, 9, "d"}, {5, 5, "e"}};
    sort_text_patches(patches);
    std::string order;
    for (auto const& p : patches) {
        order += p.text;
    }
    EXPECT_EQ(order, "dbeac");
}

TEST(AppendGames, AddsSectionsAtTheEndAndGivesIdsWhereMissing) {
    std::string const text = "platform = \"P\"\ngames = [\n]  # none yet\n";
    Document d = document_of(text);
    toml::table with_id{{"name", "A"}, {"file", "a.zip"}, {"id", "00000000-0000-4000-8000-00000000000a"}};
    toml::table without{{"name", "B"}, {"file", "b.zip"}};
    // The empty array has to go, because TOML does not allow [[games]] sections to extend an array
    // written inline. The comment behind it stays. New sections list their keys in alphabetical
    // order, and only the game without an id gets a drawn one.
    append_games(d, {with_id, without});
    EXPECT_EQ(with_new_ids(d.text), "platform = \"P\"\n  # none yet\n\n"
                                    "[[games]]\nfile = 'a.zip'\nid = '00000000-0000-4000-8000-00000000000a'\n"
                                    "name = 'A'\n\n[[games]]\nfile = 'b.zip'\nid = 'UUID'\nname = 'B'\n");
    EXPECT_TRUE(d.dirty);
    EXPECT_EQ(game_count(d), 2U);

    // Appending to sections keeps every byte and adds one line feed before the new ones.
    Document s = document_of(two_games);
    append_games(s, {toml::table{{"name", "C"}, {"file", "c.zip"}}});
    // Only the beginning is compared, since a drawn id follows the file line.
    EXPECT_TRUE(s.text.starts_with(two_games + "\n[[games]]\nfile = 'c.zip'")) << s.text;
    // The file B.ZIP clashes with b.zip of game 1: files that differ only in letter case count as
    // duplicates.
    EXPECT_EQ(caught([&] { append_games(s, {toml::table{{"name", "X"}, {"file", "B.ZIP"}}}); }).code, "DUPLICATE_FILE");

    std::string const inline_games = "platform = \"P\"\ngames = [{ name = \"A\", file = \"a\" }]\n";
    Document i = document_of(inline_games);
    // An inline array that already holds games cannot simply be dropped like the empty one above,
    // so the append is refused as a whole.
    Error refused = caught([&] { append_games(i, {without}); });
    EXPECT_EQ(refused.code, "EDIT_INLINE");
    EXPECT_STREQ(refused.what(), "新增游戏请使用 [[games]] 排版");
    expect_unchanged(i, inline_games);
}

// Builds one game per entry; an empty entry leaves the sort key out altogether. An empty list
// gives games = [], the form that append_games removes before it adds sections.
std::string with_sorts(std::vector<std::string> const& sorts) {
    std::string text = sorts.empty() ? "platform = \"P\"\ngames = []\n" : "platform = \"P\"\n";
    for (std::size_t i = 0; i < sorts.size(); ++i) {
        text += "[[games]]\nname = \"G" + std::to_string(i) + "\"\nfile = \"g" + std::to_string(i) + "\"\n";
        if (!sorts[i].empty()) {
            text += "sort = \"" + sorts[i] + "\"\n";
        }
    }
    return text;
}

TEST(AppendNewGames, ContinuesTheNumberingOrRenumbersEveryGame) {
    struct Case {
        std::vector<std::string> existing;
        std::size_t added;
        std::vector<std::string> after; // every game's sort in file order, new ones last
    };
    // Only the first case continues the numbering: its sorts are distinct and three digits wide,
    // so 005 is followed by 006. The others are renumbered with six digits in the text order of
    // the old sorts: "1", "10", "2" makes the third game 000002 and the second 000003. After 999
    // no three-digit number is left. Equal sorts keep file order, and a game without a sort comes
    // after one that has it.
    std::vector<Case> const cases = {
        {{"002", "001", "005"}, 2, {"002", "001", "005", "006", "007"}},
        {{"998", "999"}, 1, {"000001", "000002", "000003"}},
        {{"1", "2", "10"}, 1, {"000001", "000003", "000002", "000004"}},
        {{"5", "5"}, 1, {"000001", "000002", "000003"}},
        {{"07", ""}, 1, {"000001", "000002", "000003"}},
        {{"1a"}, 1, {"000001", "000002"}},
        {{"123456789"}, 1, {"000001", "000002"}},
        {{}, 2, {"000001", "000002"}},
    };
    for (auto const& c : cases) {
        Document d = document_of(with_sorts(c.existing));
        std::vector<toml::table> games;
        for (std::size_t i = 0; i < c.added; ++i) {
            // The incoming sort "x" must be overwritten, whichever way the numbering goes.
            games.push_back(toml::table{{"name", "N"}, {"file", "new" + std::to_string(i)}, {"sort", "x"}});
        }
        append_new_games(d, games);
        std::vector<std::string> after;
        for (std::size_t i = 0; i < game_count(d); ++i) {
            after.push_back(string_field(*game_table(d, i), "sort"));
        }
        EXPECT_EQ(after, c.after) << with_sorts(c.existing);
        // The caller's own tables receive the numbers too, so the first of them must hold the
        // first sort after the existing games.
        EXPECT_EQ(string_field(games.front(), "sort"), c.after[c.existing.size()]);
    }
}

TEST(AppendNewGames, AFailedAppendKeepsTheRenumbering) {
    Document d = document_of(with_sorts({"9", "10"}));
    std::vector<toml::table> games = {toml::table{{"name", ""}, {"file", "x"}}};
    // Renumbering happens before the append and is not undone when the empty name is refused. As
    // text "10" sorts before "9", so game 0 becomes 000002.
    EXPECT_EQ(caught([&] { append_new_games(d, games); }).code, "FIELD_VALUE");
    EXPECT_EQ(string_field(*game_table(d, 0), "sort"), "000002");
    EXPECT_EQ(game_count(d), 2U);
}

// Random layouts and random edits: the new tree is the old one with exactly the intended changes,
// and every byte outside the edited places is unchanged.
class LayoutWriter {
public:
    // Byte offsets into text. Removing a key takes the bytes from key_begin up to value_end;
    // replacing its value takes those from value_begin up to value_end.
    struct Place {
        std::size_t key_begin, value_begin, value_end;
    };
    // The offset after_header lies just past the header's line end, where an edit inserts new
    // keys.
    struct Game {
        std::map<std::string, Place> keys;
        std::size_t after_header;
    };

    // One line end is chosen for the whole layout. The generator is held by reference, so it must
    // outlive the writer, and successive writers continue one random sequence.
    explicit LayoutWriter(std::mt19937& random) : random_(random), eol_(pick(2) ? "\r\n" : "\n") {}

    std::string text;
    std::map<std::string, Place> top;
    std::vector<Game> games;

    // Meant to be called once on a fresh writer: the mark has to be the first bytes of the text,
    // and the recorded offsets hold only as long as nothing is put in front of them.
    void build(std::size_t count) {
        if (pick(4) == 0) {
            text += "\xEF\xBB\xBF";
        }
        if (pick(2)) {
            comment();
        }
        // Top-level keys have to be written before the first [[games]] header, as later ones would
        // belong to that game.
        key_value(top, "platform", "平台");
        if (pick(2)) {
            key_value(top, "sort", "010");
        }
        for (std::size_t i = 0; i < count; ++i) {
            blank();
            if (pick(2)) {
                comment();
            }
            Game game;
            text += pick(2) ? "[[games]]" : "[[ games ]]";
            if (pick(3) == 0) {
                text += "  # 第 " + std::to_string(i) + " 款";
            }
            text += eol_;
            game.after_header = text.size();
            std::vector<std::string> keys = {"name", "file"};
            for (char const* optional : {"sort", "description", "id", "cover", "x_extra"}) {
                if (pick(2)) {
                    keys.push_back(optional);
                }
            }
            // Shuffling puts the required and optional keys in any order, so an edit cannot rely
            // on where a key stands.
            std::shuffle(keys.begin(), keys.end(), random_);
            for (auto const& key : keys) {
                if (pick(5) == 0) {
                    comment();
                }
                // The game's number goes into file and id, so no two games share either; cover
                // stays a relative path inside the root.
                std::string value = key == "file"    ? "roms/g" + std::to_string(i) + ".zip"
                                    : key == "id"    ? "00000000-0000-4000-8000-" + zero_id(i)
                                    : key == "cover" ? "media/c" + std::to_string(i) + ".png"
                                                     : "值 " + std::to_string(i) + " " + key;
                key_value(game.keys, key, value);
            }
            games.push_back(std::move(game));
        }
        if (pick(2)) {
            blank();
            // This last section has a name key of its own, which an edit that searched the text
            // for keys could mistake for the last game's.
            text += "[x_ext]" + eol_;
            text += "name = \"not a game\"" + eol_;
        }
    }

    // Gives 0 to n - 1, each equally likely. n must not be 0, as n - 1 would wrap around to the
    // largest value.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    static std::string zero_id(std::size_t i) {
        std::string s = std::to_string(i);
        // Pads to the twelve digits of an id's last group: 3 becomes 000000000003. A number longer
        // than twelve digits would make the subtraction wrap.
        return std::string(12 - s.size(), '0') + s;
    }
    void comment() { text += std::string(pick(3), ' ') + "# 注释 = \"not a key\"" + eol_; }
    void blank() {
        for (std::size_t n = pick(3); n > 0; --n) {
            text += eol_;
        }
    }
    void key_value(std::map<std::string, Place>& where, std::string const& key, std::string const& value) {
        static char const* const before[] = {"", " ", "\t", "  "};
        static char const* const equals[] = {"=", " = ", "\t=\t", " =   "};
        text += before[pick(4)];
        Place place{};
        // Taken after the leading blanks, so removing the key leaves its indentation in place.
        place.key_begin = text.size();
        text += key;
        text += equals[pick(4)];
        place.value_begin = text.size();
        // Single quotes allow no escapes, which works because the values from build() hold no
        // single quote or control character.
        text += pick(3) == 0 ? "'" + value + "'" : toml_quote(value);
        place.value_end = text.size();
        if (pick(3) == 0) {
            text += "   # 尾注";
        }
        text += eol_;
        where[key] = place;
    }

    // Must stay declared before eol_: members are initialised in declaration order, and the
    // constructor chooses eol_ through pick(), which uses random_.
    std::mt19937& random_;
    std::string eol_;
};

// A half-open range of bytes in the old text that an edit may replace. Equal begin and end mark a
// point where text may only be inserted.
struct Window {
    std::size_t begin, end;
};

// Every byte of `before` outside the windows stands in `after`, in order, with only the windows
// replaced.
void expect_outside_unchanged(std::string const& before, std::string const& after, std::vector<Window> windows) {
    // At equal begins the shorter window comes first. A key removed directly behind the header
    // starts at the insertion point; were the longer window first, old_at would already lie past
    // the point and the check below would fail.
    std::sort(windows.begin(), windows.end(),
              [](Window a, Window b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    std::size_t old_at = 0;
    std::size_t new_at = 0;
    // Runs once more than there are windows, to cover the text behind the last one. For "abXcd"
    // with window 2-3 and the result "abYYcd", "ab" must begin the result and sets new_at to 2,
    // then "cd" must end it, starting at 4.
    for (std::size_t i = 0; i <= windows.size(); ++i) {
        std::size_t end = i < windows.size() ? windows[i].begin : before.size();
        // The message is built only on failure, and in the first pass old_at is 0 and cannot
        // exceed end, so windows[i - 1] is never read for i = 0.
        ASSERT_LE(old_at, end) << i << " " << windows[i - 1].begin << "-" << windows[i - 1].end;
        std::string_view segment(before.data() + old_at, end - old_at);
        if (i == 0) {
            ASSERT_TRUE(std::string_view(after).starts_with(segment)) << after;
            new_at = segment.size();
        } else if (i == windows.size()) {
            ASSERT_TRUE(std::string_view(after).ends_with(segment)) << after;
            // Keeps the tail from overlapping bytes already matched by an earlier segment.
            ASSERT_GE(after.size() - segment.size(), new_at);
        } else {
            std::size_t found = after.find(segment, new_at);
            ASSERT_NE(found, std::string::npos) << after;
            new_at = found + segment.size();
        }
        if (i < windows.size()) {
            old_at = windows[i].end;
        }
    }
}

TEST(EditGames, RandomEditsOnRandomLayoutsChangeExactlyWhatWasAsked) {
    // The folder stays empty, so a rename finds no default media to pin and expected needs no
    // extra cover or video.
    TempDir root;
    // A fixed seed repeats the same rounds on each run, though distributions may give other values
    // under another standard library.
    std::mt19937 random(20261231);
    char const* const editable[] = {"name", "sort", "description", "cover", "launch", "x_extra"};
    for (int round = 0; round < 300; ++round) {
        LayoutWriter layout(random);
        layout.build(1 + layout.pick(8));
        Document d = document_of(layout.text, root.path());
        toml::table expected = d.table;
        EditSet edits;
        std::vector<Window> windows;
        std::size_t entries = 1 + layout.pick(7);
        for (std::size_t e = 0; e < entries; ++e) {
            // pick gives 0 up to the number of games; taking 1 off turns 0 into -1, the top-level
            // table. An index drawn twice is skipped, so a round may edit fewer tables than
            // entries says.
            std::int32_t index = static_cast<std::int32_t>(layout.pick(layout.games.size() + 1)) - 1;
            if (edits.contains(index)) {
                continue;
            }
            FieldChanges& changes = edits[index];
            auto const& places = index < 0 ? layout.top : layout.games[static_cast<std::size_t>(index)].keys;
            toml::table& target =
                index < 0 ? expected : *expected["games"].as_array()->get(static_cast<std::size_t>(index))->as_table();
            std::size_t keys = 1 + layout.pick(3);
            for (std::size_t k = 0; k < keys; ++k) {
                std::string key = index < 0 ? (layout.pick(2) ? "sort" : "launch") : editable[layout.pick(6)];
                if (changes.contains(key)) {
                    continue;
                }
                bool const present = places.contains(key);
                // A name is never removed, because an empty one is refused, and a key that is
                // absent has nothing to remove.
                bool const remove = present && key != "name" && layout.pick(3) == 0;
                // Names and top-level texts may hold no control characters.
                std::string value = remove                       ? ""
                                    : key == "cover"             ? "media/新 " + std::to_string(round) + ".png"
                                    : key == "name" || index < 0 ? "新\"值\\ " + std::to_string(round)
                                                                 : "新\"值\\\n\t" + std::to_string(round);
                changes[key] = value;
                if (remove) {
                    target.erase(key);
                    windows.push_back({places.at(key).key_begin, places.at(key).value_end});
                } else {
                    target.insert_or_assign(key, value);
                    if (present) {
                        windows.push_back({places.at(key).value_begin, places.at(key).value_end});
                    }
                }
            }
            std::size_t point =
                index < 0 ? skipped_marks(layout.text) : layout.games[static_cast<std::size_t>(index)].after_header;
            // Added even if no key is new, since a changed game without an id gets one inserted
            // here.
            windows.push_back({point, point});
        }
        edit_games(d, edits);
        // New values differ from those build() wrote and only present keys are removed, so each
        // round changes something.
        ASSERT_TRUE(d.dirty);
        ASSERT_EQ(d.table, parse_config_text(d.text));
        // Games that lacked an id and changed have received one; take it over before comparing.
        for (std::size_t i = 0; i < game_count(d); ++i) {
            toml::table& want = *expected["games"].as_array()->get(i)->as_table();
            if (!want.contains("id") && game_table(d, i)->contains("id")) {
                // Only a game that was edited may have gained an id.
                ASSERT_TRUE(edits.contains(static_cast<std::int32_t>(i)));
                want.insert("id", string_field(*game_table(d, i), "id"));
            }
        }
        ASSERT_EQ(d.table, expected) << layout.text << "\n----\n" << d.text;
        expect_outside_unchanged(layout.text, d.text, windows);
        // A failed ASSERT inside the helper only returns from the helper, so the loop has to stop
        // here itself; it also prints the layout needed to see what went wrong.
        if (::testing::Test::HasFatalFailure()) {
            FAIL() << layout.text << "\n----\n" << d.text;
        }
    }
}

} // namespace
} // namespace vorn
