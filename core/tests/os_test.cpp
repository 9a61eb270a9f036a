/*
 * Checks file operations against a real temporary folder, together with the fault switch that sits
 * in front of them. Calls that change the disk count as mutations, and while a faults::Scope lives
 * a test can make the nth one fail, run an action before it or cut the power there. The first
 * tests prove that switch on a small sequence; the rest cover moves, flushes, replacements, held
 * folders and files, listings, links and letter case. Where a call returns an error_code, it is
 * true on failure, so EXPECT_FALSE means that the call worked.
 */
#include "core/os.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/text.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A small multi-step change: make a folder, write a file into it, move it to its final name.
void three_step_change(fs::path const& root) {
    // A failure becomes an exception and ends the change at the first step that failed; the steps
    // before it are not undone.
    if (auto e = os::create_directory(root / "d")) {
        throw std::system_error(e);
    }
    os::File file;
    if (auto e = os::create_new_file(root / "d" / "new.tmp", file)) {
        throw std::system_error(e);
    }
    if (auto e = os::write_all(file, "payload")) {
        throw std::system_error(e);
    }
    if (auto e = os::flush(file)) {
        throw std::system_error(e);
    }
    // Closed before the move, since Windows refuses to rename a file that is open without delete
    // sharing. Closing adds nothing to the mutation count.
    file.close();
    if (auto e = os::move_no_replace(root / "d" / "new.tmp", root / "d" / "final.txt")) {
        throw std::system_error(e);
    }
}

TEST(Faults, CountsEveryMutationOfAnOperation) {
    TempDir dir;
    os::faults::Scope scope;
    three_step_change(dir.path());
    // The folder, the new file, the write, the flush and the move make five.
    EXPECT_EQ(os::faults::mutations(), 5U);
    EXPECT_EQ(read_file(dir / "d/final.txt"), "payload");
}

TEST(Faults, InjectedFailureDoesNothingAndLaterCallsProceed) {
    TempDir dir;
    os::faults::Scope scope;
    // Plans count from 1, so the second call fails and creates nothing, while the first and third
    // work as usual.
    os::faults::fail_at(2, std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(os::create_directory(dir / "a"), std::error_code{});
    EXPECT_EQ(os::create_directory(dir / "b"), std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(os::create_directory(dir / "c"), std::error_code{});
    EXPECT_TRUE(fs::is_directory(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_TRUE(fs::is_directory(dir / "c"));
}

// A write that the system splits into pieces, and (on POSIX) writes and flushes that a signal cuts
// short, carry on to the same result: nothing fails, nothing is lost and each call counts once.
TEST(Faults, SplitAndInterruptedCallsCarryOn) {
    // A limit of 3 bytes sends the 7 bytes of "payload" as 3, 3 and 1, and a limit of 1 as seven
    // writes. The true argument below adds the interruptions.
    for (std::size_t const most : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(most);
        TempDir dir;
        os::faults::Scope scope;
        os::faults::slow_calls(most, true);
        three_step_change(dir.path());
        EXPECT_EQ(os::flush_folder(dir / "d"), std::error_code{});
        EXPECT_EQ(os::faults::mutations(), 6U);
        EXPECT_EQ(read_file(dir / "d/final.txt"), "payload");
    }
}

TEST(Faults, PlansAccumulateAndActionsRunJustBefore) {
    TempDir dir;
    os::faults::Scope scope;
    os::faults::fail_at(1, std::make_error_code(std::errc::io_error));
    os::faults::fail_at(3, std::make_error_code(std::errc::permission_denied));
    bool saw_b = true;
    // The action runs even though the third mutation is planned to fail. By then b exists, because
    // the first plan hit only a.
    os::faults::act_before(3, [&] { saw_b = fs::exists(dir / "b"); });
    EXPECT_EQ(os::create_directory(dir / "a"), std::make_error_code(std::errc::io_error));
    EXPECT_EQ(os::create_directory(dir / "b"), std::error_code{});
    EXPECT_EQ(os::create_directory(dir / "c"), std::make_error_code(std::errc::permission_denied));
    EXPECT_TRUE(saw_b);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "c"));
    // Failed mutations count too, or the plan for the third call would slip to a later one.
    EXPECT_EQ(os::faults::mutations(), 3U);
}

TEST(Faults, PowerCutFreezesTheDiskAtEveryStep) {
    // The sweep every multi-file operation gets: count its mutations, then cut before each one.
    std::uint64_t count = 0;
    {
        // A run without faults gives the number of steps. The folder and the scope end with this
        // block, so each round of the sweep starts with a fresh count and an empty folder.
        TempDir dir;
        os::faults::Scope scope;
        three_step_change(dir.path());
        count = os::faults::mutations();
    }
    for (std::uint64_t n = 1; n <= count; ++n) {
        TempDir dir;
        os::faults::Scope scope;
        // Cutting at n means that steps 1 to n - 1 were done and step n was not. With n = 3 the
        // file exists but is empty, with 4 it holds the payload, and with 5 it is flushed but
        // still called new.tmp.
        os::faults::cut_power_at(n);
        EXPECT_THROW(three_step_change(dir.path()), os::faults::PowerCut) << n;
        EXPECT_TRUE(os::faults::power_is_cut());
        // Later mutations are not performed either.
        EXPECT_THROW(os::create_directory(dir / "late"), os::faults::PowerCut);
        EXPECT_FALSE(fs::exists(dir / "late"));
        EXPECT_EQ(fs::exists(dir / "d"), n > 1) << n;
        EXPECT_EQ(fs::exists(dir / "d/new.tmp"), n > 2 && n <= 5) << n;
        if (n > 2 && n <= 5) {
            EXPECT_EQ(read_file(dir / "d/new.tmp"), n > 3 ? "payload" : "") << n;
        }
        EXPECT_FALSE(fs::exists(dir / "d/final.txt")) << n;
    }
}

TEST(Os, MoveNeverReplaces) {
    using Move = std::error_code (*)(fs::path const&, fs::path const&);
    for (Move const move : {Move(&os::move_no_replace), Move(&os::move_no_replace_batched)}) {
        TempDir dir;
        write_file(dir / "a.txt", "a");
        write_file(dir / "b.txt", "b");
        // True is an error here: the target exists, and both files must keep their contents.
        EXPECT_TRUE(move(dir / "a.txt", dir / "b.txt"));
        EXPECT_EQ(read_file(dir / "a.txt"), "a");
        EXPECT_EQ(read_file(dir / "b.txt"), "b");
        EXPECT_FALSE(move(dir / "a.txt", dir / "c.txt"));
        EXPECT_FALSE(fs::exists(dir / "a.txt"));
        EXPECT_EQ(read_file(dir / "c.txt"), "a");
        fs::create_directories(dir / "folder/inner");
        EXPECT_FALSE(move(dir / "folder", dir / "moved"));
        EXPECT_TRUE(fs::is_directory(dir / "moved/inner"));
        write_file(dir / "sub/x.txt", "x");
        EXPECT_FALSE(move(dir / "sub/x.txt", dir / "moved/x.txt"));
        EXPECT_EQ(read_file(dir / "moved/x.txt"), "x");
    }
}

// A file written and closed is flushed again by name: one step, which leaves the file as it was
// (contents, size, times, identity), carries on through a signal, and fails on a missing file or a
// link in its place.
TEST(Os, FlushingAClosedFileAgainChangesNothingElse) {
    TempDir dir;
    write_file(dir / "copy.bin", "staged bytes");
    os::FileInfo before;
    ASSERT_FALSE(os::entry_info(dir / "copy.bin", before));
    os::faults::Scope scope;
    os::faults::slow_calls(0, true);
    EXPECT_EQ(os::flush_file(dir / "copy.bin"), std::error_code{});
    EXPECT_EQ(os::faults::mutations(), 1U);
    os::FileInfo after;
    ASSERT_FALSE(os::entry_info(dir / "copy.bin", after));
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.last_write, before.last_write);
    EXPECT_EQ(after.file_index, before.file_index);
    EXPECT_EQ(read_file(dir / "copy.bin"), "staged bytes");
    // A plan counts from the moment it is made: one mutation has run already, and 1 means the next
    // one.
    os::faults::fail_at(1, std::make_error_code(std::errc::io_error));
    EXPECT_EQ(os::flush_file(dir / "copy.bin"), std::make_error_code(std::errc::io_error));
    os::faults::reset();
    EXPECT_TRUE(os::flush_file(dir / "missing.bin"));
#ifndef _WIN32
    fs::create_symlink(dir / "copy.bin", dir / "link.bin");
    EXPECT_TRUE(os::flush_file(dir / "link.bin"));
#endif
}

TEST(Os, FlushingAFolderIsAStepOfItsOwn) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    os::faults::Scope scope;
    EXPECT_FALSE(os::flush_folder(dir / "folder"));
    EXPECT_EQ(os::faults::mutations(), 1U);
    os::faults::fail_at(1, std::make_error_code(std::errc::io_error));
    EXPECT_EQ(os::flush_folder(dir / "folder"), std::make_error_code(std::errc::io_error));
    os::faults::reset();
#ifndef _WIN32
    EXPECT_TRUE(os::flush_folder(dir / "missing")); // Windows has nothing to open
#endif
}

TEST(Os, ReplaceNeedsAnExistingTarget) {
    TempDir dir;
    write_file(dir / "new.tmp", "new");
    // The target comes first, the replacement second. Without a target the call fails and leaves
    // new.tmp where it was.
    EXPECT_TRUE(os::replace_file(dir / "target.txt", dir / "new.tmp"));
    EXPECT_TRUE(fs::exists(dir / "new.tmp"));
    write_file(dir / "target.txt", "old");
    EXPECT_FALSE(os::replace_file(dir / "target.txt", dir / "new.tmp"));
    EXPECT_EQ(read_file(dir / "target.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
}

TEST(Os, ReplaceWithABackupKeepsTheReplacedFileInOneStep) {
    TempDir dir;
    write_file(dir / "target.txt", "old");
    write_file(dir / "staged", "new");
    os::FileInfo old;
    ASSERT_FALSE(os::entry_info(dir / "target.txt", old));
    {
        os::faults::Scope faults;
        ASSERT_FALSE(os::replace_file(dir / "target.txt", dir / "staged", dir / "kept.backup"));
        // Setting the old file aside and putting the new one in place count as one mutation, so no
        // planned cut can fall between them and leave the target missing.
        EXPECT_EQ(os::faults::mutations(), 1u);
    }
    EXPECT_EQ(read_file(dir / "target.txt"), "new");
    EXPECT_EQ(read_file(dir / "kept.backup"), "old");
    EXPECT_FALSE(fs::exists(dir / "staged"));
    os::FileInfo backup;
    ASSERT_FALSE(os::entry_info(dir / "kept.backup", backup));
    // The backup is the replaced file itself and not a copy: same identity, same time, and a link
    // count of 1, so no second name for it remains.
    EXPECT_EQ(backup.file_index, old.file_index);
    EXPECT_EQ(backup.last_write, old.last_write);
    EXPECT_EQ(backup.links, 1u);

    // A replacement that is not there changes nothing and leaves no backup behind.
    EXPECT_TRUE(os::replace_file(dir / "target.txt", dir / "none", dir / "second.backup"));
    EXPECT_EQ(read_file(dir / "target.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "second.backup"));
}

TEST(Os, HeldFoldersListAndRemoveWhatWasOpened) {
    TempDir dir;
    write_file(dir / "t/a.txt", "a");
    write_file(dir / "t/sub/b.txt", "b");
    write_file(dir / "file.txt", "f");
    os::HeldFolder top;
    // From here on the folder is reached through what was opened, not through its path, and its
    // entries are named relative to it.
    ASSERT_FALSE(os::open_folder(dir / "t", top));
    std::vector<os::ListedEntry> entries;
    ASSERT_FALSE(os::list_folder(top, entries));
    std::map<std::string, fs::file_type> listed;
    for (os::ListedEntry const& entry : entries) {
        listed[entry.name] = entry.type;
    }
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed.contains("a.txt") && listed.contains("sub"));
    os::FileInfo info;
    ASSERT_FALSE(os::entry_info(top, "a.txt", info));
    EXPECT_EQ(info.size, 1u);
    EXPECT_FALSE(info.directory);
#ifdef _WIN32
    // Held without delete sharing: nobody can rename the folder away meanwhile.
    std::error_code moved;
    fs::rename(dir / "t", dir / "elsewhere", moved);
    EXPECT_TRUE(moved);
#endif
    ASSERT_FALSE(os::remove_entry(top, "a.txt", info));
    os::HeldFolder sub;
    ASSERT_FALSE(os::open_folder(top, "sub", sub));
    ASSERT_FALSE(os::entry_info(sub, "b.txt", info));
    ASSERT_FALSE(os::remove_entry(sub, "b.txt", info));
    // Inner folder first: sub has to be gone before top is empty and can be removed.
    ASSERT_FALSE(os::remove_folder(sub));
    ASSERT_FALSE(os::remove_folder(top));
    EXPECT_FALSE(fs::exists(dir / "t"));

    os::HeldFolder not_folder;
    EXPECT_EQ(os::open_folder(dir / "file.txt", not_folder), std::errc::not_a_directory);
    std::error_code made;
    fs::create_directory_symlink(dir.path(), dir / "link", made);
    // An empty error means the link was made; Windows may refuse it without the needed privilege.
    // A link gives its own error instead of opening the folder it points to.
    if (!made) { // where links can be made
        os::HeldFolder link;
        EXPECT_EQ(os::open_folder(dir / "link", link), std::errc::too_many_symbolic_link_levels);
    }
}

TEST(Os, RemoveFileIfRemovesOnlyTheFileExamined) {
    TempDir dir;
    TempDir outside;
    write_file(dir / "p/a.rom", "planned");
    write_file(outside / "a.rom", "someone else's");
    fs::create_directories(dir / "p/folder");
    os::FileInfo planned;
    ASSERT_FALSE(os::entry_info(dir / "p/a.rom", planned));
    // The file index is the identity: it stays the same when the file is renamed, and the a.rom in
    // the other folder has a different one.
    auto is_planned = [&](os::FileInfo const& info) { return info.file_index == planned.file_index; };
    bool refused = false;
    // A no from the check is not an error: the call succeeds and reports it in refused. A folder
    // is refused below even though its check says yes.
    EXPECT_FALSE(os::remove_file_if(
        dir / "p/a.rom", [](os::FileInfo const&) { return false; }, refused));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(os::remove_file_if(
        dir / "p/folder", [](os::FileInfo const&) { return true; }, refused));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(fs::exists(dir / "p/folder"));
    EXPECT_TRUE(os::is_not_found(os::remove_file_if(dir / "p/none", is_planned, refused)));

    // The folder is swapped for a link to another folder just before the removal, as another
    // program could: the file found there is not the one examined before, and stays.
    std::error_code made;
    // The probe only shows whether links can be made here. The real swap has to wait for the
    // action.
    fs::create_directory_symlink(outside.path(), dir / "probe", made);
    if (!made) {
        fs::remove(dir / "probe");
        os::faults::Scope faults;
        // Mutation 1 is the removal itself, so the swap happens right before it. The old path to
        // a.rom then leads to the file in the other folder.
        os::faults::act_before(1, [&] {
            fs::rename(dir / "p", dir / "p-moved");
            fs::create_directory_symlink(outside.path(), dir / "p");
        });
        std::error_code error = os::remove_file_if(dir / "p/a.rom", is_planned, refused);
        // The system may report an error or the check may say no; either is right as long as both
        // files stay.
        EXPECT_TRUE(error || refused);
        EXPECT_EQ(read_file(outside / "a.rom"), "someone else's");
        EXPECT_EQ(read_file(dir / "p-moved/a.rom"), "planned");
        // fs::remove deletes the link and not the folder behind it, so the moved folder can take
        // its old name back.
        fs::remove(dir / "p");
        fs::rename(dir / "p-moved", dir / "p");
    }
    EXPECT_FALSE(os::remove_file_if(dir / "p/a.rom", is_planned, refused));
    // The earlier refusals left this true, so a removal that works has to clear it.
    EXPECT_FALSE(refused);
    EXPECT_FALSE(fs::exists(dir / "p/a.rom"));
}

TEST(Os, HeldFilesShutOtherHoldersOut) {
    TempDir dir;
    os::File held;
    ASSERT_FALSE(os::create_held_file(dir / "record.part", held));
    EXPECT_TRUE(os::create_held_file(dir / "record.part", held)); // exclusive
    ASSERT_FALSE(os::write_all(held, "list = []\n"));
    os::File other;
    EXPECT_TRUE(os::is_held(os::open_held_file(dir / "record.part", other)));
    EXPECT_FALSE(other.is_open());
#ifdef _WIN32
    // No delete sharing: the file cannot be removed or renamed by its name meanwhile.
    std::error_code removed;
    fs::remove(dir / "record.part", removed);
    EXPECT_TRUE(removed);
#endif
    std::string bytes;
    // Reads the whole file from the start, although the write before it left off at the end.
    ASSERT_FALSE(os::read_all(held, bytes));
    EXPECT_EQ(bytes, "list = []\n");
    ASSERT_FALSE(os::rename_held_file(held, dir / "record.part", dir / "record.toml"));
    EXPECT_FALSE(fs::exists(dir / "record.part"));
    // The hold belongs to the open file and not to its name, so it survives the rename.
    EXPECT_TRUE(os::is_held(os::open_held_file(dir / "record.toml", other)));
    write_file(dir / "taken", "");
    EXPECT_TRUE(os::rename_held_file(held, dir / "record.toml", dir / "taken")); // never replaces
    EXPECT_TRUE(fs::exists(dir / "record.toml"));
    EXPECT_EQ(read_file(dir / "taken"), "");

    held.close();
    ASSERT_FALSE(os::open_held_file(dir / "record.toml", other));
    ASSERT_FALSE(os::read_all(other, bytes));
    EXPECT_EQ(bytes, "list = []\n");
    ASSERT_FALSE(os::remove_held_file(other, dir / "record.toml"));
    EXPECT_FALSE(other.is_open());
    EXPECT_FALSE(fs::exists(dir / "record.toml"));
    EXPECT_TRUE(os::is_not_found(os::open_held_file(dir / "record.toml", other)));
}

TEST(Os, CreateNewFileIsExclusive) {
    TempDir dir;
    write_file(dir / "x.txt", "keep");
    os::File file;
    EXPECT_TRUE(os::create_new_file(dir / "x.txt", file));
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(read_file(dir / "x.txt"), "keep");
}

TEST(Os, EntryInfoTellsFilesApart) {
    TempDir dir;
    write_file(dir / "a.bin", "12345");
    os::FileInfo a;
    ASSERT_FALSE(os::entry_info(dir / "a.bin", a));
    EXPECT_EQ(a.size, 5U);
    EXPECT_FALSE(a.directory);
    EXPECT_FALSE(a.reparse);
    EXPECT_EQ(a.links, 1U);
    EXPECT_GT(a.last_write, 116444736000000000ULL); // after 1970

    // A copy under the same name is another file.
    write_file(dir / "b.bin", "12345");
    ASSERT_FALSE(os::replace_file(dir / "a.bin", dir / "b.bin"));
    os::FileInfo replaced;
    ASSERT_FALSE(os::entry_info(dir / "a.bin", replaced));
    // Same name, size and bytes, but the index belongs to the file that was moved in, which is how
    // a swapped file can be noticed.
    EXPECT_NE(replaced.file_index, a.file_index);

    os::FileInfo folder;
    ASSERT_FALSE(os::entry_info(dir.path(), folder));
    EXPECT_TRUE(folder.directory);

    os::FileInfo missing;
    EXPECT_TRUE(os::entry_info(dir / "none", missing));
}

TEST(Os, LinksAreSeenWithoutFollowingThem) {
    TempDir dir;
    write_file(dir / "target.txt", "t");
    std::error_code error;
    EXPECT_FALSE(os::is_link(dir / "target.txt", error));
    // A missing entry is simply not a link, and error stays clear.
    EXPECT_FALSE(os::is_link(dir / "missing", error));
    EXPECT_FALSE(error);
    std::error_code made;
    fs::create_symlink(dir / "target.txt", dir / "link.txt", made);
    if (made) {
        GTEST_SKIP() << "symbolic links cannot be created here: " << made.message();
    }
    EXPECT_TRUE(os::is_link(dir / "link.txt", error));
    os::FileInfo info;
    ASSERT_FALSE(os::entry_info(dir / "link.txt", info));
    // entry_info describes the link itself, so reparse is set; a plain file such as a.bin in the
    // test above has it false.
    EXPECT_TRUE(info.reparse);
}

TEST(Os, ListingSaysWhatEachEntryIs) {
    TempDir dir;
    write_file(dir / "封面.png", "c");
    fs::create_directories(dir / "sub/inner");
    std::vector<os::ListedEntry> entries;
    EXPECT_FALSE(os::list_directory(dir / "sub/inner", entries));
    EXPECT_TRUE(entries.empty());
    std::error_code made;
    fs::create_directory_symlink(dir / "sub", dir / "linked", made);
    ASSERT_FALSE(os::list_directory(dir.path(), entries));
    std::map<std::string, os::ListedEntry> by_name;
    for (os::ListedEntry const& entry : entries) {
        by_name[entry.name] = entry;
    }
    ASSERT_EQ(by_name.size(), made ? 2u : 3u);
    // A listing may leave the kind of an entry unsaid; when it says, it must be right.
    os::ListedEntry const& file = by_name.at("封面.png");
    // link has three outcomes: 1 for a link, 0 for none and another value for not known. So the
    // file is checked against 1 and the link against 0, which lets the unknown value pass in both
    // cases.
    EXPECT_NE(file.link, 1);
    EXPECT_TRUE(file.type == fs::file_type::none || file.type == fs::file_type::regular);
    os::ListedEntry const& folder = by_name.at("sub");
    EXPECT_NE(folder.link, 1);
    EXPECT_TRUE(folder.type == fs::file_type::none || folder.type == fs::file_type::directory);
    if (!made) {
        os::ListedEntry const& link = by_name.at("linked");
        EXPECT_NE(link.link, 0);
        EXPECT_EQ(link.type, fs::file_type::none);
    }
    // Appended to what is there; a missing folder or a file is a failure.
    std::size_t before = entries.size();
    ASSERT_FALSE(os::list_directory(dir / "sub", entries));
    EXPECT_EQ(entries.size(), before + 1);
    EXPECT_TRUE(os::list_directory(dir / "missing", entries));
    EXPECT_TRUE(os::list_directory(dir / "封面.png", entries));
}

TEST(Os, InvariantLowerCase) {
    struct Case {
        char const* in;
        char const* out;
    };
    // Letters that every invariant mapping folds alike.
    Case const cases[] = {
        {"", ""},       {"ABC.Zip", "abc.zip"},   {"ÄÖÜ É", "äöü é"}, {"ΑΒΓ", "αβγ"},
        {"ДОМ", "дом"}, {"游戏 ROM", "游戏 rom"}, {"Ａ", "ａ"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(os::lower_invariant(c.in), c.out) << c.in;
    }
    // The literal is split because B is a hex digit and would otherwise be read into the escape.
    // The byte 0xFF is never valid UTF-8; it passes through unchanged while the letters around it
    // are lowered.
    EXPECT_EQ(os::lower_invariant("A\xFF"
                                  "B"),
              "a\xFF"
              "b");
}

TEST(Os, OrdinalComparisonIgnoringCase) {
    EXPECT_EQ(os::compare_ignore_case("Games", "gAMES"), 0);
    EXPECT_EQ(os::compare_ignore_case("Ä", "ä"), 0);
    // Raw bytes would put "B" (0x42) before "a" (0x61); with case ignored, a comes first.
    EXPECT_LT(os::compare_ignore_case("a", "B"), 0);
    EXPECT_GT(os::compare_ignore_case("b", "A"), 0);
    // When one text begins the other, the shorter comes first.
    EXPECT_LT(os::compare_ignore_case("abc", "abcd"), 0);
}

TEST(Os, FreeSpaceOfTheTemporaryFolder) {
    TempDir dir;
    std::error_code error;
    EXPECT_GT(os::free_space(dir.path(), error), 0U);
    EXPECT_FALSE(error);
}

} // namespace
} // namespace vorn
