/*
 * Fixes the behaviour of the text layer: strict UTF-8, size limits, TOML parsing with its nesting
 * bound, formatting, and the small helpers for quoting, paths, UUIDs and cancellation. Failures
 * are caught as Error values and compared by code, often by the exact message too, so a change of
 * wording shows up here. Output is judged against other functions of the same layer: formatted and
 * quoted text is parsed back, and the games writer must match the formatter byte for byte. File
 * tests work in a temporary directory of their own.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/error.hpp"
#include "core/uuid.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

#ifdef __linux__
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vorn {
namespace {

using testing::TempDir;
using testing::write_file;

// Runs the callable once per call, so a test that asks for both code and message performs the
// operation twice.
std::string error_code_of(auto&& f) {
    return testing::caught(f).code;
}
std::string error_message_of(auto&& f) {
    // The returned string is built from what() before the temporary Error is destroyed.
    return testing::caught(f).what();
}

struct Utf8Case {
    char const* name;
    // A std::string, because a case may hold a NUL; those rows give their length, as a bare
    // literal would end at the first NUL.
    std::string bytes;
    bool valid;
};

// Many rows sit on either side of a boundary: C2 80 is the lowest two-byte form and C1 BF is
// overlong, ED 9F BF is the last code point before the surrogates and ED A0 80 the first of them.
// NUL is refused although plain UTF-8 allows it.
TEST(StrictUtf8, AcceptsAndRefusesByTheRule) {
    std::vector<Utf8Case> const cases = {
        {"empty", "", true},
        {"ascii", "plain text", true},
        {"controls other than NUL", "\t\r\n\x01\x1f\x7f", true},
        {"chinese", "你的游戏库", true},
        {"byte order mark", "\xEF\xBB\xBF", true},
        {"two-byte lowest", "\xC2\x80", true},
        {"three-byte lowest", "\xE0\xA0\x80", true},
        {"before surrogates", "\xED\x9F\xBF", true},
        {"after surrogates", "\xEE\x80\x80", true},
        {"four-byte lowest", "\xF0\x90\x80\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"NUL alone", std::string("\0", 1), false},
        {"NUL inside a long ASCII run", std::string("0123456789abcdef\0ghijklmnopqrstuv", 33), false},
        {"overlong C0 80", "\xC0\x80", false},
        {"overlong C1 BF", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"encoded surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lone continuation", "\x80", false},
        {"lead at the end", "abc\xE4", false},
        {"cut three-byte sequence", "\xE4\xBD", false},
        {"bad continuation", "\xE4\x41\xA0", false},
        {"F5", "\xF5\x80\x80\x80", false},
        {"FF", "\xFF", false},
        {"high byte after sixteen ASCII", "0123456789abcdef\x80", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(is_strict_utf8(c.bytes), c.valid) << c.name;
    }
    // The same verdicts with the case right after and right before the runs that are checked many
    // bytes at a time: long ASCII, and Chinese (three-byte characters).
    std::vector<std::string> const around = {"", "0123456789abcdefg", "你的游戏库在这里"};
    for (auto const& c : cases) {
        for (std::string const& before : around) {
            // A cut sequence stays invalid when text follows it, because the next byte is then '0'
            // or the lead byte E4, neither of which is a continuation byte.
            for (std::string const& after : around) {
                EXPECT_EQ(is_strict_utf8(before + c.bytes + after), c.valid)
                    << c.name << " between \"" << before << "\" and \"" << after << "\"";
            }
        }
    }
}

TEST(ReadTextFile, ReadsWholeFileOfAnySize) {
    TempDir dir;
    // Sizes around the stream's internal chunk, so that the last partial read is exercised.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65537}, std::size_t{300001}}) {
        std::string content(size, 'x');
        if (size > 3) {
            // Three bytes replace three, so the size under test stays the same. Removing the mark
            // is left to parse_config_text.
            content.replace(0, 3, "\xEF\xBB\xBF"); // the mark is kept
        }
        write_file(dir / "a.txt", content);
        EXPECT_EQ(read_text_file(dir / "a.txt"), content) << size;
    }
}

TEST(ReadTextFile, LimitIsInclusiveAndCheckedBeforeReading) {
    TempDir dir;
    // Exactly text_limit bytes are still accepted; one byte more is refused below.
    std::string content(text_limit, 'a');
    write_file(dir / "limit.txt", content);
    EXPECT_EQ(read_text_file(dir / "limit.txt").size(), text_limit);

    content.push_back('\xFF'); // would also fail the UTF-8 check: the limit comes first
    write_file(dir / "over.txt", content);
    EXPECT_EQ(error_code_of([&] { read_text_file(dir / "over.txt"); }), "TEXT_LIMIT");
    EXPECT_EQ(error_message_of([&] { read_text_file(dir / "over.txt"); }), "配置或清单超过 32 MB");
}

TEST(ReadTextFile, ErrorsNameThePath) {
    TempDir dir;
    write_file(dir / "bad.txt", "ok\xC0\x80");
    EXPECT_EQ(error_message_of([&] { read_text_file(dir / "bad.txt"); }),
              "文件不是有效 UTF-8：" + generic_utf8(dir / "bad.txt"));
    // Both come from the size query that precedes the opening of the file, so they arrive as the
    // standard exception and not as a coded Error. Callers have to expect both kinds.
    EXPECT_THROW(read_text_file(dir / "missing.txt"), std::filesystem::filesystem_error);
    EXPECT_THROW(read_text_file(dir.path()), std::filesystem::filesystem_error);
}

TEST(ParseConfigText, EmptyAndMarkOnlyTextsAreEmptyTables) {
    EXPECT_TRUE(parse_config_text("").empty());
    // Once the mark is removed nothing is left, and an empty document is a valid, empty table.
    EXPECT_TRUE(parse_config_text("\xEF\xBB\xBF").empty());
}

TEST(ParseConfigText, SourcePositionsCountFromTheStrippedText) {
    toml::table table = parse_config_text("\xEF\xBB\xBF"
                                          "platform = \"GBA\"\n[[games]]\nname = \"x\"\n");
    auto const& platform = *table.get("platform");
    EXPECT_EQ(platform.source().begin.line, 1U);
    // The position is that of the value: eight letters, a blank, the equals sign and a blank put
    // the opening quote in column 12.
    EXPECT_EQ(platform.source().begin.column, 12U);
    EXPECT_EQ(string_field(table, "platform"), "GBA");

    // With two marks the first is removed here and the parser skips the second, counting columns
    // after it.
    toml::table twice = parse_config_text("\xEF\xBB\xBF\xEF\xBB\xBF"
                                          "a = 1\n");
    EXPECT_EQ(twice.get("a")->source().begin.column, 5U);
}

TEST(ParseConfigText, ErrorsAreCodedWithTheirLine) {
    EXPECT_EQ(error_code_of([] { parse_config_text("a = 1\nb = \n"); }), "TOML_SYNTAX");
    std::string message = error_message_of([] { parse_config_text("a = 1\nb = \n"); });
    // rfind with position 0 is a test for a prefix. Only the prefix is compared, because the rest
    // is the parser's own wording; the next check merely asks that something follows.
    EXPECT_EQ(message.rfind("TOML 第 2 行：", 0), 0U) << message;
    EXPECT_GT(message.size(), std::string("TOML 第 2 行：").size());

    // A mark ahead of the text must not shift the line number.
    std::string first = error_message_of([] {
        parse_config_text("\xEF\xBB\xBF"
                          "= 1\n");
    });
    EXPECT_EQ(first.rfind("TOML 第 1 行：", 0), 0U) << first;

    // The length is given so that the NUL inside the comment survives; it is refused even there.
    EXPECT_EQ(error_message_of([] { parse_config_text(std::string("# a\0b\n", 6)); }), "配置不是有效 UTF-8");
    // These bytes are also invalid UTF-8, so the code shows that the size is checked first.
    EXPECT_EQ(error_code_of([] { parse_config_text(std::string(text_limit + 1, '\xFF')); }), "TEXT_LIMIT");
    EXPECT_EQ(error_message_of([] { parse_config_text(std::string(text_limit + 1, ' ')); }), "配置超过 32 MB");
    EXPECT_NO_THROW(parse_config_text(std::string(text_limit, ' ')));
}

// dotted(3) is "a.a.a". The first part is there from the start, so the result never has fewer than
// one.
std::string dotted(std::size_t parts) {
    std::string key = "a";
    for (std::size_t i = 1; i < parts; ++i) {
        key += ".a";
    }
    return key;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Nested inline tables, each entry with a key of two parts: 1 + 2 * levels deep.
std::string inline_tables(std::size_t levels) {
    // Two levels give x = {a.b = {a.b = 1}}, which is 5 deep. So 100 levels make 201 and pass,
    // while 150 make 301 and are refused.
    return "x = " + repeated("{a.b = ", levels) + "1" + repeated("}", levels) + "\n";
}

// The depth of a value is the parts of its header plus the parts of its key plus what its arrays
// and inline tables add. A header of 200 parts with a key of 56 makes 256 and parses; 57 makes 257
// and is refused. Comments, strings and the dots of numbers must not count.
TEST(ParseConfigText, RefusesTextsNestedTooDeepBeforeParsing) {
    // The number 256 is written out, so these cases also pin the value of nesting_limit.
    auto deep = [](int line) {
        return "TOML 第 " + std::to_string(line) +
               " 行：exceeded maximum nesting depth of 256 (key parts and nested values)";
    };
    // Brackets inside multi-line strings, with an escaped quote, two quotes in a row, and closings
    // of five quotes of which two are content. The single-quoted string ends right after its
    // backslash, which escapes nothing there. The last key has exactly nesting_limit parts, so one
    // level counted by mistake would refuse the text.
    std::string const strings = "a = \"\"\"\n[[[[\\\" {{{ \"\"\n\"\"\"\"\"\nb = '''\n" + repeated("[", 300) +
                                "'''''\nc = 'x\\'\nd." + dotted(nesting_limit - 1) + " = 1\n";
    struct Case {
        char const* name;
        std::string text;
        std::string message; // empty: parses
    } const cases[] = {
        {"a key of 32000 dotted parts", dotted(32000) + " = 1\n", deep(1)},
        {"a header of 32000 parts", "[" + dotted(32000) + "]\n", deep(1)},
        {"an array-of-tables header of 32000 parts", "[[" + dotted(32000) + "]]\n", deep(1)},
        {"a key of the limit's parts", dotted(nesting_limit) + " = 1\n", ""},
        {"one part more", " " + dotted(nesting_limit + 1) + " = 1\n", deep(1)},
        {"header and key together", "[" + dotted(200) + "]\n" + dotted(56) + " = 1\n", ""},
        {"header and key together, one more", "[" + dotted(200) + "]\n# " + dotted(300) + "\n" + dotted(57) + " = 1\n",
         deep(3)},
        {"an array-of-tables header counts its array", "[[" + dotted(nesting_limit) + "]]\n", deep(1)},
        {"arrays in arrays", "x = " + repeated("[", 300) + repeated("]", 300) + "\n", deep(1)},
        {"inline tables with dotted keys", inline_tables(100), ""},
        {"inline tables with dotted keys, deeper", inline_tables(150), deep(1)},
        {"quoted keys are one part each", "\"" + dotted(5000) + "\" = 1\n'b" + dotted(5000) + "' = 2\n", ""},
        {"dots in strings, comments and numbers",
         "a = \"" + dotted(5000) + "\" # " + dotted(5000) + "\nb = [" + repeated("1.5, ", 5000) +
             "2.5]\nc = 1979-05-27T07:32:00.5Z\n",
         ""},
        {"brackets in strings", strings, ""},
        {"a deep key after a multi-line string", "a = \"\"\"\none\ntwo\"\"\"\n" + dotted(nesting_limit + 1) + " = 1\n",
         deep(4)},
        {"a deep key in an inline table inside an array", "x = [1, [2, {" + dotted(nesting_limit) + " = 3}]]\n",
         deep(1)},
        {"a deep key after a line the parser refuses", "a = = 1\n" + dotted(32000) + " = 1\n", deep(2)},
        {"a deep key after long strings with escapes, passed over many bytes at a time",
         "a = \"" + std::string(37, 'x') + "\\\"" + std::string(20, 'y') + "\\\\\" # " + dotted(300) + "\nb = \"\"\"" +
             std::string(19, 'z') + "\\\n" + std::string(30, 'w') + "\n\"\"\"\nc = '''" + std::string(40, 'q') +
             "\\'''\n" + dotted(nesting_limit + 1) + " = 1\n",
         deep(6)},
        {"after two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + dotted(32000) + " = 1\n", deep(1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Error const error = testing::caught([&] { (void)parse_config_text(c.text); });
        if (c.message.empty()) {
            EXPECT_EQ(error.code, "NO_ERROR") << error.what();
        } else {
            EXPECT_EQ(error.code, "TOML_SYNTAX");
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(FormatConfigText, WritesWholeTableWithOneLineFeed) {
    toml::table table{{"platform", "GBA"}, {"games", toml::array{toml::table{{"name", "塞尔达"}}}}};
    std::string text = format_config_text(table);
    // The checks below look at the last characters, which an empty text does not have, so the test
    // stops here in that case.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The line feed is added by format_config_text itself; a second one would mean that the
    // formatter had ended its text with one too.
    EXPECT_NE(text.substr(text.size() - 2), "\n\n");
    toml::table again = parse_config_text(text);
    EXPECT_EQ(string_field(again, "platform"), "GBA");
    EXPECT_EQ(string_field(*again["games"][0].as_table(), "name"), "塞尔达");
}

TEST(FormatConfigText, MultiLineTextsReadBackUnchanged) {
    // Texts that a literal block cannot carry, next to ones that it can.
    std::vector<std::string> const texts = {
        "\nstarts with a line feed", "a\nb'''c", "'''\n'''", "a\nb'", "'\na", "line one\nline two", "x\r\ny",
    };
    for (std::string const& value : texts) {
        // The value stands at the top level and inside a table of an array, because the search for
        // unsafe texts has to descend into both. One such text switches the whole document to
        // escaped strings.
        toml::table table{{"description", value}, {"games", toml::array{toml::table{{"name", value}}}}};
        toml::table again = parse_config_text(format_config_text(table));
        EXPECT_EQ(string_field(again, "description"), value);
        EXPECT_EQ(string_field(*again["games"][0].as_table(), "name"), value);
    }
}

// The writer's text is the formatter's text of the whole table, for games with sub-tables,
// arrays, literal blocks and keys that need quotes, under top levels of every shape.
TEST(GamesTextWriter, WritesWhatTheWholeTableWrites) {
    // Builds a new table on each call, as add takes its argument by rvalue and the expected table
    // needs a copy of its own.
    auto game = [](int i) {
        std::string n = std::to_string(i);
        return toml::table{{"name", "游戏 " + n},
                           {"file", "roms/g" + n + ".zip"},
                           {"description", "line one\nline 'two' " + n},
                           {"x_esde", toml::table{{"genre", toml::array{"A", "B"}}, {"rating", "0.8"}}},
                           {"x_esde_attributes", toml::table{{"id", n}, {"a key", "v"}}}};
    };
    // Top levels with plain values, with an array, with a sub-table after a value, with nothing
    // but a sub-table, and empty. The empty one writes no text of its own, so finish has to drop
    // the two line feeds ahead of the first game.
    std::vector<toml::table> const tops = {
        toml::table{{"format_version", 1}, {"platform", "NES"}},
        toml::table{{"format_version", 1}, {"platform", "NES"}, {"x_esde_document", toml::array{"<a/>", "<b/>"}}},
        toml::table{{"platform", "NES"}, {"extra", toml::table{{"k", "v"}}}},
        toml::table{{"extra", toml::table{{"k", "v"}}}},
        toml::table{},
    };
    // With no games finish takes a separate route: it puts an empty games array into the top level
    // and formats that as a whole.
    for (std::size_t count : {0U, 1U, 3U}) {
        for (std::size_t t = 0; t < tops.size(); ++t) {
            GamesTextWriter writer;
            toml::array games;
            for (std::size_t i = 0; i < count; ++i) {
                games.push_back(game(static_cast<int>(i)));
                ASSERT_TRUE(writer.add(game(static_cast<int>(i))));
            }
            EXPECT_EQ(writer.size(), count);
            toml::table whole = tops[t];
            // The games join the top level only in the expected table; finish gets the top level
            // without them.
            whole.insert("games", std::move(games));
            std::optional<std::string> text = writer.finish(tops[t]);
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, format_config_text(whole)) << count << " games, top " << t;
        }
    }
}

// A text that makes the formatter escape the whole configuration is refused, wherever it stands.
TEST(GamesTextWriter, RefusesTextsThatNeedTheEscapedLayout) {
    GamesTextWriter writer;
    // A line feed inside the text is fine as long as it is not the first character and no three
    // single quotes follow one another.
    EXPECT_TRUE(writer.add(toml::table{{"name", "a\nb"}}));
    // The unsafe text is in a sub-table, so the check must look below the game's own values.
    EXPECT_FALSE(writer.add(toml::table{{"name", "a"}, {"x", toml::table{{"d", "\nstarts with a line feed"}}}}));
    EXPECT_FALSE(writer.add(toml::table{{"name", "a\nb'''c"}}));
    // A refused game leaves no trace, since the check comes before anything is written or counted.
    EXPECT_EQ(writer.size(), 1U);
    // Refusal by the top level comes before the games' text is moved out, so the writer keeps it
    // and finish can be called again with another top level, as the next step does.
    EXPECT_FALSE(writer.finish(toml::table{{"platform", "P"}, {"notes", toml::array{"x\n'''"}}}).has_value());
    std::optional<std::string> text = writer.finish(toml::table{{"platform", "P"}});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, format_config_text(
                         toml::table{{"platform", "P"}, {"games", toml::array{toml::table{{"name", "a\nb"}}}}}));
}

TEST(TomlQuote, EscapesByTheTable) {
    struct Case {
        std::string in;
        std::string out;
    };
    std::vector<Case> const cases = {
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"\t\n\r\\", "\"\\t\\n\\r\\\\\""},
        {"\x08\x0c\x1f\x7f", "\"\\u0008\\u000c\\u001f\\u007f\""},
        {"中文 é", "\"中文 é\""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(toml_quote(c.in), c.out);
        // Reading the quoted text back shows that the escapes are valid TOML and lose nothing.
        toml::table parsed = parse_config_text("k = " + toml_quote(c.in));
        EXPECT_EQ(string_field(parsed, "k"), c.in);
    }
}

// A missing key, a value of another type and an empty string all give the empty string, so a
// caller cannot tell them apart. Keys are case-sensitive.
TEST(StringField, OnlyStringsAreReturned) {
    toml::table table = parse_config_text("s = \"x\"\ni = 1\nt = {}\nempty = \"\"\n");
    EXPECT_EQ(string_field(table, "s"), "x");
    EXPECT_EQ(string_field(table, "S"), "");
    EXPECT_EQ(string_field(table, "i"), "");
    EXPECT_EQ(string_field(table, "t"), "");
    EXPECT_EQ(string_field(table, "empty"), "");
    EXPECT_EQ(string_field(table, "missing"), "");
}

TEST(GenericUtf8, UsesForwardSlashes) {
    // The backslashes are replaced in the text itself, so this holds on systems where a backslash
    // is an ordinary character of a file name too.
    EXPECT_EQ(generic_utf8(utf8_path("media\\a b\\cover.png")), "media/a b/cover.png");
    EXPECT_EQ(generic_utf8(utf8_path("游戏/封面.png")), "游戏/封面.png");
}

TEST(NewUuid, IsRandomVersionFour) {
    // The third group starts with the version digit 4. The fourth starts with 8, 9, a or b, the
    // digits whose top two bits are 10, as the variant requires.
    std::regex const pattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string id = new_uuid();
        EXPECT_TRUE(std::regex_match(id, pattern)) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so any repeated id would make it smaller than 100.
    EXPECT_EQ(seen.size(), 100U);
}

#ifdef __linux__
// Random bytes drawn ahead belong to one process: a forked child draws its own.
TEST(NewUuid, AForkedChildDrawsItsOwn) {
    new_uuid(); // more of the block is left over now
    int fds[2];
    // The pipe has to exist before the fork, so that both processes hold its ends.
    ASSERT_EQ(::pipe(fds), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. Returning would let it carry on with the test run as a
    // second copy, and a normal exit would run handlers and flush buffers inherited from the
    // parent.
    if (child == 0) {
        std::string const id = new_uuid();
        ssize_t const written = ::write(fds[1], id.data(), id.size());
        ::_exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // Drawn after the fork, so parent and child both start from the same leftover bytes. If the
    // child used its copy of them, the two ids would be equal.
    std::string const mine = new_uuid();
    std::string theirs(36, '\0');
    std::size_t got = 0;
    // A read may return less than was asked for, so the loop collects until all 36 characters are
    // there. It also ends if the child dies early: the parent has closed its own writing end, and
    // read then returns 0.
    while (got < theirs.size()) {
        ssize_t const n = ::read(fds[0], theirs.data() + got, theirs.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A failed ASSERT leaves the test at once, so this one waits until the pipe is closed and the
    // child is reaped.
    ASSERT_EQ(got, theirs.size());
    EXPECT_TRUE(is_lower_uuid(theirs)) << theirs;
    EXPECT_NE(theirs, mine);
}
#endif

// Only the form is judged: 36 characters, dashes in their places, lower-case hex digits elsewhere.
// The version and variant digits are not looked at, which is why the all-zero id is accepted.
TEST(IsLowerUuid, AcceptsOnlyTheDashedLowerCaseForm) {
    struct Case {
        char const* text;
        bool expected;
    };
    Case const cases[] = {
        {"0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B", false},
        {"0f8e2c1a3b4d4e5f8a9b0c1d2e3f4a5b", false},
        {"0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5", false},
        {"0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b0", false},
        {"0f8e2c1a-3b4d-4e5f-8a9b_0c1d2e3f4a5b", false},
        {"0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5g", false},
        {"", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(is_lower_uuid(c.text), c.expected) << c.text;
    }
    // Ties the two functions together: whatever new_uuid produces must pass the check.
    EXPECT_TRUE(is_lower_uuid(new_uuid()));
}

TEST(CheckCancelled, ThrowsOnlyForASetFlag) {
    std::atomic<bool> flag{false};
    // A null pointer stands for an operation that cannot be cancelled.
    EXPECT_NO_THROW(check_cancelled(nullptr));
    EXPECT_NO_THROW(check_cancelled(&flag));
    flag = true;
    EXPECT_EQ(error_code_of([&] { check_cancelled(&flag); }), "CANCELLED");
    // Checking does not clear the flag, so a second call throws just as the first did.
    EXPECT_EQ(error_message_of([&] { check_cancelled(&flag); }), "已取消");
}

} // namespace
} // namespace vorn
