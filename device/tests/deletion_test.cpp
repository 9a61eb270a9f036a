/*
 * Tests the library calls that find games whose ROM is gone and that delete games with their
 * files. The tests fill a handheld folder, open the library so that a mirror exists, load the
 * platform document from the mirror, and then compare handheld, mirror and document. The order
 * under test is save first, delete afterwards: the configuration drops the game, a callback runs,
 * and then the planned files go one by one. The sweep at the end repeats a deletion under storage
 * failures and checks that no game still listed has lost a file.
 */
#include "device/deletion.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "core/save.hpp"
#include "device/tests/handheld.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::DeviceRun;
using vorn::testing::game;
using vorn::testing::game_names;
using vorn::testing::Handheld;
using vorn::testing::read_file;
using vorn::testing::SweepOutcome;
using vorn::testing::write_file;

// Alpha owns its ROM and its default cover, which Gamma names too; Beta owns a disc list, the
// track it names and a media folder with a cover and a video; Gamma owns only its ROM.
std::string const gb_config = "format_version = 1\nplatform = \"Gb\"\n" + game("Alpha", "roms/alpha.gb") +
                              game("Beta", "roms/beta.cue") +
                              game("Gamma", "roms/gamma.gb", "cover = \"media/Alpha/cover.png\"\n");

// The bytes let the sweep tell an intact file from a damaged one. The disc list needs its FILE
// line, since that line makes beta.bin one of Beta's files.
std::map<std::string, std::string> const gb_files = {
    {"Gb/roms/alpha.gb", "alpha"},         {"Gb/roms/beta.cue", "FILE \"beta.bin\" BINARY\n"},
    {"Gb/roms/beta.bin", "beta"},          {"Gb/roms/gamma.gb", "gamma"},
    {"Gb/media/Alpha/cover.png", "alpha"}, {"Gb/media/Beta/cover.png", "beta"},
    {"Gb/media/Beta/video.mp4", "beta"},
};

// The files each game records or owns, on the handheld.
std::map<std::string, std::vector<std::string>> const files_of = {
    {"Alpha", {"Gb/roms/alpha.gb", "Gb/media/Alpha/cover.png"}},
    {"Beta", {"Gb/roms/beta.cue", "Gb/roms/beta.bin", "Gb/media/Beta/cover.png", "Gb/media/Beta/video.mp4"}},
    {"Gamma", {"Gb/roms/gamma.gb", "Gb/media/Alpha/cover.png"}},
};

// Takes a plain path, so that the sweep can use it as its prepare step and a test can add files of
// its own before opening.
void write_gb(fs::path const& device) {
    write_file(device / "Gb/morvesk.toml", gb_config);
    for (auto const& [path, bytes] : gb_files) {
        write_file(device / utf8_path(path), bytes);
    }
    write_file(device / "Nes/morvesk.toml", "format_version = 1\nplatform = \"Nes\"\n");
}

// The files must be written before open(), because the mirror is filled from what the handheld
// holds at that moment. A test that changes the handheld later plays another program.
struct WithGb : Handheld {
    WithGb() {
        write_gb(device.path());
        open();
    }
};

// Which of the handheld's files of `files_of` are still there.
std::map<std::string, bool> present(Handheld const& h) {
    std::map<std::string, bool> result;
    // Walks gb_files, so the keys match those of present_except() and the two maps can be compared
    // whole: a file deleted by mistake fails a test just as one left behind does.
    for (auto const& [path, bytes] : gb_files) {
        result[path] = fs::exists(h.device / path);
    }
    return result;
}

std::map<std::string, bool> present_except(std::vector<std::string> const& gone) {
    std::map<std::string, bool> result;
    // A path in `gone` that is no key of gb_files has no effect, so it must be spelled from the
    // handheld's root: Gb/roms/beta.bin, not roms/beta.bin.
    for (auto const& [path, bytes] : gb_files) {
        result[path] = std::find(gone.begin(), gone.end(), path) == gone.end();
    }
    return result;
}

TEST(MissingRomGames, FindsRomsByTheHandheldsSpelling) {
    struct Case {
        char const* name;
        std::vector<std::string> files; // on the handheld, below Gb
        char const* code;
        // Positions in the configuration: Game is 0. Other is 1, and its ROM is there in each
        // case, so 1 must not turn up.
        std::vector<std::uint64_t> missing;
    };
    // Another spelling counts as found, and so does a folder under the ROM's name. A file in place
    // of the parent folder is an error and not a missing game.
    for (Case const& c : {
             Case{"the same spelling", {"roms/Game.gb"}, "NO_ERROR", {}},
             Case{"another spelling of folder and file", {"ROMS/game.GB"}, "NO_ERROR", {}},
             Case{"no folder of that name in any spelling", {"other/Game.gb"}, "NO_ERROR", {0}},
             Case{"the folder without the file", {"roms/other.gb"}, "NO_ERROR", {0}},
             Case{"a folder where the ROM should be", {"roms/Game.gb/disc.bin"}, "NO_ERROR", {}},
             Case{"a file where a folder should be", {"roms"}, "DEVICE_PATH", {}},
         }) {
        SCOPED_TRACE(c.name);
        Handheld h;
        h.put("Gb/morvesk.toml",
              "format_version = 1\nplatform = \"Gb\"\n" + game("Game", "roms/Game.gb") + game("Other", "other.gb"));
        h.put("Gb/other.gb");
        for (std::string const& file : c.files) {
            h.put("Gb/" + file);
        }
        h.open();
        std::vector<std::uint64_t> missing;
        Error const error = caught([&] { missing = h.library.missing_rom_games(h.storage, h.platform("Gb")); });
        EXPECT_EQ(error.code, c.code);
        if (error.code == "DEVICE_PATH") {
            EXPECT_STREQ(error.what(), "ROM 的父路径不是目录：roms/Game.gb");
        }
        EXPECT_EQ(missing, c.missing);
    }
}

// Fifty games share one folder, so a lookup per game would show up as dozens of calls. Games 3,
// 13, 23, 33 and 43 are recorded as ROMS/Game n.GB while their files are roms/game n.gb; they must
// neither count as missing nor cause a second listing. The multiples of 7 from 0 to 49 get no
// file, which makes eight missing games.
TEST(MissingRomGames, ListsEachFolderOnceAndChangesNothing) {
    Handheld h;
    std::string config = "format_version = 1\nplatform = \"Gb\"\n";
    std::vector<std::uint64_t> expected;
    for (int i = 0; i < 50; ++i) {
        std::string const file = "roms/game " + std::to_string(i) + ".gb";
        config += game("Game " + std::to_string(i), i % 10 == 3 ? "ROMS/Game " + std::to_string(i) + ".GB" : file);
        if (i % 7 == 0) {
            expected.push_back(static_cast<std::uint64_t>(i));
        } else {
            h.put("Gb/" + file);
        }
    }
    h.put("Gb/morvesk.toml", config);
    h.open();
    Document const platform = h.platform("Gb");
    auto const before = h.picture();
    std::uint64_t const calls = h.storage.calls();
    EXPECT_EQ(h.library.missing_rom_games(h.storage, platform), expected);
    EXPECT_EQ(h.storage.calls() - calls, 2u); // the platform folder and roms
    testing::expect_same_tree(before, h.picture());
}

TEST(DeleteSelectedGames, DeletesTheGamesOwnFilesAfterSavingWithoutIt) {
    Handheld h;
    write_gb(h.device.path());
    h.put("Gb/media/Beta/notes.txt", "kept"); // not Beta's: its folder stays
    h.open();
    Document platform = h.platform("Gb");
    h.library.delete_selected_games(h.storage, platform, 1);
    EXPECT_EQ(game_names(platform), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_FALSE(platform.dirty);
    // The saved text must agree in the document, on the handheld, in the mirror and in the
    // library's kept texts, or the next edit would start from a stale one.
    EXPECT_EQ(read_file(h.device / "Gb/morvesk.toml"), platform.loaded_text);
    EXPECT_EQ(read_file(h.library.root / "Gb/morvesk.toml"), platform.loaded_text);
    EXPECT_EQ(h.library.texts.at("Gb/morvesk.toml"), platform.loaded_text);
    EXPECT_EQ(present(h), present_except(files_of.at("Beta")));
    EXPECT_TRUE(fs::exists(h.device / "Gb/media/Beta/notes.txt"));
    for (std::string const& file : files_of.at("Beta")) {
        EXPECT_FALSE(h.library.entries.contains(file)) << file;
        EXPECT_FALSE(fs::exists(h.library.root / utf8_path(file))) << file;
    }
    EXPECT_TRUE(h.library.entries.contains("Gb/media/Beta"));
    EXPECT_TRUE(h.beside_mirror("Morvesk-delete-").empty());

    // Alpha's cover is Gamma's as well; once Gamma goes too, the cover and its folder go with Alpha.
    h.library.delete_selected_games(h.storage, platform, 1);
    // Position 1 was Gamma this time, as Beta had already left the list. The cover stays because
    // Alpha still uses it. Deleting position 0 then takes the last game that needs it, so the file
    // goes and its emptied folder too.
    EXPECT_TRUE(fs::exists(h.device / "Gb/media/Alpha/cover.png"));
    h.library.delete_selected_games(h.storage, platform, 0);
    EXPECT_FALSE(fs::exists(h.device / "Gb/media/Alpha"));
    EXPECT_FALSE(h.library.entries.contains("Gb/media/Alpha"));
    EXPECT_FALSE(fs::exists(h.library.root / "Gb/media/Alpha"));
    EXPECT_EQ(game_count(platform), 0u);
}

TEST(DeleteSelectedGames, NothingIsReadForAPositionPastTheLast) {
    WithGb h;
    Document platform = h.platform("Gb");
    std::uint64_t const calls = h.storage.calls();
    // Three games take positions 0 to 2, so 3 is the first invalid one. It is refused before the
    // storage is touched, and the empty list below is settled without a call as well.
    Error const error = caught([&] { h.library.delete_selected_games(h.storage, platform, 3); });
    EXPECT_EQ(error.code, "SELECTION_INVALID");
    EXPECT_STREQ(error.what(), "游戏选择无效");
    EXPECT_EQ(h.storage.calls(), calls);
    h.library.remove_missing_rom_games(h.storage, platform, {});
    EXPECT_EQ(h.storage.calls(), calls);
    EXPECT_EQ(game_count(platform), 3u);
}

TEST(RemoveMissingRomGames, TakesTheGamesWithTheirMediaAndSparesTheirFiles) {
    WithGb h;
    fs::remove(h.device / "Gb/roms/beta.cue");
    Document platform = h.platform("Gb");
    std::vector<std::uint64_t> const missing = h.library.missing_rom_games(h.storage, platform);
    ASSERT_EQ(missing, (std::vector<std::uint64_t>{1}));
    h.library.remove_missing_rom_games(h.storage, platform, missing);
    EXPECT_EQ(game_names(platform), (std::vector<std::string>{"Alpha", "Gamma"}));
    // Only the media goes. beta.bin stays although it belongs to Beta, and beta.cue is absent
    // because the test itself removed it.
    std::map<std::string, bool> expected = present_except({"Gb/media/Beta/cover.png", "Gb/media/Beta/video.mp4"});
    expected["Gb/roms/beta.cue"] = false;
    EXPECT_EQ(present(h), expected);
    EXPECT_FALSE(fs::exists(h.device / "Gb/media/Beta"));
}

TEST(DeleteGames, ALimitListKeepsEveryPlannedFileItDoesNotName) {
    struct Case {
        char const* name;
        std::vector<std::string> limit;
        std::vector<std::string> gone;
    };
    // The list, given in paths below the platform folder, can only narrow the plan. Names are
    // compared exactly, so ROMS/beta.cue matches nothing and the disc list stays, while
    // roms/beta.bin goes. An empty list spares every file, whereas std::nullopt sets no limit.
    for (Case const& c : {
             Case{"only the disc list", {"roms/beta.cue"}, {"Gb/roms/beta.cue"}},
             Case{"an empty list", {}, {}},
             Case{"a spelling the plan does not use", {"ROMS/beta.cue", "roms/beta.bin"}, {"Gb/roms/beta.bin"}},
         }) {
        SCOPED_TRACE(c.name);
        WithGb h;
        Document platform = h.platform("Gb");
        h.library.delete_games(h.storage, platform, {1}, false, c.limit, {});
        EXPECT_EQ(game_names(platform), (std::vector<std::string>{"Alpha", "Gamma"}));
        EXPECT_EQ(present(h), present_except(c.gone));
    }
}

TEST(DeleteGames, APlannedFileTheHandheldSpellsOtherwiseIsSkipped) {
    Handheld h;
    h.put("Gb/morvesk.toml", "format_version = 1\nplatform = \"Gb\"\n" + game("Alpha", "roms/alpha.gb"));
    // The search for missing ROMs would accept this spelling, but a deletion takes only the exact
    // name: the record goes and the file keeps its bytes.
    h.put("Gb/roms/ALPHA.gb", "alpha");
    h.open();
    Document platform = h.platform("Gb");
    h.library.delete_selected_games(h.storage, platform, 0);
    EXPECT_EQ(game_count(platform), 0u);
    EXPECT_EQ(read_file(h.device / "Gb/roms/ALPHA.gb"), "alpha");
}

TEST(DeleteGames, ARefusedSaveDeletesNothingAndPutsTheMirrorBack) {
    WithGb h;
    Document platform = h.platform("Gb");
    // Changes the handheld's file after the document was loaded, so the save finds a text other
    // than loaded_text and must refuse to overwrite it.
    h.put("Gb/morvesk.toml", gb_config + "# theirs\n");
    bool called = false;
    Error const error =
        caught([&] { h.library.delete_games(h.storage, platform, {0}, false, std::nullopt, [&] { called = true; }); });
    EXPECT_EQ(error.code, "DEVICE_CONFLICT");
    EXPECT_STREQ(error.what(), "掌机上的配置已被其他程序修改，请重新读取游戏库后再编辑");
    EXPECT_FALSE(called);
    EXPECT_EQ(game_names(platform), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(platform.loaded_text, gb_config);
    EXPECT_EQ(read_file(h.library.root / "Gb/morvesk.toml"), gb_config);
    EXPECT_EQ(read_file(h.device / "Gb/morvesk.toml"), gb_config + "# theirs\n");
    EXPECT_EQ(present(h), present_except({}));
    EXPECT_TRUE(h.beside_mirror("Morvesk-delete-").empty());
}

TEST(DeleteGames, WhatIsLeftAfterTheSaveIsReported) {
    struct Case {
        char const* name;
        std::function<void(Handheld&)> after_save; // runs where the move checks its copies
        char const* code;
        std::string message; // its beginning
        std::vector<std::string> gone;
    };
    // A report consists of this opening, the path of the file that stopped the deletion, the
    // advice to stay connected and the cause. Files later in the plan are then still there.
    std::string const files_left = "掌机上的游戏记录已移除，但文件删除未完成：";
    std::string const keep_connected = "\n请保持连接，检查权限后手动清理剩余文件。\n";
    // fail_call() counts from the callback on. Call 4 is therefore the removal of video.mp4, the
    // second file, and only the cover is gone by then. Calls 1 to 8 deal with the four files, so
    // call 9 falls to the media folder. The rewritten beta.bin is third in the plan, so both media
    // files are already deleted when it is noticed.
    for (Case const& c : {
             Case{"the callback fails",
                  [](Handheld&) { throw Error("DEVICE_VERIFY", "copies differ"); },
                  "DEVICE_VERIFY",
                  "copies differ",
                  {}},
             // Each planned file costs its identity and its removal; Beta's plan is in byte order.
             Case{"a removal fails",
                  [](Handheld& h) { h.storage.fail_call(4); },
                  "DEVICE_DELETE",
                  files_left + "Gb/media/Beta/video.mp4" + keep_connected + "掌机文件操作失败",
                  {"Gb/media/Beta/cover.png"}},
             Case{"a file changed since the plan",
                  [](Handheld& h) { h.put("Gb/roms/beta.bin", "beta, rewritten"); },
                  "DEVICE_DELETE",
                  files_left + "Gb/roms/beta.bin" + keep_connected + "文件已被其他程序修改",
                  {"Gb/media/Beta/cover.png", "Gb/media/Beta/video.mp4"}},
             Case{"a planned file replaced by a folder",
                  [](Handheld& h) {
                      fs::remove(h.device / "Gb/media/Beta/video.mp4");
                      fs::create_directories(h.device / "Gb/media/Beta/video.mp4");
                  },
                  "DEVICE_DELETE",
                  files_left + "Gb/media/Beta/video.mp4" + keep_connected + "文件已被其他程序修改",
                  {"Gb/media/Beta/cover.png"}},
             Case{"the media folder cannot be removed", [](Handheld& h) { h.storage.fail_call(9); }, "DEVICE_DELETE",
                  "掌机上的游戏记录已移除，但媒体目录清理未完成：Gb/media/Beta\n掌机文件操作失败", files_of.at("Beta")},
         }) {
        SCOPED_TRACE(c.name);
        WithGb h;
        Document platform = h.platform("Gb");
        Error const error = caught(
            [&] { h.library.delete_games(h.storage, platform, {1}, false, std::nullopt, [&] { c.after_save(h); }); });
        EXPECT_EQ(error.code, c.code);
        // With position 0, rfind() matches only at the very start, so whatever detail follows the
        // expected beginning is left unchecked.
        EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        // The games are gone from the configuration whatever happened to the files.
        EXPECT_EQ(game_names(platform), (std::vector<std::string>{"Alpha", "Gamma"}));
        EXPECT_EQ(read_file(h.device / "Gb/morvesk.toml"), platform.loaded_text);
        EXPECT_EQ(present(h), present_except(c.gone));
    }
}

// After the save the ROM grows from 5 to 16 bytes. A full identity contains the size, so it no
// longer equals the planned one and the file is spared. The other two kinds of text are the same
// before and after, so the change goes unseen and the file is deleted.
TEST(DeleteGames, AFileIsComparedOnlyWhenItsIdentityCanShowAChange) {
    for (auto const texts :
         {FolderStorage::Identity::full, FolderStorage::Identity::id_only, FolderStorage::Identity::empty}) {
        SCOPED_TRACE(static_cast<int>(texts));
        WithGb h;
        h.storage.identity_texts = texts;
        Document platform = h.platform("Gb");
        Error const error = caught([&] {
            h.library.delete_games(h.storage, platform, {0}, false, std::nullopt,
                                   [&] { h.put("Gb/roms/alpha.gb", "alpha, rewritten"); });
        });
        bool const compared = texts == FolderStorage::Identity::full;
        EXPECT_EQ(error.code, compared ? "DEVICE_DELETE" : "NO_ERROR");
        EXPECT_EQ(fs::exists(h.device / "Gb/roms/alpha.gb"), compared);
    }
}

// After every run of a deletion sweep: the handheld's configuration lists every game or all but
// the deleted one, and every file that a game it lists owns is still there.
void expect_nothing_of_a_listed_game_lost(DeviceRun& run, SweepOutcome const& outcome) {
    std::string const config = testing::kept_configuration(run.device / "Gb", outcome);
    // While Beta is listed, the configuration must be the old text to the byte and Beta's files
    // must be intact. Once it is gone, its files may be in any state, since a failure can strike
    // halfway through them.
    bool const beta_listed = testing::lists_game(config, "Beta");
    EXPECT_TRUE(config == gb_config || !beta_listed) << config;
    EXPECT_TRUE(testing::lists_game(config, "Alpha"));
    EXPECT_TRUE(testing::lists_game(config, "Gamma"));
    for (auto const& [name, files] : files_of) {
        if (name != "Beta" || beta_listed) {
            for (std::string const& file : files) {
                EXPECT_EQ(read_file(run.device / file), gb_files.at(file)) << file;
            }
        }
    }
    EXPECT_TRUE(outcome.code == "NO_ERROR" || outcome.code == "DEVICE_IO" || outcome.code == "DEVICE_SAVE" ||
                outcome.code == "DEVICE_CLEANUP" || outcome.code == "DEVICE_DELETE")
        << outcome.code << ": " << outcome.message;
}

TEST(DeleteGamesSweep, NoFileOfAListedGameIsEverDeleted) {
    testing::DeviceSweep sweep;
    sweep.operation = "deleting a game";
    sweep.prepare = write_gb;
    sweep.setup = [](DeviceRun& run) { run.library.open(run.storage, {}); };
    // Lives outside the lambdas because the checks run after a deletion that may have thrown and
    // need the document as that deletion left it. Each run loads it anew.
    std::optional<Document> platform;
    sweep.run = [&](DeviceRun& run) {
        platform = load_platform(run.library.root / "Gb");
        run.library.delete_selected_games(run.storage, *platform, 1);
    };
    auto check = [&](DeviceRun& run, SweepOutcome const& outcome) {
        expect_nothing_of_a_listed_game_lost(run, outcome);
        // The caller's document is what the mirror holds.
        EXPECT_EQ(read_file(run.library.root / "Gb/morvesk.toml"), platform->loaded_text);
    };
    sweep.after_success = [&](DeviceRun& run) {
        check(run, {});
        EXPECT_FALSE(fs::exists(run.device / "Gb/media/Beta"));
    };
    sweep.after_failure = check;
    sweep.after_unplug = check;
    EXPECT_GT(testing::run_device_sweep(sweep), 20u);
}

} // namespace
} // namespace vorn::device
