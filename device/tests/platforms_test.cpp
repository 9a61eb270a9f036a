/*
 * Creates and deletes whole platforms on a handheld and checks what stays behind when that
 * succeeds, is refused or breaks off. The handheld is an ordinary folder reached through a storage
 * that can be told to fail, and the library keeps a mirror folder beside in-memory maps of paths
 * and texts. A creation uploads into a staging folder, verifies, renames it to the platform's name
 * and then reads it into the mirror, so the expected error depends on which step broke. Tests step
 * in through progress reports or by numbering storage calls, then compare the device, the mirror
 * and the maps.
 */
#include "device/platforms.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/save.hpp"
#include "device/commit.hpp"
#include "device/tests/handheld.hpp"
#include "library/platforms.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::DeviceRun;
using vorn::testing::Handheld;
using vorn::testing::read_file;
using vorn::testing::SweepOutcome;
using vorn::testing::TempDir;
using vorn::testing::top_names;
using vorn::testing::write_file;

// The sweep compares the device's copy with these bytes after each run, which shows that creating
// Snes leaves the neighbouring platform alone.
constexpr char nes_config[] =
    "format_version = 1\nplatform = \"Nes\"\n[[games]]\nname = \"Mario\"\nfile = \"mario.nes\"\n";

// A platform folder built on the local disk as the new-platform command builds it, in a library
// folder of its own.
struct LocalPlatform {
    // The name passes through utf8_path so that a name such as 超级任天堂 gives the right folder on
    // systems whose narrow paths are not UTF-8.
    explicit LocalPlatform(std::string const& name = "Snes") : folder(library.path() / utf8_path(name)) {
        vorn::create_platform(library.path(), name);
    }
    void put(std::string const& path, std::string const& bytes = "") { write_file(folder / utf8_path(path), bytes); }
    // Must stay declared above `folder`: members are built in declaration order, and the
    // initialiser of `folder` calls library.path().
    TempDir library;
    fs::path folder;
};

// Records every progress report of a creation, and runs `act` on each.
struct Reports {
    // Copies of the records in the order they came; a record is stored before `act` runs, so it is
    // kept even if `act` throws.
    std::vector<ImportProgress> seen;
    // May be left empty, which records only; calling an empty std::function would throw, hence the
    // test before the call.
    std::function<void(ImportProgress const&)> act;
    // The returned callback holds `this`, so the Reports object must stay in place until the
    // creation has returned. `act` is looked up at each report and may be set after the callback
    // was taken.
    ProgressCallback callback() {
        return [this](ImportProgress const& record) {
            seen.push_back(record);
            if (act) {
                act(record);
            }
        };
    }
};

// A handheld holding the platform Nes, opened.
struct WithNes : Handheld {
    // The files are put before open() so that the library knows them; a put after it counts as a
    // change made behind the library's back.
    WithNes() {
        put("Nes/morvesk.toml", nes_config);
        put("Nes/mario.nes", "rom");
        open();
    }
};

// A folder inside the mirror becomes its path on the handheld, with forward slashes, and the
// mirror's root becomes the empty path. An absolute folder elsewhere and a relative one are
// refused with different codes.
TEST(RequirePlatformInLibrary, GivesThePathOnTheHandheld) {
    WithNes h;
    struct Case {
        fs::path folder;
        char const* path; // nullptr: refused with `code`
        char const* code;
    };
    for (Case const& c : {
             // For a code of NO_ERROR nothing was thrown. The folder a/游戏 is never made here, so
             // the answer comes from the path alone and does not need the folder to exist.
             Case{h.library.root, "", "NO_ERROR"},
             Case{h.library.root / "Nes", "Nes", "NO_ERROR"},
             Case{h.library.root / utf8_path("a/游戏"), "a/游戏", "NO_ERROR"},
             Case{h.work / "elsewhere", nullptr, "PATH_OUTSIDE_ROOT"},
             Case{fs::path("Nes"), nullptr, "DEVICE_PATH"},
         }) {
        SCOPED_TRACE(generic_utf8(c.folder));
        std::string path;
        Error const error = caught([&] { path = require_platform_in_library(h.library, c.folder); });
        EXPECT_EQ(error.code, c.code);
        if (c.path != nullptr) {
            // `path` is assigned only if the call returned, so a throw would leave it empty; for
            // the root case, whose path is empty too, the code above tells the two apart.
            EXPECT_EQ(path, c.path);
        } else if (error.code == "DEVICE_PATH") {
            EXPECT_STREQ(error.what(), "平台不在当前掌机游戏库内");
        }
    }
}

// Follows the smallest creation, one configuration file, through its three reports and into the
// device, the mirror and the maps.
TEST(CreatePlatform, AConfigurationAloneIsUploadedReadBackAndRenamed) {
    WithNes h;
    LocalPlatform local;
    // Read before the creation, so the comparisons below show both that the upload carries these
    // bytes and that the local file keeps them.
    std::string const config = read_file(local.folder / config_file_name);
    Reports reports;
    Document const made = h.library.create_platform(h.storage, local.folder, nullptr, reports.callback());
    EXPECT_EQ(made.root, h.library.root / "Snes");
    EXPECT_EQ(string_field(made.table, "platform"), "Snes");
    EXPECT_EQ(read_file(h.device / "Snes/morvesk.toml"), config);
    // The staging folder became Snes by the rename, so no top-level name beginning with .morvesk
    // may remain.
    EXPECT_TRUE(top_names(h.device.path(), ".morvesk").empty());
    ASSERT_EQ(reports.seen.size(), 3u);
    std::vector<std::int32_t> stages;
    for (ImportProgress const& record : reports.seen) {
        stages.push_back(record.stage);
        // The configuration counts as a file, yet its size is not part of bytes_total, which stays
        // 0.
        EXPECT_EQ(record.files_total, 1u);
        EXPECT_EQ(record.bytes_total, 0u);
        EXPECT_EQ(record.games_total, 0u);
    }
    // One file gives one report in stage 1 and one in stage 2; the closing report, stage 7, names
    // no item and has files_done equal to files_total.
    EXPECT_EQ(stages, (std::vector<std::int32_t>{1, 2, 7}));
    EXPECT_EQ(reports.seen[0].item, "morvesk.toml");
    EXPECT_EQ(reports.seen[1].item, "morvesk.toml");
    EXPECT_EQ(reports.seen[2].item, "");
    EXPECT_EQ(reports.seen[2].files_done, 1u);
    EXPECT_EQ(h.library.texts.at("Snes/morvesk.toml"), config);
    // The value in `entries` tells whether the path is a folder: true for Snes, false for its
    // configuration.
    EXPECT_TRUE(h.library.entries.at("Snes"));
    EXPECT_FALSE(h.library.entries.at("Snes/morvesk.toml"));
    // The local folder is left for its owner.
    EXPECT_EQ(read_file(local.folder / config_file_name), config);
}

// Covers nested folders, a name outside ASCII and a folder with nothing in it, which an upload
// that walked files alone would lose.
TEST(CreatePlatform, EveryFolderComesAcrossAlsoAnEmptyOne) {
    WithNes h;
    LocalPlatform local("超级任天堂");
    local.put("games/a/Game.cue", "FILE \"game.bin\" BINARY\n");
    local.put("games/a/game.bin", "bin");
    local.put("media/Game/cover.png", "png");
    fs::create_directories(local.folder / "media/empty");
    Reports reports;
    Document const made = h.library.create_platform(h.storage, local.folder, nullptr, reports.callback());
    EXPECT_EQ(read_file(h.device / "超级任天堂/games/a/game.bin"), "bin");
    EXPECT_EQ(read_file(h.device / "超级任天堂/media/Game/cover.png"), "png");
    EXPECT_TRUE(fs::is_directory(h.device / "超级任天堂/media/empty"));
    EXPECT_TRUE(fs::is_directory(made.root / "media/empty"));
    // The mirror takes the cue sheet with its text but the game's data as an empty file of the
    // same name; the bytes stay on the handheld.
    EXPECT_EQ(read_file(made.root / "games/a/Game.cue"), "FILE \"game.bin\" BINARY\n");
    EXPECT_EQ(read_file(made.root / "games/a/game.bin"), "");
    // The four are morvesk.toml, Game.cue, game.bin and cover.png; folders are not counted, the
    // empty one included.
    EXPECT_EQ(reports.seen.back().files_total, 4u);
    EXPECT_EQ(reports.seen.back().files_done, 4u);
}

// Each case breaks one precondition and expects the refusal before anything is sent: same tree on
// the device, same entries in the library.
TEST(CreatePlatform, RefusalsLeaveTheHandheldUntouched) {
    struct Case {
        char const* name;
        // Runs before open(), so the library has already read the obstacle when the creation
        // starts.
        std::function<void(Handheld&)> handheld;
        std::function<bool(LocalPlatform&)> local; // false: cannot be set up here
        char const* code;
        char const* message;
    };
    // A generic lambda, for cases where the local platform needs no change; true means the case
    // can run.
    auto none = [](auto&) { return true; };
    // Names on the handheld clash without regard to case, so SNES blocks Snes whether it is a
    // folder or a plain file. The message gives the name that was asked for, not the one found.
    for (Case const& c : {
             Case{"the bound folder is a platform", [](Handheld& h) { h.put("GAMELIST.XML", "<gameList/>"); }, none,
                  "PLATFORM_NESTED", "请绑定现有平台之外的游戏库目录"},
             Case{"a folder of that name exists in other case", [](Handheld& h) { h.put("SNES/x.smc"); }, none,
                  "TARGET_EXISTS", "同名平台目录已存在：Snes"},
             Case{"a file of that name exists in other case", [](Handheld& h) { h.put("SNES"); }, none, "TARGET_EXISTS",
                  "同名平台目录已存在：Snes"},
             Case{"a link to a file in the platform", [](Handheld&) {},
                  [](LocalPlatform& l) {
                      // The message gives the link's path relative to the platform folder, here
                      // just a.smc.
                      return testing::make_file_link(l.folder / "morvesk.toml", l.folder / "a.smc");
                  },
                  "PATH_LINK", "不支持链接：a.smc"},
             Case{"a link to a folder in the platform", [](Handheld&) {},
                  [](LocalPlatform& l) {
                      // The link's target lies beside the platform in the same temporary folder.
                      // The link itself sits one level down, so the check has to walk the tree and
                      // not just its top.
                      fs::create_directories(l.library.path() / "outside");
                      fs::create_directories(l.folder / "media");
                      return testing::make_folder_link(l.library.path() / "outside", l.folder / "media/x");
                  },
                  "PATH_LINK", "不支持链接：media/x"},
#ifndef _WIN32
             Case{"a special file in the platform", [](Handheld&) {},
                  [](LocalPlatform& l) { return ::mkfifo((l.folder / "pipe").c_str(), 0600) == 0; }, "PATH_LINK",
                  "不支持链接：pipe"},
#endif
         }) {
        SCOPED_TRACE(c.name);
        Handheld h;
        c.handheld(h);
        h.open();
        LocalPlatform local;
        if (!c.local(local)) {
            continue; // links cannot be made here
        }
        // Taken after both preparations and the opening, so a difference can come only from the
        // refused creation.
        auto const before = h.picture();
        auto const entries = h.library.entries;
        Error const error = caught([&] { h.library.create_platform(h.storage, local.folder, nullptr, {}); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.what(), c.message);
        testing::expect_same_tree(before, h.picture());
        EXPECT_EQ(h.library.entries, entries);
    }
    // A folder named like a metadata file does not make the bound folder a platform.
    Handheld h;
    // The first case refuses a file called GAMELIST.XML; a folder with such a name is no metadata,
    // and the creation goes through.
    fs::create_directories(h.device / "GameList.xml");
    h.open();
    LocalPlatform local;
    EXPECT_EQ(caught([&] { h.library.create_platform(h.storage, local.folder, nullptr, {}); }).code, "NO_ERROR");
}

// Something goes wrong after uploads have begun but before the rename. The error must be the
// original one, the staging folder must go, and the platform must not enter the library.
TEST(CreatePlatform, AFailureWhileStagingRemovesTheStagingFolder) {
    struct Case {
        char const* name;
        // Called from inside the progress report, in the middle of the creation, which lets a case
        // cancel or alter the device at a chosen step.
        std::function<void(Handheld&, std::atomic<bool>&, ImportProgress const&)> act;
        char const* code;
        char const* message;
        std::vector<std::string> top; // what the bound folder holds afterwards
    };
    for (Case const &c : {
             Case{"cancelled during the uploads",
                  [](Handheld&, std::atomic<bool>&cancel, ImportProgress const&r) {
                      // The old value is or-ed in so that a later report from another stage cannot
                      // clear the flag again.
                      cancel = cancel || r.stage == ImportProgress::verifying;
                  },
                  "CANCELLED",
                  "已取消",
                  {"Nes"}},
             Case{"another program takes the name",
                  [](Handheld&h, std::atomic<bool>&, ImportProgress const&r) {
                      // The name was free when the creation began, so only a second look before
                      // the rename can find it taken. The folder SNES differs in case and still
                      // counts, and it must survive the cleanup.
                      if (r.stage == ImportProgress::verifying && r.files_done == 1) {
                          fs::create_directories(h.device / "SNES");
                      }
                  },
                  "TARGET_EXISTS",
                  "导入期间同名平台目录已被创建：Snes",
                  {"Nes", "SNES"}},
             Case{"a copy arrives damaged",
                  [](Handheld&h, std::atomic<bool>&, ImportProgress const&r) {
                      // The report comes ahead of the transfer it names, so the damage strikes
                      // games/b.smc, and the read-back then names that file.
                      if (r.stage == ImportProgress::copying && r.item == "games/b.smc") {
                          h.storage.damage_transfer_at(1);
                      }
                  },
                  "DEVICE_VERIFY",
                  "掌机文件校验失败：games/b.smc",
                  {"Nes"}},
         }) {
        SCOPED_TRACE(c.name);
        WithNes h;
        LocalPlatform local;
        local.put("games/b.smc", "smc");
        std::atomic<bool> cancel{false};
        Reports reports;
        // Captures by reference; `h` and `cancel` are declared outside the creation's call and
        // outlive it.
        reports.act = [&](ImportProgress const& record) { c.act(h, cancel, record); };
        Error const error =
            caught([&] { h.library.create_platform(h.storage, local.folder, &cancel, reports.callback()); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.what(), c.message);
        // The empty prefix lists each top-level name, so a staging folder left behind would show
        // up here as an extra one.
        EXPECT_EQ(top_names(h.device.path(), ""), c.top);
        EXPECT_FALSE(h.library.entries.contains("Snes"));
    }
}

// When the cleanup cannot tell what became of the staging folder, the first error's text is kept,
// the code turns into DEVICE_RECOVERY, and the message names both places to look.
TEST(CreatePlatform, AStagingFolderOfUnknownStateIsReported) {
    struct Case {
        char const* name;
        std::function<void(Handheld&, std::atomic<bool>&)> act; // at the verification of the only file
        char const* starts;
        std::vector<std::string> top;
    };
    for (Case const &c : {
             Case{"the staging folder cannot be looked for",
                  [](Handheld&h, std::atomic<bool>&cancel) {
                      // Counted from this report: call 1 is the read-back and passes, then the
                      // cancellation is noticed and call 2 fails. The staging folder therefore
                      // stays, as `top` shows.
                      cancel = true;
                      h.storage.fail_call(2); // after the read-back: the search for the staging folder
                  },
                  "已取消\n请重新读取掌机并检查 Snes 和 .morvesk-platform-",
                  {".morvesk-platform-<uuid>", "Nes"}},
             Case{"the rename happened but was reported failed",
                  [](Handheld&h, std::atomic<bool>&) {
                      // The read-back, the search for the name, then the rename.
                      h.storage.act_before(3, [&h] {
                          // The move is done by hand just before call 3 and that call then fails,
                          // which leaves the device as if the rename had worked and only its
                          // answer was lost. The name ends in a fresh UUID, so it is found by its
                          // prefix.
                          std::string const staging = top_names(h.device.path(), ".morvesk-platform-").at(0);
                          fs::rename(h.device / staging, h.device / "Snes");
                      });
                      h.storage.fail_call(3);
                  },
                  "掌机文件操作失败，请保持解锁并检查连接和存储空间\n请重新读取掌机并检查 Snes 和 .morvesk-platform-",
                  {"Nes", "Snes"}},
         }) {
        SCOPED_TRACE(c.name);
        WithNes h;
        LocalPlatform local;
        std::atomic<bool> cancel{false};
        Reports reports;
        // The platform is a lone configuration, so its verification report is the fixed point from
        // which the cases number their storage calls.
        reports.act = [&](ImportProgress const& record) {
            if (record.stage == ImportProgress::verifying) {
                c.act(h, cancel);
            }
        };
        Error const error =
            caught([&] { h.library.create_platform(h.storage, local.folder, &cancel, reports.callback()); });
        EXPECT_EQ(error.code, "DEVICE_RECOVERY");
        // The UUID differs from run to run; masking it allows an exact comparison of message and
        // names.
        std::string const message = testing::mask_uuids(error.what());
        EXPECT_EQ(message, std::string(c.starts) + "<uuid>");
        std::vector<std::string> top;
        for (std::string const& name : top_names(h.device.path(), "")) {
            top.push_back(testing::mask_uuids(name));
        }
        EXPECT_EQ(top, c.top);
    }
}

// Once the staging folder has its name the platform is on the handheld whole: a failure of any
// call that reads it back into the mirror takes nothing back and says so.
TEST(CreatePlatform, AFailureAfterTheRenameCountsThePlatformAsMade) {
    LocalPlatform local;
    local.put("games/b.smc", "smc");
    local.put("games/b.cue", "FILE \"b.smc\" BINARY\n");
    local.put("media/b/cover.png", "png");
    // Taken from the local side once, as the reference for each copy made in the loop.
    auto const expected = testing::picture_tree(local.folder);
    // The calls of the mirror's reading are the last ones of a creation.
    std::uint64_t total = 0, reading = 0;
    {
        // A run without faults measures the two counts. `total` covers the creation from the
        // opened library on; `reading` covers a second Library reading the finished Snes into a
        // mirror of its own, which takes the same calls as the creation's last part.
        WithNes h;
        std::uint64_t const before = h.storage.calls();
        h.library.create_platform(h.storage, local.folder, nullptr, {});
        total = h.storage.calls() - before;
        Library reader;
        reader.root = h.work / "reader";
        fs::create_directories(reader.root / "Snes");
        std::uint64_t const read_from = h.storage.calls();
        reader.read_tree(h.storage, "Snes", {});
        reading = h.storage.calls() - read_from;
    }
    // Guards the loop below: with hardly any reading calls it would test next to nothing.
    ASSERT_GT(reading, 3u);
    // Starts one call before the reading. With a total of 20 and 6 reading calls, n runs from 14,
    // the rename, through 15 to 20, the reading.
    for (std::uint64_t n = total - reading; n <= total; ++n) {
        SCOPED_TRACE("failure at call " + std::to_string(n) + " of " + std::to_string(total));
        WithNes h;
        // Set after the library was opened, the same starting point from which `total` was
        // counted, so the numbers agree.
        h.storage.fail_call(n);
        Error const error = caught([&] { h.library.create_platform(h.storage, local.folder, nullptr, {}); });
        if (n == total - reading) {
            // The rename itself: nothing was published and the staging folder went.
            EXPECT_EQ(error.code, "DEVICE_IO");
            EXPECT_FALSE(fs::exists(h.device / "Snes"));
        } else {
            EXPECT_EQ(error.code, platform_published_code);
            EXPECT_STREQ(error.what(), "掌机文件操作失败，请保持解锁并检查连接和存储空间\n平台 Snes "
                                       "已完整创建到掌机上，但未能读入当前游戏库。请重新读取掌机游戏库后再使用它。");
            auto const copied = testing::picture_tree(h.device / "Snes");
            // Equal sizes together with a match for each expected path mean that no file is
            // lacking and none was added.
            ASSERT_EQ(copied.size(), expected.size());
            for (auto const& [path, entry] : expected) {
                EXPECT_EQ(copied.at(path).content, entry.content) << path;
            }
            // Reading the handheld again shows it.
            h.storage.clear_faults();
            // A second library with an empty mirror shows that the platform can be read from the
            // handheld alone, without what the failed creation left in h.library.
            Library again;
            again.root = h.work / "again";
            again.open(h.storage, {});
            EXPECT_EQ(string_field(load_platform(again.root / "Snes").table, "platform"), "Snes");
        }
        EXPECT_TRUE(top_names(h.device.path(), ".morvesk").empty());
    }
}

// Repeats the creation under the faults of the sweep and holds each result to one rule: a staging
// folder that remains is named in the error, and Snes is either complete or absent.
TEST(CreatePlatformSweep, NoStagingFolderIsLeftUnreported) {
    testing::DeviceSweep sweep;
    sweep.operation = "creating a platform";
    sweep.prepare = [](fs::path const& device) {
        write_file(device / "Nes/morvesk.toml", nes_config);
        write_file(device / "Nes/mario.nes", "rom");
    };
    // One local platform serves the whole sweep, since a creation only reads it.
    LocalPlatform local;
    local.put("games/b.smc", "smc");
    local.put("media/b/cover.png", "png");
    fs::create_directories(local.folder / "media/empty");
    auto const expected = testing::picture_tree(local.folder);
    sweep.setup = [](DeviceRun& run) { run.library.open(run.storage, {}); };
    sweep.run = [&](DeviceRun& run) { run.library.create_platform(run.storage, local.folder, nullptr, {}); };
    auto check = [&](DeviceRun& run, SweepOutcome const& outcome) {
        std::vector<std::string> const staging = top_names(run.device.path(), ".morvesk-platform-");
        if (!staging.empty()) {
            EXPECT_EQ(outcome.code, "DEVICE_RECOVERY");
            // The message must hold the folder's actual name, UUID included, so that the user can
            // find it on the handheld.
            EXPECT_NE(outcome.message.find(staging.front()), std::string::npos) << outcome.message;
            // Reading the handheld again reports it, and leaves it there.
            Library again;
            again.root = run.work / "again";
            ASSERT_EQ(caught([&] { again.open(run.storage, {}); }).code, "NO_ERROR");
            // Opening succeeds in spite of the leftover and gives exactly one warning; the folder
            // is reported and not deleted, as the comparison of names below checks.
            ASSERT_EQ(again.warnings.size(), 1u);
            EXPECT_TRUE(
                again.warnings.front().starts_with("掌机上留有中断的平台创建留下的临时目录：" + staging.front() + "\n"))
                << again.warnings.front();
            EXPECT_EQ(top_names(run.device.path(), ".morvesk-platform-"), staging);
        }
        EXPECT_LE(staging.size(), 1u);
        // The platform is there complete, or not at all; once it is there a failure says so.
        if (fs::exists(run.device / "Snes")) {
            // With a staging folder present the code was already held to DEVICE_RECOVERY above.
            // Without one, a failure that leaves Snes in place must say the platform was
            // published, or the user would try to create it again.
            if (outcome.code != "NO_ERROR" && staging.empty()) {
                EXPECT_EQ(outcome.code, platform_published_code) << outcome.message;
            }
            auto const copied = testing::picture_tree(run.device / "Snes");
            ASSERT_EQ(copied.size(), expected.size());
            for (auto const& [path, entry] : expected) {
                EXPECT_EQ(copied.at(path).content, entry.content) << path;
            }
        }
        EXPECT_EQ(read_file(run.device / "Nes/morvesk.toml"), nes_config);
    };
    sweep.after_success = [&](DeviceRun& run) { check(run, {}); };
    sweep.after_failure = check;
    sweep.after_unplug = check;
    // A sweep that ended almost at once would pass its checks without having tested much, hence
    // the lower bound.
    EXPECT_GT(testing::run_device_sweep(sweep), 10u);
}

// Three platforms whose names begin alike, opened; GB has a leftover previous copy recorded.
struct Siblings : Handheld {
    // GB is a prefix of both other names, so a deletion that compared path beginnings without the
    // slash would take all three platforms.
    Siblings() {
        for (char const* name : {"GB", "GB (USA)", "GBA"}) {
            put(std::string(name) + "/morvesk.toml",
                std::string("format_version = 1\nplatform = \"") + name + "\"\ngames = []\n");
            put(std::string(name) + "/media/a/cover.png", "png");
            put(std::string(name) + "/metadata.txt", "collection: x\n");
        }
        open();
        // Written into the map directly after open(); the leftover files themselves are not on the
        // device, only the records of them matter here.
        library.pending_cleanup["GB/morvesk.toml"] = "GB/morvesk-previous-1.tmp";
        library.pending_cleanup["GB (USA)/morvesk.toml"] = "GB (USA)/morvesk-previous-2.tmp";
    }
};

// Deleting GB must clear it from the device, the mirror and all three maps. The expected maps are
// worked out beforehand by filtering the library's own.
TEST(DeletePlatform, ForgetsEveryPathOfThePlatformAndNoneOfItsSiblings) {
    Siblings h;
    // Takes the map by value, so the library's copy is untouched. "GB/metadata.txt" is dropped by
    // the slash test, while "GB (USA)/metadata.txt" has a space in third place and stays.
    auto without_gb = [](auto map) {
        std::erase_if(map, [](auto const& item) { return item.first == "GB" || item.first.starts_with("GB/"); });
        return map;
    };
    auto const entries = without_gb(h.library.entries);
    auto const texts = without_gb(h.library.texts);
    auto const pending = without_gb(h.library.pending_cleanup);
    // Proves that the filter removed something; otherwise the comparisons after the deletion could
    // hold although nothing was forgotten.
    ASSERT_GT(h.library.entries.size(), entries.size());
    h.library.delete_platform(h.storage, h.platform("GB"));
    EXPECT_FALSE(fs::exists(h.device / "GB"));
    EXPECT_FALSE(fs::exists(h.library.root / "GB"));
    EXPECT_TRUE(fs::exists(h.library.root / "GB (USA)/media/a/cover.png"));
    EXPECT_EQ(h.library.entries, entries);
    EXPECT_EQ(h.library.texts, texts);
    EXPECT_EQ(h.library.pending_cleanup, pending);
    EXPECT_EQ(top_names(h.device.path(), ""), (std::vector<std::string>{"GB (USA)", "GBA"}));
}

// Each case hands over a document that must not be deleted, and expects the device, the entries
// and the mirror's GB to stay as they were.
TEST(DeletePlatform, RefusalsLeaveTheHandheldUntouched) {
    struct Case {
        char const* name;
        // Runs on the opened library and may change the device as well as the document it returns.
        std::function<Document(Siblings&)> platform;
        char const* code;
        char const* message;
    };
    for (Case const& c : {
             Case{"the bound folder",
                  [](Siblings& h) {
                      Document doc;
                      doc.root = h.library.root;
                      return doc;
                  },
                  "PLATFORM_ROOT", "不能删除游戏库根目录，请绑定包含各平台的上级目录"},
             Case{"unsaved changes",
                  [](Siblings& h) {
                      Document doc = h.platform("GB");
                      // Everything else about the document is valid, so the refusal can come only
                      // from the unsaved changes.
                      doc.dirty = true;
                      return doc;
                  },
                  "DEVICE_PATH", "不能删除工作目录或未保存的平台"},
             Case{"a work folder",
                  [](Siblings& h) {
                      Document doc = h.platform("GB");
                      // Spelled with a capital M although the creation writes .morvesk-platform-,
                      // so work folders must be recognised without regard to case.
                      doc.root = h.library.root / ".Morvesk-platform-1";
                      return doc;
                  },
                  "DEVICE_PATH", "不能删除工作目录或未保存的平台"},
             Case{"outside the mirror",
                  [](Siblings& h) {
                      Document doc = h.platform("GB");
                      // The last part of the path is a real platform's name; only its parent,
                      // outside the mirror's root, is wrong.
                      doc.root = h.work / "GB";
                      return doc;
                  },
                  "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
             Case{"a configuration changed by another program",
                  [](Siblings& h) {
                      // Changes the device after the library has read it, so the configuration no
                      // longer matches the text remembered from the opening.
                      h.put("GB/morvesk.toml", "format_version = 1\nplatform = \"theirs\"\ngames = []\n");
                      return h.platform("GB");
                  },
                  "DEVICE_CONFLICT", "掌机上的配置已被其他程序修改，请重新读取游戏库后再编辑"},
         }) {
        SCOPED_TRACE(c.name);
        Siblings h;
        Document const platform = c.platform(h);
        // Taken after the case has run, because the last case alters the device itself.
        auto const before = h.picture();
        auto const entries = h.library.entries;
        Error const error = caught([&] { h.library.delete_platform(h.storage, platform); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.what(), c.message);
        testing::expect_same_tree(before, h.picture());
        EXPECT_EQ(h.library.entries, entries);
        EXPECT_TRUE(fs::exists(h.library.root / "GB/morvesk.toml"));
    }
}

} // namespace
} // namespace vorn::device
