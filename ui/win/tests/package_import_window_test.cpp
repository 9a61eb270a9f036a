// Command 112 in the real main window: the package folder through the picker's hook, the game
// selection dialog driven from inside its modal loop, the task, the result in the platform list
// and the import report (its boxes answered through the dialog hooks).

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "tasks/import_report.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/selection_rules.hpp"
#include "ui/win/dialogs.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/package_import.hpp"
#include "ui/win/package_selection.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {
namespace {

namespace fs = std::filesystem;
using vorn::testing::read_file;
using vorn::testing::write_file;
using window_testing::platform_config;
using window_testing::pump;
using window_testing::pump_until;
using window_testing::text_of;
using window_testing::WarningBoxWatcher;

// What the import report's boxes were asked to show.
struct SeenReport {
    std::vector<std::pair<std::string, std::string>> boxes; // text, caption
    int dialogs = 0;
    std::wstring instruction;
    std::wstring content;
    std::wstring expanded;
    std::vector<int> buttons;
    bool fail_dialog = false;
};

class PackageImportWindow : public window_testing::LibraryWindowTest {
protected:
    PackageImportWindow() : LibraryWindowTest(L"package") {}

    void SetUp() override {
        LibraryWindowTest::SetUp();
        write_file(library_ / "SNES/morvesk.toml", platform_config("SNES", "1", {{"Kept", "kept.sfc"}}));
        write_file(library_ / "SNES/kept.sfc", "rom");
        // Pegasus metadata of three games.
        write_file(package_ / "metadata.pegasus.txt", "collection: Game Boy Advance\n\ngame: 甲\nfile: a.gba\n\n"
                                                      "game: 乙\nfile: b.gba\n\ngame: 丙\nfile: c.gba\n");
        for (char const* rom : {"a.gba", "b.gba", "c.gba"}) {
            write_file(package_ / rom, std::string("rom ") + rom);
        }
        faults::message_box = [this](std::wstring const& text, std::wstring const& caption, UINT) {
            seen_.boxes.emplace_back(narrow_utf16(text), narrow_utf16(caption));
            return IDOK;
        };
        faults::task_dialog = [this](TASKDIALOGCONFIG const& config) {
            ++seen_.dialogs;
            seen_.instruction = config.pszMainInstruction;
            seen_.content = config.pszContent;
            seen_.expanded = config.pszExpandedInformation;
            seen_.buttons.clear();
            for (UINT i = 0; i < config.cButtons; ++i) {
                seen_.buttons.push_back(config.pButtons[i].nButtonID);
            }
            TaskDialogAnswer answer;
            answer.result = seen_.fail_dialog ? E_FAIL : S_OK;
            answer.button = IDOK;
            return answer;
        };
        create_window();
        open_and_wait(root_);
    }
    void TearDown() override {
        faults::choose_package_folder = nullptr;
        faults::in_selection_dialog = nullptr;
        faults::message_box = nullptr;
        faults::task_dialog = nullptr;
        LibraryWindowTest::TearDown();
    }

    // Starts command 112 on `folder`, with `inside` run in the selection dialog once it opened
    // (by default: import every game), and waits for the task's end.
    void import_from(fs::path const& folder, std::function<void(HWND)> inside = {}) {
        dialog_opened_ = false;
        faults::choose_package_folder = [folder] { return std::optional<fs::path>(folder); };
        faults::in_selection_dialog = [this, inside](HWND dialog) {
            dialog_opened_ = true;
            if (inside) {
                inside(dialog);
            } else {
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
        };
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_import_package, BN_CLICKED), 0);
        ASSERT_TRUE(pump_until([] { return !g_task_running; }));
        pump();
    }

    std::vector<std::string> platform_names() const {
        std::vector<std::string> names;
        for (vorn::Document const& platform : g_platforms) {
            names.push_back(string_field(platform.table, "platform"));
        }
        return names;
    }

    std::vector<fs::path> reports() const {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (auto const& entry : fs::directory_iterator(root_ / ".morvesk/import-reports", ignored)) {
            files.push_back(entry.path());
        }
        return files;
    }

    vorn::testing::TempDir outside_;
    fs::path package_ = outside_ / "Pegasus";
    bool dialog_opened_ = false;
    SeenReport seen_;
};

TEST_F(PackageImportWindow, APegasusPackageOfThreeGamesImportsAsANewPlatform) {
    import_from(package_);
    EXPECT_TRUE(dialog_opened_);
    std::string const summary = "导入完成 · 新增 3 款 · 替换 0 款 · 跳过 0 款";
    EXPECT_EQ(narrow_utf16(text_of(g_status_label)), summary);
    // The whole list replaced, the new platform selected with its rows.
    EXPECT_EQ(platform_names(), (std::vector<std::string>{"SNES", "Game Boy Advance"}));
    ASSERT_EQ(g_selected_platform, 1);
    EXPECT_EQ(SendMessageW(control(id_platform_list), LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ListView_GetItemCount(control(id_game_list)), 3);
    EXPECT_EQ(read_file(g_platforms[1].root / "b.gba"), "rom b.gba");
    // No notes: the plain box with the summary, and no report file.
    ASSERT_EQ(seen_.boxes.size(), 1u);
    EXPECT_EQ(seen_.boxes[0], std::make_pair(summary, std::string("导入游戏库")));
    EXPECT_EQ(seen_.dialogs, 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(PackageImportWindow, TheLibraryFolderItselfEndsWithTheOverlapErrorBeforeAnythingIsRead) {
    // Spelled in another case, as Windows would open it all the same.
    std::wstring shouting = root_.native();
    CharUpperBuffW(shouting.data(), static_cast<DWORD>(shouting.size()));
    for (fs::path const& folder : {root_, fs::path(shouting), root_ / "SNES"}) {
        SCOPED_TRACE(generic_utf8(folder));
        WarningBoxWatcher watcher(20000);
        import_from(folder);
        EXPECT_FALSE(dialog_opened_);
        EXPECT_EQ(watcher.title(), L"Dalvane");
        std::string const text = narrow_utf16(watcher.text());
        EXPECT_EQ(text.rfind("来源不能包含当前游戏库，请选择独立的游戏包\n已完成 0 个平台 · ", 0), 0u) << text;
        EXPECT_EQ(platform_names(), std::vector<std::string>{"SNES"});
        EXPECT_TRUE(seen_.boxes.empty());
    }
}

TEST_F(PackageImportWindow, EscapeInTheDialogEndsWithCancelledAndChangesNothing) {
    WarningBoxWatcher watcher(3000);
    import_from(package_, [](HWND dialog) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id_selection_clear_all, BN_CLICKED), 0);
        // Nothing chosen: the import button is greyed and does nothing.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        PostMessageW(GetDlgItem(dialog, id_selection_search), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_TRUE(dialog_opened_);
    EXPECT_EQ(text_of(g_status_label), L"已取消");
    EXPECT_TRUE(watcher.title().empty()) << "no box for a cancellation";
    EXPECT_TRUE(seen_.boxes.empty());
    EXPECT_EQ(platform_names(), std::vector<std::string>{"SNES"});
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(PackageImportWindow, ClosingTheWindowWhileTheGamesAreChosenEndsTheDialogAndTheTask) {
    // The close box of the main window while the dialog runs: the task stops waiting, ends the
    // dialog, and only then its result arrives.
    import_from(package_, [](HWND) { SendMessageW(g_main_window, WM_CLOSE, 0, 0); });
    EXPECT_TRUE(dialog_opened_);
    EXPECT_TRUE(IsWindow(window_)) << "a running task only stops";
    EXPECT_EQ(text_of(g_status_label), L"已取消");
    EXPECT_EQ(platform_names(), std::vector<std::string>{"SNES"});

    // Destroyed outright while the dialog runs: the waiting task is answered and joined.
    bool opened = false;
    faults::in_selection_dialog = [&](HWND) {
        opened = true;
        DestroyWindow(g_main_window);
    };
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_import_package, BN_CLICKED), 0);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(window_); }));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(g_task_thread.joinable());
    // The result of a task joined at the window's end is dropped, so nothing sets the window idle
    // again: the program ends there.
    g_task_running = false;
}

TEST_F(PackageImportWindow, NotesGoToAReportFileUnlessTheReservedFolderIsALinkOrAFile) {
    // The second game's ROM is missing: skipped with a note.
    fs::remove(package_ / "b.gba");
    import_from(package_);
    std::string const summary = "导入完成 · 新增 2 款 · 替换 0 款 · 跳过 1 款";
    EXPECT_EQ(narrow_utf16(text_of(g_status_label)), summary);
    ASSERT_EQ(seen_.dialogs, 1);
    EXPECT_TRUE(seen_.boxes.empty());
    EXPECT_EQ(narrow_utf16(seen_.instruction), summary);
    EXPECT_EQ(narrow_utf16(seen_.content), "有 1 项导入提示。完整记录已保存在游戏库中。");
    EXPECT_EQ(seen_.buttons, (std::vector<int>{101, IDOK}));
    std::vector<fs::path> files = reports();
    ASSERT_EQ(files.size(), 1u);
    std::string const bytes = read_file(files[0]);
    std::string const note = narrow_utf16(seen_.expanded);
    EXPECT_EQ(note.rfind("Game Boy Advance · 乙：缺 ROM 或依赖，已跳过。", 0), 0u) << note;
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + summary + "\r\n\r\n" + note);

    // Without task dialogs: the plain box with the notes. Only 乙 again, into the platform that
    // exists now (the other two are registered there and would be asked about).
    auto only_the_missing_one = [](HWND dialog) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id_selection_clear_all, BN_CLICKED), 0);
        ListView_SetCheckState(GetDlgItem(dialog, id_selection_list), 1, TRUE);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    seen_.fail_dialog = true;
    import_from(package_, only_the_missing_one);
    ASSERT_EQ(seen_.boxes.size(), 1u);
    EXPECT_EQ(seen_.boxes[0].second, "导入提示");
    EXPECT_NE(seen_.boxes[0].first.find("乙：缺 ROM 或依赖"), std::string::npos) << seen_.boxes[0].first;
    EXPECT_EQ(reports().size(), 2u);

    // ".morvesk" a link: no file, and the dialog says nothing of one.
    seen_.fail_dialog = false;
    fs::remove_all(root_ / ".morvesk");
    std::error_code error;
    fs::create_directory_symlink(outside_.path(), root_ / ".morvesk", error);
    if (error) {
        // Where no link can be made (Wine), a file in its place: a folder that cannot be made.
        write_file(root_ / ".morvesk", "not a folder");
    }
    int const before = seen_.dialogs;
    import_from(package_, only_the_missing_one);
    ASSERT_EQ(seen_.dialogs, before + 1);
    EXPECT_EQ(narrow_utf16(seen_.content), "有 1 项导入提示。");
    EXPECT_EQ(seen_.buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(fs::exists(outside_ / "import-reports"));
}

TEST_F(PackageImportWindow, AFailureAfterAPlatformWithNotesShowsTheErrorThenTheNotes) {
    // Two library platforms of one name; the package's second platform bears it.
    write_file(library_ / "SNES2/morvesk.toml", platform_config("Snes", "2", {}));
    open_folder(root_);
    ASSERT_TRUE(pump_until([] { return !g_task_running; }));
    fs::remove(package_ / "b.gba");
    fs::path const two = outside_ / "Two";
    fs::create_directories(two);
    fs::copy(package_, two / "GBA", fs::copy_options::recursive);
    write_file(two / "SNES/morvesk.toml", platform_config("snes", "", {{"One", "one.sfc"}}));
    write_file(two / "SNES/one.sfc", "one");

    WarningBoxWatcher watcher(20000);
    import_from(two);
    std::string const error = narrow_utf16(watcher.text());
    EXPECT_EQ(
        error.rfind("库内有多个同名平台，请先在平台设置中调整名称，再重新导入\n已完成 1 个平台 · 新增 2 款 · 替换 "
                    "0 款 · 跳过 1 款。",
                    0),
        0u)
        << error;
    // The finished platform stays; its note comes after the error, without a summary.
    EXPECT_EQ(platform_names(), (std::vector<std::string>{"SNES", "Snes", "Game Boy Advance"}));
    ASSERT_EQ(seen_.dialogs, 1);
    EXPECT_EQ(narrow_utf16(seen_.instruction), "导入提示");
    EXPECT_EQ(narrow_utf16(seen_.content), "有 1 项导入提示。完整记录已保存在游戏库中。");
    std::vector<fs::path> files = reports();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_file(files[0]), "\xEF\xBB\xBF\r\n\r\n" + narrow_utf16(seen_.expanded));
    EXPECT_EQ(narrow_utf16(seen_.expanded).rfind("Game Boy Advance · 乙：缺 ROM 或依赖，已跳过。", 0), 0u);
}

} // namespace
} // namespace vorn::ui
