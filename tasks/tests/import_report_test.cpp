// The import report: the bytes of its file, where it goes and when it does not, and the texts of
// the window's report.

#include "tasks/import_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/uuid.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using testing::make_folder_link;
using testing::read_file;
using testing::TempDir;

std::vector<fs::path> reports_in(fs::path const& root) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (auto const& entry : fs::directory_iterator(root / ".morvesk/import-reports", ignored)) {
        files.push_back(entry.path());
    }
    return files;
}

TEST(ImportReport, BytesAreTheMarkTheSummaryAnEmptyLineAndEachNoteWithItsLineEnd) {
    std::vector<std::string> const notes = {"GBA · 缺少 ROM：a.gba", "GBA · 缺少封面：b", "SNES · two\nlines"};
    EXPECT_EQ(import_report_bytes("导入完成 · 新增 1 款 · 替换 0 款 · 跳过 1 款", notes),
              "\xEF\xBB\xBF导入完成 · 新增 1 款 · 替换 0 款 · 跳过 1 款\r\n\r\n"
              "GBA · 缺少 ROM：a.gba\r\nGBA · 缺少封面：b\r\nSNES · two\nlines\r\n");
    // A failed import has no summary.
    EXPECT_EQ(import_report_bytes("", {"x"}), "\xEF\xBB\xBF\r\n\r\nx\r\n");
    EXPECT_EQ(import_notes_text({"a", "b"}), "a\r\nb\r\n");
}

TEST(ImportReport, IsWrittenUnderTheLibraryWithANewNameUnlessThereAreNoNotes) {
    TempDir library;
    fs::path const root = fs::canonical(library.path());
    EXPECT_TRUE(write_import_report(root, "summary", {}).empty());
    EXPECT_FALSE(fs::exists(root / ".morvesk"));

    fs::path first = write_import_report(root, "summary", {"one", "two", "three"});
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.parent_path(), root / ".morvesk/import-reports");
    EXPECT_EQ(first.extension(), ".txt");
    EXPECT_TRUE(is_lower_uuid(first.stem().string()));
    EXPECT_EQ(read_file(first), import_report_bytes("summary", {"one", "two", "three"}));

    // Another import, another file; the first stays.
    fs::path second = write_import_report(root, "", {"x"});
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(reports_in(root).size(), 2u);
    EXPECT_EQ(read_file(first), import_report_bytes("summary", {"one", "two", "three"}));
}

TEST(ImportReport, AReservedFolderThatIsALinkOrCannotBeMadeGetsNoReport) {
    TempDir library;
    TempDir elsewhere;
    fs::path const root = fs::canonical(library.path());
    if (!make_folder_link(elsewhere.path(), root / ".morvesk")) {
        GTEST_SKIP() << "no links here";
    }
    EXPECT_TRUE(write_import_report(root, "summary", {"note"}).empty());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    // ".morvesk" is a file: the folder cannot be made.
    TempDir other;
    testing::write_file(other / ".morvesk", "not a folder");
    EXPECT_TRUE(write_import_report(other.path(), "summary", {"note"}).empty());
    EXPECT_EQ(read_file(other / ".morvesk"), "not a folder");
}

TEST(ImportReport, ContentCountsTheNotesAndSaysWhereTheFullRecordIs) {
    EXPECT_EQ(import_report_content("", 3, true), "有 3 项导入提示。完整记录已保存在游戏库中。");
    EXPECT_EQ(import_report_content("", 1, false), "有 1 项导入提示。");
    EXPECT_EQ(import_report_content("请手动复制", 2, false), "请手动复制\n\n有 2 项导入提示。");
}

TEST(ImportReport, TheFallbackBoxListsAFewNotesAndCountsTheRest) {
    // Few notes: all of them, and the empty lines stand even without a notice.
    EXPECT_EQ(import_report_fallback_text("s", "", {"a", "b"}, true), "s\n\n\n\na\r\nb\r\n");

    // Many: as many lines as the box takes, then how many more; the count of the rest.
    std::vector<std::string> many;
    for (int i = 0; i < 50000; ++i) {
        many.push_back("GBA · 缺少 ROM：game-" + std::to_string(i) + ".gba");
    }
    std::string text = import_report_fallback_text("s", "n", many, true);
    std::string const head = "s\n\nn\n\n";
    ASSERT_EQ(text.rfind(head, 0), 0u);
    std::string expected = head;
    for (std::size_t i = 0; i < fallback_note_lines; ++i) {
        expected += many[i] + "\r\n";
    }
    expected +=
        "……另有 " + std::to_string(many.size() - fallback_note_lines) + " 项导入提示未列出。完整记录已保存在游戏库中。";
    EXPECT_EQ(text, expected);

    // Long notes: the byte limit ends the list first; without a file nothing points to it.
    std::vector<std::string> long_notes(10, std::string(1500, 'x'));
    text = import_report_fallback_text("s", "", long_notes, false);
    EXPECT_LE(text.size(), fallback_note_bytes + 200);
    EXPECT_NE(text.find("……另有 8 项导入提示未列出。"), std::string::npos);
    EXPECT_EQ(text.find("完整记录"), std::string::npos);

    // One note larger than the box: its start, cut between characters.
    std::string huge;
    for (int i = 0; i < 3000; ++i) {
        huge += "缺";
    }
    text = import_report_fallback_text("s", "", {huge, "next"}, false);
    EXPECT_LE(text.size(), fallback_note_bytes + 200);
    EXPECT_NE(text.find("缺…\r\n……另有 1 项导入提示未列出。"), std::string::npos);
}

} // namespace
} // namespace vorn::tasks
