/*
 * Compares a folder index with what the file system says of the same paths. Two helpers turn the
 * outcomes of both sides into the same set of strings, an error code or one of "file", "directory"
 * and "missing", so that plain string comparison covers refusals as well as answers. The index is
 * built after the files are written, and the lookups then go through find, with entries showing
 * the names as listed. Links are made only where the platform allows it, and a failure drops those
 * paths or skips the test.
 */
#include "importers/folder_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/paths.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using Kind = FolderIndex::Kind;
using testing::caught;
using testing::TempDir;
using testing::write_file;

// What resolve_in_root and the file system say of a path: the index must say the same.
std::string direct(fs::path const& root, std::string const& path) {
    fs::path found;
    Error e = caught([&] { found = resolve_in_root(root, path, false); });
    if (e.code != "NO_ERROR") {
        return e.code;
    }
    // The error_code overload keeps a missing path from throwing; it yields a status that is
    // neither file nor directory.
    std::error_code ignored;
    fs::file_status status = fs::status(found, ignored);
    return fs::is_regular_file(status) ? "file" : fs::is_directory(status) ? "directory" : "missing";
}

// An error raised by find becomes its code, so a refused path is told apart from one that is
// merely missing.
std::string indexed(FolderIndex& index, std::string const& path) {
    Kind kind = Kind::missing;
    Error e = caught([&] { kind = index.find(path); });
    if (e.code != "NO_ERROR") {
        return e.code;
    }
    return kind == Kind::file ? "file" : kind == Kind::directory ? "directory" : "missing";
}

TEST(FolderIndex, AnswersAsResolveInRoot) {
    TempDir dir;
    write_file(dir / "covers/A.png", "");
    write_file(dir / "covers/sub/B.jpg", "");
    write_file(dir / "file", "");
    std::error_code error;
    fs::create_directory_symlink(dir / "covers", dir / "linked", error);
    // The second link call overwrites the same error variable, so the first outcome must be saved
    // before it.
    bool links = !error;
    fs::create_symlink(dir / "covers/A.png", dir / "covers/L.png", error);
    links = links && !error;

    FolderIndex index(dir.path());
    EXPECT_EQ(index.root(), fs::canonical(dir.path()));
    std::vector<std::string> paths = {"covers",
                                      "covers/A.png",
                                      "covers/sub/B.jpg",
                                      "covers/none.png",
                                      "none/a.png",
                                      "file",
                                      "file/below",
                                      "covers/sub",
                                      "covers/A.png/x",
                                      "../x",
                                      "a//b",
                                      "CON/a.png",
                                      "covers/nul.txt",
                                      "/abs"};
    if (links) {
        paths.insert(paths.end(), {"linked", "linked/A.png", "linked/none/x", "covers/L.png"});
    }
    // Twice: the second round answers from what the first one listed.
    for (int round = 0; round < 2; ++round) {
        for (std::string const& path : paths) {
            EXPECT_EQ(indexed(index, path), direct(dir.path(), path)) << path << " round " << round;
        }
    }
}

TEST(FolderIndex, MatchesByPathKeyAndPrefersTheExactSpelling) {
    TempDir dir;
    write_file(dir / "Covers/Game.PNG", "");
    FolderIndex index(dir.path());
    EXPECT_EQ(index.find("covers/game.png"), Kind::file);
    EXPECT_EQ(index.find("COVERS/GAME.png."), Kind::file); // trailing dots, as Windows opens the name
    EXPECT_EQ(index.find("Covers/Game.PNG"), Kind::file);
    // The folder is asked for as "covers" although it is "Covers" on disk, and the entry keeps the
    // disk's spelling.
    auto& entries = index.entries("covers");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Game.PNG");
}

TEST(FolderIndex, SmallAndLargeFoldersAnswerAlike) {
    // A handful of entries are scanned, more are hashed: both must prefer the exact spelling and
    // otherwise take the first entry listed under the same path key.
    for (int fillers : {0, 3, 40}) {
        TempDir dir;
        for (int i = 0; i < fillers; ++i) {
            write_file(dir / "covers" / ("filler" + std::to_string(i) + ".png"), "");
        }
        write_file(dir / "covers/Game.png", "");
        write_file(dir / "outside.png", "");
        std::error_code error;
        // Where the file system ignores case, GAME.png already exists as Game.png, so this fails
        // and the test is skipped.
        fs::create_symlink(dir / "outside.png", dir / "covers/GAME.png", error);
        if (error) {
            GTEST_SKIP() << "links cannot be created here";
        }
        FolderIndex index(dir.path());
        EXPECT_EQ(indexed(index, "covers/Game.png"), "file") << fillers;
        // The exact spelling wins even though it is the link and a regular file shares its path
        // key.
        EXPECT_EQ(indexed(index, "covers/GAME.png"), "PATH_LINK") << fillers;
        EXPECT_EQ(indexed(index, "Covers/filler0.png"), fillers > 0 ? "file" : "missing") << fillers;
        EXPECT_EQ(indexed(index, "covers/none.png"), "missing") << fillers;
        auto const& entries = index.entries("covers");
        // The two extra entries are both spellings of the game; a link is listed like a file.
        EXPECT_EQ(entries.size(), static_cast<std::size_t>(fillers) + 2) << fillers;
        // Directory order is unspecified, so the expected winner for a third spelling is read from
        // the listing itself.
        auto first = std::find_if(entries.begin(), entries.end(), [](FolderIndex::Entry const& e) {
            return e.name == "Game.png" || e.name == "GAME.png";
        });
        ASSERT_NE(first, entries.end());
        EXPECT_EQ(indexed(index, "covers/game.PNG"), first->name == "Game.png" ? "file" : "PATH_LINK") << fillers;
    }
}

} // namespace
} // namespace vorn
