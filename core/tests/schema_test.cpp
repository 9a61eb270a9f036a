/*
 * Pins down which error config validation reports for a parsed TOML table, and in what order the
 * rules are applied when a text breaks more than one. Most rules sit in a table of small texts,
 * each parsed and then validated, with the resulting error code and message compared. Separate
 * tests build large tables directly through toml++ to reach the game limit and to place duplicates
 * far apart. Others check that a failed validation leaves its input as it was, and how the three
 * flags of the text field check act one by one.
 */
#include "core/schema.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "tests/support/errors.hpp"

namespace vorn {
namespace {

// One row: a config text and the outcome expected from validating it. A valid text expects an
// empty message along with its code, so both comparisons apply to valid and invalid rows alike.
struct Case {
    // Printed when a comparison fails, which is how a failing row is found, since all rows share
    // one test body.
    char const* name;
    std::string text;
    char const* code; // "NO_ERROR" when the text is valid
    std::string message;
};

// A minimal valid game. It ends while the [[games]] table is still open, so a line appended after
// it, such as a sort or cover, becomes a key of this game and not of the top level.
std::string const game = "[[games]]\nname = \"A\"\nfile = \"a.zip\"\n";
// A well-formed lower-case UUID. Rows use it twice to provoke a duplicate, or wrap it in braces or
// add a line feed to break the pattern around an otherwise good value.
std::string const id1 = "0123abcd-0000-4000-8000-00000000000a";

// Several rows hold two defects on purpose, and the expected code names the one that must win.
// With format_version = 0 and no platform, the answer is FORMAT_UNSUPPORTED, not FIELD_REQUIRED.
// Reordering checks in the validator therefore fails rows here even if each rule still works
// alone.
std::vector<Case> cases() {
    // Must come before any [[games]] header, because TOML assigns keys after a header to that
    // table. It leaves out format_version, so rows built on it also rely on a missing version
    // being accepted.
    std::string const top = "platform = \"GBA\"\n";
    // Doubled backslashes leave the escape for TOML to decode: "G\\tBA" reaches the parser as
    // G\tBA and the validator as a real tab. In the duplicate rows, file paths are compared
    // without regard to case or to a trailing dot or blank in a segment, yet the message quotes
    // the later game's path as written: a.zip followed by a.zip. reports "a.zip.".
    return {
        // format_version
        {"version 1", "format_version = 1\n" + top + "games = []\n", "NO_ERROR", ""},
        {"no version", top + "games = []\n", "NO_ERROR", ""},
        {"version float", "format_version = 1.0\n" + top + "games = []\n", "FIELD_TYPE", "format_version 必须是整数"},
        {"version bool", "format_version = true\n" + top + "games = []\n", "FIELD_TYPE", "format_version 必须是整数"},
        {"version text", "format_version = \"1\"\n" + top + "games = []\n", "FIELD_TYPE", "format_version 必须是整数"},
        {"version 2", "format_version = 2\n" + top + "games = []\n", "FORMAT_UNSUPPORTED", "仅支持 Morvesk v1"},
        {"version 0 before a missing platform", "format_version = 0\ngames = []\n", "FORMAT_UNSUPPORTED",
         "仅支持 Morvesk v1"},
        // top-level text fields
        {"no platform", "games = []\n", "FIELD_REQUIRED", "缺少字段：platform"},
        {"platform not text", "platform = 5\ngames = []\n", "FIELD_TYPE", "字段必须是文字：platform"},
        {"blank platform", "platform = \" \\t\\r\\n\"\ngames = []\n", "FIELD_VALUE", "字段不能为空：platform"},
        {"ideographic space is content", "platform = \"\u3000\"\ngames = []\n", "NO_ERROR", ""},
        {"platform with a tab", "platform = \"G\\tBA\"\ngames = []\n", "FIELD_VALUE", "字段包含控制字符：platform"},
        {"platform with DEL", "platform = \"G\\u007fBA\"\ngames = []\n", "FIELD_VALUE", "字段包含控制字符：platform"},
        {"empty top sort", top + "sort = \"\"\ngames = []\n", "NO_ERROR", ""},
        {"top sort with a tab", top + "sort = \"a\\tb\"\ngames = []\n", "FIELD_VALUE", "字段包含控制字符：sort"},
        {"blank top launch", top + "launch = \"  \"\ngames = []\n", "FIELD_VALUE", "字段不能为空：launch"},
        {"top launch with a line break", top + "launch = \"am\\nstart\"\ngames = []\n", "NO_ERROR", ""},
        {"unknown keys are kept", top + "x_esde_theme = { a = 1 }\ngames = []\n", "NO_ERROR", ""},
        // games
        {"no games", top, "FIELD_REQUIRED", "缺少 games"},
        {"games as a table", top + "games = { name = \"A\" }\n", "FIELD_TYPE", "games 必须是游戏数组"},
        {"games as text", top + "games = \"x\"\n", "FIELD_TYPE", "games 必须是游戏数组"},
        {"entry not a table", top + "games = [1]\n", "FIELD_TYPE", "游戏条目必须是表"},
        {"inline games", top + "games = [{ name = \"A\", file = \"a.zip\" }]\n", "NO_ERROR", ""},
        {"one game", top + game, "NO_ERROR", ""},
        {"no name", top + "[[games]]\nfile = \"a.zip\"\n", "FIELD_REQUIRED", "缺少字段：name"},
        {"name checked before file", top + "[[games]]\nfile = \"../a.zip\"\n", "FIELD_REQUIRED", "缺少字段：name"},
        {"name not text", top + "[[games]]\nname = 5\nfile = \"a.zip\"\n", "FIELD_TYPE", "字段必须是文字：name"},
        {"name with a tab", top + "[[games]]\nname = \"A\\tB\"\nfile = \"a.zip\"\n", "FIELD_VALUE",
         "字段包含控制字符：name"},
        {"no file", top + "[[games]]\nname = \"A\"\n", "FIELD_REQUIRED", "缺少字段：file"},
        {"blank file", top + "[[games]]\nname = \"A\"\nfile = \" \"\n", "FIELD_VALUE", "字段不能为空：file"},
        {"game sort with a tab", top + game + "sort = \"a\\tb\"\n", "NO_ERROR", ""},
        {"empty game sort and description", top + game + "sort = \"\"\ndescription = \"\"\n", "NO_ERROR", ""},
        {"description with line breaks", top + game + "description = \"\"\"\nline\nline\n\"\"\"\n", "NO_ERROR", ""},
        {"empty cover", top + game + "cover = \"\"\n", "FIELD_VALUE", "字段不能为空：cover"},
        {"video not text", top + game + "video = 1\n", "FIELD_TYPE", "字段必须是文字：video"},
        {"blank game launch", top + game + "launch = \"\"\n", "FIELD_VALUE", "字段不能为空：launch"},
        {"empty id before the pattern", top + game + "id = \"\"\n", "FIELD_VALUE", "字段不能为空：id"},
        {"every text field before any path", top + game + "cover = \"/c.png\"\nid = \"\"\n", "FIELD_VALUE",
         "字段不能为空：id"},
        // paths
        {"absolute file", top + "[[games]]\nname = \"A\"\nfile = \"/a.zip\"\n", "PATH_INVALID",
         "需要包内相对路径：/a.zip"},
        {"file outside", top + "[[games]]\nname = \"A\"\nfile = \"roms/../../a.zip\"\n", "PATH_OUTSIDE_ROOT",
         "路径不能越出包目录"},
        {"cover with a drive", top + game + "cover = \"C:/c.png\"\n", "PATH_INVALID", "需要包内相对路径：C:/c.png"},
        {"video with a backslash", top + game + "video = \"media\\\\v.mp4\"\n", "PATH_INVALID",
         "需要包内相对路径：media\\v.mp4"},
        {"file checked before cover", top + "[[games]]\nname = \"A\"\nfile = \"a//b\"\ncover = \"../c\"\n",
         "PATH_INVALID", "路径包含空段或 ."},
        // duplicates
        {"case twins",
         top + "[[games]]\nname = \"A\"\nfile = \"Game.zip\"\n[[games]]\nname = \"B\"\nfile = \"game.ZIP\"\n",
         "DUPLICATE_FILE", "ROM 路径重复：game.ZIP"},
        {"non-ASCII case twins",
         top + "[[games]]\nname = \"A\"\nfile = \"Ä/x.zip\"\n[[games]]\nname = \"B\"\nfile = \"ä/X.zip\"\n",
         "DUPLICATE_FILE", "ROM 路径重复：ä/X.zip"},
        {"trailing dot twin", top + game + "[[games]]\nname = \"B\"\nfile = \"a.zip.\"\n", "DUPLICATE_FILE",
         "ROM 路径重复：a.zip."},
        {"trailing blank folder twin",
         top + "[[games]]\nname = \"A\"\nfile = \"roms /a.zip\"\n[[games]]\nname = \"B\"\nfile = \"roms/a.zip\"\n",
         "DUPLICATE_FILE", "ROM 路径重复：roms/a.zip"},
        {"trailing dot alone is valid", top + "[[games]]\nname = \"A\"\nfile = \"a.zip.\"\n", "NO_ERROR", ""},
        {"a device name is left to resolving", top + "[[games]]\nname = \"A\"\nfile = \"roms/CON.zip\"\n", "NO_ERROR",
         ""},
        {"id upper case", top + game + "id = \"0123ABCD-0000-4000-8000-00000000000A\"\n", "FIELD_VALUE",
         "id 必须是小写 UUID"},
        {"id in braces", top + game + "id = \"{" + id1 + "}\"\n", "FIELD_VALUE", "id 必须是小写 UUID"},
        {"id with a trailing line feed", top + game + "id = \"" + id1 + "\\n\"\n", "FIELD_VALUE", "id 必须是小写 UUID"},
        {"id of any version", top + game + "id = \"00000000-0000-0000-0000-000000000000\"\n", "NO_ERROR", ""},
        {"same id twice",
         top + game + "id = \"" + id1 + "\"\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\nid = \"" + id1 + "\"\n",
         "DUPLICATE_ID", "游戏 id 重复"},
        {"two games without id", top + game + "[[games]]\nname = \"B\"\nfile = \"b.zip\"\n", "NO_ERROR", ""},
        // the order across games (the next game is looked at ahead of its turn)
        {"an earlier game's error before a later game's",
         top + "[[games]]\nname = \" \"\nfile = \"a.zip\"\n[[games]]\nname = \"B\"\nfile = 5\n", "FIELD_VALUE",
         "字段不能为空：name"},
        {"a duplicate file before the same game's malformed id",
         top + game + "[[games]]\nname = \"B\"\nfile = \"A.ZIP\"\nid = \"BAD\"\n", "DUPLICATE_FILE",
         "ROM 路径重复：A.ZIP"},
        {"a game's missing name before its duplicate id",
         top + game + "id = \"" + id1 + "\"\n[[games]]\nfile = \"b.zip\"\nid = \"" + id1 + "\"\n", "FIELD_REQUIRED",
         "缺少字段：name"},
        {"a duplicate id before a later game's path",
         top + game + "id = \"" + id1 + "\"\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\nid = \"" + id1 +
             "\"\n[[games]]\nname = \"C\"\nfile = \"../c.zip\"\n",
         "DUPLICATE_ID", "游戏 id 重复"},
    };
}

TEST(ValidateConfig, ChecksEveryRuleInOrder) {
    for (Case const& c : cases()) {
        // Parsed outside the caught call, so an exception from a malformed row escapes and fails
        // the test instead of passing for a validation result.
        toml::table table = parse_config_text(c.text);
        Error e = testing::caught([&] { validate_config(table); });
        EXPECT_EQ(e.code, c.code) << c.name;
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
}

TEST(ValidateConfig, LeavesTheTableUnchanged) {
    // The second game clashes with the first only once case is ignored, so validation has already
    // accepted one game and compared folded paths before it throws. That is where a path rewritten
    // in place would show up.
    std::string text = "platform = \"GBA\"\n" + game + "[[games]]\nname = \"B\"\nfile = \"A.ZIP\"\n";
    toml::table table = parse_config_text(text);
    // A deep copy, so later changes to table could not reach it and the final comparison is by
    // content.
    toml::table before = table;
    EXPECT_EQ(testing::caught([&] { validate_config(table); }).code, "DUPLICATE_FILE");
    EXPECT_EQ(table, before);
}

TEST(ValidateConfig, GameLimit) {
    toml::table table{{"platform", "GBA"}};
    toml::array games;
    // Builds exactly game_limit entries, the largest count that must pass. Paths differ by index,
    // while the shared name "g" shows that names may repeat.
    for (std::size_t i = 0; i < game_limit; ++i) {
        games.push_back(toml::table{{"name", "g"}, {"file", "roms/" + std::to_string(i) + ".zip"}});
    }
    table.insert("games", std::move(games));
    EXPECT_NO_THROW(validate_config(table));

    // One entry more fails before any entry is looked at.
    toml::array too_many;
    // The <= yields game_limit + 1 entries. They are integers, which would give FIELD_TYPE if one
    // were inspected, so GAME_LIMIT proves the count is checked first.
    for (std::size_t i = 0; i <= game_limit; ++i) {
        too_many.push_back(0);
    }
    // The key already exists from the first half, and a plain insert would keep the old array.
    table.insert_or_assign("games", std::move(too_many));
    Error e = testing::caught([&] { validate_config(table); });
    EXPECT_EQ(e.code, "GAME_LIMIT");
    // The number is spelled out here while the loops use game_limit, so changing the number in the
    // message means editing this line too.
    EXPECT_EQ(std::string(e.what()), "游戏条目超过 100000");
}

TEST(ValidateConfig, DuplicatesFarApartAmongManyGames) {
    // Builds a valid table with count games whose files and ids are all distinct.
    auto platform = [](std::size_t count) {
        toml::table table{{"platform", "GBA"}};
        toml::array games;
        for (std::size_t i = 0; i < count; ++i) {
            char id[64];
            // Lower-case hex is required, as upper-case ids are rejected. The widths give 36
            // characters plus the terminator; i = 1 becomes 00000001-0000-4000-8000-000000001eef,
            // since 7919 is 1eef in hex.
            std::snprintf(id, sizeof id, "%08zx-0000-4000-8000-%012zx", i, i * 7919);
            games.push_back(toml::table{{"name", "g"}, {"file", "Roms/" + std::to_string(i) + ".zip"}, {"id", id}});
        }
        table.insert("games", std::move(games));
        return table;
    };
    toml::table table = platform(20000);
    EXPECT_NO_THROW(validate_config(table));

    // A reference into the table, so the edits below change what the next validation sees.
    toml::array& games = *table["games"].as_array();
    // Matches Roms/0.zip, the very first entry, after case and the trailing dot are ignored. It
    // has no id, so only the file can clash.
    games.push_back(toml::table{{"name", "late"}, {"file", "ROMS/0.ZIP."}});
    Error file = testing::caught([&] { validate_config(table); });
    EXPECT_EQ(file.code, "DUPLICATE_FILE");
    EXPECT_EQ(std::string(file.what()), "ROM 路径重复：ROMS/0.ZIP.");

    // Clears the file clash first; otherwise DUPLICATE_FILE would still be raised and the id would
    // go untested.
    games.back().as_table()->insert_or_assign("file", "roms/new.zip");
    games.back().as_table()->insert_or_assign("id",
                                              std::string(*games.get(12345)->as_table()->get_as<std::string>("id")));
    EXPECT_EQ(testing::caught([&] { validate_config(table); }).code, "DUPLICATE_ID");
}

TEST(CheckTextField, FlagsChooseTheChecks) {
    // Only the keys under test are present, as the field check looks at one key and does not need
    // a complete config.
    toml::table table = parse_config_text("blank = \" \"\ntab = \"a\\tb\"\nnumber = 1\n");
    // The flags are, in order: required, reject blank, reject control characters. An absent
    // optional field passes even with the other two set.
    EXPECT_NO_THROW(check_text_field(table, "missing", false, true, true));
    EXPECT_EQ(testing::caught([&] { check_text_field(table, "missing", true, false, false); }).code, "FIELD_REQUIRED");
    // A lone space is not a control character, so it passes the third check when blanks are
    // allowed.
    EXPECT_NO_THROW(check_text_field(table, "blank", true, false, true));
    EXPECT_EQ(testing::caught([&] { check_text_field(table, "blank", true, true, false); }).code, "FIELD_VALUE");
    EXPECT_NO_THROW(check_text_field(table, "tab", true, true, false));
    // Blank and control character failures share the code FIELD_VALUE, so the message is compared
    // to tell which check fired.
    EXPECT_EQ(std::string(testing::caught([&] { check_text_field(table, "tab", true, true, true); }).what()),
              "字段包含控制字符：tab");
    // With every flag off the type is still checked.
    EXPECT_EQ(testing::caught([&] { check_text_field(table, "number", false, false, false); }).code, "FIELD_TYPE");
}

} // namespace
} // namespace vorn
