// The body of opening a library from a folder: what it hands back, its reports and its
// cancellation, with a context of the test's own.

#include "tasks/open_library.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;
using testing::write_file;

// A folder as the status line shows it.
std::string shown(fs::path const& folder) {
    return generic_utf8(folder);
}

struct Library {
    TempDir dir;
    fs::path root;
    Library() {
        for (char const* platform : {"GBA", "SFC"}) {
            write_file(dir / (std::string(platform) + "/morvesk.toml"),
                       "platform = \"" + std::string(platform) + "\"\n\n[[games]]\nname = \"G\"\nfile = \"g.rom\"\n");
        }
        root = fs::canonical(dir.path());
    }
};

// A context that keeps every status text and cancels once `cancel_after` arrived.
struct Reports {
    std::atomic<bool> cancel{false};
    std::vector<std::string> texts;
    std::string cancel_after;
    int held = 0;
    TaskContext context() {
        TaskContext c;
        c.cancel = &cancel;
        c.status = [this](std::string_view text) {
            texts.emplace_back(text);
            if (texts.back() == cancel_after) {
                cancel = true;
            }
        };
        c.before_cancel_test = [this] { ++held; };
        return c;
    }
};

TEST(OpenLibraryFolder, HandsBackTheCanonicalRootAndItsPlatformsAndReportsEachVisitedFolder) {
    Library library;
    Reports reports;
    TaskResult result;
    open_library_folder(library.dir / "GBA/..", reports.context(), result);
    EXPECT_EQ(result.root, library.root);
    ASSERT_EQ(result.documents.size(), 2u);
    EXPECT_EQ(result.documents[0].root, library.root / "GBA");
    EXPECT_EQ(result.documents[1].root, library.root / "SFC");
    EXPECT_EQ(reports.texts, (std::vector<std::string>{shown(library.root), shown(library.root / "GBA"),
                                                       shown(library.root / "SFC")}));
    EXPECT_EQ(reports.held, 3);
    EXPECT_EQ(result.game_index, -1);
    EXPECT_TRUE(result.message.empty());

    // A folder with nothing in it is a library without platforms; a body without bridges still runs.
    TempDir empty;
    TaskResult none;
    open_library_folder(empty.path(), TaskContext{}, none);
    EXPECT_EQ(none.root, fs::canonical(empty.path()));
    EXPECT_TRUE(none.documents.empty());
}

TEST(OpenLibraryFolder, ACancellationBetweenTwoPlatformsStopsAtTheNextReport) {
    Library library;
    Reports reports;
    reports.cancel_after = shown(library.root / "GBA");
    TaskResult result;
    Error error = caught([&] { open_library_folder(library.root, reports.context(), result); });
    EXPECT_EQ(error.code, "CANCELLED");
    EXPECT_EQ(std::string(error.what()), cancelled_text);
    // The second platform is neither shown nor read.
    EXPECT_EQ(reports.texts, (std::vector<std::string>{shown(library.root), shown(library.root / "GBA")}));
    EXPECT_EQ(reports.held, 3);
    EXPECT_TRUE(result.documents.empty());
}

TEST(OpenLibraryFolder, AMissingFolderFailsWithTheFileSystemError) {
    TempDir dir;
    Reports reports;
    TaskResult result;
    EXPECT_THROW(open_library_folder(dir / "no such library", reports.context(), result), fs::filesystem_error);
    EXPECT_TRUE(reports.texts.empty());
}

} // namespace
} // namespace vorn::tasks
