/*
 * Runs the folder operations of library/tree.hpp against real temporary directories: remove_tree,
 * tree_holds_file and create_folders. The tests with links keep a second temporary directory
 * outside the tree, so that anything reached through a link would show up as a changed or missing
 * file there. Failures and interference in the middle of a deletion come from os::faults, which
 * lasts as long as its Scope object in the test.
 */
#include "library/tree.hpp"

#include <gtest/gtest.h>

#include "core/os.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(RemoveTree, DeletesEverythingBelowAndToleratesAMissingPath) {
    TempDir dir;
    write_file(dir / "t/a.txt", "a");
    write_file(dir / "t/sub/deeper/b.txt", "b");
    fs::create_directories(dir / "t/empty");
    remove_tree(dir / "t");
    EXPECT_FALSE(fs::exists(dir / "t"));
    // The second call finds no entry at the path, which remove_tree treats as already done.
    EXPECT_NO_THROW(remove_tree(dir / "t"));
    write_file(dir / "single.txt", "s");
    remove_tree(dir / "single.txt");
    EXPECT_FALSE(fs::exists(dir / "single.txt"));
}

TEST(RemoveTree, RemovesLinksWithoutEnteringThem) {
    TempDir dir;
    TempDir outside;
    write_file(outside / "keep/precious.sav", "keep me");
    write_file(outside / "file.txt", "file");
    write_file(dir / "t/a.txt", "a");
    if (!testing::make_folder_link(outside / "keep", dir / "t/folder-link") ||
        !testing::make_file_link(outside / "file.txt", dir / "t/file-link")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    ASSERT_TRUE(testing::make_folder_link(outside / "keep", dir / "top-link"));
    remove_tree(dir / "t");
    remove_tree(dir / "top-link");
    EXPECT_FALSE(fs::exists(dir / "t"));
    // The status of the link itself is read, because a plain exists() follows the link and would
    // also report false for one left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "top-link")));
    EXPECT_EQ(read_file(outside / "keep/precious.sav"), "keep me");
    EXPECT_EQ(read_file(outside / "file.txt"), "file");
}

TEST(RemoveTree, AFolderSwappedForALinkMeanwhileIsNeverFollowed) {
    TempDir dir;
    TempDir outside;
    write_file(dir / "t/sub/x.txt", "ours");
    write_file(outside / "x.txt", "someone else's");
    if (!testing::make_folder_link(outside.path(), dir / "probe")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    // The probe only finds out whether links can be made here; it must be gone before the real
    // scenario starts.
    fs::remove(dir / "probe");
    // Just before the first removal inside the folder, another program moves it away and puts a
    // link to its own folder in its place.
    bool swapped = false;
    os::faults::Scope faults;
    os::faults::act_before(1, [&] {
        std::error_code error;
        fs::rename(dir / "t/sub", dir / "moved", error); // refused where the folder is held
        // This stays false when the rename was refused, so the closing check on the link applies
        // only if the swap took place.
        swapped = !error && testing::make_folder_link(outside.path(), dir / "t/sub");
    });
    try {
        remove_tree(dir / "t");
    } catch (fs::filesystem_error const&) {
        // a swap can only make the deletion fail
    }
    EXPECT_EQ(read_file(outside / "x.txt"), "someone else's");
    if (swapped) {
        EXPECT_TRUE(fs::is_symlink(dir / "t/sub"));
    }
}

TEST(RemoveTree, StopsAtTheFirstFailureKeepingTheRest) {
    TempDir dir;
    write_file(dir / "t/a.txt", "a");
    write_file(dir / "t/b.txt", "b");
    os::faults::Scope faults;
    os::faults::fail_at(2, std::make_error_code(std::errc::permission_denied));
    EXPECT_THROW(remove_tree(dir / "t"), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "t"));
    // Listing order is unspecified, so the test counts the survivors instead of naming one: the
    // first of two removals succeeds, the second fails, and one file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "t"), fs::directory_iterator()), 1);
}

TEST(TreeHoldsFile, EmptyFoldersDoNotCount) {
    TempDir dir;
    EXPECT_FALSE(tree_holds_file(dir / "missing"));
    fs::create_directories(dir / "t/a/b");
    fs::create_directories(dir / "t/c");
    EXPECT_FALSE(tree_holds_file(dir / "t"));
    // A file of zero bytes still counts as a file.
    write_file(dir / "t/a/b/x", "");
    EXPECT_TRUE(tree_holds_file(dir / "t"));
    TempDir other;
    fs::create_directories(other / "t");
    if (testing::make_folder_link(dir.path(), other / "t/link")) {
        EXPECT_TRUE(tree_holds_file(other / "t"));
    }
}

TEST(CreateFolders, CreatesEachMissingFolder) {
    TempDir dir;
    fs::create_directories(dir / "a");
    create_folders(dir.path(), dir / "a/b/c");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // The path of the base relative to itself is ".", which create_folders skips, so nothing is
    // created.
    EXPECT_NO_THROW(create_folders(dir.path(), dir.path()));
    write_file(dir / "file", "");
    // The existing "file" is passed over as a component already present; creating "x" below it
    // then fails because its parent is no folder.
    EXPECT_THROW(create_folders(dir.path(), dir / "file/x"), fs::filesystem_error);
}

} // namespace
} // namespace vorn
