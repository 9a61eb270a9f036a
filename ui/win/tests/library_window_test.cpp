// Opening a library in the real main window, created in this process: the opening task, its
// progress, its result in the platform list and the game rows, its failures and its cancellation.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/progress_panel.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"
#include "ui/window_texts.hpp"

namespace vorn::ui {
namespace {

using window_testing::cell;
using window_testing::list_rows;
using window_testing::platform_config;
using window_testing::pump;
using window_testing::pump_until;
using window_testing::select_platform;
using window_testing::statuses_known;
using window_testing::text_of;
using window_testing::WarningBoxWatcher;

namespace fs = std::filesystem;
using vorn::testing::write_file;

// Reads one entry of the platform list box back from the control itself, so the tests compare what
// is listed and not g_platforms. LB_GETTEXT gets no buffer size, so a platform name must fit in
// 255 characters plus the terminator. An index past the end leaves the buffer zeroed and yields an
// empty string.
std::wstring platform_item(int index) {
    wchar_t buffer[256] = {};
    SendMessageW(control(id_platform_list), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Fixture with a small library on disk and a main window that has nothing open yet. Each test
// opens the library itself, so it can first install a fault hook, change the settings key or start
// a watcher.
class LibraryWindow : public window_testing::LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        // Three platforms: two with a sort text (listed first, in its order) and one without.
        write_file(
            library_ / "Handheld/GBA/morvesk.toml",
            platform_config("Game Boy Advance", "2", {{"Zeta", "z.gba"}, {"Alpha", "a.gba"}, {"Beta", "b.gba"}}));
        // Every game listed in the three configurations gets its ROM file. The tests rely on that:
        // statuses become 就绪, and the anomaly filter has no row to show.
        for (char const* rom : {"z.gba", "a.gba", "b.gba"}) {
            write_file(library_ / "Handheld/GBA" / rom, "rom");
        }
        write_file(library_ / "SFC/morvesk.toml",
                   platform_config("超级任天堂", "1", {{"云上城堡", "cloud.sfc"}, {"Super X", "x.sfc"}}));
        write_file(library_ / "SFC/cloud.sfc", "rom");
        write_file(library_ / "SFC/x.sfc", "rom");
        write_file(library_ / "MD/morvesk.toml", platform_config("Mega Drive", "", {{"夜行者", "n.md"}}));
        write_file(library_ / "MD/n.md", "rom");
        create_window();
    }
};

TEST_F(LibraryWindow, OpensALibraryFromTheCommandLine) {
    std::vector<std::wstring> arguments{L"Dalvane.exe", library_.path().native()};
    // The fallback lookup returns nothing, so a location found here can only have come from the
    // argument after the program name.
    std::optional<std::wstring> location =
        startup_library_location(&arguments, [] { return std::optional<std::wstring>(); });
    ASSERT_TRUE(location);
    open_library_path(*location);

    // While it runs: the task panel with its cancel button and the first status text.
    EXPECT_TRUE(g_task_running);
    // No messages have been pumped since the opening began, so the task's result cannot have been
    // handled yet and these checks see the running state even if the worker is already finished.
    EXPECT_TRUE(g_task_cancellable);
    EXPECT_TRUE(IsWindowVisible(g_progress_bar));
    EXPECT_TRUE(IsWindowVisible(control(id_cancel_task)));
    EXPECT_EQ(text_of(g_status_label), L"正在读取游戏库…");

    ASSERT_TRUE(pump_until([] { return !g_task_running; }));
    pump();
    EXPECT_FALSE(IsWindowVisible(g_progress_bar));
    EXPECT_FALSE(IsWindowVisible(control(id_cancel_task)));
    EXPECT_EQ(g_library_root, root_);

    // Platforms in their order: sort texts first, then the rest as found.
    HWND box = control(id_platform_list);
    ASSERT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(platform_item(0), L"超级任天堂");
    EXPECT_EQ(platform_item(1), L"Game Boy Advance");
    EXPECT_EQ(platform_item(2), L"Mega Drive");
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(g_selected_platform, 0);

    // The first platform's games as rows, the first one selected; their statuses come from the
    // file-status check.
    ASSERT_EQ(list_rows(), 2);
    EXPECT_EQ(cell(0, 0), L"云上城堡");
    EXPECT_EQ(cell(0, 1), L"1");
    // The rows appear before their statuses are known, so the status column is read only after
    // this wait.
    ASSERT_TRUE(pump_until(statuses_known));
    EXPECT_EQ(cell(0, 2), L"就绪");
    EXPECT_EQ(cell(1, 0), L"Super X");
    EXPECT_EQ(cell(1, 1), L"2");
    EXPECT_EQ(g_selected_game, 0);
    EXPECT_EQ(ListView_GetNextItem(control(id_game_list), -1, LVNI_SELECTED), 0);

    // The last two numbers are the platforms and the games of the selected platform: 3 and 2 here,
    // 3 and 3 once Game Boy Advance is selected below.
    EXPECT_EQ(narrow_utf16(text_of(g_status_label)), library_summary_text(true, true, 3, 2));
    EXPECT_EQ(narrow_utf16(text_of(window_)), "Dalvane · " + generic_utf8(root_.filename()));
    EXPECT_EQ(narrow_utf16(text_of(control(id_game_count))), game_count_text(2, 2, 0));
    std::optional<std::wstring> remembered = read_library_root_setting();
    ASSERT_TRUE(remembered);
    EXPECT_EQ(*remembered, root_.native());

    // Another platform: its rows in display order.
    SendMessageW(box, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL changes the selection without notifying the parent, so the LBN_SELCHANGE that a
    // user's click would cause is sent by hand. Without it the game rows would stay those of the
    // old platform.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    ASSERT_EQ(list_rows(), 3);
    EXPECT_EQ(cell(0, 0), L"Zeta");
    EXPECT_EQ(cell(2, 0), L"Beta");
    ASSERT_TRUE(pump_until(statuses_known));
    EXPECT_EQ(narrow_utf16(text_of(g_status_label)), library_summary_text(true, true, 3, 3));

    // The search box narrows the rows after its pause; a blank lists every game.
    SetWindowTextW(control(id_search), L"ETA");
    // "ETA" matches Zeta and Beta but not Alpha, so the search ignores case and looks inside the
    // name. The filter runs after a pause, hence a wait on the row count instead of an immediate
    // check.
    ASSERT_TRUE(pump_until([] { return list_rows() == 2; }));
    EXPECT_EQ(cell(0, 0), L"Zeta");
    EXPECT_EQ(cell(1, 0), L"Beta");
    EXPECT_EQ(narrow_utf16(text_of(control(id_game_count))), game_count_text(3, 2, 0));
    SetWindowTextW(control(id_search), L" ");
    ASSERT_TRUE(pump_until([] { return list_rows() == 3; }));

    // Type-ahead through the list view: a prefix, wrapping only when asked.
    LVFINDINFOW find{};
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = L"be";
    // The search begins after the given row, and the rows are Zeta, Alpha, Beta. From row 0, "be"
    // reaches row 2. From row 1, "ze" has only Beta left and fails with -1, until LVFI_WRAP lets
    // it continue from the top to row 0.
    EXPECT_EQ(ListView_FindItem(control(id_game_list), 0, &find), 2);
    find.psz = L"ze";
    EXPECT_EQ(ListView_FindItem(control(id_game_list), 1, &find), -1);
    find.flags |= LVFI_WRAP;
    EXPECT_EQ(ListView_FindItem(control(id_game_list), 1, &find), 0);

    // Every game is sound: the anomaly filter lists none.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_anomaly_filter, BN_CLICKED), 0);
    EXPECT_TRUE(g_anomaly_filter);
    EXPECT_EQ(list_rows(), 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_all_games, BN_CLICKED), 0);
    EXPECT_EQ(list_rows(), 3);
}

void select_row(int row) {
    HWND list = control(id_game_list);
    // Index -1 addresses all rows. Clearing them first leaves exactly one row selected and
    // focused, whatever was selected before.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    pump();
}

bool enabled(int id) {
    return IsWindowEnabled(control(id)) != FALSE;
}

// Runs one table of places against two lists. The games come first because the platform selected
// at that point, Game Boy Advance, has three of them. The platform pass then ends on index 2, Mega
// Drive, and the single-game checks after the loop depend on that, so the order of the movers
// matters.
TEST_F(LibraryWindow, MoveButtonsFollowThePlacesOfTheSelectedGameAndPlatform) {
    open_and_wait(library_.path());
    // Listed: 超级任天堂 (two games), Game Boy Advance (three), Mega Drive (one).
    select_platform(1);
    // Of three, the first moves only down, the second both ways, the last only up: the games of
    // the platform selected now, then the platforms.
    struct Place {
        int index;
        bool up;
        bool down;
    };
    struct Mover {
        char const* name;
        void (*select)(int);
        // A pointer to the global index, so that it is read again after each selection and not
        // copied when the table is built.
        int const* selected;
        int up;
        int down;
    };
    for (Mover const mover :
         {Mover{"game", select_row, &g_selected_game, id_game_up, id_game_down},
          Mover{"platform", select_platform, &g_selected_platform, id_platform_up, id_platform_down}}) {
        for (Place const place : {Place{0, false, true}, Place{1, true, true}, Place{2, true, false}}) {
            SCOPED_TRACE(std::string(mover.name) + " " + std::to_string(place.index));
            mover.select(place.index);
            // Confirms that the selection really moved before the buttons are judged; otherwise a
            // failed selection would look like a wrong button state.
            ASSERT_EQ(*mover.selected, place.index);
            EXPECT_EQ(enabled(mover.up), place.up);
            EXPECT_EQ(enabled(mover.down), place.down);
            EXPECT_TRUE(enabled(id_delete_platform));
        }
    }
    // The only game of a platform moves nowhere.
    ASSERT_EQ(g_selected_game, 0);
    EXPECT_FALSE(enabled(id_game_up));
    EXPECT_FALSE(enabled(id_game_down));

    // A library opened as one platform folder cannot delete that platform.
    open_and_wait(library_ / "Handheld/GBA");
    ASSERT_EQ(g_selected_game, 0);
    EXPECT_FALSE(enabled(id_delete_platform));
    EXPECT_FALSE(enabled(id_platform_up));
    EXPECT_FALSE(enabled(id_platform_down));
    // Zeta is selected, the first of three games. Games can still be reordered inside a library
    // that is a single platform folder, so only the downward move is enabled.
    EXPECT_FALSE(enabled(id_game_up));
    EXPECT_TRUE(enabled(id_game_down));
}

// Starts over with a fresh window so that its very first paint is observed too. The message hook
// compares the visible controls with those the layout asks for at each paint, while the progress
// hook holds the opening task until the window has been painted with the task running. Without
// that hold a quick opening could finish before the middle state was ever drawn.
TEST_F(LibraryWindow, EveryPaintOfTheOpeningShowsOnlyWhatItsStateLaysOut) {
    // The window as the program starts it: created, shown, painted, then the library opened.
    DestroyWindow(window_);
    pump();
    release_window_objects();

    // A set, so a mismatch that recurs on many paints is reported once.
    std::set<std::string> mismatches;
    std::vector<std::string> pages; // the state at each paint of the main window, repeats left out
    // Written by the window's thread in the message hook and read by the task in the progress
    // hook, hence atomic.
    std::atomic<bool> panel_painted{false};
    auto state = [] {
        return std::string(g_library_root.empty() ? "welcome page" : "library") + (g_task_running ? " with task" : "");
    };
    auto check = [&](char const* when) {
        // Messages also arrive while the window is being created and before it is shown; nothing
        // is on the screen then, so there is nothing to compare.
        if (g_main_window == nullptr || !IsWindowVisible(g_main_window)) {
            return;
        }
        std::vector<HWND> const laid_out = children_shown_by_layout();
        std::string shown_ids;
        std::string hidden_ids;
        for (HWND child : g_controls) {
            // The style bit gives the control's own visibility, whereas IsWindowVisible would also
            // depend on its parents.
            bool shown = (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0;
            // Catches both directions: a control that is visible without a place in the layout,
            // and one that has a place but is still hidden. Their control ids go into separate
            // lists.
            if (shown != (std::find(laid_out.begin(), laid_out.end(), child) != laid_out.end())) {
                std::string& ids = shown ? shown_ids : hidden_ids;
                ids += ' ';
                ids += std::to_string(GetDlgCtrlID(child));
            }
        }
        if (!shown_ids.empty() || !hidden_ids.empty()) {
            mismatches.insert(std::string(when) + ", " + state() + ": shown" + shown_ids + "; hidden" + hidden_ids);
        }
    };
    faults::before_message = [&](UINT message) {
        switch (message) {
        case WM_PAINT:
            check("main window painted");
            // Repeated paints of one state collapse into one entry, so the list records the
            // changes of state and does not depend on how often Windows asks for a repaint.
            if (pages.empty() || pages.back() != state()) {
                pages.push_back(state());
            }
            panel_painted = panel_painted || g_task_running;
            break;
        // Child controls send these messages to their parent when they are about to draw, which
        // lets the main window's hook notice paints of the children as well.
        case WM_DRAWITEM:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: check("child painted"); break;
        default: break;
        }
    };
    // The task goes on once its panel has been painted.
    faults::in_open_progress = [&] {
        // Gives up after 1000 sleeps of 5 ms, so a panel that is never painted leads to a failed
        // comparison of the pages below and not to a hang.
        for (int waited = 0; waited < 5000 && !panel_painted; waited += 5) {
            Sleep(5);
        }
    };

    window_ = create_main_window(GetModuleHandleW(nullptr));
    ASSERT_NE(window_, nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    // UpdateWindow delivers WM_PAINT directly, without the queue, so the first page is already
    // recorded here.
    ASSERT_EQ(pages, std::vector<std::string>{"welcome page"});
    open_library_path(library_.path().native());
    check("task started");
    // A loop of its own in place of pump_until, because the controls are checked after each
    // dispatched message and not just at paints. The deadline ends it if the task never finishes.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG message;
    while (g_task_running && std::chrono::steady_clock::now() < end) {
        // Wakes for a new message or after 10 ms, so the end of the task and the deadline are
        // noticed even when the queue stays quiet.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
            check("message handled");
        }
    }
    ASSERT_FALSE(g_task_running);
    pump();
    UpdateWindow(window_);
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    faults::before_message = nullptr;

    EXPECT_EQ(mismatches, std::set<std::string>{});
    // The order must match exactly. A "library with task" entry, for example, would mean that the
    // window was painted after the new root was set but before the task had ended.
    EXPECT_EQ(pages, (std::vector<std::string>{"welcome page", "welcome page with task", "library"}));
    EXPECT_EQ(g_library_root, root_);
    EXPECT_FALSE(IsWindowVisible(control(id_cancel_task)));
    EXPECT_FALSE(IsWindowVisible(g_progress_bar));
    EXPECT_FALSE(IsWindowVisible(control(id_bind_library)));
    EXPECT_TRUE(IsWindowVisible(control(id_search)));
    EXPECT_TRUE(IsWindowVisible(control(id_game_list)));
}

TEST_F(LibraryWindow, ALocationThatCannotBeRememberedShowsABoxAndTheLibraryStaysOpen) {
    // A key name longer than the registry allows: creating it fails.
    g_settings_key = L"Software\\" + std::wstring(300, L'x');
    // Created before the opening, because the box appears while open_and_wait is still running.
    WarningBoxWatcher watcher(20000);
    open_and_wait(library_.path());
    EXPECT_EQ(watcher.title(), L"Dalvane");
    EXPECT_EQ(narrow_utf16(watcher.text()), "无法记住游戏库位置，请检查当前用户设置权限");
    EXPECT_EQ(g_library_root, root_);
    EXPECT_EQ(SendMessageW(control(id_platform_list), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(list_rows(), 2);
    EXPECT_EQ(narrow_utf16(text_of(window_)), "Dalvane · " + generic_utf8(root_.filename()));
}

TEST_F(LibraryWindow, OpeningAgainTurnsTheFilterOffAndEmptiesTheSearch) {
    open_and_wait(library_.path());
    HWND box = control(id_platform_list);
    SendMessageW(box, LB_SETCURSEL, 1, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    SetWindowTextW(control(id_search), L"eta");
    ASSERT_TRUE(pump_until([] { return list_rows() == 2; }));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_anomaly_filter, BN_CLICKED), 0);
    // The platform, the search text and the filter now all differ from their defaults, so each
    // reset checked after the second opening has something to undo.
    ASSERT_EQ(list_rows(), 0);

    open_and_wait(library_.path());
    EXPECT_FALSE(g_anomaly_filter);
    EXPECT_FALSE(g_platform_settings_shown);
    EXPECT_EQ(text_of(control(id_search)), L"");
    EXPECT_EQ(g_selected_platform, 0);
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(list_rows(), 2);
    EXPECT_EQ(g_selected_game, 0);
    // No late search pass narrows the fresh rows.
    Sleep(300);
    // The sleep lets a pending search delay run out and the pump then delivers it, so a leftover
    // pass would show in the row count below.
    pump();
    EXPECT_EQ(list_rows(), 2);
}

TEST_F(LibraryWindow, OpeningOtherLibrariesReplacesThePlatformListItemByItem) {
    // Each library with its platforms in their sort order: fewer, more, shifted, the same, and
    // names that some library before the last one had at the same place.
    struct Case {
        char const* folder;
        std::vector<std::string> platforms;
    };
    // Each case is opened over the one before it, so the order matters. The list goes from 3 items
    // to 2, 4 and 3, then stays the same. In "back", Game Boy Advance returns to index 1, where
    // "same" had it and "other" had Mega Drive; an update that compared with anything older than
    // the last list would miss that change.
    std::vector<Case> const cases = {
        {"fewer", {"Mega Drive", "Neo Geo"}},
        {"more", {"Game Boy Advance", "Mega Drive", "Neo Geo", "PC Engine"}},
        {"shifted", {"Neo Geo", "Game Boy Advance", "超级任天堂"}},
        {"same", {"Neo Geo", "Game Boy Advance", "超级任天堂"}},
        {"other", {"Neo Geo", "Mega Drive", "PC Engine"}},
        {"back", {"PC Engine", "Game Boy Advance", "超级任天堂"}},
        {"none", {}},
    };
    vorn::testing::TempDir others;
    for (Case const& c : cases) {
        // Needed for "none", which has no platform files whose writing could create its folder.
        fs::create_directories(others / c.folder);
        for (std::size_t i = 0; i < c.platforms.size(); ++i) {
            // Folder i gets sort text i + 1, which makes the listed order the order in the table.
            // Its one game is named after i, so a first row "Game 0" shows that the rows belong to
            // the first platform.
            write_file(
                others / c.folder / std::to_string(i) / "morvesk.toml",
                platform_config(c.platforms[i], std::to_string(i + 1), {{"Game " + std::to_string(i), "g.bin"}}));
        }
    }
    auto listed = [] {
        std::vector<std::string> items;
        LRESULT count = SendMessageW(control(id_platform_list), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            items.push_back(narrow_utf16(platform_item(static_cast<int>(i))));
        }
        return items;
    };
    open_and_wait(library_.path());
    ASSERT_EQ(listed(), (std::vector<std::string>{"超级任天堂", "Game Boy Advance", "Mega Drive"}));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.folder);
        open_and_wait(others / c.folder);
        // The root is kept in canonical form, so the expected path has to be made canonical too;
        // the temporary folder's path may be spelled differently.
        EXPECT_EQ(g_library_root, fs::canonical(others / c.folder));
        EXPECT_EQ(listed(), c.platforms);
        if (!c.platforms.empty()) {
            ASSERT_EQ(list_rows(), 1);
            EXPECT_EQ(cell(0, 0), L"Game 0");
        }
    }
    open_and_wait(library_.path());
    EXPECT_EQ(listed(), (std::vector<std::string>{"超级任天堂", "Game Boy Advance", "Mega Drive"}));
    EXPECT_EQ(list_rows(), 2);
    EXPECT_EQ(cell(0, 0), L"云上城堡");
}

TEST_F(LibraryWindow, AMissingFolderShowsItsErrorAndKeepsTheOpenLibrary) {
    open_and_wait(library_.path());
    HWND box = control(id_platform_list);
    SendMessageW(box, LB_SETCURSEL, 2, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    // The last platform is selected on purpose: had the failed opening reset the selection to 0,
    // the checks below would show it.
    ASSERT_EQ(g_selected_platform, 2);
    std::wstring title_before = text_of(window_);

    fs::path missing = library_ / "no such library";
    WarningBoxWatcher watcher(20000);
    open_and_wait(missing);
    EXPECT_EQ(watcher.title(), L"Dalvane");
    std::string text = narrow_utf16(watcher.text());
    // A search limited to position 0 tests for a prefix. Just the fixed beginning and the folder
    // name are compared, and the rest of the error text is left open.
    EXPECT_EQ(text.rfind("文件操作失败（", 0), 0u) << text;
    EXPECT_NE(text.find("no such library"), std::string::npos) << text;

    EXPECT_EQ(g_library_root, root_);
    EXPECT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(g_selected_platform, 2);
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(list_rows(), 1);
    EXPECT_EQ(cell(0, 0), L"夜行者");
    EXPECT_EQ(text_of(window_), title_before);
    // The failed opening must not replace the remembered location, or the next start would try the
    // missing folder.
    EXPECT_EQ(*read_library_root_setting(), root_.native());
}

TEST_F(LibraryWindow, ACancelledOpeningShowsOnlyCancelled) {
    std::atomic<bool> reached{false};
    faults::in_open_progress = [&] {
        reached = true;
        // Holds the opening until the cancel flag is set, so the task cannot finish first. The
        // limit of about 20 seconds keeps the worker from waiting forever if the button does
        // nothing.
        for (int waited = 0; waited < 20000 && !g_cancel_requested.load(); waited += 5) {
            Sleep(5);
        }
    };
    WarningBoxWatcher watcher(3000);
    open_folder(library_.path());
    // Cancelling only after the hook has been reached puts the request in the middle of the
    // opening and not ahead of it.
    ASSERT_TRUE(pump_until([&] { return reached.load(); }));
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_cancel_task, BN_CLICKED), 0);
    ASSERT_TRUE(pump_until([] { return !g_task_running; }));
    pump();
    EXPECT_EQ(text_of(g_status_label), L"已取消");
    EXPECT_TRUE(watcher.title().empty()) << "no box for a cancellation";
    // Nothing was open before, so a cancelled opening must leave no root, no platforms and no
    // remembered location.
    EXPECT_TRUE(g_library_root.empty());
    EXPECT_EQ(SendMessageW(control(id_platform_list), LB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(read_library_root_setting());

    // The flag stays set after the task and is cleared by the next start.
    EXPECT_TRUE(g_cancel_requested.load());
    // The hook has to go before the next start: that start clears the cancel flag, and the hook
    // would then wait out its whole limit.
    faults::in_open_progress = nullptr;
    open_folder(library_.path());
    EXPECT_FALSE(g_cancel_requested.load());
    ASSERT_TRUE(pump_until([] { return !g_task_running; }));
    EXPECT_EQ(g_library_root, root_);
}

TEST_F(LibraryWindow, AThreadThatCannotStartLeavesTheWindowIdleAndShowsTheError) {
    open_and_wait(library_.path());
    // Throws what the std::thread constructor throws when the system has no resources for another
    // thread, so the failure path runs without exhausting them.
    faults::before_task_thread = [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    };
    WarningBoxWatcher watcher(20000);
    // Plain open_folder, as there is no task to wait for. The checks after it run without pumping
    // messages, so the window must already be idle again when the call returns.
    open_folder(library_.path());
    EXPECT_EQ(watcher.title(), L"Dalvane");
    // std::system_error may add the error code's own description to the given text, so only the
    // beginning is compared.
    EXPECT_EQ(narrow_utf16(watcher.text()).rfind("thread constructor failed", 0), 0u);
    EXPECT_FALSE(g_task_running);
    EXPECT_FALSE(g_task_cancellable);
    EXPECT_FALSE(IsWindowVisible(g_progress_bar));
    EXPECT_FALSE(IsWindowVisible(control(id_cancel_task)));
    EXPECT_TRUE(IsWindowEnabled(control(id_platform_list)));
    // The status line must return to the summary of the library that is still open, 3 platforms
    // and 2 games, and not keep the text of the opening.
    EXPECT_EQ(narrow_utf16(text_of(g_status_label)), library_summary_text(true, true, 3, 2));

    // The next start works as usual.
    faults::before_task_thread = nullptr;
    open_and_wait(library_.path());
    EXPECT_EQ(list_rows(), 2);
}

// Covers both entry points, the path and the string, since either can be handed an empty location.
TEST_F(LibraryWindow, AnEmptyPathStartsNoTask) {
    open_folder(fs::path());
    EXPECT_FALSE(g_task_running);
    open_library_path(L"");
    EXPECT_FALSE(g_task_running);
    EXPECT_TRUE(g_library_root.empty());
}

TEST_F(LibraryWindow, ProgressPostsAtMostOneMessageAndShowsTheNewest) {
    open_and_wait(library_.path());
    // As a task would: many reports while the window does not read its queue.
    g_task_running = true;
    // Forgets the time of any earlier report, so that reports left over from the opening cannot
    // cause the first one here to be dropped.
    reset_progress_throttle();
    std::thread reporter([] {
        for (int i = 0; i < 50; ++i) {
            post_status_text("第 " + std::to_string(i) + " 项");
        }
    });
    // Joining before the queue is read guarantees that all 50 reports are made while no message is
    // being taken out.
    reporter.join();
    MSG message;
    int queued = 0;
    // The filter removes progress messages alone and leaves others queued. One message is enough
    // because the text is looked up when it is handled: by then the newest report, number 49, has
    // replaced the earlier ones.
    while (PeekMessageW(&message, window_, WM_APP + app_progress, WM_APP + app_progress, PM_REMOVE)) {
        ++queued;
        DispatchMessageW(&message);
    }
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(text_of(g_status_label), L"第 49 项");

    // A local type with the fields that report_progress reads, so no real copy is needed to drive
    // the text.
    struct Report {
        int stage = 1;
        std::string item;
        // The shifts turn megabytes into bytes: 512 MB of 2048 MB gives the 25% expected below.
        // The game totals stay 0, and the expected text has no part for games.
        std::uint64_t bytes_done = 512ull << 20, bytes_total = 2048ull << 20;
        std::uint64_t files_done = 3, files_total = 10, games_done = 0, games_total = 0;
    } copy;
    report_progress(copy, "");
    // Sent right after the first report and before any pumping; if it were accepted, its item text
    // would show up in the status line.
    report_progress(copy, "dropped: same stage within 100 ms");
    pump();
    EXPECT_EQ(text_of(g_status_label), L"复制 · 25% · 文件 3 / 10 · 已复制 512.0 MB / 2048.0 MB");

    g_cancel_requested = true;
    // A new stage gets past the time limit, so this report is shown although it follows at once.
    // With the cancel flag set, the cancelling text takes the place of the stage and its figures.
    copy.stage = 2;
    report_progress(copy, "");
    pump();
    EXPECT_EQ(text_of(g_status_label), L"正在取消，正在恢复本次修改…");
    // Both flags were set by hand with no task behind them, so no result will reset them; they are
    // cleared here before the fixture is torn down.
    g_cancel_requested = false;
    g_task_running = false;
}

} // namespace
} // namespace vorn::ui
