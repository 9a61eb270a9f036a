/*
 * Checks which files may go when games are removed, on real platform folders in temporary
 * directories. The first tests cover the naming rules and the folder order, the next the planners,
 * which only read, and the later ones the operations that save the configuration and then delete.
 * os::faults numbers the file-system steps from one, so a test can make a chosen step fail or let
 * another program act just before it. Those numbers depend on the order of steps in the save and
 * the deletion, so a change there can move a fault to another place. The last test runs the
 * planners on a copy made of empty placeholder files and expects the same answers.
 */
#include "library/deletion.hpp"

#include <gtest/gtest.h>

#include "core/document.hpp"
#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/replace_rom.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::game;
using testing::read_file;
using testing::TempDir;
using testing::tree_picture;
using testing::write_file;

// A platform folder with `games` as its configuration and the given files, loaded.
Document platform(fs::path const& root, std::string const& games, std::map<std::string, std::string> const& files) {
    // The platform line has to come first: in TOML, a key written after a table header would
    // belong to that table.
    return testing::loaded_platform(root, "platform = \"NES\"\n" + games, files);
}

std::vector<std::string> names(Document const& doc) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < game_count(doc); ++i) {
        result.push_back(string_field(*game_table(doc, i), "name"));
    }
    return result;
}

// The two rules look at different things. The cleanup rule sees the whole key, so a top-level save
// or saves folder protects whatever lies in it, while "roms/save/a.bin" is not covered. The move
// rule sees only the file name. Digits may follow "state" but are required after "ss", so
// "a.state" and "a.ss0" match and "a.ss" does not.
TEST(SaveFileRule, KeysAndFileNames) {
    struct Case {
        char const* path;
        bool cleanup; // is_save_file on the key
        bool move;    // has_save_extension on the file name
    } const cases[] = {
        {"save/a.bin", true, false},
        {"saves/x/cover.png", true, false},
        {"roms/save/a.bin", false, false},
        {"savestates/a.bin", false, false},
        {"a.sav", true, true},
        {"a.srm", true, true},
        {"a.state", true, true},
        {"a.state12", true, true},
        {"a.ss", false, false},
        {"a.ss0", true, true},
        {"a.rtc", true, true},
        {"a.mcr", true, true},
        {"a.sra", true, true},
        {"a.fla", true, true},
        {"a.eep", true, true},
        {"a.SAV", true, true},
        {"a.sav.bak", false, false},
        {"a.savx", false, false},
        {"a.state1x", false, false},
        {"dir.sav/a.bin", false, false},
        // Only a dot and the extension: a save file for the cleanup, no extension for the move.
        {".sav", true, false},
        {"a.nes", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_save_file(path_key(c.path)), c.cleanup);
        EXPECT_EQ(has_save_extension(c.path), c.move);
    }
    EXPECT_TRUE(is_reserved_or_save(".morvesk-import-x/a"));
    // The name is reserved at the top of the platform only; the same name in a subfolder is an
    // ordinary file.
    EXPECT_TRUE(is_reserved_or_save("gamelist.xml"));
    EXPECT_FALSE(is_reserved_or_save("roms/gamelist.xml"));
}

// A folder's path is longer than its parent's, so longest first means children first, and a parent
// emptied by its child's removal can still go in the same pass. Here the lengths are 10, 10, 9, 7
// and 7; equal lengths fall back to byte order, which puts "media/a/bb" before "media/zzzz".
TEST(SortDeepestFirst, LongerFirstThenBytes) {
    std::vector<std::string> folders = {"media/a", "media/a/bb", "media/b", "media/a/b", "media/zzzz"};
    sort_deepest_first(folders);
    EXPECT_EQ(folders, (std::vector<std::string>{"media/a/bb", "media/zzzz", "media/a/b", "media/a", "media/b"}));
}

TEST(MissingRomGames, AbsentFilesOnly) {
    TempDir dir;
    Document doc = platform(dir.path(),
                            game("A", "a.nes") + game("B", "b.nes") + game("C", "dir") + game("D", "gone/d.nes") +
                                game("E", "a.nes/x.nes"),
                            {{"a.nes", "a"}, {"dir/x", "x"}});
    // A folder counts as present; below a file nothing exists.
    EXPECT_EQ(missing_rom_games(doc), (std::vector<std::uint64_t>{1, 3, 4}));

    // With the whole platform folder gone, as with an unplugged drive, the query must fail.
    // Answering that every game is missing would invite a cleanup of the entire list.
    fs::remove_all(dir.path());
    EXPECT_THROW((void)missing_rom_games(doc), fs::filesystem_error);
}

// "aux" and "con" are device names on Windows whatever their extension, and the third name is
// 1048580 bytes long. Such records must count as absent rather than raise an error, or one of them
// would block the cleanup of the whole platform.
TEST(MissingRomGames, PathsNoWindowsVolumeHoldsAreAbsentAndCanBeRemoved) {
    TempDir dir;
    std::string const huge = std::string(1048576, 'm') + ".nes";
    Document doc = platform(dir.path(),
                            game("Sound", "aux.cue", "cover = \"media/Sound/cover.png\"\n") +
                                game("Con", "roms/con.nes") + game("Huge", huge) + game("Kept", "kept.nes"),
                            {{"kept.nes", "k"}, {"media/Sound/cover.png", "c"}});
    EXPECT_EQ(missing_rom_games(doc), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(plan_missing_rom_cleanup(doc, {0, 1, 2}), (std::vector<std::string>{"media/Sound/cover.png"}));
    remove_missing_rom_games(doc, missing_rom_games(doc));
    EXPECT_EQ(names(doc), (std::vector<std::string>{"Kept"}));
    // The folder goes because its only file was the planned cover.
    EXPECT_FALSE(fs::exists(dir / "media/Sound"));
    EXPECT_EQ(read_file(dir / "kept.nes"), "k");
}

// The file exists behind the link, so following it would report the ROM as present. The refusal
// shows that folders on the way are checked too, not just the last part of the path.
TEST(MissingRomGames, LinkOnTheWay) {
    TempDir dir;
    TempDir outside;
    write_file(outside / "x.nes", "x");
    if (!testing::make_folder_link(outside.path(), dir / "linked")) {
        GTEST_SKIP() << "no links here";
    }
    Document doc = platform(dir.path(), game("A", "linked/x.nes"), {});
    EXPECT_EQ(caught([&] { (void)missing_rom_games(doc); }).code, "PATH_LINK");
}

// Both rounds must give the same error. A query that follows links would take the dangling one for
// a missing file and offer the game for removal.
TEST(MissingRomGames, LinkAsTheRomItselfEvenDangling) {
    // The one query of the ROM's own entry is both its link check and its existence test.
    for (bool dangling : {false, true}) {
        TempDir dir;
        TempDir outside;
        if (!dangling) {
            write_file(outside / "x.nes", "x");
        }
        if (!testing::make_file_link(outside / "x.nes", dir / "x.nes")) {
            GTEST_SKIP() << "no links here";
        }
        Document doc = platform(dir.path(), game("A", "x.nes"), {});
        EXPECT_EQ(caught([&] { (void)missing_rom_games(doc); }).code, "PATH_LINK") << dangling;
    }
}

// A file is planned only if no other game uses it: Luigi's record holds shared.png, so deleting
// Mario yields just the disc list and the track it names. Zelda records no media, and the files of
// the default layout are planned all the same.
TEST(PlanGameDeletion, OwnFilesOnly) {
    TempDir dir;
    Document doc =
        platform(dir.path(),
                 game("Mario", "roms/mario.cue", "cover = \"shared.png\"\n") +
                     game("Luigi", "roms/luigi.nes", "cover = \"shared.png\"\n") + game("Zelda", "roms/zelda.nes"),
                 {{"roms/mario.cue", "FILE \"mario.bin\" BINARY\n"},
                  {"roms/mario.bin", "b"},
                  {"roms/luigi.nes", "l"},
                  {"roms/zelda.nes", "z"},
                  {"shared.png", "p"},
                  {"media/Zelda/cover.png", "zc"},
                  {"media/Zelda/video.mp4", "zv"}});
    EXPECT_EQ(plan_game_deletion(doc, 0), (std::vector<std::string>{"roms/mario.bin", "roms/mario.cue"}));
    EXPECT_EQ(plan_game_deletion(doc, 2),
              (std::vector<std::string>{"media/Zelda/cover.png", "media/Zelda/video.mp4", "roms/zelda.nes"}));
    EXPECT_EQ(caught([&] { (void)plan_game_deletion(doc, 3); }).code, "SELECTION_INVALID");
}

// B's disc list is absent, so nobody can tell which files it names, and a.nes could be one of
// them. The planner therefore gives up every file of A.
TEST(PlanGameDeletion, NothingWhileAnotherListIsMissing) {
    TempDir dir;
    Document doc = platform(dir.path(), game("A", "a.nes") + game("B", "b.cue"), {{"a.nes", "a"}});
    EXPECT_TRUE(plan_game_deletion(doc, 0).empty());
    // The game's own missing list does not count.
    EXPECT_EQ(plan_game_deletion(doc, 1), (std::vector<std::string>{"b.cue"}));
}

TEST(PlanGameDeletion, AGameWhoseFileCanNameNothingStillHoldsItsOtherFiles) {
    TempDir dir;
    Document doc = platform(dir.path(),
                            game("Con", "roms/con.nes", "cover = \"shared.png\"\n") +
                                game("Mario", "roms/mario.nes", "cover = \"shared.png\"\n") +
                                game("Zelda", "zelda.nes", "cover = \"media/prn/cover.png\"\n"),
                            {{"roms/mario.nes", "m"}, {"zelda.nes", "z"}, {"shared.png", "p"}});
    // The device names stand for absent files: the others are planned, the shared cover kept.
    EXPECT_EQ(plan_game_deletion(doc, 1), (std::vector<std::string>{"roms/mario.nes"}));
    // con.nes cannot exist and Mario still uses the cover, so nothing remains to plan.
    EXPECT_TRUE(plan_game_deletion(doc, 0).empty());
    EXPECT_EQ(plan_game_deletion(doc, 2), (std::vector<std::string>{"zelda.nes"}));
}

// The match ignores case, and one reserved path refuses the whole plan instead of being dropped
// from it, so the game cannot be half deleted.
TEST(PlanGameDeletion, ReservedFileRefused) {
    TempDir dir;
    Document doc = platform(dir.path(), game("A", "a.nes", "cover = \"Metadata.txt\"\n"), {{"a.nes", "a"}});
    Error const error = caught([&] { (void)plan_game_deletion(doc, 0); });
    EXPECT_EQ(error.code, "PATH_RESERVED");
    EXPECT_STREQ(error.what(), "不能删除配置或工作文件");
}

// The results are folders that may be removed if they turn out empty, in the order
// sort_deepest_first gives. The names "Other" and "other" come from the game's name and its ROM
// stem; both are listed, as they can be two folders on a file system that tells case apart.
TEST(ExclusiveFiles, MediaFoldersOfTheListedGamesOnly) {
    TempDir dir;
    Document doc = platform(dir.path(),
                            game("Super Mario", "smb.nes", "cover = \"media/covers/smb.png\"\n") +
                                game("Other", "other.nes", "video = \"media/Shared/v.mp4\"\n") +
                                game("Third", "third.nes", "video = \"media/Shared/w.mp4\"\n"),
                            {});
    // Safe name and ROM stem, whether or not the folders exist, and the cover's folder.
    EXPECT_EQ(exclusive_files(doc, {0}), (std::vector<std::string>{"media/Super Mario", "media/covers", "media/smb"}));
    // Another game still has a video in media/Shared; both spellings of a name are candidates.
    EXPECT_EQ(exclusive_files(doc, {1}), (std::vector<std::string>{"media/Other", "media/other"}));
    // With both users of media/Shared selected, nobody is left to hold it, so it joins the list.
    EXPECT_EQ(exclusive_files(doc, {1, 2}),
              (std::vector<std::string>{"media/Shared", "media/Other", "media/Third", "media/other", "media/third"}));
    EXPECT_EQ(caught([&] { (void)exclusive_files(doc, {0, 0}); }).code, "SELECTION_INVALID");
    EXPECT_TRUE(exclusive_files(doc, {}).empty());
}

// A's cover in media/covers/x makes both that folder and its parent candidates, besides media/A
// and media/a. A reference by the other game blocks a candidate when it lies inside it, equals it
// or is a folder above it, which is why a video recorded as "MEDIA" leaves nothing at all.
TEST(ExclusiveFiles, WhatAnotherGameReferencesKeepsAFolder) {
    struct Case {
        char const* title;
        std::string other;
        std::vector<std::string> expected;
    } const cases[] = {
        {"nothing shared", game("B", "b.nes"), {"media/covers/x", "media/covers", "media/A", "media/a"}},
        // Both spellings of the name share one key.
        {"a ROM inside a candidate", game("B", "Media/A/b.nes"), {"media/covers/x", "media/covers"}},
        {"a disc-list track inside a candidate", game("B", "b.cue"), {"media/A", "media/a"}},
        {"a cover recorded as a folder above",
         game("B", "b.nes", "cover = \"media/covers\"\n"),
         {"media/A", "media/a"}},
        {"media itself recorded", game("B", "b.nes", "video = \"MEDIA\"\n"), {}},
        {"the same name", game("a", "c.nes"), {"media/covers/x", "media/covers"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        // Both extra files are written in every round but matter only where B's ROM is b.cue,
        // since the planner finds the track by reading that list.
        Document doc = platform(dir.path(), game("A", "a.nes", "cover = \"media/covers/x/a.png\"\n") + c.other,
                                {{"b.cue", "FILE \"media/covers/x/t.bin\" BINARY\n"}, {"media/covers/x/t.bin", "t"}});
        EXPECT_EQ(exclusive_files(doc, {0}), c.expected);
    }
}

TEST(PlanMissingRomCleanup, CoversAndVideosThatNobodyElseUses) {
    TempDir dir;
    Document doc = platform(dir.path(),
                            game("A", "gone.cue", "cover = \"a.png\"\nvideo = \"b.nes\"\n") + game("B", "b.nes") +
                                game("C", "c.nes", "cover = \"A.png\"\n"),
                            {{"b.nes", "b"}, {"c.nes", "c"}});
    // a.png is also C's cover; b.nes is B's ROM.
    EXPECT_TRUE(plan_missing_rom_cleanup(doc, {0}).empty());
    // C no longer counts as another user once it is selected too, so the cover is freed. "a.png"
    // and "A.png" share one key and appear once. C's own ROM is present and still not listed,
    // because this planner deals with covers and videos only.
    EXPECT_EQ(plan_missing_rom_cleanup(doc, {0, 2}), (std::vector<std::string>{"a.png"}));
    EXPECT_EQ(caught([&] { (void)plan_missing_rom_cleanup(doc, {2, 2}); }).code, "SELECTION_INVALID");
    EXPECT_EQ(caught([&] { (void)plan_missing_rom_cleanup(doc, {3}); }).code, "SELECTION_INVALID");
}

// None of these covers exists on disk, so the refusal rests on the path alone. Unlike
// plan_game_deletion, this planner also refuses saves, and its message names the path.
TEST(PlanMissingRomCleanup, SaveAndReservedFilesRefused) {
    for (char const* cover : {"saves/box.png", "Save/x.png", "media/a.state3", "morvesk.toml", ".morvesk/x"}) {
        SCOPED_TRACE(cover);
        TempDir dir;
        Document doc = platform(dir.path(), game("A", "gone.nes", "cover = " + toml_quote(cover) + "\n"), {});
        Error const error = caught([&] { (void)plan_missing_rom_cleanup(doc, {0}); });
        EXPECT_EQ(error.code, "PATH_RESERVED");
        EXPECT_EQ(std::string(error.what()), std::string("不能删除配置、工作文件或存档：") + cover);
    }
}

TEST(DeleteGame, RemovesRecordFilesAndEmptiedMediaFolders) {
    TempDir dir;
    Document doc =
        platform(dir.path(),
                 game("Mario", "roms/mario.cue", "cover = \"shared.png\"\nvideo = \"media/Mario/v/m.mp4\"\n") +
                     game("Luigi", "roms/luigi.nes", "cover = \"shared.png\"\n") + game("Wario", "wario_usa.nes"),
                 {{"roms/mario.cue", "FILE \"mario.bin\" BINARY\n"},
                  {"roms/mario.bin", "b"},
                  {"roms/luigi.nes", "l"},
                  {"shared.png", "p"},
                  {"media/Mario/v/m.mp4", "v"},
                  {"media/Mario/manual.pdf", "keep"},
                  {"media/wario_usa/cover.png", "w"},
                  {"wario_usa.nes", "w"},
                  {"saves/mario.srm", "s"}});
    delete_game(doc, 0);
    EXPECT_EQ(names(doc), (std::vector<std::string>{"Luigi", "Wario"}));
    // The file and the document in memory must agree after the save, or the next operation would
    // take the difference for another program's change.
    EXPECT_EQ(read_file(dir / config_file_name), doc.text);
    EXPECT_FALSE(doc.dirty);
    auto const after = tree_picture(dir.path());
    EXPECT_FALSE(after.contains("roms/mario.cue"));
    EXPECT_FALSE(after.contains("roms/mario.bin"));
    EXPECT_FALSE(after.contains("media/Mario/v")); // emptied, removed before media/Mario is examined
    EXPECT_TRUE(after.contains("media/Mario/manual.pdf"));
    EXPECT_TRUE(after.contains("shared.png"));
    EXPECT_TRUE(after.contains("saves/mario.srm"));

    // The default cover under the ROM's stem goes with its folder.
    delete_game(doc, 1);
    EXPECT_FALSE(tree_picture(dir.path()).contains("media/wario_usa"));
    EXPECT_FALSE(tree_picture(dir.path()).contains("wario_usa.nes"));
    // Only Luigi is left, at index 0, so 1 is now out of range.
    EXPECT_EQ(caught([&] { delete_game(doc, 1); }).code, "SELECTION_INVALID");
}

// The unreadable list of B does not forbid removing A's record; it only empties the plan. The
// cover stays as well, and with it the folder that holds it.
TEST(DeleteGame, MissingListElsewhereKeepsEveryFile) {
    TempDir dir;
    Document doc =
        platform(dir.path(), game("A", "a.nes") + game("B", "b.cue"), {{"a.nes", "a"}, {"media/A/cover.png", "c"}});
    delete_game(doc, 0);
    EXPECT_EQ(names(doc), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(fs::exists(dir / "a.nes"));
    EXPECT_TRUE(fs::exists(dir / "media/A/cover.png"));
}

// A platform read from another format has no morvesk.toml until the deletion saves one. The
// Pegasus file stays and still lists A, so loading again proves that the new configuration takes
// precedence and the game does not come back.
TEST(DeleteGame, ConvertedDocumentIsSavedFirst) {
    TempDir dir;
    write_file(dir / "metadata.pegasus.txt", "collection: NES\n\ngame: A\nfile: a.nes\n\ngame: B\nfile: b.nes\n");
    write_file(dir / "a.nes", "a");
    write_file(dir / "b.nes", "b");
    Document doc = load_platform(dir.path());
    ASSERT_EQ(doc.format, "Pegasus");
    delete_game(doc, 0);
    EXPECT_EQ(doc.format, "Morvesk");
    EXPECT_EQ(names(load_platform(dir.path())), (std::vector<std::string>{"B"}));
    EXPECT_FALSE(fs::exists(dir / "a.nes"));
    EXPECT_TRUE(fs::exists(dir / "metadata.pegasus.txt"));
}

// The file is removed between planning and deletion. Its absence is what the deletion wanted, so
// it passes over the file and removes the record without an error.
TEST(DeleteGames, PlannedFileAlreadyGoneIsSkipped) {
    TempDir dir;
    Document doc = platform(dir.path(), game("A", "a.nes") + game("B", "b.nes"), {{"a.nes", "a"}, {"b.nes", "b"}});
    std::vector<std::string> const plan = plan_game_deletion(doc, 0);
    fs::remove(dir / "a.nes");
    delete_games(doc, {0}, plan);
    EXPECT_EQ(names(doc), (std::vector<std::string>{"B"}));
}

// A second name for the same data makes the deletion stop. This has to happen before the save, so
// the configuration bytes and both records are compared with their earlier state.
TEST(DeleteGames, HardLinkedFileStopsBeforeTheSave) {
    TempDir dir;
    Document doc = platform(dir.path(), game("A", "a.nes") + game("B", "b.nes"), {{"a.nes", "a"}, {"b.nes", "b"}});
    std::error_code error;
    fs::create_hard_link(dir / "a.nes", dir / "elsewhere.bin", error);
    if (error) {
        GTEST_SKIP() << "no hard links here";
    }
    std::string const before = read_file(dir / config_file_name);
    Error const failure = caught([&] { delete_game(doc, 0); });
    EXPECT_EQ(failure.code, "PATH_LINK");
    EXPECT_STREQ(failure.what(), "不删除硬链接文件");
    EXPECT_EQ(read_file(dir / config_file_name), before);
    EXPECT_EQ(game_count(doc), 2U);
}

// The deletion records each file's identity, then saves, then deletes. A change that falls in
// between must keep the file. By then the record is already gone, so the error has to say that the
// removal of the game succeeded and only the file is left over.
TEST(DeleteGames, FileChangedAfterPlanningIsKept) {
    struct Case {
        char const* title;
        std::function<void(fs::path const&)> change;
    } const cases[] = {
        {"rewritten", [](fs::path const& file) { write_file(file, "rewritten by another program"); }},
        // Same size and time stamp, another file: only the file index tells.
        {"replaced",
         [](fs::path const& file) {
             // "A" is one byte like "a", and the copied time stamp makes the two files alike in
             // everything but their identity. The rename then puts the new file under the old
             // name.
             auto const stamp = fs::last_write_time(file);
             write_file(file.parent_path() / "fresh", "A");
             fs::last_write_time(file.parent_path() / "fresh", stamp);
             fs::rename(file.parent_path() / "fresh", file);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        Document doc = platform(dir.path(), game("A", "a.nes") + game("B", "b.nes"), {{"a.nes", "a"}, {"b.nes", "b"}});
        std::vector<std::string> const plan = plan_game_deletion(doc, 0);
        os::faults::Scope faults;
        // Between the identity check and the save: before the save's first step.
        os::faults::act_before(1, [&] { c.change(dir / "a.nes"); });
        Error const failure = caught([&] { delete_games(doc, {0}, plan); });
        EXPECT_EQ(failure.code, "IO_DELETE");
        std::string const message = failure.what();
        EXPECT_TRUE(message.starts_with("游戏记录已移除，但文件删除未完成，请检查占用或权限：" +
                                        generic_utf8(dir / "a.nes") + "\n"))
            << message;
        EXPECT_TRUE(message.ends_with("\n文件已被其他程序修改")) << message;
        EXPECT_EQ(names(doc), (std::vector<std::string>{"B"}));
        EXPECT_TRUE(fs::exists(dir / "a.nes"));
    }
}

// Checking a path and then deleting by that same path leaves a gap in which a folder can be
// exchanged. Both operations must notice that the file they reach is no longer the one they
// examined, whichever way they get there.
TEST(DeleteGames, AFolderSwappedForALinkJustBeforeARemovalDeletesNothingOutside) {
    struct Case {
        char const* title;
        std::function<void(Document&, fs::path const&)> operate;
    } const cases[] = {
        {"deleting a game", [](Document& doc, fs::path const&) { delete_game(doc, 0); }},
        {"replacing a ROM",
         [](Document& doc, fs::path const& dir) { replace_rom(doc, 0, dir / "picked.nes", {}, nullptr, {}, nullptr); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir top;
        TempDir outside;
        // The platform is a subfolder so that picked.nes lies outside it and the replacement takes
        // the copying route. The probe link is also made beside it, which leaves the platform's
        // content alone.
        fs::path const dir = top / "platform";
        write_file(outside / "a.nes", "someone else's");
        write_file(top / "picked.nes", "new rom");
        Document doc =
            platform(dir, game("A", "roms/a.nes") + game("B", "b.nes"), {{"roms/a.nes", "a"}, {"b.nes", "b"}});
        if (!testing::make_folder_link(outside.path(), top / "probe")) {
            GTEST_SKIP() << "links cannot be created here";
        }
        // Once the configuration is saved and nothing but the old files' removal is left, another
        // program swaps their folder for a link to a folder of its own: right before the removal,
        // after every check of the file by its path.
        bool swapped = false;
        os::faults::Scope faults;
        // The number of steps before the removal differs between the two operations, so the action
        // is attached to each step from 1 to 199 and decides for itself when its moment has come.
        for (int n = 1; n < 200; ++n) {
            os::faults::act_before(n, [&] {
                // Acts once only, and not before the saved configuration has dropped the old path
                // and the import's work folder is gone. An earlier swap would hit the save instead
                // of the removal.
                if (swapped || read_file(dir / config_file_name).find("roms/a.nes") != std::string::npos ||
                    testing::holds_work_folder(dir, ".morvesk-import-")) {
                    return;
                }
                // Renaming keeps the original file within reach, so the test can show that neither
                // it nor the file behind the link was deleted.
                fs::rename(dir / "roms", dir / "moved");
                swapped = testing::make_folder_link(outside.path(), dir / "roms");
            });
        }
        Error const failure = caught([&] { c.operate(doc, top.path()); });
        // Without this the test could pass although the swap never took place.
        ASSERT_TRUE(swapped);
        EXPECT_EQ(failure.code, "IO_DELETE");
        EXPECT_EQ(read_file(outside / "a.nes"), "someone else's");
        EXPECT_EQ(read_file(dir / "moved/a.nes"), "a");
    }
}

// Three failures at different depths: the edit cannot change games written as an inline array, the
// save finds a configuration that differs from the loaded one, and the second step, the write,
// runs out of space. In each case the document must stay usable, so its text, its parsed games and
// the file on disk are checked.
TEST(DeleteGames, FailedSaveLeavesTheDocumentAsItWas) {
    struct Case {
        char const* title;
        std::string games;
        std::function<void(fs::path const&)> arrange;
        char const* code;
    } const cases[] = {
        {"inline games", "games = [{ name = \"A\", file = \"a.nes\" }, { name = \"B\", file = \"b.nes\" }]\n",
         [](fs::path const&) {}, "EDIT_INLINE"},
        {"changed by another program", game("A", "a.nes") + game("B", "b.nes"),
         [](fs::path const& dir) { write_file(dir / config_file_name, "platform = \"NES\"\ngames = []\n"); },
         "CONFLICT"},
        {"write fails", game("A", "a.nes") + game("B", "b.nes"),
         [](fs::path const&) { os::faults::fail_at(2, std::make_error_code(std::errc::no_space_on_device)); },
         "IO_WRITE"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        Document doc = platform(dir.path(), c.games, {{"a.nes", "a"}, {"b.nes", "b"}});
        std::string const text = doc.text;
        // Planned before the fault is set, so the steps counted belong to the deletion alone.
        std::vector<std::string> const plan = plan_game_deletion(doc, 0);
        os::faults::Scope faults;
        c.arrange(dir.path());
        EXPECT_EQ(caught([&] { delete_games(doc, {0}, plan); }).code, c.code);
        // The document still holds both games, its tree parsed from its unchanged text.
        EXPECT_EQ(doc.text, text);
        EXPECT_EQ(names(doc), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(read_file(dir / "a.nes"), "a");
    }
}

TEST(DeleteGames, FolderThatCannotBeExaminedIsReported) {
    TempDir dir;
    Document doc = platform(dir.path(), game("A", "a.nes") + game("B", "b.nes"),
                            {{"a.nes", "a"}, {"b.nes", "b"}, {"media/A/cover.png", "c"}});
    os::faults::Scope faults;
    // The save takes four steps (create, write, flush, replace); then two files are deleted.
    std::vector<std::string> const plan = plan_game_deletion(doc, 0);
    ASSERT_EQ(plan.size(), 2U);
    // Four steps of the save and two deletions make six, so the seventh is the first to touch the
    // folder media/A.
    os::faults::fail_at(7, std::make_error_code(std::errc::permission_denied));
    Error const failure = caught([&] { delete_games(doc, {0}, plan); });
    EXPECT_EQ(failure.code, "IO_DELETE");
    EXPECT_TRUE(std::string(failure.what()).starts_with("游戏记录已移除，但媒体目录清理未完成：media/A\n"))
        << failure.what();
    // The record and the cover are gone although an error is reported; only the empty folder is
    // left over.
    EXPECT_EQ(names(doc), (std::vector<std::string>{"B"}));
    EXPECT_FALSE(fs::exists(dir / "media/A/cover.png"));
}

TEST(RemoveMissingRomGames, CoversGoRomsAndSavesStay) {
    TempDir dir;
    Document doc =
        platform(dir.path(),
                 game("A", "gone.nes", "video = \"media/A/v.mp4\"\n") + game("B", "b.nes") + game("C", "also-gone.cue"),
                 {{"b.nes", "b"}, {"media/A/cover.png", "c"}, {"media/A/v.mp4", "v"}});
    std::string const before = read_file(dir / config_file_name);
    // An empty selection must not rewrite the configuration.
    remove_missing_rom_games(doc, {});
    EXPECT_EQ(read_file(dir / config_file_name), before);

    EXPECT_EQ(missing_rom_games(doc), (std::vector<std::uint64_t>{0, 2}));
    // A's cover is not recorded, only found by the default layout, and it goes together with the
    // recorded video. That empties media/A, so the folder goes too.
    remove_missing_rom_games(doc, missing_rom_games(doc));
    EXPECT_EQ(names(doc), (std::vector<std::string>{"B"}));
    EXPECT_FALSE(fs::exists(dir / "media/A"));
    EXPECT_TRUE(fs::exists(dir / "b.nes"));
    // Index 0 is valid, as B is still there; the repetition alone is refused.
    EXPECT_EQ(caught([&] { remove_missing_rom_games(doc, {0, 0}); }).code, "SELECTION_INVALID");
}

} // namespace
} // namespace vorn

namespace vorn {
namespace {

// A copy of a platform folder as the device library mirrors a handheld: the configuration and
// the disc lists with their bytes, every other file an empty placeholder.
void mirror_with_placeholders(fs::path const& from, fs::path const& to) {
    // The iterator yields a folder before its contents, so each target folder exists by the time a
    // file is written into it.
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(from)) {
        fs::path const place = to / entry.path().lexically_relative(from);
        if (entry.is_directory()) {
            fs::create_directories(place);
            continue;
        }
        std::string const name = generic_utf8(entry.path().filename());
        // The planners read the configuration and the disc lists, so these need their real bytes;
        // of other files they may use only the presence.
        bool const kept = name == config_file_name || name.ends_with(".cue") || name.ends_with(".m3u");
        write_file(place, kept ? read_file(entry.path()) : std::string());
    }
}

// What every planner answers for a platform, game by game, as one comparable text.
std::string planner_answers(Document const& doc) {
    // Joins the results of each planner into one text, so that two platforms can be compared at
    // once and a mismatch shows up readably. The number of missing games is part of it, because
    // placeholders must count as present files.
    std::string text;
    auto append = [&](char const* what, std::vector<std::string> const& paths) {
        text += what;
        for (std::string const& path : paths) {
            text += " " + path;
        }
        text += "\n";
    };
    for (std::uint64_t i = 0; i < game_count(doc); ++i) {
        append("plan", plan_game_deletion(doc, i));
        append("folders", exclusive_files(doc, {i}));
    }
    std::vector<std::uint64_t> const missing = missing_rom_games(doc);
    text += "missing " + std::to_string(missing.size()) + "\n";
    append("cleanup", plan_missing_rom_cleanup(doc, missing));
    append("cleanup folders", exclusive_files(doc, missing));
    return text;
}

// The playlist leads to two disc lists, and these to m1.bin and shared.bin. Luigi's list names
// shared.bin too, so Mario's plan leaves it out. Reaching that answer takes two levels of lists,
// which is what the mirror has to support with every track empty.
TEST(Planners, SameAnswersOnPlaceholderFiles) {
    TempDir real;
    TempDir mirror;
    Document const doc =
        platform(real.path(),
                 game("Mario", "roms/mario.m3u") + game("Luigi", "roms/luigi.cue", "cover = \"art/shared.png\"\n") +
                     game("Wario", "wario.nes", "cover = \"art/shared.png\"\nvideo = \"media/Wario/clip/w.mp4\"\n") +
                     game("Gone", "gone.nes", "video = \"media/Gone/v.mp4\"\n"),
                 {{"roms/mario.m3u", "mario1.cue\nmario2.cue\n"},
                  {"roms/mario1.cue", "FILE \"m1.bin\" BINARY\n"},
                  {"roms/mario2.cue", "FILE \"shared.bin\" BINARY\n"},
                  {"roms/m1.bin", "a first track of some length"},
                  {"roms/shared.bin", "a shared track"},
                  {"roms/luigi.cue", "FILE \"shared.bin\" BINARY\n"},
                  {"art/shared.png", "a shared picture"},
                  {"media/Mario/cover.webp", "mario cover"},
                  {"media/Mario/video.mp4", "mario video"},
                  {"wario.nes", "wario rom"},
                  {"media/Wario/clip/w.mp4", "wario video"},
                  {"media/Gone/v.mp4", "gone video"}});
    mirror_with_placeholders(real.path(), mirror.path());
    std::string const answers = planner_answers(doc);
    // The two expected lines pin down real answers first. Otherwise the comparison at the end
    // would also hold if both platforms wrongly gave empty plans.
    EXPECT_NE(answers.find("plan media/Mario/cover.webp media/Mario/video.mp4 roms/m1.bin roms/mario.m3u "
                           "roms/mario1.cue roms/mario2.cue\n"),
              std::string::npos)
        << answers;
    EXPECT_NE(answers.find("cleanup media/Gone/v.mp4\n"), std::string::npos) << answers;
    // The mirror is loaded from its own copied configuration, so its answers come from its own
    // files and not from the document of the real folder.
    EXPECT_EQ(planner_answers(load_platform(mirror.path())), answers);
}

} // namespace
} // namespace vorn
