// The commands in the real main window, created in this process: their starters reached from
// buttons, keys, menus and dropped files, the questions they ask (answered through the real boxes,
// dialogs and the new-platform prompt, or through the test hooks), their tasks and their results.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/order.hpp"
#include "core/text.hpp"
#include "device/location.hpp"
#include "device/open.hpp"
#include "device/session.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/discovery.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"
#include "ui/win/dialogs.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/menus.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/prompt.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {
namespace {

namespace fs = std::filesystem;
using vorn::testing::read_file;
using vorn::testing::write_file;
using window_testing::command;
using window_testing::list_rows;
using window_testing::make_drop;
using window_testing::platform_config;
using window_testing::pump;
using window_testing::pump_until;
using window_testing::select_platform;
using window_testing::text_of;
using window_testing::WarningBoxWatcher;
using window_testing::WindowWatcher;
using window_testing::write_gba_platform;

// A popup menu as the test hook sees it: each item's text and whether it is greyed.
struct SeenMenu {
    std::vector<std::pair<std::wstring, bool>> items;
    POINT at{};
    // Counts the menus opened so far, so that a test can tell a new menu from the items left by
    // the one before.
    int shown = 0;
};

// Replaces the items and the point at each call and only adds to the count, so `seen` describes
// the latest menu.
void read_menu(HMENU menu, POINT at, SeenMenu& seen) {
    seen.items.clear();
    seen.at = at;
    ++seen.shown;
    int const count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        UINT const state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // A separator is recorded as not greyed, whatever state Windows reports for it, so
        // expected lists can write separators one way.
        seen.items.emplace_back(text, (state & MF_SEPARATOR) == 0 && (state & MF_GRAYED) != 0);
    }
}

// The keyboard as an accelerator sees it: the modifiers held while `key` goes down.
bool press_accelerator(HWND window, std::vector<int> const& modifiers, WPARAM key) {
    // The whole table is read first, so that keys other than the modifiers keep the state they
    // had.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    for (int modifier : modifiers) {
        // The high bit marks a key as held down.
        keys[modifier] = 0x80;
    }
    // This changes the key state of the calling thread alone, which is where TranslateAcceleratorW
    // looks for the modifiers. The function must therefore run on the window's thread.
    SetKeyboardState(keys);
    HACCEL accelerators = create_accelerators();
    bool const alt = std::find(modifiers.begin(), modifiers.end(), VK_MENU) != modifiers.end();
    // With Alt held Windows sends WM_SYSKEYDOWN and sets bit 29 of lParam, the context code; a
    // plain WM_KEYDOWN would not stand for an Alt combination.
    MSG press{window, static_cast<UINT>(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), key, alt ? (1 << 29) : 0, 0, {}};
    // The matching command is sent, not posted, so its handler has run when this returns,
    // including a modal prompt it opens. True says that an accelerator matched, not that the
    // command did something: Alt+Up on the first game gives true and starts no task.
    bool const translated = TranslateAcceleratorW(window, accelerators, &press) != FALSE;
    DestroyAcceleratorTable(accelerators);
    // The modifiers are released again, or later key messages on this thread would still see them
    // held.
    for (int modifier : modifiers) {
        keys[modifier] = 0;
    }
    SetKeyboardState(keys);
    return translated;
}

// Gives each test a main window and a temporary library with the platforms GBA, SFC and MD. The
// library is not opened here: a test first changes files or sets hooks if it needs to, then calls
// open_library().
class CommandWindow : public window_testing::LibraryWindowTest {
protected:
    CommandWindow() : LibraryWindowTest(L"commands") {}

    void SetUp() override {
        LibraryWindowTest::SetUp();
        write_gba_platform(library_.path());
        write_file(library_ / "SFC/morvesk.toml", platform_config("超级任天堂", "2", {{"云", "cloud.sfc"}}));
        write_file(library_ / "SFC/cloud.sfc", "rom");
        // The tests count on the list order GBA 0, SFC 1, MD 2; a platform added with the sort
        // value "3" goes before this one.
        write_file(library_ / "MD/morvesk.toml", platform_config("Mega Drive", "", {{"夜", "n.md"}}));
        write_file(library_ / "MD/n.md", "rom");
        create_window();
    }
    // The hooks are globals, and many capture locals of the test body by reference. They are
    // cleared before the base class tears down, since those locals are already gone and a late
    // call would reach them.
    void TearDown() override {
        faults::track_menu = nullptr;
        faults::choose_files = nullptr;
        faults::choose_library_folder = nullptr;
        faults::message_box = nullptr;
        faults::task_dialog = nullptr;
        faults::platform_name = nullptr;
        device::faults::open_storage = nullptr;
        LibraryWindowTest::TearDown();
    }

    // Returns at once when no task runs, so a command must have started its task before this is
    // called. The last pump handles messages that the result's handler left in the queue. A failed
    // assertion leaves this helper only; the test body goes on.
    void wait_for_task() {
        ASSERT_TRUE(pump_until([] { return !g_task_running; }));
        pump();
    }
    void open_library() { open_and_wait(library_.path()); }
    std::wstring row_name(int row) { return window_testing::cell(row, 0); }
    // Reads the platform from disk rather than from g_platforms, so a test that uses it proves
    // that the value was saved.
    std::string sort_of(char const* folder) { return string_field(load_platform(root_ / folder).table, "sort"); }
    // A point of the main window's client area away from the cover previews.
    POINT away_from_covers() { return POINT{scale(300, g_dpi), scale(300, g_dpi)}; }

    // Holds the files that tests drop or pick, apart from the library, so that a copy made by a
    // command can be told from its source.
    vorn::testing::TempDir outside_;
};

// The GBA folder already has an a.gba with the content "rom", so a dropped file of that name with
// other content raises the conflict question.
TEST_F(CommandWindow, ADroppedRomWhoseNameExistsAnsweredSkipLeavesTheFile) {
    open_library();
    // The drop goes to the selected platform, so the checks on the GBA folder hold only if it is
    // the first one.
    ASSERT_EQ(g_selected_platform, 0);
    write_file(outside_ / "a.gba", "another rom");
    // The real question, answered with its "跳过" button.
    WindowWatcher question(L"#32770", L"导入游戏库", [](HWND dialog) {
        // Posted, so that the callback does not wait for the dialog to close.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, 101)));
    });
    // The drop only starts the import; the question comes up while the task runs, which is why the
    // watcher is set up before.
    SendMessageW(window_, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(make_drop({(outside_ / "a.gba").native()}, away_from_covers())), 0);
    wait_for_task();
    EXPECT_TRUE(question.seen());
    EXPECT_TRUE(question.has_text(L"ROM 文件同名"));
    EXPECT_TRUE(question.has_text(L"跳过"));
    EXPECT_TRUE(question.has_text(L"替换"));
    EXPECT_TRUE(question.has_text(L"取消本次导入"));
    EXPECT_EQ(text_of(g_status_label), L"新增 0 款 · 替换 0 款 · 跳过 1 款");
    // The old content shows that skipping did not overwrite the file, and the count of 3 below
    // that no second game was added for it.
    EXPECT_EQ(read_file(root_ / "GBA/a.gba"), "rom");
    EXPECT_EQ(game_count(g_platforms[0]), 3u);
}

TEST_F(CommandWindow, AnImageDroppedOnTheCoverBecomesTheGamesCover) {
    open_library();
    ASSERT_TRUE(IsWindowVisible(g_preview_thumb));
    RECT thumb{};
    GetWindowRect(g_preview_thumb, &thumb);
    // GetWindowRect gives screen coordinates, while the drop point is in the client area of the
    // main window. The count of 2 converts both corners of the rectangle in one call.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&thumb), 2);
    // The upper-case extension is deliberate input: the file must arrive as cover.jpg.
    write_file(outside_ / "Box.JPG", "jpeg");
    SendMessageW(
        window_, WM_DROPFILES,
        reinterpret_cast<WPARAM>(make_drop({(outside_ / "Box.JPG").native()},
                                           POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2})),
        0);
    wait_for_task();
    EXPECT_EQ(text_of(g_status_label), L"素材已更新并保存");
    EXPECT_EQ(read_file(root_ / utf8_path("GBA/media/甲/cover.jpg")), "jpeg");
    // Still three games: the image was taken as a cover and not imported as a game.
    EXPECT_EQ(game_count(g_platforms[0]), 3u);
}

// Two imports in a row. The first answers one question for all its conflicts; the second must ask
// again, and cancelling there must leave its file alone.
TEST_F(CommandWindow, RememberedAnswersLastOneTaskAndCancelledQuestionsStopIt) {
    open_library();
    write_file(outside_ / "a.gba", "new a");
    write_file(outside_ / "b.gba", "new b");
    std::vector<std::wstring> asked;
    faults::task_dialog = [&](TASKDIALOGCONFIG const& config) {
        asked.emplace_back(config.pszMainInstruction);
        // Button 101 skips and 102 replaces, so pressing Enter does not overwrite a file.
        EXPECT_EQ(config.nDefaultButton, 101);
        EXPECT_STREQ(config.pszVerificationText, L"对本次导入后续同类冲突使用此选择");
        // The answer is the call's result, the pressed button and the state of the check box:
        // replace, and remember it.
        return TaskDialogAnswer{S_OK, 102, true};
    };
    auto drop = [&](std::vector<std::wstring> const& paths) {
        SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(paths, away_from_covers())), 0);
        wait_for_task();
    };
    // Replace, for all later ROM questions of the task: the second is not asked.
    drop({(outside_ / "a.gba").native(), (outside_ / "b.gba").native()});
    // Two conflicts, one question: b.gba was replaced by the remembered answer.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(text_of(g_status_label), L"新增 0 款 · 替换 2 款 · 跳过 0 款");
    EXPECT_EQ(read_file(root_ / "GBA/b.gba"), "new b");
    // The next task asks again; with task dialogs failing the box asks, and Cancel stops.
    asked.clear();
    // run_task clears g_conflict_answers before each start. If the "replace" of the first import
    // survived, c.gba would be overwritten and this list would stay empty.
    std::vector<std::wstring> boxes;
    // A failing result makes the code fall back to a plain message box, which has no check box and
    // maps the choices to Yes, No and Cancel.
    faults::task_dialog = [](TASKDIALOGCONFIG const&) { return TaskDialogAnswer{E_FAIL, 0, false}; };
    faults::message_box = [&](std::wstring const& text, std::wstring const& caption, UINT style) {
        boxes.push_back(caption);
        EXPECT_NE(text.find(L"是：替换　否：跳过　取消：停止导入"), std::wstring::npos);
        // The second button is No, which skips, so the fallback has the same harmless default as
        // the task dialog.
        EXPECT_EQ(style, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
        return IDCANCEL;
    };
    write_file(outside_ / "c.gba", "new c");
    drop({(outside_ / "c.gba").native()});
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"ROM 文件同名"}));
    EXPECT_EQ(text_of(g_status_label), L"已取消");
    // The file keeps its content, so Cancel stopped the import before c.gba was replaced.
    EXPECT_EQ(read_file(root_ / "GBA/c.gba"), "rom");
}

// First presses Enter in the real boxes of both delete commands, then confirms the platform's
// deletion through the hook. The first half needs the real boxes, because the hook would bypass
// their default button.
TEST_F(CommandWindow, EnterOnADeleteConfirmationDeletesNothing) {
    open_library();
    struct Case {
        int command;
        char const* caption;
        char const* question_start;
    };
    for (Case const& c : {Case{id_delete_platform, "删除平台", "将平台「Game Boy Advance」及其中 3 款游戏永久删除？"},
                          Case{id_delete_game, "Dalvane", "删除游戏「甲」及其专属 ROM、依赖和素材？"}}) {
        SCOPED_TRACE(c.caption);
        // Checked in each round: the second case names the game 甲, so the refused platform
        // deletion must have left the selection as it was.
        ASSERT_EQ(g_selected_game, 0);
        std::wstring text;
        WindowWatcher box(L"#32770", widen_utf8(c.caption), [&](HWND dialog) {
            wchar_t buffer[1024] = {};
            // 0xFFFF is the identifier of the static control that holds a message box's text.
            GetDlgItemTextW(dialog, 0xFFFF, buffer, 1024);
            text = buffer;
            // Enter goes to the default button.
            PostMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0);
        });
        // The command returns after its modal box has closed, so `text` is complete when it is
        // compared below.
        command(c.command);
        EXPECT_TRUE(box.seen());
        // A search that may match only at position 0 is a prefix test; the rest of the question is
        // not compared here.
        EXPECT_EQ(narrow_utf16(text).rfind(c.question_start, 0), 0u) << narrow_utf16(text);
        EXPECT_FALSE(g_task_running);
    }
    EXPECT_TRUE(fs::exists(root_ / "GBA/a.gba"));
    // The platform is read again from disk, so a deletion that reached only the file would show as
    // well.
    EXPECT_EQ(game_count(load_platform(root_ / "GBA")), 3u);
    // The platform's folder as the user knows it, with "/" separators.
    std::string shown;
    faults::message_box = [&](std::wstring const& text, std::wstring const&, UINT style) {
        shown = narrow_utf16(text);
        // The default is the second button, No, which is what made Enter harmless above.
        EXPECT_EQ(style, static_cast<UINT>(MB_DEFBUTTON2 | MB_ICONQUESTION | MB_YESNO));
        return IDYES;
    };
    command(id_delete_platform);
    wait_for_task();
    EXPECT_NE(shown.find("平台文件夹「" + generic_utf8(root_ / "GBA") + "」"), std::string::npos) << shown;
    // Now that the question is answered with Yes the folder goes, and the platforms drop from
    // three to two.
    EXPECT_FALSE(fs::exists(root_ / "GBA"));
    EXPECT_EQ(text_of(g_status_label), L"平台及全部文件已永久删除");
    EXPECT_EQ(platform_count(), 2u);
}

// The prompt is driven by a watcher while the accelerator's command is still running; the checks
// on the prompt follow once it has closed.
TEST_F(CommandWindow, CtrlShiftNNamesANewPlatformInThePrompt) {
    open_library();
    RECT main{};
    GetWindowRect(window_, &main);
    RECT prompt_rect{};
    bool main_enabled = true;
    WindowWatcher prompt(L"VornPrompt", L"新建游戏平台", [&](HWND window) {
        GetWindowRect(window, &prompt_rect);
        // Read while the prompt is open: a disabled main window is what makes the prompt modal.
        main_enabled = IsWindowEnabled(window_) != FALSE;
        HWND field = GetDlgItem(window, 10);
        // The text is sent and Enter is posted after it, so the field is filled by the time the
        // key is handled.
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Neo Geo"));
        PostMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
    });
    // The call returns only after the prompt has closed, so the values recorded by the watcher can
    // be checked right away.
    EXPECT_TRUE(press_accelerator(window_, {VK_CONTROL, VK_SHIFT}, 'N'));
    EXPECT_TRUE(prompt.seen());
    EXPECT_TRUE(prompt.has_text(L"为这一平台创建独立文件夹，集中管理游戏与素材。"));
    EXPECT_TRUE(prompt.has_text(L"创建平台"));
    EXPECT_FALSE(main_enabled);
    EXPECT_EQ(prompt_rect.right - prompt_rect.left, scale(464, g_dpi));
    EXPECT_EQ(prompt_rect.bottom - prompt_rect.top, scale(250, g_dpi));
    // Centred over the main window: with a left edge at 100, a width of 1200 and a prompt 464
    // wide, the prompt starts at 100 + (1200 - 464) / 2 = 468.
    EXPECT_EQ(prompt_rect.left, main.left + (main.right - main.left - scale(464, g_dpi)) / 2);
    EXPECT_TRUE(IsWindowEnabled(window_));
    wait_for_task();
    EXPECT_TRUE(fs::exists(root_ / "Neo Geo/morvesk.toml"));
    EXPECT_EQ(text_of(g_status_label), L"平台已创建");
    ASSERT_NE(selected_platform(), nullptr);
    // The new platform is selected and its settings are shown, although another platform was
    // selected before.
    EXPECT_EQ(selected_platform()->root, root_ / "Neo Geo");
    EXPECT_TRUE(g_platform_settings_shown);
    EXPECT_EQ(platform_count(), 4u);
}

// Whether the main window took input again by the time the prompt was destroyed, as a hook on this
// thread's window procedures sees it.
std::vector<bool> g_owner_enabled_at_destroy;

// A WH_CALLWNDPROC hook runs before the window procedure gets a sent message, so the enabled state
// read here is the one at the moment the prompt begins to be destroyed.
LRESULT CALLBACK watch_prompt_destroy(int code, WPARAM wparam, LPARAM lparam) {
    auto const* call = reinterpret_cast<CWPSTRUCT const*>(lparam);
    if (code == HC_ACTION && call->message == WM_DESTROY) {
        wchar_t name[32] = {};
        GetClassNameW(call->hwnd, name, 32);
        // Other windows of this thread, such as the prompt's own controls, get WM_DESTROY too;
        // without the class check they would add entries.
        if (std::wstring(name) == L"VornPrompt") {
            g_owner_enabled_at_destroy.push_back(IsWindowEnabled(g_main_window) != FALSE);
        }
    }
    // Passed on in every case, so that other hooks on the thread still see the message.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(CommandWindow, ThePromptStaysOpenWithoutANameAndEscapeCreatesNothing) {
    open_library();
    // The list is a global and may hold entries from a prompt in an earlier run of a test.
    g_owner_enabled_at_destroy.clear();
    // A null module with this thread's identifier limits the hook to the test's own thread, which
    // also owns the prompt.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watch_prompt_destroy, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    bool open_after_enter = false;
    WindowWatcher prompt(L"VornPrompt", L"新建游戏平台", [&](HWND window) {
        HWND field = GetDlgItem(window, 10);
        PostMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
        // Gives the prompt time to handle Enter. Without the pause the check could find the window
        // still open merely because the key had not been handled yet.
        Sleep(300);
        open_after_enter = IsWindow(window) != FALSE && IsWindowVisible(window) != FALSE;
        // Escape must follow the check, as it closes the prompt and lets the command return.
        PostMessageW(field, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    command(id_new_platform);
    // Removed as soon as the command returns, before any check can leave the test.
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(prompt.seen());
    EXPECT_TRUE(open_after_enter);
    // The owner takes input before the prompt goes, so that it, not another program, is activated.
    EXPECT_EQ(g_owner_enabled_at_destroy, std::vector<bool>{true});
    EXPECT_FALSE(g_task_running);
    EXPECT_EQ(platform_count(), 3u);
    EXPECT_TRUE(IsWindowEnabled(window_));
    EXPECT_EQ(FindWindowW(L"VornPrompt", nullptr), nullptr);
}

// The name is refused by the task and not by the prompt, so the error takes the way of a task
// result and ends in a box.
TEST_F(CommandWindow, ANameThePlatformsRefuseEndsInTheWarningBox) {
    open_library();
    faults::platform_name = [] { return std::string("a/b"); };
    command(id_new_platform);
    faults::platform_name = nullptr;
    // Still running, because the result is a message that this thread has not handled yet.
    EXPECT_TRUE(g_task_running);
    // Set up in time although the task has started: the box opens from the result's handler, which
    // runs once wait_for_task pumps messages.
    WarningBoxWatcher box(20000);
    wait_for_task();
    EXPECT_EQ(narrow_utf16(box.text()), "平台名称不能包含路径符号");
    EXPECT_EQ(platform_count(), 3u);
}

// The prompt runs a message loop of its own, which meets the WM_QUIT first. It has to end the
// prompt and hand the quit on, or the program would keep running.
TEST_F(CommandWindow, AQuitWhileThePromptIsOpenReachesTheProgramsLoop) {
    open_library();
    // Taken here, on the thread that runs the prompt, since the quit must go to that thread's
    // queue.
    DWORD const thread = GetCurrentThreadId();
    WindowWatcher prompt(L"VornPrompt", L"新建游戏平台", [thread](HWND) { PostThreadMessageW(thread, WM_QUIT, 7, 0); });
    command(id_new_platform);
    EXPECT_TRUE(prompt.seen());
    EXPECT_EQ(FindWindowW(L"VornPrompt", nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(window_));
    EXPECT_FALSE(g_task_running);
    MSG quit{};
    // PM_REMOVE takes the quit out again, so that it does not end a message loop of a later test.
    // The exit code 7 must have survived the way through the prompt.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
}

// Moving one platform writes the sort values of all three: SFC gets "000001", GBA moves down to
// "000002" and MD, which keeps its place, gets "000003".
TEST_F(CommandWindow, ReorderingThreePlatformsWritesTheirSortValues) {
    open_library();
    select_platform(1);
    ASSERT_EQ(selected_platform()->root, root_ / "SFC");
    command(id_platform_up);
    wait_for_task();
    EXPECT_EQ(sort_of("SFC"), "000001");
    EXPECT_EQ(sort_of("GBA"), "000002");
    EXPECT_EQ(sort_of("MD"), "000003");
    // The selection follows the platform, from index 1 to 0, and not the position in the list.
    EXPECT_EQ(g_selected_platform, 0);
    EXPECT_EQ(selected_platform()->root, root_ / "SFC");
    EXPECT_EQ(text_of(g_status_label), L"平台位置已调整并自动保存");
    // The first platform moves no further up.
    command(id_platform_up);
    // No wait is needed: at the top the command starts no task.
    EXPECT_FALSE(g_task_running);
}

TEST_F(CommandWindow, AltDownMovesTheGameAndAltUpStopsAtTheTop) {
    open_library();
    ASSERT_EQ(row_name(0), L"甲");
    ASSERT_EQ(g_selected_game, 0);
    // The key is recognised even though the first game cannot move up; that nothing starts is
    // checked separately.
    EXPECT_TRUE(press_accelerator(window_, {VK_MENU}, VK_UP));
    EXPECT_FALSE(g_task_running);
    EXPECT_TRUE(press_accelerator(window_, {VK_MENU}, VK_DOWN));
    wait_for_task();
    EXPECT_EQ(row_name(0), L"乙");
    EXPECT_EQ(row_name(1), L"甲");
    // g_selected_game is an index into the document, not a row. The move changes the display order
    // alone, so 甲 is still game 0 while the list selects row 1.
    EXPECT_EQ(g_selected_game, 0);
    EXPECT_EQ(ListView_GetNextItem(control(id_game_list), -1, LVNI_SELECTED), 1);
    EXPECT_EQ(text_of(g_status_label), L"游戏位置已调整并自动保存");
    std::vector<std::uint64_t> const order = display_order(load_platform(root_ / "GBA"));
    // Each entry is the game shown in that row: row 0 shows game 1, row 1 game 0 and row 2 game 2.
    // Loaded from disk, so the order was saved.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 0, 2}));
}

// Opens menus by pointer and by keyboard, then tries once with a task running. `seen.shown` must
// rise by one for each menu that opens and stay at 3 for the last try.
TEST_F(CommandWindow, RightClickSelectsTheItemUnderThePointerThenOpensItsMenu) {
    open_library();
    SeenMenu seen;
    // The item the hook reports as chosen; 0 means that the menu was closed without a choice. The
    // hook reads it by reference, so the test can change it between menus.
    int answer = 0;
    faults::track_menu = [&](HMENU menu, POINT at) {
        read_menu(menu, at, seen);
        return answer;
    };
    // The second platform, clicked where it lies on the screen.
    HWND box = control(id_platform_list);
    RECT item{};
    SendMessageW(box, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    POINT click{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    // LB_GETITEMRECT answers in the list box's client coordinates, while WM_CONTEXTMENU carries a
    // screen position.
    ClientToScreen(box, &click);
    SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box), MAKELPARAM(click.x, click.y));
    EXPECT_EQ(g_selected_platform, 1);
    ASSERT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.at.x, click.x);
    EXPECT_EQ(seen.at.y, click.y);
    // Both move items are enabled because the clicked platform is the middle one of three.
    std::vector<std::pair<std::wstring, bool>> const platform_items = {{L"编辑平台设置", false},
                                                                       {L"打开平台目录", false},
                                                                       {L"", false},
                                                                       {L"平台上移", false},
                                                                       {L"平台下移", false},
                                                                       {L"", false},
                                                                       {L"批量移除缺失 ROM 的游戏…", false},
                                                                       {L"永久删除此平台…", false}};
    EXPECT_EQ(seen.items, platform_items);

    // The keyboard's request opens the game menu at the list's corner; the selection stays.
    HWND list = control(id_game_list);
    RECT corner{};
    GetWindowRect(list, &corner);
    answer = id_platform_up;
    // A position of -1, -1 is how Windows marks a context menu asked for by the keyboard. There is
    // no pointer position to use, so the menu goes to a fixed offset from the list.
    SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
    ASSERT_EQ(seen.shown, 2);
    EXPECT_EQ(seen.at.x, corner.left + scale(20, g_dpi));
    EXPECT_EQ(seen.at.y, corner.top + scale(48, g_dpi));
    ASSERT_EQ(seen.items.size(), 9u);
    EXPECT_EQ(seen.items[0], (std::pair<std::wstring, bool>{L"编辑游戏名称\tF2", false}));
    EXPECT_EQ(g_selected_game, 0);
    // The chosen item is posted, not run inside the menu.
    MSG posted{};
    // PM_REMOVE also keeps the platform from being moved later on, which would upset the order
    // that the next steps rely on.
    ASSERT_TRUE(PeekMessageW(&posted, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(posted.wParam, static_cast<WPARAM>(id_platform_up));
    EXPECT_FALSE(g_task_running);

    // A right click on the second row selects its game before the game menu opens.
    answer = 0;
    select_platform(0);
    ASSERT_EQ(g_selected_game, 0);
    RECT row{};
    ListView_GetItemRect(list, 1, &row, LVIR_BOUNDS);
    POINT on_row{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ClientToScreen(list, &on_row);
    SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(on_row.x, on_row.y));
    ASSERT_EQ(seen.shown, 3);
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 1);
    // g_rows translates the row into the index of its game in the document.
    EXPECT_EQ(g_selected_game, static_cast<int>(g_rows[1]));

    // While a task runs no menu opens.
    g_task_running = true;
    SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box), MAKELPARAM(click.x, click.y));
    g_task_running = false;
    EXPECT_EQ(seen.shown, 3);
}

TEST_F(CommandWindow, TheBindButtonCtrlOAndTheLibraryMenuOpenTheFolderPicker) {
    int picked = 0;
    // An empty optional stands for a cancelled picker: the commands count a call but open nothing.
    faults::choose_library_folder = [&]() -> std::optional<std::wstring> {
        ++picked;
        return std::nullopt;
    };
    command(id_bind_library);
    EXPECT_EQ(picked, 1);
    EXPECT_TRUE(press_accelerator(window_, {VK_CONTROL}, 'O'));
    EXPECT_EQ(picked, 2);
    // The picked folder opens.
    faults::choose_library_folder = [&]() -> std::optional<std::wstring> { return library_.path().native(); };
    command(id_bind_library);
    wait_for_task();
    EXPECT_EQ(g_library_root, root_);
    // The library menu: its items, then "切换绑定游戏库…".
    SeenMenu seen;
    faults::track_menu = [&](HMENU menu, POINT at) {
        read_menu(menu, at, seen);
        // Choices are counted from 1, so this is the first item, which opens the folder picker.
        return 1;
    };
    faults::choose_library_folder = [&]() -> std::optional<std::wstring> {
        ++picked;
        return std::nullopt;
    };
    command(id_library_menu);
    // The picker that returned the library did not count, so the menu's call brings the number
    // from 2 to 3.
    EXPECT_EQ(picked, 3);
    std::vector<std::pair<std::wstring, bool>> const items = {{L"切换绑定游戏库…", false},
                                                              {L"重新读取游戏库", false},
                                                              {L"在资源管理器中打开游戏库", false},
                                                              {L"", false},
                                                              {L"解除绑定", false}};
    EXPECT_EQ(seen.items, items);
}

TEST_F(CommandWindow, UnbindingForgetsTheLibraryUnlessItsLocationCannotBeWritten) {
    open_library();
    // The separator takes no number: the items before it are 1 to 3, and unbinding is 4.
    faults::track_menu = [](HMENU, POINT) { return 4; };
    std::wstring const key = g_settings_key;
    // A registry key name may have at most 255 characters, so with 300 the location cannot be
    // written.
    g_settings_key = L"Software\\" + std::wstring(300, L'x');
    {
        WarningBoxWatcher box(20000);
        command(id_library_menu);
        EXPECT_EQ(narrow_utf16(box.text()), "无法记住游戏库位置，请检查当前用户设置权限");
    }
    // The failed write must come before any change of the window's state: library and platforms
    // are still there.
    EXPECT_EQ(g_library_root, root_);
    EXPECT_EQ(platform_count(), 3u);
    // With the working key back, the same menu choice goes through.
    g_settings_key = key;
    command(id_library_menu);
    EXPECT_TRUE(g_library_root.empty());
    EXPECT_EQ(platform_count(), 0u);
    EXPECT_EQ(g_selected_platform, -1);
    EXPECT_EQ(SendMessageW(control(id_platform_list), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(read_library_root_setting(), std::optional<std::wstring>(L""));
}

TEST_F(CommandWindow, MovingAGameToAnotherPlatform) {
    open_library();
    // The target menu lists every other platform with its folder, "&" shown as it is.
    write_file(library_ / "R&D/morvesk.toml", platform_config("R&D 平台", "3", {}));
    // Opened again, because the platform written after the first opening is not in the list yet.
    open_library();
    SeenMenu seen;
    faults::track_menu = [&](HMENU menu, POINT at) {
        read_menu(menu, at, seen);
        // The answer is the platform's index plus one, not its place in the menu. The selected
        // platform, index 0, is left out, so the first item shown carries the answer 2.
        return 2; // the platform at index 1
    };
    std::wstring question;
    faults::message_box = [&](std::wstring const& text, std::wstring const& caption, UINT) {
        EXPECT_EQ(caption, L"移动到其他平台");
        question = text;
        return IDOK;
    };
    command(id_transfer_game);
    wait_for_task();
    ASSERT_EQ(seen.items.size(), 3u);
    EXPECT_EQ(seen.items[0].first, L"超级任天堂 · SFC");
    // A single "&" in a menu text would underline the next letter instead of being shown, so it is
    // doubled.
    EXPECT_EQ(seen.items[1].first, L"R&&D 平台 · R&&D");
    EXPECT_EQ(seen.items[2].first, L"Mega Drive · MD");
    EXPECT_EQ(question.rfind(L"将「甲」移动到「超级任天堂」？", 0), 0u);
    EXPECT_EQ(text_of(g_status_label), L"游戏已移动到目标平台，已保存并清理源 ROM 及专属文件");
    ASSERT_NE(selected_platform(), nullptr);
    EXPECT_EQ(selected_platform()->root, root_ / "SFC");
    // SFC had one game, index 0; the moved game is appended at index 1 and stays selected.
    EXPECT_EQ(g_selected_game, 1);
    EXPECT_EQ(game_count(load_platform(root_ / "GBA")), 2u);
}

// With GBA alone there is no target to offer, so the command explains that in a box and opens no
// menu.
TEST_F(CommandWindow, MovingAGameWithOnePlatformOnlyExplains) {
    fs::remove_all(library_ / "SFC");
    fs::remove_all(library_ / "MD");
    open_library();
    int menus = 0;
    // Counts instead of asserting, so that the check below proves that the menu was not even
    // opened.
    faults::track_menu = [&](HMENU, POINT) {
        ++menus;
        return 0;
    };
    std::wstring notice;
    faults::message_box = [&](std::wstring const& text, std::wstring const& caption, UINT style) {
        EXPECT_EQ(caption, L"移动到其他平台");
        // The style names no buttons, which leaves a single OK: the box informs and asks nothing.
        EXPECT_EQ(style, static_cast<UINT>(MB_ICONINFORMATION));
        notice = text;
        return IDOK;
    };
    command(id_transfer_game);
    EXPECT_EQ(notice, L"请先在当前游戏库中新建另一个平台；绑定单个平台时，请先打开上一级游戏库。");
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(g_task_running);
}

TEST_F(CommandWindow, MissingRomsAreListedThenRemovedOnlyWhenConfirmed) {
    // Removed before the library opens; 乙 is the game whose ROM is then missing.
    fs::remove(library_ / "GBA/b.gba");
    open_library();
    std::vector<std::wstring> instructions;
    // Read by the hook through a reference: the first scan is cancelled, the second confirmed.
    int answer = IDCANCEL;
    faults::task_dialog = [&](TASKDIALOGCONFIG const& config) {
        instructions.emplace_back(config.pszMainInstruction);
        EXPECT_STREQ(config.pszWindowTitle, L"批量移除缺失 ROM 的游戏");
        EXPECT_STREQ(config.pszExpandedInformation, L"乙 · b.gba\r\n");
        EXPECT_STREQ(config.pszCollapsedControlText, L"查看游戏名单");
        EXPECT_STREQ(config.pszExpandedControlText, L"收起游戏名单");
        // Cancel is the default, so Enter does not remove the games.
        EXPECT_EQ(config.nDefaultButton, IDCANCEL);
        EXPECT_EQ(config.cButtons, 2u);
        return TaskDialogAnswer{S_OK, answer, false};
    };
    command(id_scan_missing_roms);
    // The scan is a task and its question is asked while the result is adopted, so this wait
    // covers both.
    wait_for_task();
    EXPECT_EQ(instructions, (std::vector<std::wstring>{L"移除「Game Boy Advance」中 1 款缺失 ROM 的游戏？"}));
    EXPECT_EQ(text_of(g_status_label), L"已取消批量移除");
    EXPECT_EQ(game_count(load_platform(root_ / "GBA")), 3u);

    answer = IDYES;
    command(id_scan_missing_roms);
    wait_for_task();
    // Confirming starts a second task, the removal, from within the result of the scan. The second
    // wait is for that one and returns at once if it has already ended.
    wait_for_task();
    EXPECT_EQ(text_of(g_status_label), L"已移除 1 款缺失 ROM 的游戏，并清理专属媒体");
    EXPECT_EQ(game_count(load_platform(root_ / "GBA")), 2u);
    // Checked in the window's documents as well as on disk, since the removal has to reach both.
    EXPECT_EQ(game_count(g_platforms[0]), 2u);

    // Nothing missing any more: said on the status line and in a box, and no removal starts.
    std::wstring box;
    faults::message_box = [&](std::wstring const& text, std::wstring const& caption, UINT) {
        box = caption + L"|" + text;
        return IDOK;
    };
    command(id_scan_missing_roms);
    wait_for_task();
    EXPECT_EQ(box, L"批量移除|当前平台没有缺失 ROM 的游戏。");
    EXPECT_EQ(text_of(g_status_label), L"当前平台没有缺失 ROM 的游戏");
    // Still 2: the third scan found nothing and asked no question.
    EXPECT_EQ(instructions.size(), 2u);
}

TEST_F(CommandWindow, PickedFilesReachTheCommandsAndACancelledPickerStartsNothing) {
    open_library();
    std::vector<std::wstring> titles;
    std::vector<fs::path> answer;
    // Records each request as its title, a star if several files may be picked, and the number of
    // the file kind. An empty `answer` stands for a cancelled picker.
    faults::choose_files = [&](std::wstring const& title, bool multiple, FileKind kind) {
        titles.push_back(title + (multiple ? L" *" : L"") + L" " + std::to_wstring(static_cast<int>(kind)));
        return answer;
    };
    command(id_add_games);
    EXPECT_FALSE(g_task_running);
    command(id_set_video);
    EXPECT_FALSE(g_task_running);
    // A double click on the cover thumbnail asks for a cover.
    write_file(outside_.path() / utf8_path("封面.PNG"), "png");
    answer = {outside_.path() / utf8_path("封面.PNG")};
    ASSERT_TRUE(IsWindowVisible(g_preview_thumb));
    SendMessageW(g_preview_thumb, WM_LBUTTONDBLCLK, 0, MAKELPARAM(2, 2));
    // A command that the double click posts must run first; wait_for_task alone would return at
    // once while no task runs yet.
    pump();
    wait_for_task();
    EXPECT_EQ(titles,
              (std::vector<std::wstring>{L"添加 ROM（可多选，也可直接拖入主窗口） * 0", L"选择视频 2", L"选择封面 1"}));
    EXPECT_EQ(text_of(g_status_label), L"素材已更新并保存");
    EXPECT_EQ(read_file(root_ / utf8_path("GBA/media/甲/cover.png")), "png");
    // A new ROM after its confirmation.
    write_file(outside_ / "new.gba", "new");
    answer = {outside_ / "new.gba"};
    std::wstring question;
    faults::message_box = [&](std::wstring const& text, std::wstring const& caption, UINT) {
        question = caption + L"|" + text;
        return IDOK;
    };
    command(id_replace_rom);
    wait_for_task();
    // Only the start of the question is compared: the caption, the game's name and the full path
    // of the new file.
    EXPECT_EQ(
        question.rfind(L"替换 ROM|替换「甲」的 ROM？\n新 ROM：" + widen_utf8(generic_utf8(outside_ / "new.gba")), 0),
        0u);
    EXPECT_EQ(text_of(g_status_label), L"ROM 已替换，游戏资料已保留");
}

// The identifier list of a handheld folder as the test's storage hook plays it: one item carrying
// the folder's name.
device::IdList named_id_list(std::string const& name) {
    std::size_t const size = name.size() + 2;
    // The two bytes beyond the item stay zero and end the list.
    device::IdList list(size + 2, 0);
    // The size is stored low byte first, as the format requires.
    list[0] = static_cast<std::uint8_t>(size & 0xFF);
    list[1] = static_cast<std::uint8_t>(size >> 8);
    for (std::size_t i = 0; i < name.size(); ++i) {
        list[2 + i] = static_cast<std::uint8_t>(name[i]);
    }
    return list;
}

// A handheld played by the folder `folder`, reached through the storage hook, with one platform
// of two games; the saved location of its folder "掌机游戏库".
std::wstring folder_handheld(fs::path const& folder) {
    write_file(folder / "GBA/morvesk.toml",
               platform_config("Game Boy Advance", "1", {{"甲", "a.gba"}, {"乙", "b.gba"}}));
    write_file(folder / "GBA/a.gba", "");
    // The folder is captured by value, since the hook is called after this function has returned.
    // TearDown removes the hook.
    device::faults::open_storage = [folder](device::Session const&) {
        return std::unique_ptr<device::Storage>(std::make_unique<device::FolderStorage>(folder));
    };
    return device::encode_location(named_id_list("掌机游戏库"));
}

// Follows one handheld through opening, a refused deletion, a saved change, a failed opening and
// its replacement by a local library.
TEST_F(CommandWindow, ASavedHandheldLocationOpensWithItsRowsAndTitle) {
    vorn::testing::TempDir device;
    std::wstring const location = folder_handheld(device.path());
    open_library_path(location);
    // open_library_path only starts the task, so the first status text can still be read here.
    EXPECT_TRUE(g_task_running);
    EXPECT_EQ(text_of(g_status_label), L"正在读取游戏库…");
    wait_for_task();
    ASSERT_TRUE(g_session);
    EXPECT_EQ(g_session->display_name, L"掌机游戏库");
    EXPECT_EQ(g_library_root.filename(), fs::path(L"掌机游戏库"));
    EXPECT_EQ(g_library_root, g_session->library.root);
    EXPECT_EQ(text_of(window_), L"Dalvane · 掌机游戏库 · USB");
    EXPECT_EQ(library_display_name(), L"掌机游戏库 · USB 掌机");
    EXPECT_EQ(text_of(control(id_library_location)), L"掌机游戏库 · USB 掌机");
    ASSERT_EQ(ListView_GetItemCount(control(id_game_list)), 2);
    EXPECT_EQ(row_name(0), L"甲");
    // What is remembered is the encoded location, not the path of the local mirror, which goes
    // away with the session.
    EXPECT_EQ(read_library_root_setting(), std::optional<std::wstring>(location));
    // Copied now, because the session is gone when the test later checks that its folder was
    // removed.
    fs::path const mirror = g_session->folder();
    EXPECT_TRUE(fs::exists(mirror));

    // The delete question names the platform's folder as it lies on the handheld.
    std::wstring question;
    faults::message_box = [&](std::wstring const& text, std::wstring const&, UINT) {
        question = text;
        return IDNO;
    };
    command(id_delete_platform);
    // The path starts with the handheld's folder name and not with the local path of the mirror.
    EXPECT_NE(question.find(L"平台文件夹「掌机游戏库/GBA」"), std::wstring::npos) << narrow_utf16(question);
    EXPECT_FALSE(g_task_running);
    // A game moved down is committed to the handheld.
    command(id_game_down);
    wait_for_task();
    EXPECT_EQ(row_name(0), L"乙");
    // Mirror and handheld hold the same file after the move. The check for "000002" that follows
    // makes sure that it is the changed file, not two equal old ones.
    EXPECT_EQ(read_file(device / "GBA/morvesk.toml"), read_file(g_library_root / "GBA/morvesk.toml"));
    EXPECT_NE(read_file(device / "GBA/morvesk.toml").find("000002"), std::string::npos);

    // A location that does not decode: its error, and the handheld stays bound.
    WarningBoxWatcher box(20000);
    open_library_path(L"mtp-id:0011");
    wait_for_task();
    EXPECT_EQ(narrow_utf16(box.text()), "保存的掌机目录标识无效，请重新选择游戏库");
    // adopt_failure leaves g_session and g_library_root alone, so the handheld opened before is
    // still in use.
    ASSERT_TRUE(g_session);
    EXPECT_EQ(g_session->folder(), mirror);
    EXPECT_EQ(text_of(window_), L"Dalvane · 掌机游戏库 · USB");

    // A local library replaces it, and the mirror goes with the handheld.
    open_library();
    // Adopting a library also takes over the result's session, which is empty for a local one;
    // that releases the handheld.
    EXPECT_FALSE(g_session);
    EXPECT_FALSE(fs::exists(mirror));
    EXPECT_EQ(g_library_root, root_);
}

// What interrupted changes left on the handheld is shown in the warning box once the library is
// open: the old file a payload edit moved aside, and a platform creation's staging folder.
TEST_F(CommandWindow, AHandheldOpenedWithLeftoversShowsThemOverTheOpenLibrary) {
    vorn::testing::TempDir device;
    std::wstring const location = folder_handheld(device.path());
    std::string const uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    write_file(device / ("GBA/morvesk-file-previous-" + uuid + ".gba"), "old rom");
    write_file(device / (".morvesk-platform-" + uuid + "/morvesk.toml"), "platform = \"NES\"\n");
    // Set up before the opening starts, as the box comes up while the result is being adopted.
    WarningBoxWatcher box(20000);
    open_library_path(location);
    wait_for_task();
    EXPECT_EQ(box.title(), L"Dalvane");
    std::string const text = narrow_utf16(box.text());
    EXPECT_NE(text.find("掌机上留有未恢复的原文件备份：GBA/morvesk-file-previous-" + uuid + ".gba\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("掌机上留有中断的平台创建留下的临时目录：.morvesk-platform-" + uuid + "\n"), std::string::npos)
        << text;
    // The two notices are set apart by a blank line: the first ends with a line break, and another
    // follows before the second begins.
    EXPECT_NE(text.find("\n\n掌机上留有"), std::string::npos) << text;
    // The library opened all the same, and nothing was touched on the handheld.
    ASSERT_TRUE(g_session);
    EXPECT_EQ(g_library_root, g_session->library.root);
    EXPECT_EQ(ListView_GetItemCount(control(id_game_list)), 2);
    EXPECT_EQ(read_library_root_setting(), std::optional<std::wstring>(location));
    // Opening reports the leftovers but neither restores nor deletes them; the user decides what
    // happens to the files.
    EXPECT_EQ(read_file(device / ("GBA/morvesk-file-previous-" + uuid + ".gba")), "old rom");
    EXPECT_TRUE(fs::exists(device / (".morvesk-platform-" + uuid + "/morvesk.toml")));

    // A handheld with nothing left on it opens without a box.
    fs::remove(device / ("GBA/morvesk-file-previous-" + uuid + ".gba"));
    // Both leftovers have to go, as either one alone would bring up the box again.
    fs::remove_all(device / (".morvesk-platform-" + uuid));
    WarningBoxWatcher none(1000);
    open_library_path(location);
    wait_for_task();
    EXPECT_EQ(none.text(), L"");
    EXPECT_EQ(ListView_GetItemCount(control(id_game_list)), 2);
}

TEST_F(CommandWindow, UnbindingForgetsTheHandheldAndItsMirror) {
    vorn::testing::TempDir device;
    open_library_path(folder_handheld(device.path()));
    wait_for_task();
    ASSERT_TRUE(g_session);
    // Kept as a copy, since unbinding empties g_session.
    fs::path const mirror = g_session->folder();
    ASSERT_EQ(list_rows(), 2);

    // "解除绑定" from the library menu.
    faults::track_menu = [](HMENU, POINT) { return static_cast<int>(library_menu_unbind); };
    command(id_library_menu);
    EXPECT_FALSE(g_session);
    EXPECT_TRUE(g_library_root.empty());
    EXPECT_EQ(list_rows(), 0);
    EXPECT_EQ(text_of(window_), L"Dalvane");
    // The last holder of the handheld lets it go, and its mirror with it.
    EXPECT_TRUE(pump_until([&] { return !fs::exists(mirror); }, 10));
    // The handheld's device stays as it was.
    EXPECT_TRUE(fs::exists(device / "GBA/morvesk.toml"));
}

} // namespace
} // namespace vorn::ui
