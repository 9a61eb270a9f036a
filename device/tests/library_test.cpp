/*
 * Tests how the library reads a handheld into a local mirror, along with helpers for names,
 * lookups, cache files and work folders. Opening walks the folders through the storage, checks the
 * names and recreates the tree under `root`, with the bytes of metadata files and disc lists and
 * with other files empty. `entries` records each path and whether it is a folder, `texts` keeps
 * the metadata files, and `warnings` names skipped leftovers. The handheld is arranged before
 * opening, and the mirror must be new, since opening refuses one that already holds something.
 */
#include "device/library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/text.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// A handheld folder, its storage and a library whose mirror lies beside it.
struct Handheld {
    // The mirror's root is only named here; opening creates it. `device` must stay declared before
    // `storage`, which is constructed from its path.
    Handheld() : storage(device.path()) { library.root = work / "mirror"; }
    void put(std::string const& path, std::string const& bytes = "") { write_file(device / path, bytes); }
    void folder(std::string const& path) { fs::create_directories(device / path); }
    fs::path mirrored(std::string const& path) const { return library.root / utf8_path(path); }
    // Hands back what was thrown, or an error with the code NO_ERROR, so that tables can compare
    // codes for success and failure alike.
    Error open() {
        return caught([&] { library.open(storage, {}); });
    }
    TempDir device;
    TempDir work;
    FolderStorage storage;
    Library library;
};

TEST(DeviceNames, RefuseWhatWindowsCannotRepresent) {
    struct Case {
        char const* name;
        char const* code;
    };
    // Windows reserves a device name in any case and whatever follows the first dot, so nul.tar.gz
    // and com1.txt are refused, while COM10 and console are ordinary names. Names that are already
    // invalid as paths, such as one with a colon or a control character, bring a path code
    // instead.
    for (Case const& c : {
             Case{"morvesk.toml", "NO_ERROR"},  Case{".morvesk", "NO_ERROR"},    Case{"Game (Disc 1).cue", "NO_ERROR"},
             Case{"游戏.iso", "NO_ERROR"},      Case{"console.txt", "NO_ERROR"}, Case{"COM10.bin", "NO_ERROR"},
             Case{"name.", "DEVICE_NAME"},      Case{"name ", "DEVICE_NAME"},    Case{"a<b", "DEVICE_NAME"},
             Case{"a>b", "DEVICE_NAME"},        Case{"a\"b", "DEVICE_NAME"},     Case{"a|b", "DEVICE_NAME"},
             Case{"a?b", "DEVICE_NAME"},        Case{"a*b", "DEVICE_NAME"},      Case{"aux.cue", "DEVICE_NAME"},
             Case{"CON", "DEVICE_NAME"},        Case{"com1.txt", "DEVICE_NAME"}, Case{"Lpt9", "DEVICE_NAME"},
             Case{"nul.tar.gz", "DEVICE_NAME"}, Case{"a/b", "DEVICE_NAME"},      Case{"a:b", "PATH_INVALID"},
             Case{"a\\b", "PATH_INVALID"},      Case{"", "PATH_INVALID"},        Case{".", "PATH_INVALID"},
             Case{"..", "PATH_OUTSIDE_ROOT"},   Case{"a\tb", "PATH_INVALID"},
         }) {
        SCOPED_TRACE(c.name);
        Error const error = caught([&] { check_device_file_name(c.name); });
        EXPECT_EQ(error.code, c.code);
        if (error.code == "DEVICE_NAME") {
            EXPECT_EQ(std::string(error.what()), std::string("掌机上有 Windows 无法表示的文件名：") + c.name);
        }
    }
}

TEST(DeviceNames, KindsAndJoins) {
    EXPECT_TRUE(is_metadata_file_name("Morvesk.TOML"));
    EXPECT_TRUE(is_metadata_file_name("metadata.pegasus.txt"));
    EXPECT_TRUE(is_metadata_file_name("METADATA.txt"));
    EXPECT_TRUE(is_metadata_file_name("GameList.XML"));
    EXPECT_FALSE(is_metadata_file_name("morvesk.toml.bak"));
    EXPECT_FALSE(is_metadata_file_name("gamelist.xml.old"));
    EXPECT_TRUE(is_disc_list("Nes/games/Game.CUE"));
    EXPECT_TRUE(is_disc_list("a.gdi"));
    EXPECT_TRUE(is_disc_list("x/y.M3u"));
    // The ending counts only as the extension of the last part: .cue alone is a name without an
    // extension, and in x.cue/game.bin it belongs to the folder.
    EXPECT_FALSE(is_disc_list("x/.cue"));
    EXPECT_FALSE(is_disc_list("x.cue/game.bin"));
    EXPECT_EQ(device_path_join("", "a"), "a");
    EXPECT_EQ(device_path_join("a/b", "c"), "a/b/c");
    EXPECT_TRUE(same_name_ignore_case("Cover.PNG", "cover.png"));
    EXPECT_FALSE(same_name_ignore_case("cover.png", "cover.jpg"));
}

TEST(DeviceLibrary, MirrorsTextsWithTheirBytesAndEveryOtherFileEmpty) {
    Handheld h;
    h.put("Nes/morvesk.toml", "format_version = 1\n");
    h.put("Nes/games/Game.CUE", "FILE \"game.bin\" BINARY\n");
    h.put("Nes/games/game.bin", "rom bytes");
    h.put("Nes/media/x/GameList.XML", "<gameList/>");
    h.put("Nes/media/x/cover.png", "png");
    h.put("Snes/metadata.pegasus.txt", "collection: Snes\n");
    h.folder("Snes/empty");
    std::vector<std::string> reported;
    h.library.open(h.storage, [&](std::string const& path) { reported.push_back(path); });
    EXPECT_EQ(h.library.root, fs::canonical(h.work / "mirror"));
    EXPECT_EQ(read_file(h.mirrored("Nes/morvesk.toml")), "format_version = 1\n");
    // A disc list names its tracks only in its text, which an empty copy would lose. It is still
    // not in `texts`, which holds metadata files alone.
    EXPECT_EQ(read_file(h.mirrored("Nes/games/Game.CUE")), "FILE \"game.bin\" BINARY\n");
    EXPECT_EQ(read_file(h.mirrored("Nes/games/game.bin")), "");
    EXPECT_EQ(read_file(h.mirrored("Nes/media/x/GameList.XML")), "<gameList/>");
    EXPECT_EQ(read_file(h.mirrored("Nes/media/x/cover.png")), "");
    EXPECT_TRUE(fs::is_directory(h.mirrored("Snes/empty")));
    // Only the file name in a key is lowered: GameList.XML is found under gamelist.xml, while its
    // folders keep the handheld's spelling.
    EXPECT_EQ(h.library.texts, (std::map<std::string, std::string>{
                                   {"Nes/media/x/gamelist.xml", "<gameList/>"},
                                   {"Nes/morvesk.toml", "format_version = 1\n"},
                                   {"Snes/metadata.pegasus.txt", "collection: Snes\n"},
                               }));
    // Six files and six folders, the empty one included. The handheld's root is not an entry.
    EXPECT_EQ(h.library.entries.size(), 12u);
    EXPECT_TRUE(h.library.entries.at("Nes/media/x"));
    EXPECT_FALSE(h.library.entries.at("Nes/games/game.bin"));
    EXPECT_EQ(reported.size(), 12u);
    EXPECT_TRUE(h.library.pending_cleanup.empty());
}

TEST(DeviceLibrary, ReadsTheLastFolderFoundNext) {
    Handheld h;
    h.folder("A/x");
    h.folder("B/y");
    std::vector<std::string> reported;
    fs::create_directories(h.library.root);
    h.library.read_tree(h.storage, "", [&](std::string const& path) { reported.push_back(path); });
    // Each folder's entries in listing order, then the folders below the last one first.
    std::vector<std::string> tops;
    for (Storage::Entry const& entry : h.storage.list("")) {
        tops.push_back(entry.name);
    }
    ASSERT_EQ(tops.size(), 2u);
    // The file system decides the listing order, so the expectation is built from it. With A
    // listed before B, the report is A, B, B/y, A/x: waiting folders are taken from the end, like
    // a stack.
    std::string const first = tops[0] == "A" ? "A/x" : "B/y";
    std::string const second = tops[0] == "A" ? "B/y" : "A/x";
    EXPECT_EQ(reported, (std::vector<std::string>{tops[0], tops[1], second, first}));
}

TEST(DeviceLibrary, SkipsWorkNamesAndRecognisesInterruptedSaves) {
    struct Case {
        char const* name;
        std::vector<std::string> files;
        char const* code;
        // Must be written in byte order, capitals before small letters, because `entries` is a
        // sorted map.
        std::vector<std::string> mirrored;
        // What the reading reports of the skipped leftovers: each warning's first line, in order of
        // path, and a phrase of the rest.
        std::vector<std::pair<std::string, std::string>> warned = {};
    };
    std::string const previous = "morvesk-previous-0d1c2b3a-0000-4000-8000-000000000000.tmp";
    std::string const staging = "掌机上留有中断的平台创建留下的临时目录：";
    std::string const kept = "掌机上留有未恢复的原文件备份：";
    // The names differ in how case is treated. The work folder .morvesk is skipped in any
    // spelling, but .Morvesk-platform-2 and MORVESK-PREVIOUS-1.TMP do not match their prefixes and
    // are mirrored like ordinary entries. A previous copy or backup stops the opening only when
    // its folder has no morvesk.toml in any spelling. Skipped staging folders and old payload
    // copies each bring a warning, while a skipped upload brings none of its own.
    for (Case const& c : {
             Case{"previous copy without configuration", {"Nes/" + previous, "Nes/a.nes"}, "DEVICE_RECOVERY", {}},
             Case{"backup without configuration", {"Nes/morvesk-backup-1.toml"}, "DEVICE_RECOVERY", {}},
             Case{"previous copy beside a configuration",
                  {"Nes/" + previous, "Nes/MORVESK.TOML"},
                  "NO_ERROR",
                  {"Nes/MORVESK.TOML", "Nes/" + previous}},
             Case{"a copy's name in capitals",
                  {"Nes/MORVESK-PREVIOUS-1.TMP"},
                  "NO_ERROR",
                  {"Nes/MORVESK-PREVIOUS-1.TMP"}},
             Case{"an upload of a commit", {"Nes/morvesk-upload-1.tmp"}, "NO_ERROR", {"Nes/morvesk-upload-1.tmp"}},
             Case{"work folders and payload copies",
                  {".morvesk/x", "Nes/.Morvesk/y", "Nes/.morvesk-platform-1/z", "Nes/morvesk-file-upload-1.png",
                   "Nes/morvesk-file-previous-1.png", "Nes/.Morvesk-platform-2/w", "Nes/a.nes"},
                  "NO_ERROR",
                  {"Nes/.Morvesk-platform-2/w", "Nes/a.nes"},
                  {{staging + "Nes/.morvesk-platform-1", "不会自动删除"},
                   // Its upload (same UUID) is beside it: the new file never took the old name.
                   {kept + "Nes/morvesk-file-previous-1.png", "那次写入的新文件还在 Nes/morvesk-file-upload-1.png"}}},
             Case{"a staging folder and an old copy without its upload",
                  {".morvesk-platform-5/morvesk.toml", ".morvesk-platform-5/a.nes", "Nes/morvesk.toml",
                   "Nes/media/x/morvesk-file-previous-2", "Nes/media/x/morvesk-file-upload-3"},
                  "NO_ERROR",
                  {"Nes/morvesk.toml"},
                  {{staging + ".morvesk-platform-5", "手动删除"},
                   {kept + "Nes/media/x/morvesk-file-previous-2",
                    "是 Nes/media/x 中没有扩展名的某个文件。原文件名下现在可能已是那次写入的新内容"}}},
         }) {
        SCOPED_TRACE(c.name);
        Handheld h;
        for (std::string const& file : c.files) {
            h.put(file);
        }
        Error const error = h.open();
        EXPECT_EQ(error.code, c.code) << error.what();
        if (error.code == "DEVICE_RECOVERY") {
            EXPECT_EQ(std::string(error.what())
                          .rfind("此平台缺少 morvesk.toml，但存在此前保存的备份：" + c.files[0] +
                                     "\n可能是保存期间连接中断。",
                                 0),
                      0u);
            // The opening stopped partway, so the mirror is incomplete and there is nothing to
            // compare.
            continue;
        }
        std::vector<std::string> files;
        for (auto const& [path, folder] : h.library.entries) {
            if (!folder) {
                files.push_back(path);
            }
        }
        EXPECT_EQ(files, c.mirrored);
        EXPECT_FALSE(fs::exists(h.mirrored(".morvesk")));
        std::vector<std::string> warnings = h.library.warnings;
        // Warnings need not arrive in path order, so they are sorted here and c.warned is written
        // in sorted order.
        std::sort(warnings.begin(), warnings.end());
        ASSERT_EQ(warnings.size(), c.warned.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            // The added line break pins the whole first line; without it, a longer path that
            // merely begins the same way would pass.
            EXPECT_TRUE(warnings[i].starts_with(c.warned[i].first + "\n")) << warnings[i];
            EXPECT_NE(warnings[i].find(c.warned[i].second), std::string::npos) << warnings[i];
        }
    }
}

// Names are checked before work folders are skipped. That is why the folder ending in a blank is
// refused although its prefix would have it passed over, and why .morvesk and .MORVESK clash
// although neither would be mirrored.
TEST(DeviceLibrary, RefusesNamesTheComputerCannotHoldApart) {
#ifdef _WIN32
    GTEST_SKIP() << "the computer's own folder cannot hold these names";
#endif
    struct Case {
        char const* name;
        std::vector<std::string> files;
        char const* message;
    };
    for (Case const& c : {
             Case{"a device name", {"Psx/aux.cue"}, "掌机上有 Windows 无法表示的文件名：aux.cue"},
             Case{"a trailing blank, even where skipped",
                  {"Nes/.morvesk-platform-1 /x"},
                  "掌机上有 Windows 无法表示的文件名：.morvesk-platform-1 "},
             Case{"a trailing dot", {"Nes/game."}, "掌机上有 Windows 无法表示的文件名：game."},
             Case{"a skipped name twice", {"Nes/.morvesk/x", "Nes/.MORVESK/y"}, nullptr},
         }) {
        SCOPED_TRACE(c.name);
        Handheld h;
        for (std::string const& file : c.files) {
            h.put(file);
        }
        Error const error = h.open();
        EXPECT_EQ(error.code, "DEVICE_NAME");
        if (c.message != nullptr) {
            EXPECT_STREQ(error.what(), c.message);
        } else {
            // The one listed second is named.
            std::string const text = error.what();
            EXPECT_EQ(text.rfind("掌机上有 Windows 无法区分的同名文件：", 0), 0u) << text;
        }
    }
}

TEST(DeviceLibrary, NamesTheSecondOfTwoFoldersEqualIgnoringCase) {
#ifdef _WIN32
    GTEST_SKIP() << "the computer's own folder cannot hold both";
#else
    Handheld h;
    h.put("NES/a.nes");
    h.put("nes/b.nes");
    // Asks the storage for the order instead of assuming one, because the clash is reported for
    // whichever name is listed second.
    std::vector<Storage::Entry> const top = h.storage.list("");
    EXPECT_EQ(std::string(h.open().what()), "掌机上有 Windows 无法区分的同名文件：" + top[1].name);
#endif
}

TEST(DeviceLibrary, AnythingAlreadyAtAMirrorPathStopsTheRead) {
    Handheld h;
    h.put("Nes/a.nes");
    fs::create_directories(h.library.root / "Nes");
    // fs::exists() follows links and says no for a dangling one. A check by it alone would let the
    // write go through the link and create a file outside the mirror.
    if (!testing::make_file_link(h.work / "nowhere", h.library.root / "Nes/a.nes")) {
        GTEST_SKIP() << "links cannot be made here";
    }
    // read_tree() starts below Nes here, so the test supplies the folder and the entry that
    // reading the top level would have left.
    h.library.entries["Nes"] = true;
    Error const error = caught([&] { h.library.read_tree(h.storage, "Nes", {}); });
    EXPECT_EQ(error.code, "DEVICE_NAME");
    EXPECT_STREQ(error.what(), "掌机上有当前电脑无法区分的同名文件：Nes/a.nes");
    // The dangling link was not followed: nothing appeared where it points.
    EXPECT_FALSE(fs::exists(h.work / "nowhere"));
}

TEST(DeviceLibrary, OpeningNeedsAnEmptyMirrorAndStopsWhereTheReadFails) {
    Handheld h;
    h.put("Nes/morvesk.toml", "x");
    write_file(h.library.root / "stray.txt", "");
    Error const error = h.open();
    EXPECT_EQ(error.code, "DEVICE_CACHE");
    EXPECT_STREQ(error.what(), "掌机资料需要一个新的临时目录");
    // A mirror that is not empty is refused before the storage is asked for anything.
    EXPECT_EQ(h.storage.calls(), 0u);

    Handheld big;
    big.put("Nes/a.nes");
    // One byte past the limit. It has to be a metadata file, since a ROM is mirrored empty and its
    // size would not matter.
    big.put("Nes/metadata.txt", std::string(text_limit + 1, 'x'));
    EXPECT_EQ(big.open().code, "DEVICE_SIZE");
    // What was read before stays, the failing entry's key included.
    EXPECT_TRUE(big.library.entries.contains("Nes"));
    EXPECT_TRUE(big.library.entries.contains("Nes/metadata.txt"));

    Handheld cancelled;
    cancelled.put("Nes/a.nes");
    std::atomic<bool> cancel{true};
    // The callback is the place to cancel: its exception ends the read at the first path reported
    // and reaches the caller with its code intact.
    Error const stopped = caught(
        [&] { cancelled.library.open(cancelled.storage, [&](std::string const&) { check_cancelled(&cancel); }); });
    EXPECT_EQ(stopped.code, "CANCELLED");
}

TEST(DeviceLibrary, CacheFilesThatCannotBeWrittenFail) {
    TempDir dir;
    write_cache_file(dir / "a.txt", "bytes");
    EXPECT_EQ(read_file(dir / "a.txt"), "bytes");
    write_cache_file(dir / "a.txt", "");
    EXPECT_EQ(read_file(dir / "a.txt"), "");
    // The parent folder is not created for the caller, so a missing one makes the write fail.
    Error const error = caught([&] { write_cache_file(dir / "missing/a.txt", "x"); });
    EXPECT_EQ(error.code, "DEVICE_CACHE");
    EXPECT_STREQ(error.what(), "无法写入掌机游戏库的临时资料");
}

TEST(FindDeviceEntry, TakesAnExactNameFirstAndRefusesAmbiguity) {
    Handheld h;
    h.put("Nes/COVER.PNG", "c");
    std::optional<Storage::Entry> const found = find_device_entry(h.storage, "Nes/cover.png");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "COVER.PNG");
    EXPECT_FALSE(find_device_entry(h.storage, "Nes/missing.png"));
#ifndef _WIN32
    // Now two names match when case is ignored. Cover.png still works because one of them is
    // exact; cover.png equals neither, and choosing one could hit the wrong file, so the lookup
    // throws.
    h.put("Nes/Cover.png", "d");
    EXPECT_EQ(find_device_entry(h.storage, "Nes/Cover.png")->name, "Cover.png");
    Error const error = caught([&] { find_device_entry(h.storage, "Nes/cover.png"); });
    EXPECT_EQ(error.code, "DEVICE_NAME");
    EXPECT_STREQ(error.what(), "掌机上有 Windows 无法区分的同名文件：Nes/cover.png");
#endif
}

TEST(WorkFolders, AreFreshPathsRemovedWithTheirGuard) {
    // The call yields a fresh path and creates no folder, so the second one needs no cleaning up.
    // The guard is set before anything is written there, so that its end removes the whole tree.
    fs::path const first = new_work_folder();
    EXPECT_NE(first, new_work_folder());
    EXPECT_EQ(first.filename().string().rfind("Morvesk-work-", 0), 0u);
    EXPECT_FALSE(fs::exists(first));
    {
        TempFolderGuard guard(first);
        write_file(first / "a/b.txt", "x");
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_NO_THROW(TempFolderGuard{first}); // a folder never made is nothing to remove
}

} // namespace
} // namespace vorn::device
