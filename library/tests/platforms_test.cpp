/*
 * Runs create_platform and delete_platform on real temporary folders and checks both the error
 * reported and what is left on disk. Creation takes a library folder and a name and returns a
 * Document; deletion takes the library folder and such a Document, and refuses it once it no
 * longer agrees with the disk. The deletion tests get theirs from saved_platform, then change
 * either a copy of the document or the files to provoke one refusal at a time. Fault scopes make a
 * chosen file system change fail, so half-done work can be examined.
 */
#include "library/platforms.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::read_file;
using testing::TempDir;
using testing::tree_picture;
using testing::write_file;

// The refusals share one code, so only the message tells the reasons apart. The order of the
// checks shows in the cases: a name of nothing but tabs and line ends is invalid as blank, while a
// tab inside "A\tB" counts as a path character. Reserved Windows names are matched without regard
// to case on the part before the dot, with spaces dropped, so "con.nes" and "aux .snes" are caught
// as well.
TEST(CreatePlatform, RefusedNames) {
    struct Case {
        // A std::string, because one case holds a null character: "A\0B" with length 3 would end
        // after the "A" as a C string and test an ordinary name.
        std::string name;
        char const* message;
    } const cases[] = {
        {"", "平台名称无效"},
        {"   ", "平台名称无效"},
        {"\t\r\n", "平台名称无效"},
        {".", "平台名称无效"},
        {"..", "平台名称无效"},
        {"NES.", "平台名称无效"},
        {"NES ", "平台名称无效"},
        // Names that discovery never enters would make a platform that is never listed.
        {".hidden", "平台名称无效"},
        {".morvesk-import", "平台名称无效"},
        {"save", "平台名称无效"},
        {"saves", "平台名称无效"},
        {"media", "平台名称无效"},
        {"gamelists", "平台名称无效"},
        {"downloaded_media", "平台名称无效"},
        {"A/B", "平台名称不能包含路径符号"},
        {"A\\B", "平台名称不能包含路径符号"},
        {"A:B", "平台名称不能包含路径符号"},
        {"A?", "平台名称不能包含路径符号"},
        {"A*", "平台名称不能包含路径符号"},
        {"A|B", "平台名称不能包含路径符号"},
        {"<A>", "平台名称不能包含路径符号"},
        {"A\"B", "平台名称不能包含路径符号"},
        {"A\tB", "平台名称不能包含路径符号"},
        {std::string("A\0B", 3), "平台名称不能包含路径符号"},
        {"CON", "这是 Windows 保留名称"},
        {"con.nes", "这是 Windows 保留名称"},
        {"Com1", "这是 Windows 保留名称"},
        {"LPT9.x", "这是 Windows 保留名称"},
        {"aux .snes", "这是 Windows 保留名称"},
        {"nul", "这是 Windows 保留名称"},
    };
    TempDir dir;
    for (Case const& c : cases) {
        Error e = caught([&] { create_platform(dir.path(), c.name); });
        EXPECT_EQ(e.code, "PLATFORM_NAME") << c.name;
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
    // The cases share one folder, so a single check after the loop finds anything that one of them
    // left behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// These names sit just outside the refused ones. A leading space is allowed although a trailing
// one is not, COM0 and lpt10 lie outside the device numbers 1 to 9, and "console" only begins like
// a device name. "Media" and "Saves" pass because those folder names are compared with case,
// unlike the device names.
TEST(CreatePlatform, AcceptedNamesAreCreatedAndListed) {
    std::vector<std::string> const names = {" NES", "COM0", "console", "lpt10", "Media", "Saves", "游戏 机", "a.b"};
    TempDir dir;
    for (std::string const& name : names) {
        Document d = create_platform(dir.path(), name);
        // The root comes back canonical, so the expected path is resolved too; otherwise the test
        // would fail wherever the temporary folder is reached through a link.
        EXPECT_EQ(d.root, fs::canonical(dir.path()) / utf8_path(name));
        EXPECT_EQ(d.format, "Morvesk");
        EXPECT_FALSE(d.dirty);
        EXPECT_EQ(d.source_path, d.root / "morvesk.toml");
        EXPECT_EQ(d.loaded_text, d.text);
        EXPECT_EQ(read_file(d.root / "morvesk.toml"),
                  "format_version = 1\nplatform = " + toml_quote(name) + "\ngames = []\n");
    }
    std::set<std::string> listed;
    for (Document const& d : discover(dir.path(), {})) {
        listed.insert(string_field(d.table, "platform"));
    }
    // Comparing sets makes a missing and an extra platform both fail, whatever order discovery
    // returns them in.
    EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
}

// A platform folder is recognised at any of the three depths tried: the library being the platform
// itself, one level below it and two levels below it.
TEST(CreatePlatform, LibraryInsideAPlatformIsRefused) {
    for (char const* marker : {"morvesk.toml", "metadata.pegasus.txt", "metadata.txt", "gamelist.xml"}) {
        TempDir dir;
        // The marker is empty: its presence is enough, so the refusal cannot depend on parsing it.
        write_file(dir / marker, "");
        fs::create_directories(dir / "library/inner");
        for (fs::path const& library : {dir.path(), dir / "library", dir / "library/inner"}) {
            Error e = caught([&] { create_platform(library, "NES"); });
            EXPECT_EQ(e.code, "PLATFORM_NESTED") << marker;
            EXPECT_EQ(std::string(e.what()), "请选择现有平台目录之外的游戏库位置");
        }
        EXPECT_FALSE(fs::exists(dir / "NES"));
        EXPECT_FALSE(fs::exists(dir / "library/NES"));
    }
}

// A plain file blocks the name just as a folder does, and neither is touched.
TEST(CreatePlatform, ExistingFolderOrFile) {
    TempDir dir;
    fs::create_directories(dir / "NES");
    write_file(dir / "GB", "a file");
    for (char const* name : {"NES", "GB"}) {
        Error e = caught([&] { create_platform(dir.path(), name); });
        EXPECT_EQ(e.code, "TARGET_EXISTS");
        EXPECT_EQ(std::string(e.what()), "同名平台目录已存在");
    }
    EXPECT_TRUE(fs::is_empty(dir / "NES"));
    EXPECT_EQ(read_file(dir / "GB"), "a file");
    // The library folder is not created on demand; its absence surfaces as a filesystem_error.
    EXPECT_THROW(create_platform(dir / "missing", "X"), fs::filesystem_error);
}

// The folder is made before the configuration is saved. If a failed save left it behind, a second
// attempt with the same name would end in TARGET_EXISTS.
TEST(CreatePlatform, FailedSaveRemovesTheNewFolder) {
    // Mutation 1 creates the folder; each later one belongs to the save.
    for (std::uint64_t n = 2; n <= 5; ++n) {
        TempDir dir;
        // Declared after the TempDir and so destroyed before it, which keeps the folder's cleanup
        // outside the fault scope.
        os::faults::Scope faults;
        os::faults::fail_at(n, std::make_error_code(std::errc::io_error));
        EXPECT_NE(caught([&] { create_platform(dir.path(), "NES"); }).code, "NO_ERROR") << n;
        EXPECT_FALSE(fs::exists(dir / "NES")) << n;
    }
}

// A saved platform as loading returns it.
Document saved_platform(TempDir const& dir, std::string const& name) {
    Document d = create_platform(dir.path(), name);
    write_file(d.root / "game.nes", "rom");
    return load_platform(d.root);
}

TEST(DeletePlatform, DeletesTheFolderWithEverythingInIt) {
    TempDir dir;
    Document d = saved_platform(dir, "NES");
    write_file(d.root / "media/game/cover.png", "png");
    Document other = saved_platform(dir, "GB");
    delete_platform(dir.path(), d);
    EXPECT_FALSE(fs::exists(dir / "NES"));
    EXPECT_TRUE(fs::exists(dir / "GB/game.nes"));
}

// Links are removed as entries of the folder, not followed. Following the folder link would delete
// progress.srm, which lives outside the library.
TEST(DeletePlatform, LeavesWhatALinkInsideThePlatformPointsTo) {
    TempDir dir;
    TempDir outside;
    write_file(outside / "saves/progress.srm", "precious");
    Document d = saved_platform(dir, "NES");
    if (!testing::make_folder_link(outside / "saves", d.root / "saves") ||
        !testing::make_file_link(outside / "saves/progress.srm", d.root / "linked.srm")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    delete_platform(dir.path(), d);
    EXPECT_FALSE(fs::exists(dir / "NES"));
    EXPECT_EQ(read_file(outside / "saves/progress.srm"), "precious");
}

// One platform goes through the refusals in turn. Each case alters a copy of the document or puts
// the disk back, so the picture taken at the start must still hold at the end.
TEST(DeletePlatform, RefusesBeforeDeletingAnything) {
    TempDir dir;
    Document d = saved_platform(dir, "NES");
    auto const before = tree_picture(dir.path());

    Document scanned = load_platform(d.root);
    // The disk still matches here; unsaved changes in the document are enough for a conflict.
    scanned.dirty = true;
    EXPECT_EQ(caught([&] { delete_platform(dir.path(), scanned); }).code, "CONFLICT");

    // The reverse case: the document is unchanged but the file is not. The added line is a TOML
    // comment, so a change of text counts even when no value differs.
    write_file(d.root / "morvesk.toml", d.loaded_text + "# edited elsewhere\n");
    Error e = caught([&] { delete_platform(dir.path(), d); });
    EXPECT_EQ(e.code, "CONFLICT");
    EXPECT_EQ(std::string(e.what()), "平台配置未保存或已改变，请重新读取后再删除");
    write_file(d.root / "morvesk.toml", d.loaded_text);

    Document root = d;
    // Accepting the library itself as the platform would delete its neighbours too.
    root.root = dir.path();
    e = caught([&] { delete_platform(dir.path(), root); });
    EXPECT_EQ(e.code, "PLATFORM_ROOT");
    EXPECT_EQ(std::string(e.what()), "不能删除游戏库根目录，请绑定包含各平台的上级目录");

    // The folder really exists but holds no morvesk.toml, so the refusal comes from its name,
    // ahead of any comparison of the configuration.
    fs::create_directories(dir / ".morvesk-import-1");
    Document work = d;
    work.root = dir / ".morvesk-import-1";
    e = caught([&] { delete_platform(dir.path(), work); });
    EXPECT_EQ(e.code, "PATH_RESERVED");
    EXPECT_EQ(std::string(e.what()), "不能删除工作目录");

    TempDir elsewhere;
    Document outside = d;
    outside.root = elsewhere.path();
    // With NES taken as the library, an unrelated folder and the library's own parent are both
    // outside it.
    EXPECT_EQ(caught([&] { delete_platform(dir / "NES", outside); }).code, "PATH_OUTSIDE_ROOT");
    EXPECT_EQ(caught([&] { delete_platform(dir / "NES", root); }).code, "PATH_OUTSIDE_ROOT");

    // This folder was made after the picture. Removing it without recursion would throw if a
    // refused deletion had put something inside.
    fs::remove(dir / ".morvesk-import-1");
    EXPECT_EQ(tree_picture(dir.path()), before);
}

TEST(DeletePlatform, RefusesLinks) {
    TempDir dir;
    TempDir outside;
    Document d = saved_platform(outside, "NES");
    if (!testing::make_folder_link(d.root, dir / "Linked")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    Document linked = d;
    // Only the root is swapped: the configuration read through the link still equals the loaded
    // text, which leaves the link as the reason to refuse.
    linked.root = dir / "Linked";
    Error e = caught([&] { delete_platform(dir.path(), linked); });
    EXPECT_EQ(e.code, "PATH_LINK");
    EXPECT_EQ(std::string(e.what()), "不能删除链接平台目录");

    EXPECT_TRUE(fs::exists(outside / "NES/game.nes"));
}

TEST(DeletePlatform, PartialDeletionIsReported) {
    TempDir dir;
    Document d = saved_platform(dir, "NES");
    os::faults::Scope faults;
    // The first change goes through and the second is denied, so the error arrives when the
    // deletion is already under way.
    os::faults::fail_at(2, std::make_error_code(std::errc::permission_denied));
    Error e = caught([&] { delete_platform(dir.path(), d); });
    EXPECT_EQ(e.code, "IO_DELETE");
    EXPECT_EQ(std::string(e.what()), "平台未完全删除，请检查文件占用或权限后重试：" + generic_utf8(d.root));
    EXPECT_TRUE(fs::exists(dir / "NES"));
}

} // namespace
} // namespace vorn
