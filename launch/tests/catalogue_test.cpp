/*
 * Checks the launch catalogue from two sides: against exact command texts written out as literals,
 * and by round trips in which launch_command builds a text and match_launch_command must give the
 * same indices back. every_choice supplies the pairs for the exhaustive checks, and low_half and
 * high_half take a match result apart. Row numbers, table sizes and the Chinese messages are
 * hard-coded, so adding or reordering rows means updating these tests together with the tables.
 * The tests share no mutable state and do not depend on their order.
 */
#include "launch/catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "tests/support/errors.hpp"

namespace vorn {
namespace {

// A pair of table indices as launch_command takes them. every_choice stores -1 as the core on rows
// without one, while some cases below put other numbers there to show that they are ignored.
struct Choice {
    std::int32_t emulator;
    std::int32_t core;
};

// Every choice the launch choosers can offer, in table order.
std::vector<Choice> every_choice() {
    std::vector<Choice> choices;
    auto const& apps = emulator_apps();
    for (std::size_t e = 0; e < apps.size(); ++e) {
        if (apps[e].kind == "retroarch") {
            for (std::size_t c = 0; c < retroarch_cores().size(); ++c) {
                choices.push_back({static_cast<std::int32_t>(e), static_cast<std::int32_t>(c)});
            }
        } else {
            choices.push_back({static_cast<std::int32_t>(e), -1});
        }
    }
    return choices;
}

// The two halves of a match result, read as signed 32-bit numbers the way the choosers read them.
std::int32_t low_half(std::int64_t match) {
    // Going through unsigned types drops the high half by modulo arithmetic, and the last cast
    // brings the sign back, so a match of -1 yields -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(match)));
}
std::int32_t high_half(std::int64_t match) {
    // The shift works on the unsigned value, so zeros come in from the left. 0xFFFFFFFF0000000D
    // gives -1, and 41 * 2^32 + 2 gives 41.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(match) >> 32));
}

TEST(LaunchTables, HaveTheirRowsAndKinds) {
    // ASSERT ends the test on a wrong size, so the fixed indices up to 13 and 41 below stay inside
    // the tables.
    ASSERT_EQ(emulator_apps().size(), 14u);
    ASSERT_EQ(retroarch_cores().size(), 42u);

    std::vector<std::string> const kinds = {"retroarch", "retroarch", "retroarch", "drastic", "ps2",  "ps2", "view",
                                            "azahar",    "azahar",    "azahar",    "eden",    "eden", "uri", "uri"};
    // A set drops duplicates, so 14 entries after 14 inserts mean that no two rows name the same
    // package.
    std::set<std::string> packages;
    for (std::size_t e = 0; e < kinds.size(); ++e) {
        EXPECT_EQ(emulator_apps()[e].kind, kinds[e]) << "row " << e;
        packages.insert(emulator_apps()[e].package);
    }
    EXPECT_EQ(packages.size(), 14u);

    EXPECT_EQ(emulator_apps()[0].id, "retroarch64");
    // The escapes are the UTF-8 bytes of the middle dot, which ties the table's text to that
    // encoding. The space after \xB7 ends the hex escape.
    EXPECT_EQ(emulator_apps()[0].display_name, "RetroArch \xC2\xB7 64 位");
    EXPECT_EQ(emulator_apps()[13].id, "ppssppgold");
    EXPECT_EQ(emulator_apps()[13].display_name, "PPSSPP Gold · PSP");
    EXPECT_EQ(retroarch_cores()[0].display_name, "Gambatte");
    EXPECT_EQ(retroarch_cores()[19].library_file, "mupen64plus_next_gles3_libretro_android.so");
    EXPECT_EQ(retroarch_cores()[41].display_name, "MAME 2003 Plus");
    EXPECT_EQ(retroarch_cores()[41].platform_label, "街机");
}

struct CommandCase {
    Choice choice;
    std::string text;
};

TEST(LaunchCommand, BuildsTheExactTextOfEachKind) {
    // Each kind occurs at least once, and the texts do not come from the tables, so a changed
    // package or file name fails here. Rows 7 and 13 carry cores 99 and 5, which must leave no
    // trace. Flag order counts as well: drastic and ps2 end with three flags, azahar with two, and
    // eden with one.
    std::vector<CommandCase> const cases = {
        {{0, 3},
         "am start -n com.retroarch.aarch64/com.retroarch.browser.retroactivity.RetroActivityFuture"
         " -a android.intent.action.MAIN -e ROM \"{file.path}\""
         " -e LIBRETRO /data/data/com.retroarch.aarch64/cores/mgba_libretro_android.so"
         " -e CONFIGFILE /storage/emulated/0/Android/data/com.retroarch.aarch64/files/retroarch.cfg"
         " --activity-clear-top"},
        {{1, 0},
         "am start -n com.retroarch/com.retroarch.browser.retroactivity.RetroActivityFuture"
         " -a android.intent.action.MAIN -e ROM \"{file.path}\""
         " -e LIBRETRO /data/data/com.retroarch/cores/gambatte_libretro_android.so"
         " -e CONFIGFILE /storage/emulated/0/Android/data/com.retroarch/files/retroarch.cfg"
         " --activity-clear-top"},
        {{2, 41},
         "am start -n com.retroarch.ra32/com.retroarch.browser.retroactivity.RetroActivityFuture"
         " -a android.intent.action.MAIN -e ROM \"{file.path}\""
         " -e LIBRETRO /data/data/com.retroarch.ra32/cores/mame2003_plus_libretro_android.so"
         " -e CONFIGFILE /storage/emulated/0/Android/data/com.retroarch.ra32/files/retroarch.cfg"
         " --activity-clear-top"},
        {{3, -1},
         "am start -n com.dsemu.drastic/com.dsemu.drastic.DraSticActivity"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""
         " -t application/octet-stream -e GAMEPATH \"{file.path}\""
         " --activity-new-task --activity-clear-task --activity-clear-top"},
        {{4, -1},
         "am start -n xyz.aethersx2.android/xyz.aethersx2.android.EmulationActivity"
         " -a android.intent.action.MAIN -e bootPath \"{file.uri}\""
         " --activity-new-task --activity-clear-task --activity-clear-top"},
        {{5, -1},
         "am start -n xyz.aethersx2.custom/xyz.aethersx2.android.EmulationActivity"
         " -a android.intent.action.MAIN -e bootPath \"{file.uri}\""
         " --activity-new-task --activity-clear-task --activity-clear-top"},
        {{6, -1},
         "am start -n com.armsx2/com.armsx2.Main"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""},
        {{7, 99},
         "am start -n org.azahar_emu.azahar/org.citra.citra_emu.activities.EmulationActivity"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""
         " -t application/octet-stream --activity-new-task --activity-clear-task"},
        {{9, -1},
         "am start -n io.github.azaharplus.android/org.citra.citra_emu.activities.EmulationActivity"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""
         " -t application/octet-stream --activity-new-task --activity-clear-task"},
        {{10, -1},
         "am start -n dev.eden.eden_emulator/org.yuzu.yuzu_emu.activities.EmulationActivity"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""
         " -t application/octet-stream --activity-clear-top"},
        {{11, -1},
         "am start -n dev.legacy.eden_emulator/org.yuzu.yuzu_emu.activities.EmulationActivity"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""
         " -t application/octet-stream --activity-clear-top"},
        {{12, -1},
         "am start -n org.ppsspp.ppsspp/org.ppsspp.ppsspp.PpssppActivity"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""
         " -t application/octet-stream"},
        {{13, 5},
         "am start -n org.ppsspp.ppssppgold/org.ppsspp.ppsspp.PpssppActivity"
         " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"{file.uri}\""
         " -t application/octet-stream"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(launch_command(c.choice.emulator, c.choice.core), c.text)
            << "emulator " << c.choice.emulator << ", core " << c.choice.core;
    }
}

TEST(LaunchCommand, IgnoresTheCoreOnRowsWithoutOne) {
    for (std::int32_t e = 3; e < 14; ++e) {
        std::string const plain = launch_command(e, -1);
        // These values lie inside and outside the core range 0 to 41. Even 42 and the two extremes
        // must not throw, because launch_command does not check the core on rows 3 to 13.
        for (std::int32_t core : {INT32_MIN, -2, 0, 41, 42, 99, INT32_MAX}) {
            EXPECT_EQ(launch_command(e, core), plain) << "emulator " << e << ", core " << core;
        }
    }
}

TEST(LaunchCommand, RefusesIndicesOutsideTheTables) {
    struct BadCase {
        Choice choice;
        char const* message;
    };
    // 14 and 42 are the first indices past the tables. With {INT32_MIN, -1} both numbers are out
    // of range and the emulator message is expected, which fixes the order of the two checks.
    std::vector<BadCase> const cases = {
        {{-1, 0}, "请选择模拟器"},
        {{14, 0}, "请选择模拟器"},
        {{INT32_MIN, -1}, "请选择模拟器"},
        {{INT32_MAX, 3}, "请选择模拟器"},
        {{1, -1}, "请选择 RetroArch 核心"},
        {{1, 42}, "请选择 RetroArch 核心"},
        {{0, INT32_MIN}, "请选择 RetroArch 核心"},
        {{2, INT32_MAX}, "请选择 RetroArch 核心"},
    };
    for (auto const& c : cases) {
        Error const e = testing::caught([&] { launch_command(c.choice.emulator, c.choice.core); });
        EXPECT_EQ(e.code, "LAUNCH_VALUE") << "emulator " << c.choice.emulator << ", core " << c.choice.core;
        // Both sides are C strings, so EXPECT_STREQ compares their text; EXPECT_EQ on two char
        // pointers would compare addresses.
        EXPECT_STREQ(e.what(), c.message) << "emulator " << c.choice.emulator << ", core " << c.choice.core;
    }
}

TEST(MatchLaunchCommand, RecognisesEveryCommandAsItsOwnChoice) {
    auto const choices = every_choice();
    // 3 RetroArch rows times 42 cores make 126, and the 11 other rows add one each. Without this
    // check a list that came out too short would let the loop pass after testing too little.
    ASSERT_EQ(choices.size(), 137u);
    std::set<std::string> distinct;
    for (auto const& c : choices) {
        std::string const command = launch_command(c.emulator, c.core);
        distinct.insert(command);
        std::int64_t const match = match_launch_command(command);
        EXPECT_EQ(low_half(match), c.emulator) << command;
        EXPECT_EQ(high_half(match), c.core) << command;
        std::uint64_t const packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.core)) << 32) |
                                     static_cast<std::uint32_t>(c.emulator);
        EXPECT_EQ(static_cast<std::uint64_t>(match), packed) << command;
    }
    // If two choices built the same text, the set would be smaller and the match could report only
    // the first of them.
    EXPECT_EQ(distinct.size(), 137u);

    EXPECT_EQ(match_launch_command(launch_command(2, 41)), (std::int64_t{41} << 32) | 2);
    EXPECT_EQ(static_cast<std::uint64_t>(match_launch_command(launch_command(13, -1))), 0xFFFFFFFF0000000Du);
    // The first emulator with the first core packs to plain 0, so 0 is a real choice and must not
    // be read as "nothing found".
    EXPECT_EQ(match_launch_command(launch_command(0, 0)), 0);
}

TEST(MatchLaunchCommand, RefusesCommandsThatDifferInAnyWay) {
    std::string const retroarch = launch_command(0, 3);
    std::string const drastic = launch_command(3, -1);
    // Near misses as well as plain nonsense. The added zero byte is noticed because a string_view
    // carries its length; a comparison that stopped at that byte would accept the text. Row 12
    // already ends with the type argument, so appending it again repeats it, and that is refused
    // too.
    std::vector<std::string> texts = {
        "",
        "am start -n",
        "echo hello",
        retroarch + " ",
        " " + retroarch,
        retroarch + "\n",
        retroarch.substr(0, retroarch.size() - 1),
        drastic + " ",
        std::string(drastic).append(1, '\0'),
        launch_command(12, -1) + " -t application/octet-stream",
        // a core the catalogue does not list
        "am start -n com.retroarch.aarch64/com.retroarch.browser.retroactivity.RetroActivityFuture"
        " -a android.intent.action.MAIN -e ROM \"{file.path}\""
        " -e LIBRETRO /data/data/com.retroarch.aarch64/cores/mgba2_libretro_android.so"
        " -e CONFIGFILE /storage/emulated/0/Android/data/com.retroarch.aarch64/files/retroarch.cfg"
        " --activity-clear-top",
        // another app's cores folder
        "am start -n com.retroarch.aarch64/com.retroarch.browser.retroactivity.RetroActivityFuture"
        " -a android.intent.action.MAIN -e ROM \"{file.path}\""
        " -e LIBRETRO /data/data/com.retroarch/cores/mgba_libretro_android.so"
        " -e CONFIGFILE /storage/emulated/0/Android/data/com.retroarch.aarch64/files/retroarch.cfg"
        " --activity-clear-top",
        // the placeholder already filled in
        "am start -n org.ppsspp.ppsspp/org.ppsspp.ppsspp.PpssppActivity"
        " -a android.intent.action.VIEW -c android.intent.category.DEFAULT -d \"content://game.iso\""
        " -t application/octet-stream",
    };
    std::string upper_case = launch_command(6, -1);
    // "Am start" instead of "am start": letter case counts.
    upper_case[0] = 'A';
    texts.push_back(upper_case);
    for (auto const& text : texts) {
        EXPECT_EQ(match_launch_command(text), -1) << text;
    }
}

TEST(MatchLaunchCommand, NoSingleByteChangeKeepsTheChoice) {
    // One command of each kind; changing any one byte must lose the choice. The result is either
    // no match or the other catalogue command that the changed text now is (GLES3 and GLES2 differ
    // in one digit).
    for (Choice const c : std::vector<Choice>{{0, 19}, {3, -1}, {4, -1}, {6, -1}, {8, -1}, {11, -1}, {13, -1}}) {
        std::string const command = launch_command(c.emulator, c.core);
        for (std::size_t i = 0; i < command.size(); ++i) {
            // The '2' can turn one digit into another that the catalogue also uses, and the zero
            // byte would expose code that treats the text as a C string.
            for (char replacement : {' ', '2', '\0'}) {
                // Writing the same character back leaves the command unchanged, and it would
                // rightly match its own choice.
                if (command[i] == replacement) {
                    continue;
                }
                std::string changed = command;
                changed[i] = replacement;
                std::int64_t const match = match_launch_command(changed);
                // A hit is accepted if the found choice builds exactly the changed text and is not
                // the choice the loop started from.
                if (match != -1) {
                    EXPECT_EQ(launch_command(low_half(match), high_half(match)), changed) << changed;
                    EXPECT_FALSE(low_half(match) == c.emulator && high_half(match) == c.core) << changed;
                }
            }
        }
    }
    // Spells out the exception that the loop allows. Offset 4 in "gles3" is the digit, and the
    // file names of core rows 19 and 20 differ only there, so the match moves from 19 to 20.
    std::string gles2 = launch_command(0, 19);
    gles2[gles2.find("gles3") + 4] = '2';
    EXPECT_EQ(match_launch_command(gles2), (std::int64_t{20} << 32) | 0);
}

TEST(DescribeLaunch, NamesTheChoiceOrSaysWhatTheTextIs) {
    EXPECT_EQ(describe_launch(""), "尚未设置 · 可在主应用选择模拟器");
    // A single space is not empty, so it counts as an unrecognised command rather than an unset
    // one.
    EXPECT_EQ(describe_launch(" "), "进阶指令 · 保留游戏包原有配置");
    EXPECT_EQ(describe_launch("am start -n com.example/.Main -d \"{file.uri}\""), "进阶指令 · 保留游戏包原有配置");
    EXPECT_EQ(describe_launch(launch_command(0, 3) + " "), "进阶指令 · 保留游戏包原有配置");

    // Display names hold dots of their own, so the dots do not tell whether a core is present: row
    // 12 shows one dot and no core, choice (0, 3) shows two.
    EXPECT_EQ(describe_launch(launch_command(0, 3)), "RetroArch · 64 位 · mGBA");
    EXPECT_EQ(describe_launch(launch_command(2, 40)), "RetroArch · 32 位 · FinalBurn Neo");
    EXPECT_EQ(describe_launch(launch_command(12, -1)), "PPSSPP · PSP");
    EXPECT_EQ(describe_launch(launch_command(5, -1)), "NetherSX2 · custom 版");

    // The expected line comes from the same tables, so this loop checks the joining and the index
    // handling, while the literals above check the names themselves.
    for (auto const& c : every_choice()) {
        std::string expected = emulator_apps()[static_cast<std::size_t>(c.emulator)].display_name;
        if (c.core >= 0) {
            expected += " · " + retroarch_cores()[static_cast<std::size_t>(c.core)].display_name;
        }
        EXPECT_EQ(describe_launch(launch_command(c.emulator, c.core)), expected);
    }
}

} // namespace
} // namespace vorn
