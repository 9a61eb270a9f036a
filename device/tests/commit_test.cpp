#include "device/commit.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/text.hpp"
#include "device/testing/folder_storage.hpp"
#include "tests/support/device_sweep.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::DeviceRun;
using vorn::testing::read_file;
using vorn::testing::SweepOutcome;
using vorn::testing::write_file;

constexpr char old_text[] = "format_version = 1\nplatform = \"Nes\"\ngames = []\n";
constexpr char new_text[] = "format_version = 1\nplatform = \"NES\"\ngames = []\n";

// The configuration files of a handheld folder by name: the configuration, previous copies and
// uploads.
std::map<std::string, std::string> config_files(fs::path const& folder) {
    std::map<std::string, std::string> files;
    for (auto const& entry : fs::directory_iterator(folder)) {
        std::string const name = entry.path().filename().string();
        if (ascii_lowered(name).starts_with("morvesk")) {
            files[testing::mask_uuids(name)] = read_file(entry.path());
        }
    }
    return files;
}

// A handheld with one platform, opened into a mirror.
struct Opened : DeviceRun {
    explicit Opened(char const* config_name = "morvesk.toml", std::string const& config = old_text) {
        write_file(device / "Nes" / config_name, config);
        write_file(device / "Nes/game.nes", "rom");
        library.open(storage, {});
    }
    Error commit(std::string const& text = new_text) {
        return caught([&] { library.commit_config(storage, "Nes/morvesk.toml", text); });
    }
};

// Calls of a commit that replaces a configuration, in order: 1 list and 2 read of the configuration,
// 3 write of the upload, 4 its read-back, 5 list and 6 read of the configuration again, 7 the
// listing that finds it, 8 its rename aside, 9 the upload's rename, 10 the read-back, 11 list and
// 12 read of the previous copy, 13 its removal.
constexpr std::uint64_t write_call = 3, aside_call = 8, swap_call = 9, check_call = 10, cleanup_call = 13;

TEST(CommitConfig, ReplacesTheConfigurationAndLeavesNoCopy) {
    Opened h;
    std::uint64_t const before = h.storage.calls();
    EXPECT_EQ(h.commit().code, "NO_ERROR");
    EXPECT_EQ(config_files(h.device / "Nes"), (std::map<std::string, std::string>{{"morvesk.toml", new_text}}));
    EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), new_text);
    EXPECT_FALSE(h.library.entries.at("Nes/morvesk.toml"));
    EXPECT_TRUE(h.library.pending_cleanup.empty());
    EXPECT_EQ(h.storage.calls() - before, cleanup_call);
}

TEST(CommitConfig, TheTextAlreadyThereIsOnlyRecorded) {
    Opened h;
    h.library.texts["Nes/morvesk.toml"] = "something else";
    std::uint64_t const before = h.storage.calls();
    EXPECT_EQ(h.commit(old_text).code, "NO_ERROR");
    EXPECT_EQ(h.storage.calls() - before, 2u);
    EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), old_text);
    EXPECT_EQ(config_files(h.device / "Nes"), (std::map<std::string, std::string>{{"morvesk.toml", old_text}}));
}

TEST(CommitConfig, AChangeByAnotherProgramStopsItBeforeAnythingIsWritten) {
    struct Case {
        char const* name;
        std::function<void(fs::path const& nes)> change;
        char const* message;
    };
    for (Case const& c : {
             Case{"changed", [](fs::path const& nes) { write_file(nes / "morvesk.toml", "theirs"); },
                  "掌机上的配置已被其他程序修改，请重新读取游戏库后再编辑"},
             Case{"deleted", [](fs::path const& nes) { fs::remove(nes / "morvesk.toml"); },
                  "掌机上的配置已被其他程序修改，请重新读取游戏库后再编辑"},
             Case{"turned into a folder",
                  [](fs::path const& nes) {
                      fs::remove(nes / "morvesk.toml");
                      fs::create_directory(nes / "morvesk.toml");
                  },
                  "掌机上的配置路径变成了目录，请重新绑定"},
         }) {
        SCOPED_TRACE(c.name);
        Opened h;
        c.change(h.device / "Nes");
        auto const before = testing::picture_tree(h.device.path());
        Library const remembered = h.library;
        Error const error = h.commit();
        EXPECT_EQ(error.code, "DEVICE_CONFLICT");
        EXPECT_STREQ(error.what(), c.message);
        testing::expect_same_tree(before, testing::picture_tree(h.device.path()));
        EXPECT_EQ(h.library.texts, remembered.texts);
        EXPECT_EQ(h.library.entries, remembered.entries);
    }
}

TEST(CommitConfig, AFirstCommitChecksTheMetadataItReplaces) {
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "metadata changed" : "metadata as read");
        DeviceRun h;
        write_file(h.device / "Snes/metadata.pegasus.txt", "collection: Snes\n");
        write_file(h.device / "Snes/sub/metadata.txt", "collection: Sub\n");
        h.library.open(h.storage, {});
        write_file(h.device / "Snes/sub/metadata.txt", "changed below, not checked\n");
        if (changed) {
            write_file(h.device / "Snes/metadata.pegasus.txt", "collection: Other\n");
        }
        Error const error = caught([&] { h.library.commit_config(h.storage, "Snes/morvesk.toml", new_text); });
        if (changed) {
            EXPECT_EQ(error.code, "DEVICE_CONFLICT");
            EXPECT_STREQ(error.what(), "掌机上的源配置已变化，请重新读取游戏库");
            EXPECT_FALSE(fs::exists(h.device / "Snes/morvesk.toml"));
        } else {
            EXPECT_EQ(error.code, "NO_ERROR") << error.what();
            EXPECT_EQ(read_file(h.device / "Snes/morvesk.toml"), new_text);
        }
        EXPECT_EQ(config_files(h.device / "Snes").size(), changed ? 0u : 1u);
    }
}

TEST(CommitConfig, AConfigurationInCapitalsIsReplacedByTheLowerCaseName) {
    Opened h("MORVESK.TOML");
    EXPECT_EQ(h.library.texts.count("Nes/morvesk.toml"), 1u);
    EXPECT_EQ(h.commit().code, "NO_ERROR");
    EXPECT_EQ(config_files(h.device / "Nes"), (std::map<std::string, std::string>{{"morvesk.toml", new_text}}));
}

TEST(CommitConfig, OutcomesAfterTheFirstWrite) {
    struct Case {
        char const* name;
        std::function<void(Opened&)> plan;
        char const* code;
        char const* starts;   // the message's beginning
        bool backup_named;    // the message names the previous copy
        char const* restored; // what the message adds about a withdrawn configuration
        std::map<std::string, std::string> files;
        char const* remembered; // the text `texts` holds afterwards; none when it forgot the configuration
    };
    std::string const previous = "morvesk-previous-<uuid>.tmp";
    for (Case const& c : {
             Case{"the upload reads back different",
                  [](Opened& h) { h.storage.damage_transfer_at(write_call); },
                  "DEVICE_SAVE",
                  "传到掌机的配置校验失败，原配置未替换\n请保持掌机解锁并选择 USB 文件传输。修改尚未确认保存。",
                  false,
                  nullptr,
                  {{"morvesk.toml", old_text}},
                  old_text},
             Case{"the upload's rename fails after the old one went aside",
                  [](Opened& h) { h.storage.fail_call(swap_call); },
                  "DEVICE_SAVE",
                  "掌机文件操作失败",
                  true,
                  nullptr,
                  {{"morvesk.toml", old_text}},
                  old_text},
             Case{"the configuration changes during the transfer",
                  [](Opened& h) {
                      h.storage.act_before(write_call + 2,
                                           [&h] { write_file(h.device / "Nes/morvesk.toml", "theirs"); });
                  },
                  "DEVICE_SAVE",
                  "传输期间掌机配置发生变化，已停止保存",
                  false,
                  nullptr,
                  {{"morvesk.toml", "theirs"}},
                  old_text},
             // The upload was verified and a rename changes no bytes: other bytes in its place are
             // another program's, and everything stays, named.
             Case{"the new configuration reads back different",
                  [](Opened& h) {
                      h.storage.act_before(check_call, [&h] { write_file(h.device / "Nes/morvesk.toml", "garbled"); });
                  },
                  "DEVICE_CONFLICT",
                  "保存期间掌机上的配置被其他程序修改：本次保存的配置放到原处后又被改动。\n"
                  "为免丢失修改，掌机上的文件均已保留，未删除任何文件：\n当前配置：Nes/morvesk.toml\n"
                  "保存前的原配置：Nes/morvesk-previous-<uuid>.tmp\n",
                  false,
                  "\n请重新读取掌机游戏库，核对这些文件后再编辑。",
                  {{"morvesk.toml", "garbled"}, {previous, old_text}},
                  nullptr},
             // Another program's change that went aside with the old configuration gets its name
             // back, and this commit's copy goes.
             Case{"the old configuration changes just before it goes aside",
                  [](Opened& h) {
                      h.storage.act_before(aside_call, [&h] { write_file(h.device / "Nes/morvesk.toml", "theirs"); });
                  },
                  "DEVICE_CONFLICT",
                  "保存期间掌机上的配置被其他程序修改，已将其版本放回原处，本次修改未保存：Nes/morvesk.toml\n"
                  "请重新读取掌机游戏库后再编辑。",
                  false,
                  nullptr,
                  {{"morvesk.toml", "theirs"}},
                  old_text},
             // Gone from there as well before it is read: this commit's copy stays in place.
             Case{"the old configuration changes before it goes aside and is then taken away",
                  [](Opened& h) {
                      h.storage.act_before(aside_call, [&h] { write_file(h.device / "Nes/morvesk.toml", "theirs"); });
                      h.storage.act_before(cleanup_call - 2, [&h] {
                          for (auto const& entry : fs::directory_iterator(h.device / "Nes")) {
                              if (entry.path().filename().string().starts_with("morvesk-previous-")) {
                                  fs::rename(entry.path(), h.device / "theirs.toml");
                              }
                          }
                      });
                  },
                  "DEVICE_CONFLICT",
                  "保存期间掌机上的原配置被其他程序修改，未能将其放回原处。\n"
                  "为免丢失修改，掌机上的文件均已保留，未删除任何文件：\n当前配置：Nes/morvesk.toml\n",
                  false,
                  nullptr,
                  {{"morvesk.toml", new_text}},
                  nullptr},
             Case{"the previous copy cannot be deleted",
                  [](Opened& h) { h.storage.fail_call(cleanup_call); },
                  "DEVICE_CLEANUP",
                  "掌机文件操作失败",
                  true,
                  nullptr,
                  {{"morvesk.toml", new_text}, {previous, old_text}},
                  new_text},
         }) {
        SCOPED_TRACE(c.name);
        Opened h;
        c.plan(h);
        Error const error = h.commit();
        EXPECT_EQ(error.code, c.code);
        std::string const message = testing::mask_uuids(error.what());
        EXPECT_EQ(message.rfind(c.starts, 0), 0u) << message;
        std::string const backup = "备份位置：Nes/" + previous;
        EXPECT_EQ(message.find(backup) != std::string::npos, c.backup_named && error.code == "DEVICE_SAVE") << message;
        if (error.code == "DEVICE_CLEANUP") {
            EXPECT_NE(message.find("\n配置已写入掌机，但临时文件未清理。请保持连接并再次保存：Nes/" + previous),
                      std::string::npos)
                << message;
        }
        if (c.restored != nullptr) {
            EXPECT_TRUE(message.ends_with(c.restored)) << message;
        }
        EXPECT_EQ(config_files(h.device / "Nes"), c.files);
        if (c.remembered != nullptr) {
            EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), c.remembered);
        } else {
            EXPECT_FALSE(h.library.texts.contains("Nes/morvesk.toml"));
        }
        EXPECT_EQ(h.library.pending_cleanup.size(), error.code == "DEVICE_CLEANUP" ? 1u : 0u);
    }
}

TEST(CommitConfig, ANewConfigurationChangedBeforeItsCheckIsKept) {
    DeviceRun h;
    write_file(h.device / "Nes/game.nes", "rom");
    h.library.open(h.storage, {});
    // The list finding no configuration, the write, its read-back, the list again, the rename, then
    // the read-back.
    h.storage.act_before(6, [&h] { write_file(h.device / "Nes/morvesk.toml", "garbled"); });
    bool placed = false;
    Error const error = caught([&] {
        try {
            h.library.commit_config(h.storage, "Nes/morvesk.toml", new_text);
        } catch (PlacedConflict const&) {
            placed = true;
            throw;
        }
    });
    EXPECT_EQ(error.code, "DEVICE_CONFLICT");
    EXPECT_TRUE(placed);
    std::string const message = testing::mask_uuids(error.what());
    EXPECT_NE(message.find("\n当前配置：Nes/morvesk.toml\n"), std::string::npos) << message;
    EXPECT_EQ(message.find("原配置："), std::string::npos) << message;
    EXPECT_EQ(config_files(h.device / "Nes"), (std::map<std::string, std::string>{{"morvesk.toml", "garbled"}}));
    EXPECT_FALSE(h.library.texts.contains("Nes/morvesk.toml"));
    // The next commit refuses until the handheld is read again.
    EXPECT_EQ(caught([&] { h.library.commit_config(h.storage, "Nes/morvesk.toml", new_text); }).code,
              "DEVICE_CONFLICT");
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), "garbled");
}

TEST(CommitConfig, ALeftoverCopyIsDeletedByTheNextCommitFirst) {
    Opened h;
    h.storage.fail_call(cleanup_call);
    EXPECT_EQ(h.commit().code, "DEVICE_CLEANUP");
    std::string const leftover = h.library.pending_cleanup.at("Nes/morvesk.toml");
    // Its deletion fails again: list, read of the configuration, list, read of the copy, removal.
    h.storage.fail_call(5);
    Error const again = h.commit(old_text);
    EXPECT_EQ(again.code, "DEVICE_CLEANUP");
    EXPECT_TRUE(std::string(again.what()).ends_with("\n请先清理上次保存的临时文件：" + leftover)) << again.what();
    EXPECT_EQ(h.library.pending_cleanup.at("Nes/morvesk.toml"), leftover);
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), new_text);
    EXPECT_EQ(h.commit(old_text).code, "NO_ERROR");
    EXPECT_EQ(config_files(h.device / "Nes"), (std::map<std::string, std::string>{{"morvesk.toml", old_text}}));
    EXPECT_TRUE(h.library.pending_cleanup.empty());
}

TEST(CommitConfig, AnExactNameIsReadAndRenamedBeforeOneEqualIgnoringCase) {
#ifdef _WIN32
    GTEST_SKIP() << "the computer's own folder cannot hold both";
#else
    DeviceRun h;
    write_file(h.device / "Nes/morvesk.toml", old_text);
    write_file(h.device / "Nes/Morvesk.toml", "twin");
    EXPECT_EQ(read_device_config(h.storage, "Nes/morvesk.toml"), old_text);
    EXPECT_EQ(caught([&] { read_device_config(h.storage, "Nes/MORVESK.TOML"); }).code, "DEVICE_NAME");
    h.library.texts["Nes/morvesk.toml"] = old_text;
    // The exact file is the one read and moved aside; the upload cannot take the name beside its
    // twin (a rename never makes two names equal ignoring case), so the old text stays in the
    // previous copy that the message names. The twin is never read as the configuration, renamed
    // or removed.
    Error const error = caught([&] { h.library.commit_config(h.storage, "Nes/morvesk.toml", new_text); });
    EXPECT_EQ(error.code, "DEVICE_SAVE");
    std::string const message = testing::mask_uuids(error.what());
    EXPECT_EQ(message.rfind("掌机上已存在目标配置文件", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with("备份位置：Nes/morvesk-previous-<uuid>.tmp")) << message;
    std::map<std::string, std::string> const files = config_files(h.device / "Nes");
    EXPECT_EQ(files.at("Morvesk.toml"), "twin");
    EXPECT_EQ(files.at("morvesk-previous-<uuid>.tmp"), old_text);
#endif
}

TEST(SaveConfig, CommitsTheMirrorsConfigurationOfADocument) {
    Opened h;
    write_file(h.library.root / "Nes/morvesk.toml", new_text);
    Document document;
    document.root = h.library.root / "Nes";
    h.library.save_config(h.storage, document);
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), new_text);
    Document outside;
    outside.root = h.work / "elsewhere";
    EXPECT_EQ(caught([&] { h.library.save_config(h.storage, outside); }).code, "PATH_OUTSIDE_ROOT");
}

TEST(RequireTargetUnchanged, PassesOnlyAFileAsItWas) {
    DeviceRun h;
    write_file(h.device / "Nes/media/a/Cover.png", "png");
    std::string const identity = h.storage.identity("Nes/media/a/Cover.png");
    auto check = [&](std::string const& target, bool existed, std::string const& recorded) {
        return caught([&] { require_target_unchanged(h.storage, target, existed, recorded); }).code;
    };
    EXPECT_EQ(check("Nes/media/a/video.mp4", false, ""), "NO_ERROR");
    EXPECT_EQ(check("Nes/media/a/Cover.png", true, identity), "NO_ERROR");
    EXPECT_EQ(check("Nes/media/a/cover.png", true, identity), "DEVICE_CONFLICT"); // only in other case
    EXPECT_EQ(check("Nes/media/a/Cover.png", false, ""), "DEVICE_CONFLICT");
    EXPECT_EQ(check("Nes/media/a/video.mp4", true, identity), "DEVICE_CONFLICT");
    // Texts that say nothing of the content: a change cannot be ruled out, and the message says why.
    std::string const id_only = identity.substr(0, identity.find(':', 7));
    std::string const unknowable = "掌机没有报告目标文件的大小和修改时间，无法确认它未被其他程序修改，因此不替换："
                                   "Nes/media/a/Cover.png";
    for (std::string const& recorded : {id_only, std::string()}) {
        Error const refused =
            caught([&] { require_target_unchanged(h.storage, "Nes/media/a/Cover.png", true, recorded); });
        EXPECT_EQ(refused.code, "DEVICE_CONFLICT");
        EXPECT_EQ(refused.what(), unknowable);
    }
    write_file(h.device / "Nes/media/a/Cover.png", "a longer png");
    Error const error = caught([&] { require_target_unchanged(h.storage, "Nes/media/a/Cover.png", true, identity); });
    EXPECT_EQ(error.code, "DEVICE_CONFLICT");
    EXPECT_STREQ(error.what(), "掌机上的目标文件已变化：Nes/media/a/Cover.png");
    // A handheld whose texts are uninformative now as well, or only now.
    h.storage.identity_texts = FolderStorage::Identity::id_only;
    std::string const now = h.storage.identity("Nes/media/a/Cover.png");
    EXPECT_EQ(check("Nes/media/a/Cover.png", true, now), "DEVICE_CONFLICT");
    Error const changed_driver =
        caught([&] { require_target_unchanged(h.storage, "Nes/media/a/Cover.png", true, identity); });
    EXPECT_EQ(changed_driver.code, "DEVICE_CONFLICT");
    EXPECT_EQ(changed_driver.what(), unknowable);
}

// After every run of a sweep: the handheld holds the old configuration, the new one, or none with
// the old under its previous-copy name; every other file as it was; and binding again mirrors it
// or reports the copy.
void expect_configuration_kept(DeviceRun& run, std::string const& folder, std::optional<std::string> const& old,
                               SweepOutcome const& outcome, testing::Tree const& before) {
    std::map<std::string, std::string> const files = config_files(run.device / folder);
    std::optional<std::string> config;
    std::vector<std::string> previous;
    for (auto const& [name, bytes] : files) {
        if (ascii_lowered(name) == "morvesk.toml") {
            config = bytes;
        } else if (name.starts_with("morvesk-previous-")) {
            previous.push_back(bytes);
        } else {
            EXPECT_TRUE(name.starts_with("morvesk-upload-")) << name;
            EXPECT_EQ(bytes, new_text);
        }
    }
    for (std::string const& copy : previous) {
        EXPECT_EQ(copy, old.value_or("none"));
    }
    if (config) {
        EXPECT_TRUE(*config == new_text || (old && *config == *old));
        // A new configuration that a failed commit could not take back again (the handheld went
        // before its check) is reported with the old one's copy.
        bool const reported_new =
            outcome.code == "NO_ERROR" || outcome.code == "DEVICE_CLEANUP" ||
            (outcome.code == "DEVICE_SAVE" && (!old || outcome.message.find("备份位置：") != std::string::npos));
        EXPECT_TRUE(*config != new_text || reported_new) << outcome.code << ": " << outcome.message;
        EXPECT_TRUE(*config == new_text || outcome.failed()) << outcome.code;
    } else if (old) {
        EXPECT_EQ(previous.size(), 1u);
        EXPECT_NE(outcome.message.find("备份位置："), std::string::npos) << outcome.message;
    }
    EXPECT_TRUE(outcome.code == "NO_ERROR" || outcome.code == "DEVICE_SAVE" || outcome.code == "DEVICE_CLEANUP" ||
                outcome.code == "DEVICE_IO")
        << outcome.code;
    auto without_configs = [](testing::Tree tree) {
        std::erase_if(
            tree, [](auto const& entry) { return ascii_lowered(entry.first).find("morvesk") != std::string::npos; });
        return tree;
    };
    testing::expect_nothing_lost(without_configs(before), without_configs(testing::picture_tree(run.device.path())),
                                 {});
    Library again;
    again.root = run.work / "again";
    Error const bound = caught([&] { again.open(run.storage, {}); });
    EXPECT_EQ(bound.code, !config && old ? "DEVICE_RECOVERY" : "NO_ERROR") << bound.what();
}

// The sweep of the commit of new_text to a platform with a ROM and foreign metadata and, when
// `config_name` is given, old_text under that name.
testing::DeviceSweep commit_sweep(char const* operation, char const* config_name) {
    testing::DeviceSweep sweep;
    sweep.operation = operation;
    sweep.prepare = [config_name](fs::path const& device) {
        write_file(device / "Nes/game.nes", "rom");
        write_file(device / "Nes/metadata.txt", "collection: Nes\n");
        if (config_name != nullptr) {
            write_file(device / "Nes" / config_name, old_text);
        }
    };
    sweep.setup = [](DeviceRun& run) { run.library.open(run.storage, {}); };
    sweep.run = [](DeviceRun& run) { run.library.commit_config(run.storage, "Nes/morvesk.toml", new_text); };
    return sweep;
}

TEST(CommitConfigSweep, EveryFailureAndUnplugLeavesAConfigurationOrItsCopy) {
    struct Case {
        char const* name;
        char const* config_name; // none: the platform has only foreign metadata
    };
    for (Case const& c :
         {Case{"replacing a configuration", "morvesk.toml"}, Case{"replacing one spelled in capitals", "MORVESK.TOML"},
          Case{"a first configuration", nullptr}}) {
        testing::DeviceSweep sweep = commit_sweep(c.name, c.config_name);
        std::optional<std::string> const old =
            c.config_name != nullptr ? std::optional<std::string>(old_text) : std::nullopt;
        testing::Tree before;
        sweep.after_success = [&](DeviceRun& run) {
            EXPECT_EQ(config_files(run.device / "Nes").size(), 1u);
            EXPECT_EQ(read_file(run.device / "Nes/morvesk.toml"), new_text);
        };
        auto check = [&](DeviceRun& run, SweepOutcome const& outcome) {
            testing::DeviceRun fresh;
            sweep.prepare(fresh.device.path());
            expect_configuration_kept(run, "Nes", old, outcome, testing::picture_tree(fresh.device.path()));
        };
        sweep.after_failure = check;
        sweep.after_unplug = check;
        EXPECT_GT(testing::run_device_sweep(sweep), 5u);
    }
}

// Another program appends a line to the configuration just before call N of a commit, for every
// N. Its line is never lost: it is in morvesk.toml, or in a copy that the failure names; nothing
// of the old configuration is lost before a success; success is reported only with no copy left;
// every copy left is named; and the next commit refuses until the handheld is read again.
TEST(CommitConfigSweep, AnotherProgramsEditBeforeAnyCallIsKept) {
    std::string const line = "# their line\n";
    struct Span {
        std::uint64_t last; // the calls up to this one, from the end of the span before
        char const* code;
        char const* starts; // the message's beginning
    };
    struct Case {
        char const* name;
        char const* config_name; // none: the platform has only foreign metadata
        std::vector<Span> spans;
    };
    for (Case const& c : {
             Case{"replacing a configuration",
                  "morvesk.toml",
                  {
                      // Before the first reading: the commit refuses and writes nothing.
                      {2, "DEVICE_CONFLICT", "掌机上的配置已被其他程序修改"},
                      // During the upload: the comparison before the swap stops it.
                      {6, "DEVICE_SAVE", "传输期间掌机配置发生变化"},
                      // After that comparison, before the rename aside: their version goes aside,
                      // is found there and gets its name back.
                      {8, "DEVICE_CONFLICT", "保存期间掌机上的配置被其他程序修改，已将其版本放回原处"},
                      // While the old configuration is aside they make a new one: the upload
                      // cannot take the name, and both copies stay.
                      {9, "DEVICE_SAVE", "掌机上已存在目标配置文件"},
                      // The placed configuration changes before its read-back: everything stays.
                      {10, "DEVICE_CONFLICT", "保存期间掌机上的配置被其他程序修改：本次保存的配置放到原处后又被改动"},
                      // After the read-back: saved, their line is on top of it.
                      {13, "NO_ERROR", ""},
                  }},
             Case{"a first configuration",
                  nullptr,
                  {
                      // The first listing finds a configuration the library never saw.
                      {1, "DEVICE_CONFLICT", "掌机上的配置已被其他程序修改"},
                      // While the metadata is checked, then during the upload: the comparison
                      // before the swap stops it.
                      {6, "DEVICE_SAVE", "传输期间掌机配置发生变化"},
                      // Their new configuration takes the name first.
                      {7, "DEVICE_SAVE", "掌机上已存在目标配置文件"},
                      // The placed configuration changes before its read-back: everything stays.
                      {8, "DEVICE_CONFLICT", "保存期间掌机上的配置被其他程序修改：本次保存的配置放到原处后又被改动"},
                  }},
         }) {
        testing::DeviceSweep sweep = commit_sweep(c.name, c.config_name);
        auto const meddle = [&](DeviceRun& run) { testing::append_to_config(run.device / "Nes", line); };
        auto const check = [&](DeviceRun& run, SweepOutcome const& outcome) {
            auto span =
                std::find_if(c.spans.begin(), c.spans.end(), [&](Span const& s) { return outcome.step <= s.last; });
            ASSERT_NE(span, c.spans.end());
            EXPECT_EQ(outcome.code, span->code) << outcome.message;
            std::string const message = outcome.message;
            EXPECT_TRUE(message.starts_with(span->starts)) << message;

            std::map<std::string, std::string> const files = config_files(run.device / "Nes");
            bool line_kept = false;
            bool old_kept = c.config_name == nullptr || outcome.code == "NO_ERROR";
            for (auto const& [masked, bytes] : files) {
                bool const configuration = ascii_lowered(masked) == "morvesk.toml";
                if (!configuration) {
                    // A copy left: named by the failure, with its UUID.
                    EXPECT_TRUE(outcome.failed()) << masked;
                    std::string const prefix = masked.substr(0, masked.find("<uuid>"));
                    std::size_t const named = message.find("Nes/" + prefix);
                    EXPECT_NE(named, std::string::npos) << masked << "\n" << message;
                }
                line_kept = line_kept || bytes.find(line) != std::string::npos;
                old_kept = old_kept || bytes.starts_with(old_text);
            }
            EXPECT_TRUE(line_kept) << message;
            EXPECT_TRUE(old_kept) << message;
            if (outcome.code == "NO_ERROR") {
                EXPECT_EQ(read_file(run.device / "Nes/morvesk.toml"), new_text + line);
            }
            auto const before = testing::picture_tree(run.device.path());
            Error const next = caught([&] { run.library.commit_config(run.storage, "Nes/morvesk.toml", "next"); });
            EXPECT_EQ(next.code, "DEVICE_CONFLICT") << next.what();
            testing::expect_same_tree(before, testing::picture_tree(run.device.path()));
        };
        EXPECT_EQ(testing::run_meddling_sweep(sweep, meddle, check), c.spans.back().last) << c.name;
    }
}

} // namespace
} // namespace vorn::device
