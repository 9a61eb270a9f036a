/*
 * Calls recover_operations directly on small platform trees and checks the error, its message and
 * the files left behind. RecoveryRow runs the shared table; the tests after it build by hand what
 * a row cannot express, such as malformed record names, links and files that turn up in the middle
 * of a move. The last two tests cover the reading of a manifest and the query for unfinished work,
 * which has to agree with what recovery does. Recovery is given only the platform's root, so
 * configuration and record must be on disk before the call.
 */
#include "library/recovery.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/os.hpp"
#include "library/tests/fixture.hpp"
#include "library/tests/recovery_cases.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::read_file;
using testing::RecordLayout;
using testing::RecoveryCase;
using testing::TempDir;
using testing::tree_picture;
using testing::write_file;
using testing::write_record;

// Success reads as "NO_ERROR", which lets finished and refused recoveries be compared in the same
// way.
std::string recovery_error(fs::path const& root) {
    return caught([&] { recover_operations(root); }).code;
}

class RecoveryRow : public ::testing::TestWithParam<RecoveryCase> {};

// Recovery may run again on a record it has already handled, so the second run must give the same
// result and move nothing. That includes failures: in the row with a file in both places, the
// first run moves b.nes, and the second reports the same conflict on the same tree.
TEST_P(RecoveryRow, EndsAsTheTableSaysAndAgainChangesNothing) {
    RecoveryCase const& c = GetParam();
    TempDir dir;
    testing::write_case(dir.path(), c);
    // Worked out before the recovery runs, because the row's changes are relative to the starting
    // tree.
    auto const expected = testing::expected_picture(tree_picture(dir.path()), c);

    EXPECT_EQ(recovery_error(dir.path()), c.error.empty() ? "NO_ERROR" : c.error);
    EXPECT_EQ(tree_picture(dir.path()), expected);

    EXPECT_EQ(recovery_error(dir.path()), c.error.empty() ? "NO_ERROR" : c.error);
    EXPECT_EQ(tree_picture(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Records, RecoveryRow, ::testing::ValuesIn(testing::recovery_cases()),
                         [](auto const& info) { return std::string(info.param.title); });

TEST(Recovery, MessagesNameTheRecordOrTheListedFile) {
    TempDir dir;
    // Equals neither copy in the record, so recovery can go neither forward nor back and names the
    // record it kept.
    write_file(dir / "morvesk.toml", testing::config_other);
    fs::path record = write_record(dir.path(), testing::trash({}, {"a.nes"}, {{"a.nes", "x"}}));
    Error e = caught([&] { recover_operations(dir.path()); });
    EXPECT_EQ(std::string(e.what()), "配置有外部变化，回收副本已保留：" + generic_utf8(record));

    TempDir other;
    write_file(other / "morvesk.toml", testing::config_before);
    // The file is listed but neither stored nor live. Here the message gives the path as the
    // manifest has it, not the record.
    write_record(other.path(), testing::trash({}, {"sub/a.nes"}));
    EXPECT_EQ(std::string(caught([&] { recover_operations(other.path()); }).what()), "恢复文件缺失：sub/a.nes");

    TempDir staged;
    write_file(staged / "morvesk.toml", testing::config_before);
    // b.nes is stored but not listed. The rollback cannot place it, and removing the record would
    // destroy it, so the record is kept and named.
    record = write_record(staged.path(), testing::staged_delete({}, {"a.nes"}, {{"a.nes", "x"}, {"b.nes", "y"}}));
    EXPECT_EQ(std::string(caught([&] { recover_operations(staged.path()); }).what()),
              "删除暂存记录不完整，请检查：" + generic_utf8(record));
}

// The cases miss the accepted form by upper case, by not being a UUID, by lacking hyphens and by
// one character too many. The error code depends on which of the two folders holds the record.
TEST(Recovery, RecordNamesMustBeLowerCaseUuids) {
    struct Case {
        char const* kind;
        char const* name;
        char const* code;
    } const cases[] = {
        {"trash", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9", "TRASH_INVALID"},
        {"trash", "not-a-record", "TRASH_INVALID"},
        {"delete", "0f1e2d3c4b5a49788695a4b3c2d1e0f9", "DELETE_INVALID"},
        {"delete", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9x", "DELETE_INVALID"},
    };
    for (Case const& c : cases) {
        TempDir dir;
        // The folder is empty: its name alone is enough for the refusal.
        fs::create_directories(dir.path() / ".morvesk" / c.kind / c.name);
        EXPECT_EQ(recovery_error(dir.path()), c.code) << c.name;
        // The query refuses the same names, so a malformed record cannot pass for having nothing
        // left to do.
        EXPECT_EQ(caught([&] { has_unfinished_operations(dir.path()); }).code, c.code) << c.name;
    }
    // Plain files beside the records are ignored, and the delete folder stays because it is not
    // empty.
    TempDir stray;
    write_file(stray / ".morvesk/trash/notes.txt", "left by hand");
    write_file(stray / ".morvesk/delete/notes.txt", "left by hand");
    EXPECT_EQ(recovery_error(stray.path()), "NO_ERROR");
    EXPECT_TRUE(fs::exists(stray / ".morvesk/delete/notes.txt"));
}

// The target carries COMMITTED, the marker that makes recovery remove a deletion record. If the
// link were entered, the folder outside would be emptied.
TEST(Recovery, LinkedRecordFoldersAreNotEntered) {
    TempDir dir;
    TempDir outside;
    fs::create_directories(outside / "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    write_file(outside / "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9/COMMITTED", "");
    fs::create_directories(dir / ".morvesk/delete");
    // The link's own name is a valid record name, so it is passed over for being a link and not
    // refused for its name.
    if (!testing::make_folder_link(outside / "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9",
                                   dir / ".morvesk/delete/0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f8")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    EXPECT_EQ(recovery_error(dir.path()), "NO_ERROR");
    EXPECT_TRUE(fs::exists(outside / "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9/COMMITTED"));
}

TEST(Recovery, FinishingARecordRemovesALinkInsideItButNotWhatItPointsTo) {
    TempDir dir;
    TempDir outside;
    write_file(outside / "precious.sav", "keep me");
    // No morvesk.toml is written: a committed deletion is finished without looking at the
    // configuration.
    fs::path record = write_record(dir.path(), testing::staged_delete({"COMMITTED"}, {"a.nes"}, {{"a.nes", "x"}}));
    if (!testing::make_folder_link(outside.path(), record / "files" / "linked")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    EXPECT_EQ(recovery_error(dir.path()), "NO_ERROR");
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(read_file(outside / "precious.sav"), "keep me");
}

// The callback runs just before the first change to the disk, after recovery has found the target
// free. A plain POSIX rename would replace the new file silently; the move has to fail instead,
// leaving both files with their own content.
TEST(Recovery, AFileThatAppearsBeforeAMoveIsNeverOverwritten) {
    // Trash roll forward: the listed file's stored place is taken between the check and the move.
    TempDir dir;
    write_file(dir / "morvesk.toml", testing::config_after);
    write_file(dir / "a.nes", "rom a");
    // The stored other.nes makes the record's files folder exist already. Without it, the first
    // change would be creating that folder, and the callback would run ahead of the move it is
    // meant to disturb.
    fs::path record = write_record(dir.path(), testing::trash({}, {"a.nes"}, {{"other.nes", "o"}}));
    {
        // The inner block ends the fault scope before the files are read back.
        os::faults::Scope faults;
        os::faults::act_before(1, [&] { write_file(record / "files/a.nes", "arrived meanwhile"); });
        EXPECT_THROW(recover_operations(dir.path()), fs::filesystem_error);
    }
    EXPECT_EQ(read_file(record / "files/a.nes"), "arrived meanwhile");
    EXPECT_EQ(read_file(dir / "a.nes"), "rom a");

    // Delete rollback: the live place is taken between the checks and the move.
    TempDir staged;
    write_file(staged / "morvesk.toml", testing::config_before);
    record = write_record(staged.path(), testing::staged_delete({}, {"a.nes"}, {{"a.nes", "rom a"}}));
    {
        os::faults::Scope faults;
        os::faults::act_before(1, [&] { write_file(staged / "a.nes", "arrived meanwhile"); });
        EXPECT_THROW(recover_operations(staged.path()), fs::filesystem_error);
    }
    EXPECT_EQ(read_file(staged / "a.nes"), "arrived meanwhile");
    EXPECT_EQ(read_file(record / "files/a.nes"), "rom a");
}

// An empty delete folder is a leftover with no record behind it, whereas the trash folder is kept
// even when empty.
TEST(Recovery, EmptyDeleteFolderIsRemovedAndTheTrashFolderKept) {
    TempDir dir;
    fs::create_directories(dir / ".morvesk/delete");
    fs::create_directories(dir / ".morvesk/trash");
    EXPECT_EQ(recovery_error(dir.path()), "NO_ERROR");
    EXPECT_FALSE(fs::exists(dir / ".morvesk/delete"));
    EXPECT_TRUE(fs::is_directory(dir / ".morvesk/trash"));
}

// Two spellings that Windows treats as one file count as duplicates: "Game.nes" and "game.NES", or
// "game.nes" and "game.nes." with its trailing dot. Configuration files and anything below
// .morvesk are protected, so a record cannot have them moved. Paths that are malformed or leave
// the platform are reported under path codes of their own.
TEST(ReadOperationManifest, RefusesUnusableLists) {
    struct Case {
        // Four backslashes in the source are two in the TOML text and one in the parsed path.
        char const* manifest;
        char const* code;
        char const* message;
    } const cases[] = {
        {"files = [\"a.nes\", \"sub/b.nes\"]\n", "NO_ERROR", ""},
        {"paths = []\n", "RECOVERY_REQUIRED", "操作记录缺少文件清单"},
        {"files = \"a.nes\"\n", "RECOVERY_REQUIRED", "操作记录缺少文件清单"},
        {"files = [\"a.nes\", 3]\n", "RECOVERY_REQUIRED", "操作记录路径无效"},
        {"files = [\"Game.nes\", \"game.NES\"]\n", "RECOVERY_REQUIRED", "操作记录路径重复或受保护"},
        {"files = [\"game.nes\", \"game.nes.\"]\n", "RECOVERY_REQUIRED", "操作记录路径重复或受保护"},
        {"files = [\"Morvesk.toml\"]\n", "RECOVERY_REQUIRED", "操作记录路径重复或受保护"},
        {"files = [\"metadata.txt\"]\n", "RECOVERY_REQUIRED", "操作记录路径重复或受保护"},
        {"files = [\".morvesk/x\"]\n", "RECOVERY_REQUIRED", "操作记录路径重复或受保护"},
        {"files = [\"../outside.nes\"]\n", "PATH_OUTSIDE_ROOT", nullptr},
        {"files = [\"/abs.nes\"]\n", "PATH_INVALID", nullptr},
        {"files = [\"a\\\\b.nes\"]\n", "PATH_INVALID", nullptr},
        {"files = [\n", "TOML_SYNTAX", nullptr},
    };
    for (Case const& c : cases) {
        TempDir dir;
        write_file(dir / "manifest.toml", c.manifest);
        Error e = caught([&] { read_operation_manifest(dir.path()); });
        EXPECT_EQ(e.code, c.code) << c.manifest;
        // A null message means that only the code is checked; the empty one belongs to the case
        // that succeeds.
        if (c.message != nullptr && *c.message != '\0') {
            EXPECT_EQ(std::string(e.what()), c.message) << c.manifest;
        }
    }
    TempDir dir;
    write_file(dir / "manifest.toml", "files = [\"b.nes\", \"A/a.nes\"]\n");
    // The list keeps the manifest's order and spelling, although duplicates are found without
    // regard to case.
    EXPECT_EQ(read_operation_manifest(dir.path()), (std::vector<std::string>{"b.nes", "A/a.nes"}));
    TempDir none;
    // The reader treats a missing manifest as an error, whereas recovery has outcomes of its own
    // for records without one.
    EXPECT_EQ(caught([&] { read_operation_manifest(none.path()); }).code, "FILE_MISSING");
}

// Unfinished means that recovery would still act. Stale restore copies count because they would be
// dropped, and a deletion record counts even when committed because it still has to be removed. A
// restore without its manifest does not, since recovery leaves it alone.
TEST(HasUnfinishedOperations, OnlyWhatRecoveryWouldStillActOn) {
    struct Case {
        char const* title;
        RecordLayout record;
        bool unfinished;
    } const cases[] = {
        {"rolled back", testing::trash({"ROLLED_BACK"}, {"a.nes"}), false},
        {"committed", testing::trash({"COMMITTED"}, {"a.nes"}), false},
        {"committed with stale copies", testing::with_restore_copies(testing::trash({"COMMITTED"}, {"a.nes"})), true},
        {"uncommitted", testing::trash({}, {"a.nes"}), true},
        {"restoring", testing::trash({"COMMITTED", "RESTORING"}, {"a.nes"}), true},
        {"restoring without manifest", testing::without_manifest(testing::trash({"COMMITTED", "RESTORING"}, {})),
         false},
        {"delete record", testing::staged_delete({"COMMITTED"}, {}), true},
    };
    for (auto const& c : cases) {
        TempDir dir;
        write_file(dir / "morvesk.toml", testing::config_after);
        write_record(dir.path(), c.record);
        auto const before = tree_picture(dir.path());
        EXPECT_EQ(has_unfinished_operations(dir.path()), c.unfinished) << c.title;
        // The query must only look: the tree is the same afterwards, even where the answer is
        // true.
        EXPECT_EQ(tree_picture(dir.path()), before) << c.title;
    }
    TempDir empty;
    fs::create_directories(empty / ".morvesk/delete");
    // Recovery would remove this empty folder, but no operation is waiting in it, so the answer is
    // false.
    EXPECT_FALSE(has_unfinished_operations(empty.path()));
}

} // namespace
} // namespace vorn
