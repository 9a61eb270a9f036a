/*
 * Runs Pegasus metadata through the importer and compares the resulting documents, warnings and
 * errors with literal expectations. The import takes a folder and the metadata text: the text is
 * parsed into one collection block and a list of game blocks, and their fields are then joined,
 * unescaped and written into the tables of a Document. The parsing and text functions also have
 * tests of their own, while the import tests cover what depends on the folder, such as default
 * media, collection walks, links and the platform name. Because the text is an argument, a
 * metadata file is written only where its presence matters. Tests about links or letter case skip
 * themselves where the file system cannot set up the situation.
 */
#include "importers/pegasus.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/document.hpp"
#include "core/text.hpp"
#include "importers/tests/samples.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;
using testing::write_file;

// The lookup is dereferenced unchecked, so the index must be in range; the reference points into
// the document, which has to outlive it.
toml::table const& game(Document const& document, std::size_t index) {
    return *game_table(document, index);
}

// The array pointer is not checked either, so counting zero games still needs a games array in the
// table.
std::size_t games(Document const& document) {
    return document.table["games"].as_array()->size();
}

// The case tables below write an empty string for a field that should be absent, relying on an
// absent key reading as empty.
std::string text(toml::table const& table, std::string_view key) {
    return string_field(table, key);
}

// Accepts lower-case version 4 UUIDs only: the third group starts with 4 and the fourth with 8, 9,
// a or b. The pattern is static so that it is compiled once.
bool is_uuid(std::string const& id) {
    static std::regex const pattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(id, pattern);
}

// The target must exist before the call, because its kind picks the function: Windows
// distinguishes links to folders from links to files. A false result lets the caller skip its test
// instead of failing.
bool make_link(fs::path const& target, fs::path const& link) {
    std::error_code error;
    if (fs::is_directory(target)) {
        fs::create_directory_symlink(target, link, error);
    } else {
        fs::create_symlink(target, link, error);
    }
    return !error;
}

TEST(ImportPegasus, TheSmallestFile) {
    TempDir dir;
    write_file(dir / "metadata.pegasus.txt", testing::pegasus_small);
    Document doc = import_pegasus(dir.path(), std::string(testing::pegasus_small));
    EXPECT_EQ(doc.format, "Pegasus");
    EXPECT_TRUE(doc.dirty);
    // The root is stored in canonical form, so it is compared with the canonical path and not with
    // the path passed in.
    EXPECT_EQ(doc.root, fs::canonical(dir.path()));
    EXPECT_EQ(doc.source_path, doc.root / "metadata.pegasus.txt");
    EXPECT_EQ(doc.loaded_text, testing::pegasus_small);
    EXPECT_TRUE(doc.warnings.empty());
    EXPECT_TRUE(doc.media_sources.empty());
    EXPECT_EQ(doc.table["format_version"].value<std::int64_t>(), 1);
    EXPECT_EQ(text(doc.table, "platform"), "Handheld");
    EXPECT_EQ(text(doc.table, "launch"), "am start -n x/y");
    EXPECT_FALSE(doc.table.contains("sort"));
    ASSERT_EQ(games(doc), 1u);
    toml::table const& alpha = game(doc, 0);
    EXPECT_EQ(text(alpha, "name"), "Alpha");
    EXPECT_EQ(text(alpha, "file"), "a.gb");
    EXPECT_TRUE(is_uuid(text(alpha, "id")));
    // Fields without a place of their own in the configuration are kept under the x_pegasus_
    // prefix.
    EXPECT_EQ(text(alpha, "x_pegasus_rating"), "0.8");
    EXPECT_EQ(text(alpha, "x_pegasus_x_id"), "7");
    for (char const* absent : {"sort", "description", "cover", "video", "launch"}) {
        EXPECT_FALSE(alpha.contains(absent)) << absent;
    }
    // The generated text is what the table says.
    EXPECT_EQ(format_config_text(doc.table), doc.text);

    // Converting again draws fresh ids.
    Document again = import_pegasus(dir.path(), std::string(testing::pegasus_small));
    // The ids are random, so two imports of the same text are equal only apart from them.
    EXPECT_NE(text(game(again, 0), "id"), text(alpha, "id"));
}

TEST(ImportPegasus, ARealWorldMetadataTxt) {
    TempDir dir;
    write_file(dir / "metadata.txt", testing::pegasus_sample);
    // This folder carries the ROM's stem while the next one carries the game's title, so the
    // sample exercises both places where media are looked up.
    write_file(dir / "media/Super Mario Land (World)/Video.mp4", "v");
    write_file(dir / "media/俄罗斯方块/Cover.JPG", "c");
    Document doc = import_pegasus(dir.path(), std::string(testing::pegasus_sample));
    EXPECT_EQ(doc.source_path, doc.root / "metadata.txt");

    EXPECT_EQ(text(doc.table, "platform"), "Game Boy");
    EXPECT_EQ(text(doc.table, "launch"),
              "am start -n com.retroarch/.browser.retroactivity.RetroActivityFuture -e ROM {file.path}");
    EXPECT_EQ(text(doc.table, "x_pegasus_shortname"), "gb");
    EXPECT_EQ(text(doc.table, "x_pegasus_extension"), "gb, gbc");

    ASSERT_EQ(games(doc), 3u);
    toml::table const& mario = game(doc, 0);
    EXPECT_EQ(text(mario, "name"), "Super Mario Land");
    EXPECT_EQ(text(mario, "file"), "Super Mario Land (World).gb");
    EXPECT_EQ(text(mario, "description"),
              "Mario must rescue Princess Daisy from the alien Tatanga.\n\nFour worlds await.");
    EXPECT_EQ(text(mario, "cover"), "media/Super Mario Land/boxFront.png"); // explicit, not looked up
    EXPECT_EQ(text(mario, "video"), "media/Super Mario Land (World)/Video.mp4");
    // The extra keeps the backslashes as written, while the cover taken from the same field has
    // forward slashes.
    EXPECT_EQ(text(mario, "x_pegasus_assets_box_front"), "media\\Super Mario Land\\boxFront.png");
    EXPECT_EQ(text(mario, "x_pegasus_assets_screenshots"),
              "media/Super Mario Land/screenshot1.png\nmedia/Super Mario Land/screenshot2.png");
    EXPECT_EQ(text(mario, "x_pegasus_developer"), "Nintendo");
    EXPECT_EQ(text(mario, "x_pegasus_genre"), "Platform\nAction");
    EXPECT_EQ(text(mario, "x_pegasus_x_scraper_id"), "1234\n5678");

    // One game block with two files becomes two entries. They share the title with the ROM's stem
    // added, and all the fields, but each has its own file and id. The cover is still found under
    // the bare title, without the stem.
    for (std::size_t i : {1u, 2u}) {
        toml::table const& tetris = game(doc, i);
        EXPECT_EQ(text(tetris, "name"), "俄罗斯方块 · Tetris (World)");
        EXPECT_EQ(text(tetris, "sort"), "002");
        EXPECT_EQ(text(tetris, "description"), "Line one\nline two without indent\n\nThird paragraph here");
        EXPECT_EQ(text(tetris, "cover"), "media/俄罗斯方块/Cover.JPG");
        EXPECT_EQ(text(tetris, "x_pegasus_rating"), "90%");
        EXPECT_EQ(text(tetris, "x_pegasus_summary"), "Falling blocks");
        EXPECT_FALSE(tetris.contains("video"));
    }
    EXPECT_EQ(text(game(doc, 1), "file"), "disc/Tetris (World).cue");
    EXPECT_EQ(text(game(doc, 2), "file"), "disc/Tetris (World).bin");
    EXPECT_NE(text(game(doc, 1), "id"), text(game(doc, 2), "id"));
}

TEST(ImportPegasus, ByteOrderMarkAndCrLfChangeNothing) {
    TempDir dir;
    std::string plain(testing::pegasus_sample);
    std::string windows = "\xEF\xBB\xBF" + testing::crlf(plain);
    // Two bytes go because the last line end is now CR LF; the last line must be read without one.
    windows.resize(windows.size() - 2); // no line end after the last line
    Document a = import_pegasus(dir.path(), plain);
    Document b = import_pegasus(dir.path(), windows);
    EXPECT_EQ(b.loaded_text, windows);
    // The ids differ between any two imports and are masked before comparing. Both quote styles
    // are matched, so the mask holds whichever one the formatter picks.
    std::regex id("id = '[^']*'|id = \"[^\"]*\"");
    EXPECT_EQ(std::regex_replace(a.text, id, "id"), std::regex_replace(b.text, id, "id"));
}

TEST(ImportPegasus, LineErrorsNameTheLineAndTheGame) {
    struct Case {
        std::string text;
        char const* code;
        char const* message;
    };
    // Line numbers start at one and count blank and comment lines: in the first case the indented
    // line is the third. The game is named only while its block is open, so an error after a later
    // collection line carries the number alone. CR LF counts as one line end. Errors found during
    // conversion, such as conflicting values or a missing ROM, have no line number. The sort-by
    // conflict also shows that sort_name feeds the same key.
    std::vector<Case> const cases = {
        {"# comment\n\n  indented first\n", "PEGASUS_SYNTAX", "天马元数据第 3 行：天马续行前缺少字段"},
        {"  # indented hash\n", "PEGASUS_SYNTAX", "天马元数据第 1 行：天马续行前缺少字段"},
        {"collection: A\n\ngame: Alpha\nfile: a.gb\nno colon here\n", "PEGASUS_SYNTAX",
         "天马元数据第 5 行（游戏：Alpha）：无法识别天马字段：no colon here"},
        {"game: Alpha\r\nfile: a.gb\r\n#c\r\n: value\r\n", "PEGASUS_SYNTAX",
         "天马元数据第 4 行（游戏：Alpha）：天马字段名为空"},
        {"game: Alpha\nfile: a.gb\ncollection: A\n  \n: x\n", "PEGASUS_SYNTAX", "天马元数据第 5 行：天马字段名为空"},
        {"collection: A\ngame: B\nfile: b\ncollection: C\n", "PEGASUS_COLLECTION",
         "请将多个 collection 拆为独立平台目录"},
        {"game: Alpha\nfile: a\ndescription: x\ndescription: y\n", "PEGASUS_SYNTAX",
         "天马同一字段的值冲突：description"},
        {"collection: A\nsort-by: 1\nsort_name: 2\n", "PEGASUS_SYNTAX", "天马同一字段的值冲突：sort-by"},
        {"game: Alpha\nrating: 1\n", "FIELD_REQUIRED", "天马游戏缺少 ROM：Alpha"},
        {"game: Alpha\nfile: ../a.gb\n", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
        {"game: Alpha\nfile: C:\\a.gb\n", "PATH_INVALID", "需要包内相对路径：C:/a.gb"},
        // A line error comes before any conversion error, even from a later line.
        {"game: Alpha\nrating: 1\nbad\n", "PEGASUS_SYNTAX", "天马元数据第 3 行（游戏：Alpha）：无法识别天马字段：bad"},
    };
    // One empty folder serves all cases, since none of them gets as far as producing a document.
    TempDir dir;
    for (auto const& c : cases) {
        Error e = caught([&] { import_pegasus(dir.path(), c.text); });
        EXPECT_EQ(e.code, c.code) << c.text;
        EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
}

TEST(ParsePegasus, LineClasses) {
    // A line is a field when a name without spaces precedes the colon, so "See also: y" continues
    // the description while "Note: y" starts a field. Indented lines are continuations even if
    // they look like a comment or a field. A "#" in the first column is a comment and does not end
    // the field around it. The description and the launch command also accept continuations that
    // are not indented.
    PegasusMetadata m = parse_pegasus("Game: X\n"
                                      "File: x.gb\n"
                                      "description: first\n"
                                      "second line\n"
                                      ".\n"
                                      "third\n"
                                      "See also: y\n"
                                      "Note: y\n"
                                      "  # not a comment\n"
                                      "#comment\n"
                                      "  key: value\n"
                                      "summary: a\n"
                                      "  b\n"
                                      "  c\n"
                                      "launch: am start\n"
                                      "-e ROM {file.path}\n"
                                      "--user 0\n"
                                      "-e: x\n");
    ASSERT_EQ(m.games.size(), 1u);
    PegasusBlock const& g = m.games[0];
    EXPECT_EQ(pegasus_field_text(g, "game"), "X");
    EXPECT_EQ(pegasus_field_text(g, "files"), "x.gb");
    // Unindented description lines keep their line breaks, and the lone "." leaves one blank line
    // between "second line" and "third".
    EXPECT_EQ(pegasus_field_text(g, "description"), "first\nsecond line\n\nthird\nSee also: y");
    // Both indented lines land in the note, joined by spaces, although a real comment stood
    // between them.
    EXPECT_EQ(pegasus_field_text(g, "note"), "y # not a comment key: value");
    EXPECT_EQ(pegasus_field_text(g, "summary"), "a b c");
    // Command lines are joined by single spaces where the description keeps breaks. "-e: x" left
    // the command because its colon makes it a field named "-e".
    EXPECT_EQ(pegasus_field_text(g, "launch"), "am start -e ROM {file.path} --user 0");
    EXPECT_EQ(pegasus_field_text(g, "-e"), "x");
    EXPECT_TRUE(m.collection.empty());
}

TEST(ParsePegasus, AliasesFeedOneKey) {
    // Names are matched without regard to case before the aliases apply, so "FILES" and "file"
    // meet under files, and both "assets.cover" and "Assets.BoxArt2D" under assets.box_front.
    PegasusMetadata m = parse_pegasus("game: A\nfile: a.cue\nFILES: a.bin\nTags: x\ntag: y\nassets.cover: c.png\n"
                                      "Assets.BoxArt2D: d.png\nCommand: run\ncwd: w\n");
    PegasusBlock const& g = m.games[0];
    // Values given under different spellings stay in the order of their lines.
    EXPECT_EQ(pegasus_list_value(g, "files"), (std::vector<std::string>{"a.cue", "a.bin"}));
    EXPECT_EQ(pegasus_field_text(g, "tag"), "x\ny");
    EXPECT_EQ(pegasus_list_value(g, "assets.box_front"), (std::vector<std::string>{"c.png", "d.png"}));
    EXPECT_EQ(pegasus_field_text(g, "launch"), "run");
    EXPECT_EQ(pegasus_field_text(g, "workdir"), "w");
    // Only the common key is stored, so a lookup by an alias finds nothing.
    EXPECT_FALSE(g.contains("file"));
}

TEST(ParsePegasus, KeysBeforeAnyGameAndAfterACollectionBelongToTheCollection) {
    // The collection line closes game G, so the extension after it goes to the same collection
    // block as the shortname before the game.
    PegasusMetadata m = parse_pegasus("shortname: a\ngame: G\nfile: g\ncollection: C\nextension: gb\n");
    EXPECT_EQ(pegasus_field_text(m.collection, "shortname"), "a");
    EXPECT_EQ(pegasus_field_text(m.collection, "collection"), "C");
    EXPECT_EQ(pegasus_field_text(m.collection, "extension"), "gb");
    EXPECT_FALSE(m.games[0].contains("extension"));
}

// The space escapes are replaced in either mode, while backslash-n becomes a line break only when
// the flag is set. What one replacement produces is not read again as part of another escape.
TEST(UnescapePegasus, OnePassKeepsTheSequentialMeaning) {
    struct Case {
        std::string in;
        bool newline;
        std::string out;
    };
    // Incomplete or differently spelled escapes pass through unchanged: the entity without its
    // semicolon, the one with a capital X, and the lone backslash at the end of the input.
    std::vector<Case> const cases = {
        {"a&#x20;b\\_c\\nd", true, "a b c\nd"},
        {"a&#x20;b\\_c\\nd", false, "a b c\\nd"},
        {"\\\\_", true, "\\ "},  // the second backslash pairs with the underscore
        {"\\\\n", true, "\\\n"}, // likewise with the n
        {"\\_n", true, " n"},    // an underscore pair is consumed before the newline rule looks
        {"&#x20;&#x20;", true, "  "},
        {"&#x2", true, "&#x2"},
        {"&#X20;", true, "&#X20;"},
        {"\\", true, "\\"},
        {"", true, ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(unescape_pegasus(c.in, c.newline), c.out) << c.in;
    }
}

TEST(UnescapePegasus, LinearOnAHugeValue) {
    // Every position holds an escape; a repeated find-and-replace would move the tail each time.
    std::string big;
    // Eight bytes per turn give 16,000,000 bytes of input, and each turn leaves one line break and
    // one space, hence the 4,000,000 expected below.
    for (int i = 0; i < 2000000; ++i) {
        big += "\\n&#x20;";
    }
    std::string out = unescape_pegasus(big, true);
    ASSERT_EQ(out.size(), 4000000u);
    EXPECT_EQ(out.substr(0, 4), "\n \n ");
}

TEST(JoinPegasusLines, SpacesOnlyBetweenNonBlankEnds) {
    struct Case {
        PegasusValue lines;
        bool newline;
        std::string text;
    };
    // The choice of a space looks at the unescaped ends. With the flag set, "a\n" ends in a line
    // break and "b" follows directly; without it the text ends in the letter n and a space is
    // added. A space that came from an escape is not doubled. A lone "." stands for two line
    // breaks, so two of them give four, and no lines at all give an empty string.
    std::vector<Case> const cases = {
        {{"a", "b"}, true, "a b"},       {{"a", "\nb"}, true, "a\nb"},     {{"a", ".", "b"}, true, "a\n\nb"},
        {{"a\\n", "b"}, true, "a\nb"},   {{"a\\n", "b"}, false, "a\\n b"}, {{"a\\_", "b"}, false, "a b"},
        {{"a&#x20;", "b"}, true, "a b"}, {{".", "."}, true, "\n\n\n\n"},   {{}, true, ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(join_pegasus_lines(c.lines, c.newline), c.text) << ::testing::PrintToString(c.lines);
    }
}

TEST(PegasusFieldText, ListsXKeysAndConflicts) {
    // Three ways to treat a repeated key appear here: genre is a list, x-note collects its values
    // line by line, and description allows a repeat only because both values are equal; differing
    // ones are a conflict error.
    PegasusMetadata m = parse_pegasus("game: A\nfile: a\ngenre: x\\ny\ngenre: z\nx-note: one\nx-note: two\n"
                                      "description: same\ndescription: same\n");
    PegasusBlock const& g = m.games[0];
    EXPECT_EQ(pegasus_field_text(g, "genre"), "x\\ny\nz"); // list items keep backslash-n
    EXPECT_EQ(pegasus_field_text(g, "x-note"), "one\ntwo");
    EXPECT_EQ(pegasus_field_text(g, "description"), "same");
    // Asking for a field the block does not have is no error.
    EXPECT_EQ(pegasus_field_text(g, "absent"), "");
}

TEST(PegasusExtraKey, CollidingNamesGetTheKeyInHex) {
    // The three x keys all turn into x_pegasus_x_id. The plain name goes to the first in byte
    // order, "-" before "." before "_", and not to the first in the file, so the order of the
    // lines does not decide it. The others append their key's bytes in hex: "x.id" is 78 2e 69 64.
    PegasusMetadata m = parse_pegasus("game: A\nfile: a\nx_id: 3\nx.id: 2\nx-id: 1\n名字: n\n");
    toml::table target;
    // The listed keys are left out of the extras, which is why four entries remain from six lines.
    pegasus_extra_key(target, m.games[0], {"game", "files"});
    EXPECT_EQ(text(target, "x_pegasus_x_id"), "1");
    EXPECT_EQ(text(target, "x_pegasus_x_id__782e6964"), "2");
    EXPECT_EQ(text(target, "x_pegasus_x_id__785f6964"), "3");
    EXPECT_EQ(text(target, "x_pegasus_______"), "n"); // six bytes, six underscores
    EXPECT_EQ(target.size(), 4u);
}

TEST(ImportPegasus, DuplicateRomsAreSkippedWithAWarning) {
    TempDir dir;
    // ROM paths are compared without regard to case and with forward slashes, so "SUB/x.cue" meets
    // "sub\X.cue". A repeat inside one game is dropped silently, while one between games gives a
    // warning. The stem is added to a title only when more than one file is left: Two has X and Y,
    // One has a single file.
    Document doc = import_pegasus(dir.path(), "game: One\nfile: A.bin\nfile: a.bin\n"
                                              "game: Two\nfile: sub\\X.cue\nfile: Y.bin\n"
                                              "game: Three\nfile: SUB/x.cue\n");
    ASSERT_EQ(games(doc), 3u);
    EXPECT_EQ(text(game(doc, 0), "name"), "One"); // one file left after its own duplicate
    EXPECT_EQ(text(game(doc, 1), "name"), "Two · X");
    EXPECT_EQ(text(game(doc, 1), "file"), "sub/X.cue");
    EXPECT_EQ(text(game(doc, 2), "name"), "Two · Y");
    EXPECT_EQ(doc.warnings, (std::vector<std::string>{"Three：ROM 路径与「Two · X」重复，已自动跳过：SUB/x.cue"}));
}

// The text is written game by game; a text that needs the escaped layout anywhere makes the whole
// configuration escaped, as one formatting of the whole table would, with the warnings once.
TEST(ImportPegasus, TheTextIsTheFormattersTextOfTheTable) {
    TempDir dir;
    write_file(dir / "media/One/boxFront.png", "c");
    // The description of One holds a line break and quotes, so its spelling in the output shows
    // which layout was used. Two repeats One's ROM under another case and supplies the warning
    // that must appear once.
    std::string const plain = "collection: Handheld\nx-note: kept\n"
                              "game: One\nfile: a.bin\ndescription: line one\\nline 'two'\ngenre: A\ngenre: B\n"
                              "game: Two\nfile: A.BIN\n"
                              "game: Three\nfile: c.bin\nrating: 0.8\n";
    // A literal multi-line string cannot contain three single quotes, and TOML drops a line break
    // directly after the opening quotes, so a value that begins with one cannot be written plainly
    // either.
    std::vector<std::string> const escaped = {
        "game: Four\nfile: d.bin\ndescription: first\\n'''quoted'''\n", // a game
        "game: Four\nfile: d.bin\ndescription: .\n  after a paragraph break\n",
        "collection: Handheld\nx-notes: a\\n'''b\n", // the top level
    };
    // The third text begins with its own collection line, and a second collection is an error, so
    // it cannot be appended here and is imported separately below.
    for (std::string const& extra : std::vector<std::string>{"", escaped[0], escaped[1]}) {
        Document doc = import_pegasus(dir.path(), plain + extra);
        ASSERT_EQ(games(doc), extra.empty() ? 2u : 3u);
        EXPECT_EQ(doc.text, format_config_text(doc.table));
        // The raw string looks for a backslash followed by n in the output. One needs no escaping
        // itself, so finding it there shows that another game switched the whole text.
        bool const escapes = doc.text.find(R"("line one\nline 'two'")") != std::string::npos;
        EXPECT_EQ(escapes, !extra.empty()) << extra;
        EXPECT_EQ(doc.warnings, (std::vector<std::string>{"Two：ROM 路径与「One」重复，已自动跳过：A.BIN"}));
        EXPECT_EQ(text(game(doc, 0), "cover"), "media/One/boxFront.png");
        EXPECT_EQ(text(game(doc, 0), "description"), "line one\nline 'two'");
        EXPECT_NE(text(game(doc, 0), "id"), text(game(doc, 1), "id"));
    }
    Document doc = import_pegasus(dir.path(), escaped[2] + "game: One\nfile: a.bin\n");
    EXPECT_EQ(doc.text, format_config_text(doc.table));
    EXPECT_EQ(text(doc.table, "x_pegasus_x_notes"), "a\n'''b");
    EXPECT_EQ(games(doc), 1u);
}

TEST(ImportPegasus, ASkippedGameIsNotAskedForItsFields) {
    TempDir dir;
    // The two descriptions conflict and would fail if they were read. The duplicate check must
    // therefore come before the fields of a game are converted.
    Document doc = import_pegasus(dir.path(), "game: One\nfile: a.bin\n"
                                              "game: Two\nfile: a.bin\ndescription: x\ndescription: y\n");
    EXPECT_EQ(games(doc), 1u);
    EXPECT_EQ(doc.warnings.size(), 1u);
}

TEST(ImportPegasus, DefaultMediaSearch) {
    TempDir dir;
    write_file(dir / "media/Alpha/Cover.JPG", "c");
    write_file(dir / "media/Alpha/boxfront.webp", "b"); // a later name of the list
    write_file(dir / "media/Alpha/video.webm", "v");
    write_file(dir / "media/b2/boxart2d.png", "c");       // only under the ROM's stem
    write_file(dir / "media/Gamma/cover.png/inner", "x"); // a folder, not a file
    write_file(dir / "media/Gamma/cover.jpg", "c");
    // Beta has no folder under its title, so the search goes on to the stem of roms/b2.gb.
    Document doc = import_pegasus(dir.path(), "game: Alpha\nfile: a.gb\n"
                                              "game: Beta\nfile: roms/b2.gb\n"
                                              "game: Gamma\nfile: g.gb\n"
                                              "game: Delta\nfile: d.gb\nassets.video: clips\\d.mp4\n");
    EXPECT_EQ(text(game(doc, 0), "cover"), "media/Alpha/boxfront.webp"); // boxfront comes before cover
    EXPECT_EQ(text(game(doc, 0), "video"), "media/Alpha/video.webm");
    EXPECT_EQ(text(game(doc, 1), "cover"), "media/b2/boxart2d.png");
    EXPECT_EQ(text(game(doc, 2), "cover"), "media/Gamma/cover.jpg");
    EXPECT_FALSE(game(doc, 3).contains("cover"));
    // An asset named in the metadata is taken without a file on disk; only the default search
    // depends on what exists.
    EXPECT_EQ(text(game(doc, 3), "video"), "clips/d.mp4");
    EXPECT_EQ(text(game(doc, 3), "x_pegasus_assets_video"), "clips\\d.mp4");
}

TEST(ImportPegasus, DefaultMediaSearchKeepsTheSpellingsAndSkipsRefusedNames) {
    TempDir dir;
    write_file(dir / "media/alpha/BoxFront.PNG", "c");
    write_file(dir / "media/zelda/cover.png", "c");
#ifndef _WIN32
    write_file(dir / "media/CON/cover.png", "c"); // only Windows keeps such a folder from being made
#endif
    struct Case {
        char const* game;
        char const* file;
        char const* cover; // empty: none
    };
    // A name the path rules refuse is passed over without an error, and the search moves on to the
    // ROM's stem: "Zelda: DX" and ".." both get their covers that way. For CON the stem is
    // reserved as well, so nothing is left, even where such a folder exists.
    Case const cases[] = {
        {"ALPHA", "a.gb", "media/ALPHA/BoxFront.PNG"},      // the folder as asked, the file as listed
        {"Zelda: DX", "zelda.gb", "media/zelda/cover.png"}, // a name the path rules refuse
        {"CON", "con.gb", ""},                              // a reserved device name
        {"..", "roms/ALPHA.gb", "media/ALPHA/BoxFront.PNG"},
        {"Omega", "omega.gb", ""},
    };
    // All cases go into one metadata text, so game i belongs to case i; the count is asserted
    // first because a skipped game would shift the indexes.
    std::string metadata;
    for (Case const& c : cases) {
        metadata += std::string("game: ") + c.game + "\nfile: " + c.file + "\n";
    }
    Document doc = import_pegasus(dir.path(), metadata);
    ASSERT_EQ(games(doc), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(text(game(doc, i), "cover"), cases[i].cover) << cases[i].game;
    }
}

TEST(ImportPegasus, OfTwoSpellingsTheOneThatIsNoLinkIsTheMedium) {
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere / "cover.png", "c");
    write_file(dir / "media/Alpha/COVER.PNG", "c");
    // This has to run before the link is made: if the lower-case name already exists, both
    // spellings are one file and the test has no meaning.
    if (fs::exists(dir / "media/Alpha/cover.png")) {
        GTEST_SKIP() << "the file system ignores case";
    }
    if (!make_link(elsewhere / "cover.png", dir / "media/Alpha/cover.png")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    Document doc = import_pegasus(dir.path(), "game: Alpha\nfile: a.gb\n");
    EXPECT_EQ(text(game(doc, 0), "cover"), "media/Alpha/COVER.PNG");
}

TEST(ImportPegasus, LinkedMediaAreIgnored) {
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere / "cover.png", "c");
    write_file(elsewhere / "folder/cover.png", "c");
    // Creating a link does not create its parent folder, so media/Alpha must be there first.
    fs::create_directories(dir / "media/Alpha");
    write_file(dir / "media/a/cover.jpg", "c");
    if (!make_link(elsewhere / "cover.png", dir / "media/Alpha/cover.png") ||
        !make_link(elsewhere / "folder", dir / "media/Beta")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    // Alpha falls through from its title folder, which holds only a link, to the folder of the
    // stem "a". Beta has no such second folder and ends without a cover.
    Document doc = import_pegasus(dir.path(), "game: Alpha\nfile: a.gb\ngame: Beta\nfile: b.gb\n");
    EXPECT_EQ(text(game(doc, 0), "cover"), "media/a/cover.jpg"); // the link is passed over
    EXPECT_FALSE(game(doc, 1).contains("cover"));                // a linked folder is not entered
}

TEST(ImportPegasus, PlatformNameFromTheCanonicalFolder) {
    TempDir dir;
    // The subfolder must exist, or the path that goes through it and back up could not be
    // resolved.
    fs::create_directories(dir / "Game Boy/sub");
    std::string game = "game: A\nfile: a\n";
    // A trailing separator or a relative part must not leave the name empty.
    for (fs::path folder : {dir / "Game Boy", utf8_path(generic_utf8(dir / "Game Boy") + "/"), dir / "Game Boy/sub/..",
                            dir / "Game Boy/."}) {
        Document doc = import_pegasus(folder, game);
        EXPECT_EQ(text(doc.table, "platform"), "Game Boy") << folder;
    }
    // A collection line without a value falls back to the folder's name, just as a missing line
    // does.
    Document named = import_pegasus(dir / "Game Boy", "collection:\n" + game);
    EXPECT_EQ(text(named.table, "platform"), "Game Boy");
}

TEST(ImportPegasus, NoGamesGiveAnEmptyList) {
    TempDir dir;
    // A metadata text without games is accepted and still yields a games array.
    Document doc = import_pegasus(dir.path(), "collection: Empty\nsort-by:\n");
    EXPECT_EQ(games(doc), 0u);
    EXPECT_EQ(text(doc.table, "sort"), ""); // present although empty
    EXPECT_FALSE(doc.table.contains("launch"));
}

TEST(ImportPegasus, ValidationFailuresPassThrough) {
    TempDir dir;
    // An empty title is refused, and so is an explicit asset path that leaves the folder; neither
    // is skipped like a default medium that cannot be used.
    EXPECT_EQ(caught([&] { import_pegasus(dir.path(), "game:\nfile: a\n"); }).code, "FIELD_VALUE");
    EXPECT_EQ(caught([&] { import_pegasus(dir.path(), "game: A\nfile: a\nassets.box_front: ../c.png\n"); }).code,
              "PATH_OUTSIDE_ROOT");
}

TEST(ImportPegasus, RepeatedTextsBeyondTheSizeLimitStopEarly) {
    // 100000 entries that each repeat a 1 MiB description would need 100 GiB before the text could
    // be refused; the conversion stops as soon as the limit is passed.
    TempDir dir;
    // This local string hides the text helper for the rest of the test.
    std::string text = "game: Many\ndescription: " + std::string(1 << 20, 'd') + "\n";
    for (int i = 0; i < 100000; ++i) {
        text += "file: f" + std::to_string(i) + ".bin\n";
    }
    Error e = caught([&] { import_pegasus(dir.path(), text); });
    EXPECT_EQ(e.code, "TEXT_LIMIT");
    EXPECT_EQ(std::string(e.what()), "配置超过 32 MB");
    // Just under the limit the same game converts.
    text = "game: Some\ndescription: " + std::string(1 << 20, 'd') + "\n";
    // The 31 descriptions alone take 32,505,856 bytes, more than 32,000,000, so the limit is
    // counted in units of 1,048,576 bytes. Names, files and ids have to fit into what remains.
    for (int i = 0; i < 31; ++i) {
        text += "file: f" + std::to_string(i) + ".bin\n";
    }
    EXPECT_EQ(games(import_pegasus(dir.path(), text)), 31u);
}

TEST(ImportPegasus, CommandsKeepTheirBackslashesWhileDescriptionsBreakLines) {
    struct Case {
        bool collection; // the lines belong to the collection block, else to the game
        char const* lines;
        char const* key;
        char const* text;
    };
    // Windows paths such as C:\new or cores\nestopia contain a backslash followed by n, which
    // would split a command or working directory if it were read as a line break. Those keys
    // therefore keep it, while an escaped space is still replaced: "run\_it C:\new" becomes "run
    // it C:\new". Descriptions, summaries and x- fields do turn it into a line break.
    Case const cases[] = {
        {true,
         R"(launch: "{env.appdir}\RetroArch\retroarch.exe" -L "{env.appdir}\RetroArch\cores\nestopia_libretro.dll" "{file.path}")"
         "\n",
         "launch",
         R"("{env.appdir}\RetroArch\retroarch.exe" -L "{env.appdir}\RetroArch\cores\nestopia_libretro.dll" "{file.path}")"},
        {true, "command: run\\_it C:\\new\n-e \\n\n", "launch", "run it C:\\new -e \\n"},
        {false, "command: C:\\emu\\nes.exe\\_{file.path}\n", "launch", "C:\\emu\\nes.exe {file.path}"},
        {false, "cwd: C:\\nes\n", "x_pegasus_workdir", "C:\\nes"},
        {true, "workdir: D:\\new\\_games\n", "x_pegasus_workdir", "D:\\new games"},
        {false, "description: one\\ntwo\n", "description", "one\ntwo"},
        {false, "summary: one\\ntwo\n", "x_pegasus_summary", "one\ntwo"},
        {false, "x-note: one\\ntwo\n", "x_pegasus_x_note", "one\ntwo"},
    };
    TempDir dir;
    for (Case const& c : cases) {
        // Position decides ownership: lines before the game line belong to the collection, lines
        // after the file belong to the game.
        std::string metadata = c.collection ? std::string("collection: C\n") + c.lines + "game: G\nfile: g.gb\n"
                                            : std::string("collection: C\ngame: G\nfile: g.gb\n") + c.lines;
        Document doc = import_pegasus(dir.path(), metadata);
        toml::table const& where = c.collection ? doc.table : game(doc, 0);
        EXPECT_EQ(text(where, c.key), c.text) << c.lines;
    }
}

TEST(ImportPegasus, DotSlashPathsNameTheMetadataFolder) {
    struct Case {
        char const* lines; // of the game "G"
        std::vector<std::string> files;
        char const* cover; // empty: none
        char const* video;
    };
    // A leading "./" or ".\" is removed, also when repeated, and backslashes become slashes, so
    // "././disc/a.bin" gives "disc/a.bin". The same holds for explicit covers and videos.
    std::vector<Case> const cases = {
        {"file: ./a.gb\n", {"a.gb"}, "", ""},
        {"file: .\\sub\\a.gb\n", {"sub/a.gb"}, "", ""},
        {"files:\n  ./disc/a.cue\n  ././disc/a.bin\n", {"disc/a.cue", "disc/a.bin"}, "", ""},
        {"file: a.gb\nassets.box_front: ./media/G/box.png\nassets.video: .\\clips\\g.mp4\n",
         {"a.gb"},
         "media/G/box.png",
         "clips/g.mp4"},
    };
    TempDir dir;
    for (Case const& c : cases) {
        Document doc = import_pegasus(dir.path(), std::string("game: G\n") + c.lines);
        ASSERT_EQ(games(doc), c.files.size()) << c.lines;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(text(game(doc, i), "file"), c.files[i]) << c.lines;
            EXPECT_EQ(text(game(doc, i), "cover"), c.cover) << c.lines;
            EXPECT_EQ(text(game(doc, i), "video"), c.video) << c.lines;
        }
    }
    // The extras keep the assets as written.
    Document assets = import_pegasus(dir.path(), std::string("game: G\n") + cases[3].lines);
    EXPECT_EQ(text(game(assets, 0), "x_pegasus_assets_box_front"), "./media/G/box.png");

    // What is left after the "./" still meets the path rules.
    struct Refused {
        char const* lines;
        char const* code;
        char const* message;
    };
    // Only leading "./" parts are removed: "./" leaves an empty path, ".//a.gb" an absolute one,
    // and the "." inside "sub/./a.gb" stays and is refused. The messages quote what is left, not
    // what was written.
    Refused const refused[] = {
        {"file: ./\n", "PATH_INVALID", "需要包内相对路径："},
        {"file: .//a.gb\n", "PATH_INVALID", "需要包内相对路径：/a.gb"},
        {"file: ./../a.gb\n", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
        {"file: sub/./a.gb\n", "PATH_INVALID", "路径包含空段或 ."},
        {"file: ../a.gb\n", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
        {"file: a.gb\nassets.box_front: ./../c.png\n", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
    };
    for (Refused const& r : refused) {
        Error e = caught([&] { import_pegasus(dir.path(), std::string("game: G\n") + r.lines); });
        EXPECT_EQ(e.code, r.code) << r.lines;
        EXPECT_EQ(std::string(e.what()), r.message) << r.lines;
    }

    // With the "./" gone, two spellings of one file meet as a duplicate.
    Document twice = import_pegasus(dir.path(), "game: A\nfile: ./a.gb\ngame: B\nfile: a.gb\n");
    EXPECT_EQ(games(twice), 1u);
    EXPECT_EQ(twice.warnings, (std::vector<std::string>{"B：ROM 路径与「A」重复，已自动跳过：a.gb"}));
}

TEST(ImportPegasus, CollectionsFindTheirGamesByExtensionOrName) {
    struct Case {
        char const* title;
        std::string metadata;
        // Paths relative to the case's own folder, created as empty files.
        std::vector<std::string> on_disk;
        std::vector<std::string> files; // of the games, in order
        std::vector<std::string> names;
    };
    // The header selects nothing by itself, so the last case can use it alone to show that a
    // collection without extensions or files finds no games.
    std::string const header = "collection: Game Boy Advance\nlaunch: am start -e ROM {file.path}\n";
    // Extensions match without regard to case, and ".gba" counts as a name without extension.
    // Paths are sorted folder by folder and by bytes: "Sub2" precedes "sub", and "sub/x.gba"
    // precedes "sub.gba", although "." sorts before "/" in a plain string comparison. Listed files
    // also match in any case but are reported as spelled on disk. A list entry outside the folder
    // is dropped, where a game's own file would be an error. A ROM that a game block already names
    // is not added again.
    std::vector<Case> const cases = {
        {"mixed-case extensions, in name order",
         header + "extensions: GBA, zip ,7Z\n",
         {"b.gba", "A.GBA", "c.Zip", "d.7z", "e.gb", "notes.txt", ".gba", "folder.gba/inside.txt"},
         {"A.GBA", "b.gba", "c.Zip", "d.7z"},
         {"A", "b", "c", "d"}},
        {"an ignored extension",
         header + "extension: gba\nextension: zip\nignore-extensions: ZIP, 7z\n",
         {"a.gba", "a.zip", "b.7z"},
         {"a.gba"},
         {"a"}},
        {"subfolders, in path order",
         header + "extensions: gba\n",
         {"z.gba", "sub/x.gba", "sub/deeper/y.gba", "sub.gba", "Sub2/w.GBA"},
         {"Sub2/w.GBA", "sub/deeper/y.gba", "sub/x.gba", "sub.gba", "z.gba"},
         {"w", "y", "x", "sub", "z"}},
        {"media, save and dot folders hold no games",
         header + "extensions: gba, png\n",
         {"a.gba", "media/a/boxFront.png", "media/b.gba", "saves/s.gba", "save/s.gba", ".hidden/h.gba",
          "gamelists/g.gba", "downloaded_media/d.gba", "sub/media/m.gba"},
         {"a.gba"},
         {"a"}},
        {"a ROM named by a game block",
         header + "extension: gba\ngame: Named\nfile: ./sub/A.gba\ndescription: d\n",
         {"sub/a.gba", "b.gba"},
         {"sub/A.gba", "b.gba"},
         {"Named", "b"}},
        {"a file list, less ignored files",
         header + "files:\n  one.bin\n  .\\sub\\two.bin\n  ../outside.bin\nignore-file: ./sub/two.bin\n",
         {"one.bin", "sub/two.bin", "three.bin"},
         {"one.bin"},
         {"one"}},
        {"files and extensions together",
         header + "extension: gba\nfile: Sub/Two.BIN\nignore-files: b.gba\n",
         {"a.gba", "b.gba", "sub/two.bin", "three.bin"},
         {"a.gba", "sub/two.bin"},
         {"a", "two"}},
        {"the metadata file is no game",
         header + "extension: txt, xml\n",
         {"gamelist.xml", "notes.txt"},
         {"notes.txt"},
         {"notes"}},
        {"a regular expression selects nothing", header + "regex: .*\\.gba\n", {"a.gba"}, {}, {}},
        {"no selection, no walk", header, {"a.gba"}, {}, {}},
    };
    for (Case const& c : cases) {
        // A fresh folder per case keeps the files of one case from being found by the next.
        TempDir dir;
        for (std::string const& file : c.on_disk) {
            write_file(dir / file, "");
        }
        // The metadata file must really be there, because the case that selects txt checks that
        // the walk leaves it out.
        write_file(dir / "metadata.pegasus.txt", c.metadata);
        Document doc = import_pegasus(dir.path(), c.metadata);
        std::vector<std::string> files;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < games(doc); ++i) {
            files.push_back(text(game(doc, i), "file"));
            names.push_back(text(game(doc, i), "name"));
        }
        EXPECT_EQ(files, c.files) << c.title;
        EXPECT_EQ(names, c.names) << c.title;
        // Neither the ignored list entry nor a found file that a game block already names may give
        // a warning.
        EXPECT_TRUE(doc.warnings.empty()) << c.title;
        EXPECT_EQ(text(doc.table, "launch"), "am start -e ROM {file.path}") << c.title;
    }
}

TEST(ImportPegasus, AGameFoundByExtensionIsAGameLikeAnyOther) {
    TempDir dir;
    write_file(dir / "Alpha.gba", "");
    write_file(dir / "roms/Beta.GBA", "");
    write_file(dir / "media/Alpha/boxFront.png", "c");
    write_file(dir / "media/Beta/video.mp4", "v");
    // The ignored file does not exist and the expression selects nothing; both lines are there to
    // show that such keys survive as extras. The plural "extensions" is stored under its singular
    // key.
    std::string const metadata = "collection: GBA\nextensions: gba\nignore-files: nothing.gba\nregex: x\n";
    Document doc = import_pegasus(dir.path(), metadata);
    ASSERT_EQ(games(doc), 2u);
    toml::table const& alpha = game(doc, 0);
    EXPECT_EQ(text(alpha, "name"), "Alpha");
    EXPECT_TRUE(is_uuid(text(alpha, "id")));
    EXPECT_EQ(text(alpha, "cover"), "media/Alpha/boxFront.png");
    EXPECT_FALSE(alpha.contains("video"));
    EXPECT_EQ(text(game(doc, 1), "file"), "roms/Beta.GBA");
    EXPECT_EQ(text(game(doc, 1), "video"), "media/Beta/video.mp4");
    EXPECT_NE(text(game(doc, 1), "id"), text(alpha, "id"));
    // Only the name, the file, the id and the media: the collection's launch stays the platform's.
    EXPECT_EQ(alpha.size(), 4u);
    // The selecting keys stay with the platform as extras.
    EXPECT_EQ(text(doc.table, "x_pegasus_extension"), "gba");
    EXPECT_EQ(text(doc.table, "x_pegasus_ignore_files"), "nothing.gba");
    EXPECT_EQ(text(doc.table, "x_pegasus_regex"), "x");
    EXPECT_EQ(format_config_text(doc.table), doc.text);
}

TEST(ImportPegasus, TheCollectionWalkKeepsTheLimitsOfALibraryWalk) {
    std::string const metadata = "collection: C\nextension: gba\n";
    std::string twelve = "1/2/3/4/5/6/7/8/9/10/11/12";
    TempDir dir;
    // The file lies in the twelfth nested folder, the deepest that is still walked.
    write_file(dir / (twelve + "/deep.gba"), "");
    Document doc = import_pegasus(dir.path(), metadata);
    ASSERT_EQ(games(doc), 1u);
    EXPECT_EQ(text(game(doc, 0), "file"), twelve + "/deep.gba");

    // A folder one level deeper fails, whatever it holds.
    fs::create_directories(dir / (twelve + "/13"));
    // The new folder is empty, so the depth of the folder alone causes the failure, not a file
    // found in it. The import is refused as a whole and does not return the game found above it.
    Error e = caught([&] { import_pegasus(dir.path(), metadata); });
    EXPECT_EQ(e.code, "SCAN_LIMIT");
    EXPECT_EQ(std::string(e.what()), "目录嵌套过深");
    // Without a selection nothing is walked.
    EXPECT_EQ(games(import_pegasus(dir.path(), "collection: C\n")), 0u);
}

TEST(ImportPegasus, TheCollectionWalkNeverFollowsLinks) {
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere / "linked.gba", "");
    write_file(elsewhere / "folder/inside.gba", "");
    write_file(dir / "a.gba", "");
    // The linked file has the selected extension and the linked folder holds one that does, so
    // following either link would add a second game.
    if (!make_link(elsewhere / "linked.gba", dir / "linked.gba") || !make_link(elsewhere / "folder", dir / "folder")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    Document doc = import_pegasus(dir.path(), "collection: C\nextension: gba\n");
    ASSERT_EQ(games(doc), 1u);
    EXPECT_EQ(text(game(doc, 0), "file"), "a.gba");
}

#ifndef _WIN32
TEST(ImportPegasus, AFoundFileWhoseNameIsNoUtf8IsNoGame) {
    TempDir dir;
    write_file(dir / "ok.gba", "");
    // The byte FF occurs nowhere in valid UTF-8. The file is passed over without failing the
    // import, although its extension matches.
    write_file(dir / "\xFF.gba", "");
    Document doc = import_pegasus(dir.path(), "collection: C\nextension: gba\n");
    ASSERT_EQ(games(doc), 1u);
    EXPECT_EQ(text(game(doc, 0), "file"), "ok.gba");
}
#endif

TEST(ImportPegasus, FoundFilesThatDifferOnlyInCaseMeetAsDuplicates) {
    TempDir dir;
    write_file(dir / "a.gba", "");
    write_file(dir / "A.gba", "");
    // The existence check comes first because equivalent throws for a path that cannot be found.
    // If both names lead to one file, there is no duplicate to test.
    if (!fs::exists(dir / "a.gba") || fs::equivalent(dir / "a.gba", dir / "A.gba")) {
        GTEST_SKIP() << "the file system ignores case";
    }
    Document doc = import_pegasus(dir.path(), "collection: C\nextension: gba\n");
    ASSERT_EQ(games(doc), 1u);
    // "A" sorts before "a" by bytes, so A.gba is kept although it was written second, and the
    // warning goes to a.gba.
    EXPECT_EQ(text(game(doc, 0), "file"), "A.gba");
    EXPECT_EQ(doc.warnings, (std::vector<std::string>{"a：ROM 路径与「A」重复，已自动跳过：a.gba"}));
}

TEST(FindPegasusMetadata, PrefersTheLongName) {
    TempDir dir;
    // With neither file present the result is an empty path, not an error.
    EXPECT_EQ(find_pegasus_metadata(dir.path()), fs::path());
    write_file(dir / "metadata.txt", "");
    EXPECT_EQ(find_pegasus_metadata(dir.path()), dir / "metadata.txt");
    // The short name is still there, so this shows the preference between the two and not just a
    // lookup.
    write_file(dir / "metadata.pegasus.txt", "");
    EXPECT_EQ(find_pegasus_metadata(dir.path()), dir / "metadata.pegasus.txt");
}

} // namespace
} // namespace vorn
