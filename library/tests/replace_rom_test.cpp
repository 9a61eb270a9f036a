/*
 * Tests swapping the ROM of one recorded game for another file, checking the document in memory,
 * the configuration on disk and the file tree together. A fixture builds a platform of two games
 * that share a file, so a test can tell what the old ROM alone used from what must survive. A
 * successful swap either copies files from outside below a games/ROM- folder or records a file
 * already inside the platform where it lies, then deletes the old ROM's files. The refusal tests
 * compare snapshots of the tree around the call, and the last test changes an old file between
 * planning and deletion.
 */
#include "library/replace_rom.hpp"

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

// Crash is game 0 and Spyro game 1. Crash has no cover key, so its cover is found only through the
// media folder bearing its name, and it records extra fields that a swap must carry over. Spyro's
// ROM is also listed in Crash's playlist, which is what makes shared.bin undeletable.
constexpr char config[] = "platform = \"PS1\"\n"
                          "[[games]]\n"
                          "name = \"Crash\"\n"
                          "file = \"roms/crash.m3u\"\n"
                          "id = \"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9\"\n"
                          "sort = \"000002\"\n"
                          "description = \"kept\"\n"
                          "launch = \"am start -n x/y\"\n"
                          "[[games]]\n"
                          "name = \"Spyro\"\n"
                          "file = \"roms/shared.bin\"\n";

// root is initialised from dir, so dir must stay declared before it. doc is filled last, because
// loading reads the files the constructor has just written.
struct Fixture {
    TempDir dir;
    TempDir outside;
    fs::path root = dir / "platform";
    Document doc;

    Fixture() {
        write_file(root / config_file_name, config);
        // The playlist reaches four files: crash.cue, shared.bin and crash.sav by name, and
        // crash.bin through the cue sheet. Only crash.cue, crash.bin and the playlist itself may
        // go when Crash gets another ROM.
        write_file(root / "roms/crash.m3u", "crash.cue\nshared.bin\ncrash.sav\n");
        write_file(root / "roms/crash.cue", "FILE \"crash.bin\" BINARY\n");
        write_file(root / "roms/crash.bin", "old track");
        write_file(root / "roms/shared.bin", "shared");
        write_file(root / "roms/crash.sav", "save");
        write_file(root / "media/Crash/cover.png", "cover");
        doc = load_platform(root);
    }
};

TEST(ReplaceRom, CopiesTheNewRomAndDeletesTheOldOnesFiles) {
    Fixture f;
    // The new sheet names a track in a subfolder, so the copy has to keep the layout below the
    // sheet for its FILE line to still resolve.
    write_file(f.outside / "new/disc.cue", "FILE \"tracks/t1.bin\" BINARY\n");
    write_file(f.outside / "new/tracks/t1.bin", "new track");
    PayloadChanges changes;
    std::vector<int> stages;
    replace_rom(
        f.doc, 0, f.outside / "new/disc.cue", {}, nullptr, [&](ImportProgress const& p) { stages.push_back(p.stage); },
        &changes);

    // Looked up after the call, since the replacement edits the document and a table fetched
    // earlier might no longer be the current one.
    toml::table const& game = *game_table(f.doc, 0);
    std::string const file = string_field(game, "file");
    ASSERT_TRUE(file.starts_with("games/ROM-")) << file;
    ASSERT_TRUE(file.ends_with("/disc.cue")) << file;
    // Cuts the nine characters of "/disc.cue", leaving the generated folder, whose name the test
    // cannot know in advance.
    std::string const folder = file.substr(0, file.size() - 9);
    EXPECT_EQ(read_file(f.root / utf8_path(folder + "/tracks/t1.bin")), "new track");
    // Everything else the game records stays; the default cover becomes an explicit key.
    EXPECT_EQ(string_field(game, "id"), "0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9");
    EXPECT_EQ(string_field(game, "sort"), "000002");
    EXPECT_EQ(string_field(game, "description"), "kept");
    EXPECT_EQ(string_field(game, "launch"), "am start -n x/y");
    EXPECT_EQ(string_field(game, "cover"), "media/Crash/cover.png");
    // The document in memory must match the saved file byte for byte, or a later edit would start
    // from stale text.
    EXPECT_EQ(read_file(f.root / config_file_name), f.doc.text);

    auto const after = tree_picture(f.root);
    EXPECT_FALSE(after.contains("roms/crash.m3u"));
    EXPECT_FALSE(after.contains("roms/crash.cue"));
    EXPECT_FALSE(after.contains("roms/crash.bin"));
    EXPECT_TRUE(after.contains("roms/shared.bin")); // Spyro's ROM
    EXPECT_TRUE(after.contains("roms/crash.sav"));  // a save file is never deleted
    EXPECT_TRUE(after.contains("media/Crash/cover.png"));
    // Both lists are in byte order, so roms/crash.bin comes before the .cue and the .m3u. The
    // configuration is rewritten too but is not listed, as these lists hold payload files.
    EXPECT_EQ(changes.removed, (std::vector<std::string>{"roms/crash.bin", "roms/crash.cue", "roms/crash.m3u"}));
    EXPECT_EQ(changes.written, (std::vector<std::string>{folder + "/disc.cue", folder + "/tracks/t1.bin"}));
    EXPECT_EQ(stages.back(), 7);
}

TEST(ReplaceRom, CurrentRomIsUsedInPlace) {
    Fixture f;
    PayloadChanges changes;
    // The detour through ".." names the file Spyro already records. Comparing the raw text would
    // take it for a new ROM and could then delete the old one, which is the same file.
    replace_rom(f.doc, 1, f.root / "roms/../roms/shared.bin", {}, nullptr, {}, &changes);
    EXPECT_EQ(string_field(*game_table(f.doc, 1), "file"), "roms/shared.bin");
    EXPECT_TRUE(changes.written.empty());
    EXPECT_TRUE(changes.removed.empty());
    EXPECT_TRUE(fs::exists(f.root / "roms/shared.bin"));
    // Not even an empty games folder may be left behind when nothing is copied.
    EXPECT_FALSE(fs::exists(f.root / "games"));
}

TEST(ReplaceRom, ChoosingAnotherFileInsideThePlatform) {
    Fixture f;
    write_file(f.root / "roms/other.bin", "o");
    // A file inside the platform is recorded by its relative path and stays where it is, while the
    // old playlist still goes. The null last argument shows that collecting the changes is
    // optional.
    replace_rom(f.doc, 0, f.root / "roms/other.bin", {}, nullptr, {}, nullptr);
    EXPECT_EQ(string_field(*game_table(f.doc, 0), "file"), "roms/other.bin");
    EXPECT_FALSE(fs::exists(f.root / "roms/crash.m3u"));
    EXPECT_TRUE(fs::exists(f.root / "roms/other.bin"));
}

TEST(ReplaceRom, RefusalsChangeNothing) {
    Fixture f;
    // The save files really exist, so their refusal comes from name or place and not from absence.
    // z.SAV also shows that the suffix is matched without regard to case.
    write_file(f.root / "save/x.bin", "s");
    write_file(f.root / "roms/y.srm", "s");
    write_file(f.outside / "z.SAV", "s");
    write_file(f.outside / "list.m3u", "a.state1\n");
    write_file(f.outside / "a.state1", "s");
    write_file(f.outside / "ok.bin", "o");
    fs::create_directories(f.outside / "folder");
    // Creating a link can be unsupported or forbidden, in which case the link row is passed over
    // below.
    bool const links = testing::make_file_link(f.outside / "ok.bin", f.outside / "link.bin");
    struct Case {
        char const* title;
        unsigned long long index;
        fs::path file;
        char const* code;
    } const cases[] = {
        {"no such game", 2, f.outside / "ok.bin", "SELECTION_INVALID"},
        {"a folder", 0, f.outside / "folder", "FILE_MISSING"},
        {"missing", 0, f.outside / "none.bin", "FILE_MISSING"},
        {"in a save folder", 0, f.root / "save/x.bin", "PATH_RESERVED"},
        {"named as a save", 0, f.root / "roms/y.srm", "PATH_RESERVED"},
        {"outside, named as a save", 0, f.outside / "z.SAV", "PATH_RESERVED"},
        {"a list naming a save", 0, f.outside / "list.m3u", "PATH_RESERVED"},
        {"the configuration", 0, f.root / config_file_name, "PATH_RESERVED"},
        {"a link", 0, f.outside / "link.bin", "PATH_LINK"},
    };
    // Taken after the setup, which itself adds save/x.bin and roms/y.srm to the platform. One
    // fixture can serve all rows because a refusal leaves the tree as it was.
    auto const before = tree_picture(f.root);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        if (!links && std::string(c.code) == "PATH_LINK") {
            continue;
        }
        EXPECT_EQ(caught([&] { replace_rom(f.doc, c.index, c.file, {}, nullptr, {}, nullptr); }).code, c.code);
        EXPECT_EQ(tree_picture(f.root), before);
    }
    // The message names the entry inside the list, a.state1, and not the chosen list.m3u.
    Error const refused = caught([&] { replace_rom(f.doc, 0, f.outside / "list.m3u", {}, nullptr, {}, nullptr); });
    EXPECT_EQ(std::string(refused.what()), "不能使用配置、工作文件或存档作为 ROM：a.state1");

    // The flag is already set when the call begins, so a ROM that would otherwise be accepted ends
    // in cancellation.
    std::atomic<bool> cancel = true;
    EXPECT_EQ(caught([&] { replace_rom(f.doc, 0, f.outside / "ok.bin", {}, &cancel, {}, nullptr); }).code, "CANCELLED");
}

TEST(ReplaceRom, GamesRecordedAsAFile) {
    TempDir dir;
    TempDir outside;
    // The record says Games while imports go below games. The names differ only in case and would
    // be one entry on a file system that ignores case, so they count as a clash even where the two
    // could coexist.
    write_file(dir / config_file_name, "platform = \"P\"\n[[games]]\nname = \"A\"\nfile = \"Games\"\n");
    write_file(dir / "Games", "a file named games");
    write_file(outside / "new.bin", "n");
    Document doc = load_platform(dir.path());
    Error const error = caught([&] { replace_rom(doc, 0, outside / "new.bin", {}, nullptr, {}, nullptr); });
    EXPECT_EQ(error.code, "IMPORT_COLLISION");
    EXPECT_STREQ(error.what(), "平台已将 games 登记为文件，请先调整该路径");
}

TEST(ReplaceRom, HardLinkedOldRomStopsBeforeAnyCopy) {
    Fixture f;
    // The error_code form reports failure instead of throwing, so a file system without hard links
    // skips the test.
    std::error_code error;
    fs::create_hard_link(f.root / "roms/crash.bin", f.outside / "second-name.bin", error);
    if (error) {
        GTEST_SKIP() << "no hard links here";
    }
    write_file(f.outside / "new.bin", "n");
    auto const before = tree_picture(f.root);
    // Nothing is wrong with the new ROM; the old crash.bin, which has a second name outside the
    // platform, causes the refusal. It is checked before any copying, so the tree stays identical.
    Error const failure = caught([&] { replace_rom(f.doc, 0, f.outside / "new.bin", {}, nullptr, {}, nullptr); });
    EXPECT_EQ(failure.code, "PATH_LINK");
    EXPECT_STREQ(failure.what(), "不能清理硬链接 ROM");
    EXPECT_EQ(tree_picture(f.root), before);
}

TEST(ReplaceRom, OldFileChangedAfterPlanningStays) {
    Fixture f;
    write_file(f.outside / "new.bin", "n");
    PayloadChanges changes;
    os::faults::Scope faults;
    // After the plan, before the commit's first step.
    os::faults::act_before(1, [&] { write_file(f.root / "roms/crash.bin", "rewritten elsewhere"); });
    // The call throws although the swap itself succeeded: the configuration already points at the
    // new ROM and only the cleanup failed. A caller must not read this error as a sign that
    // nothing changed.
    Error const failure = caught([&] { replace_rom(f.doc, 0, f.outside / "new.bin", {}, nullptr, {}, &changes); });
    EXPECT_EQ(failure.code, "IO_DELETE");
    std::string const message = failure.what();
    // The message consists of an opening sentence, the full path of the file that stopped the
    // cleanup, a line break and the cause.
    EXPECT_TRUE(message.starts_with("新 ROM 已保存，但旧 ROM 清理未完成，请重新读取并检查：" +
                                    generic_utf8(f.root / "roms/crash.bin") + "\n"))
        << message;
    EXPECT_NE(message.find("旧文件已被其他程序修改"), std::string::npos);
    // The new ROM is saved; the files before the changed one in byte order are gone.
    EXPECT_TRUE(string_field(*game_table(f.doc, 0), "file").starts_with("games/ROM-"));
    EXPECT_EQ(read_file(f.root / config_file_name), f.doc.text);
    // Cleanup goes through crash.bin, crash.cue and crash.m3u in that order and stops at the first
    // failure. The changed file comes first, so nothing was removed and the playlist is still
    // there.
    EXPECT_TRUE(changes.removed.empty());
    EXPECT_EQ(read_file(f.root / "roms/crash.bin"), "rewritten elsewhere");
    EXPECT_TRUE(fs::exists(f.root / "roms/crash.m3u"));
}

} // namespace
} // namespace vorn
