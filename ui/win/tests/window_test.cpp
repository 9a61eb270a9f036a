// The real main window, created in this process and driven with messages.

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "launch/catalogue.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/layout.hpp"
#include "ui/palette.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/errors.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/progress_panel.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/themed_controls.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace {

using window_testing::make_drop;
using window_testing::pump;
using window_testing::text_of;
using window_testing::visible;
using window_testing::WarningBoxWatcher;

// The child's outer rectangle, frame included, in the main window's client pixels, which are the
// coordinates compute_layout places controls in. GetWindowRect answers in screen coordinates;
// mapping two points in one call converts both corners of the rectangle.
RECT child_rect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, g_main_window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A platform document read from `text`, for the folder `root`.
vorn::Document platform_document(std::filesystem::path const& root, std::string const& text) {
    // The document exists only in memory: no configuration file is written under `root`. Its text
    // and table come from the same string, so the two agree.
    vorn::Document document;
    document.root = root;
    document.text = text;
    document.format = "Morvesk";
    document.table = parse_config_text(text);
    return document;
}

// Gives 甲, 乙 and 丙 the indices 0, 1 and 2. The ROM files are only named here, not created, which
// MissingRomIsReportedInTheWarningBox relies on.
std::string three_games(std::string const& name) {
    return "platform = \"" + name +
           "\"\n[[games]]\nname = \"甲\"\nfile = \"a.gba\"\n[[games]]\nname = \"乙\"\nfile = \"b.gba\"\n"
           "[[games]]\nname = \"丙\"\nfile = \"c.gba\"\n";
}

// The settings key of this test run, removed at the end.
struct TestSettings {
    // The process id keeps test runs going on at the same time apart. The key is deleted first as
    // well, because an earlier run that had the same id and did not finish may have left values
    // behind.
    TestSettings() {
        g_settings_key = L"Software\\Morvesk-test-" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
    }
    // The test key must be deleted before the global gets its usual name back. In the other order
    // the deletion would remove the settings of the program itself.
    ~TestSettings() {
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
        g_settings_key = L"Software\\Morvesk";
    }
};

// Gives each test a new window over cleared globals. Tests then set those globals directly and
// call relayout, instead of going through the program's own loading. The suffix of
// reset_window_state stays empty because settings_ has already chosen the registry key by the time
// SetUp runs.
class MainWindow : public window_testing::WindowSuite {
protected:
    void SetUp() override {
        reset_window_state();
        // reset_window_state leaves this width alone, and PlatformPageLayout computes its expected
        // metrics with the same 420.
        g_details_width = 420;
        window_ = show_main_window();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // Several tests set these flags by hand with no task behind them. They are cleared before
        // close_main_window pumps, so that the last messages are not handled as if a task were
        // still running.
        g_task_running = g_task_quiet = false;
        close_main_window(window_);
        // The hooks are globals that outlive the window; left in place, they would also run in the
        // next test.
        faults::before_message = nullptr;
        faults::before_paint = nullptr;
    }

    // Puts the window into a state and lays it out again.
    void relayout() {
        // Changing a global tells the window nothing, so these calls bring positions, enabled
        // states and texts into line with the globals.
        layout_main_window(false);
        update_command_states();
        show_status_summary();
        // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN takes in the controls,
        // so a test may read pixels right after relayout.
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pump();
    }

    // The colour of a client pixel, read back from what the window painted.
    Colour pixel(int x, int y) {
        // Reads what is on the screen through the main window's DC, also where a child control
        // lies: PaintsThePalette samples the bodies of buttons this way. The window therefore has
        // to be painted before the call.
        HDC dc = GetDC(window_);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window_, dc);
        return Colour{GetRValue(c), GetGValue(c), GetBValue(c)};
    }

    // Inner pixels of a painted area in units.
    Colour pixel_at_units(int x, int y) { return pixel(scale(x, g_dpi), scale(y, g_dpi)); }

    // Computes placements from the current client size and DPI, separately from the window's own
    // layout call. It passes on no game, tab or platform settings, so it fits the welcome page and
    // a library without an open details pane; expected_layout_with_details serves the others.
    Layout expected_layout() {
        RECT client;
        GetClientRect(window_, &client);
        ViewInputs in;
        in.client_width_px = client.right;
        in.client_height_px = client.bottom;
        in.dpi = g_dpi;
        in.library_bound = !g_library_root.empty();
        // A selected index counts only together with a bound library, so a leftover index cannot
        // turn the welcome page into a platform page.
        in.platform_selected = in.library_bound && g_selected_platform >= 0;
        return compute_layout(in);
    }

    // Two platforms of a library under a temporary folder; the first (three games) selected.
    void bind_two_platforms() {
        // Fills the globals directly, so no loading task runs. The two folders exist but stay
        // empty. Index 0 is GBA with three games and index 1 is SFC with none, which gives tests a
        // first and a last platform as well as a filled and an empty one.
        g_library_root = library_.path();
        std::filesystem::create_directories(library_ / "GBA");
        std::filesystem::create_directories(library_ / "SFC");
        g_platforms.push_back(platform_document(library_ / "GBA", three_games("Game Boy Advance")));
        g_platforms.push_back(platform_document(library_ / "SFC", "platform = \"超级任天堂\"\ngames = []\n"));
        g_selected_platform = 0;
        relayout();
    }

    // Takes a bound library, a platform and a game as given, whatever the globals say, so it is
    // valid only after a test has selected a game and called relayout. The tab and the platform
    // settings do follow the globals.
    Layout expected_layout_with_details() {
        RECT client;
        GetClientRect(window_, &client);
        ViewInputs in;
        in.client_width_px = client.right;
        in.client_height_px = client.bottom;
        in.dpi = g_dpi;
        in.library_bound = true;
        in.platform_selected = true;
        in.game_selected = true;
        in.detail_tab = g_detail_tab;
        in.platform_settings_shown = g_platform_settings_shown;
        return compute_layout(in);
    }

    HWND window_ = nullptr;
    // Constructed before SetUp and destroyed after TearDown, so the window lives entirely under
    // the test key, its closing included.
    TestSettings settings_;
    vorn::testing::TempDir library_;
};

TEST_F(MainWindow, StartsTitledAtItsSizeWithEveryChild) {
    EXPECT_EQ(g_main_window, window_);
    EXPECT_EQ(text_of(window_), L"Dalvane");
    wchar_t class_name[32] = {};
    GetClassNameW(window_, class_name, 32);
    EXPECT_STREQ(class_name, L"MorveskNative");
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT r;
    GetWindowRect(window_, &r);
    // The size depends on the screen the test runs on, so it is computed from the work area (the
    // primary monitor without the taskbar) and the system DPI instead of being a fixed number.
    Size expected =
        main_window_size(work.right - work.left, work.bottom - work.top, static_cast<int>(GetDpiForSystem()));
    EXPECT_EQ(r.right - r.left, expected.width);
    EXPECT_EQ(r.bottom - r.top, expected.height);
    // This style lets Tab navigation go into the window's children.
    EXPECT_EQ(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, WS_EX_CONTROLPARENT);

    // 31 buttons, 11 statics, 3 combo boxes, 136, 146, 135, 103, 104, 105, 159, the status line, the
    // progress bar, two previews and ten label/field pairs.
    EXPECT_EQ(g_controls.size(), 31u + 11 + 3 + 7 + 4 + 20);
    EXPECT_EQ(g_detail_pairs.size(), 10u);
    // The 31 buttons are listed by number, so a renumbered control id shows up here as a missing
    // or wrong window.
    for (int id : {100, 102, 111, 112, 106, 107, 122, 123, 124, 125, 126, 127, 157, 158, 128, 129,
                   130, 109, 110, 101, 138, 139, 156, 143, 137, 113, 117, 118, 114, 115, 108}) {
        HWND button = control(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << id;
        // Both sides are booleans: the tab stop must be set exactly when the button is not the one
        // that clears the search. That one is reached with the mouse or through Escape in the
        // search box.
        EXPECT_EQ((GetWindowLongPtrW(button, GWL_STYLE) & WS_TABSTOP) != 0, id != id_clear_search) << id;
    }
    EXPECT_EQ(text_of(control(id_bind_library)), L"绑定游戏库");
    EXPECT_EQ(text_of(control(id_platform_hint)), L"点击左侧「＋」新建平台，或从右上角导入游戏包。");
    EXPECT_EQ(text_of(g_detail_pairs[1].first), L"ROM 文件 · 只读");
    EXPECT_EQ(SendMessageW(control(id_search), EM_GETLIMITTEXT, 0, 0), 256);
    // 1048576 is 1024 × 1024 characters.
    EXPECT_EQ(SendMessageW(control(id_description), EM_GETLIMITTEXT, 0, 0), 1048576);
    EXPECT_EQ(SendMessageW(control(id_game_name), EM_GETLIMITTEXT, 0, 0), 32767);
    // The edit has no border style of its own; the frame that has_field_frame reports takes its
    // place.
    EXPECT_EQ(GetWindowLongPtrW(control(id_game_name), GWL_STYLE) & WS_BORDER, 0);
    EXPECT_TRUE(has_field_frame(control(id_search)));
    EXPECT_TRUE(has_field_frame(control(id_platform_default_text)));
    EXPECT_NE(g_logo, nullptr);
    EXPECT_NE(g_tooltip, nullptr);
    EXPECT_EQ(SendMessageW(g_tooltip, TTM_GETTOOLCOUNT, 0, 0), 20);
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(control(id_game_list))), 3);
}

// After creation every child carries the subclasses of its class, its font and, for an edit
// field, the margins of the frame, whatever order the window set them up in.
TEST_F(MainWindow, EveryChildCarriesItsSubclassesAndFont) {
    // The import library of the toolchain lacks GetWindowSubclass; comctl32 has it as ordinal 411.
    using GetSubclass = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR*);
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    // The function is looked up by name first and by ordinal only when the name is not exported.
    // The cast goes through void* because compilers may warn about a direct cast between unrelated
    // function types.
    auto get_subclass =
        reinterpret_cast<GetSubclass>(reinterpret_cast<void*>(GetProcAddress(comctl, "GetWindowSubclass")));
    if (get_subclass == nullptr) {
        get_subclass =
            reinterpret_cast<GetSubclass>(reinterpret_cast<void*>(GetProcAddress(comctl, MAKEINTRESOURCEA(411))));
    }
    ASSERT_NE(get_subclass, nullptr);
    // A subclass is identified by its procedure and its id together, so both have to match what
    // the window installed.
    auto has = [&](HWND window, SUBCLASSPROC proc, UINT_PTR id) {
        DWORD_PTR data = 0;
        return get_subclass(window, proc, id, &data) != FALSE;
    };
    // The controls expected in the small font. A control that is in neither this set nor the two
    // special cases further down must have the normal font, so a new small control has to be added
    // here.
    std::set<HWND> small_font = {control(id_library_location),   control(id_details_kicker),
                                 control(id_save_state),         control(id_details_hint),
                                 control(id_game_count),         control(id_platform_default_line),
                                 control(id_launch_description), g_status_label};
    for (auto const& [label, field] : g_detail_pairs) {
        small_font.insert(label);
        int id = GetDlgCtrlID(field);
        // Every label of a pair is small, but only some fields are. The range test assumes that no
        // other field has an id between id_rom_file and id_video_file.
        if ((id >= id_rom_file && id <= id_video_file) || id == id_platform_position) {
            small_font.insert(field);
        }
    }
    for (HWND child : g_controls) {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        std::wstring kind = name;
        int id = GetDlgCtrlID(child);
        EXPECT_TRUE(has(child, busy_input_subclass_proc, subclass_busy_input)) << id;
        // Comparing two booleans checks both directions: a button must carry the hover subclass,
        // and a control of another class must not. The checks below work the same way.
        EXPECT_EQ(has(child, button_subclass_proc, subclass_button_hover), kind == L"Button") << id;
        EXPECT_EQ(has(child, background_subclass_proc, subclass_background), kind == L"Static" || kind == L"ListBox")
            << id;
        EXPECT_EQ(has(child, combo_subclass_proc, subclass_combo), kind == L"ComboBox") << id;
        EXPECT_EQ(has_field_frame(child), kind == L"Edit") << id;
        if (kind == L"Edit") {
            // The low word is the left margin and the high word the right one. The search box has
            // 5 units on both sides here too; its right margin grows to 31 once the platform page
            // is laid out.
            LRESULT margins = SendMessageW(child, EM_GETMARGINS, 0, 0);
            EXPECT_EQ(LOWORD(margins), scale(5, g_dpi)) << id;
            EXPECT_EQ(HIWORD(margins), scale(5, g_dpi)) << id;
        }
        if (kind == L"VornPreview" || kind == L"VornCoverWall") {
            continue; // the default window procedure keeps no font
        }
        // WM_GETFONT gives back the handle the control was given, so comparing handles is enough.
        // The small set is asked first and would win over the two single ids.
        HFONT expected = small_font.count(child) != 0 ? g_font_small.get()
                         : id == id_details_heading   ? g_font_title.get()
                         : id == id_library_kind      ? g_font_strong.get()
                                                      : g_font_normal.get();
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), expected) << id;
    }
    EXPECT_TRUE(has(g_progress_bar, progress_subclass_proc, subclass_progress));
}

TEST_F(MainWindow, WelcomePageShowsOnlyTheBindButton) {
    std::vector<HWND> shown;
    for (HWND child : g_controls) {
        if (IsWindowVisible(child)) {
            shown.push_back(child);
        }
    }
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], control(id_bind_library));
    Layout expected = expected_layout();
    RECT r = child_rect(control(id_bind_library));
    Rect placed = expected.placed.at(id_bind_library);
    EXPECT_EQ(r.left, placed.left);
    EXPECT_EQ(r.top, placed.top);
    EXPECT_EQ(r.right, placed.right);
    EXPECT_EQ(r.bottom, placed.bottom);
    EXPECT_TRUE(IsWindowEnabled(control(id_bind_library)));
    // The two buttons are disabled as well as hidden, since there is no library to act on and no
    // task to cancel.
    EXPECT_FALSE(IsWindowEnabled(control(id_library_menu)));
    EXPECT_FALSE(IsWindowEnabled(control(id_cancel_task)));
}

TEST_F(MainWindow, TabOrderFollowsTheWorkflow) {
    // The expected order is that of the work, not of the ids: the detail fields, for example, come
    // as 200, 202, 201, 205, 203, 204, 206, 207, 209, 208.
    std::vector<int> expected = {125, 103, 106, 122, 123, 104, 126, 127, 107, 124, 157, 158, 105, 159, 128, 129,
                                 130, 200, 202, 114, 115, 201, 156, 139, 205, 203, 109, 204, 110, 147, 148, 149,
                                 206, 137, 135, 207, 209, 117, 118, 143, 208, 138, 101, 112, 111, 102, 100};
    std::set<int> listed(expected.begin(), expected.end());
    std::vector<int> order;
    HWND previous = nullptr;
    std::vector<std::pair<HWND, HWND>> label_before; // (window just before, field)
    // Tab navigation follows the z-order of the children, which this walk reads from the top down.
    // A control created or moved in another place therefore changes the result.
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(child);
        if (listed.count(id) != 0) {
            order.push_back(id);
            // The fields of the detail pairs have the ids 200 to 209. Each needs its label
            // directly before it, because screen readers name an edit field after the static text
            // that precedes it.
            if (id >= 200 && id <= 209) {
                label_before.emplace_back(previous, child);
            }
        }
        // Set for every child, listed or not. Labels are not in the expected list, and yet they
        // are what has to be found just before a field.
        previous = child;
    }
    EXPECT_EQ(order, expected);
    for (auto const& [before, field] : label_before) {
        // A field's id less 200 is its index among the pairs: field 203 belongs to pair 3.
        auto const& pair = g_detail_pairs[static_cast<std::size_t>(GetDlgCtrlID(field) - 200)];
        EXPECT_EQ(before, pair.first) << GetDlgCtrlID(field);
    }
    EXPECT_EQ(GetWindow(control(id_launch_mode), GW_HWNDPREV), control(id_launch_mode_label));
    EXPECT_EQ(GetWindow(control(id_platform_default_text), GW_HWNDPREV), control(id_platform_default_line));
}

TEST_F(MainWindow, BoundLibraryShowsColumnAndHint) {
    // The folder need not exist, as the texts are made from the path alone. g_platforms stays
    // empty, hence the status line of an empty library and the disabled platform list.
    g_library_root = L"C:\\Games\\Handhelds";
    relayout();
    EXPECT_EQ(text_of(window_), L"Dalvane · Handhelds");
    EXPECT_EQ(text_of(control(id_library_location)), L"C:\\Games\\Handhelds");
    EXPECT_EQ(text_of(control(id_library_kind)), L"当前游戏库");
    EXPECT_EQ(text_of(g_status_label), L"游戏库为空 · 新建平台或导入游戏包开始");
    for (int id : {id_library_location, id_library_kind, id_library_menu, id_import_package, id_new_platform,
                   id_platform_list, id_platform_hint}) {
        EXPECT_TRUE(visible(id)) << id;
    }
    EXPECT_TRUE(IsWindowVisible(g_status_label));
    for (int id : {id_bind_library, id_platform_settings, id_search, id_delete_platform, id_delete_game}) {
        EXPECT_FALSE(visible(id)) << id;
    }
    Layout expected = expected_layout();
    RECT list = child_rect(control(id_platform_list));
    EXPECT_EQ(list.left, expected.placed.at(id_platform_list).left);
    EXPECT_EQ(list.bottom, expected.placed.at(id_platform_list).bottom);
    EXPECT_TRUE(IsWindowEnabled(control(id_import_package)));
    EXPECT_FALSE(IsWindowEnabled(control(id_platform_list)));

    // The title and the save indicator are refreshed by separate calls, and both read g_dirty. In
    // the next step only the indicator is refreshed, and g_save_failed decides its text.
    g_dirty = true;
    update_title();
    update_save_indicator();
    EXPECT_EQ(text_of(window_), L"Dalvane · Handhelds · 待保存");
    EXPECT_EQ(text_of(control(id_save_state)), L"等待自动保存…");
    g_dirty = false;
    g_save_failed = true;
    update_save_indicator();
    EXPECT_EQ(text_of(control(id_save_state)), L"保存失败 · 请重试");

    // A drive root has no last component.
    g_library_root = L"D:\\";
    g_save_failed = false;
    update_title();
    EXPECT_EQ(text_of(window_), L"Dalvane · ");
}

TEST_F(MainWindow, CtrlFFocusesTheSearchBoxOfASelectedPlatform) {
    g_library_root = L"C:\\Games";
    relayout();
    HACCEL accelerators = create_accelerators();
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // TranslateAcceleratorW takes the state of Ctrl from the thread's keyboard table and not from
    // the message. 0x80 is the bit that marks a key as held down.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    MSG press{window_, WM_KEYDOWN, 'F', 0, 0, {}};

    // The focus is put on another control first, so that a move to the search box, or its absence,
    // can be seen.
    SetFocus(control(id_new_platform));
    // The result is true even when the command changes nothing: it only says that the key was
    // found in the table. The command is handled before the call returns, so the focus can be
    // checked without pumping.
    EXPECT_TRUE(TranslateAcceleratorW(window_, accelerators, &press));
    EXPECT_NE(GetFocus(), control(id_search)); // no platform selected: nothing happens

    g_selected_platform = 0;
    relayout();
    SetWindowTextW(control(id_search), L"mario");
    pump();
    EXPECT_TRUE(visible(id_clear_search));
    SetFocus(control(id_new_platform));
    EXPECT_TRUE(TranslateAcceleratorW(window_, accelerators, &press));
    EXPECT_EQ(GetFocus(), control(id_search));
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(control(id_search), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The whole of "mario" is selected, from 0 to 5, so typing replaces the old search.
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);

    // "×" empties the box and keeps the focus there; the clear button hides again.
    SendMessageW(window_, WM_COMMAND, id_clear_search, 0);
    pump();
    EXPECT_EQ(text_of(control(id_search)), L"");
    EXPECT_EQ(GetFocus(), control(id_search));
    EXPECT_FALSE(visible(id_clear_search));

    // The keyboard table belongs to the thread and would otherwise still hold Ctrl down in the
    // tests that follow.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    DestroyAcceleratorTable(accelerators);
}

TEST_F(MainWindow, PlatformPageLayout) {
    g_library_root = L"C:\\Games";
    // The index is set with no document in g_platforms, so the page has no games to show. That is
    // why both the list and the cover wall are expected to be hidden below.
    g_selected_platform = 0;
    relayout();
    for (int id : {id_platform_settings, id_platform_menu, id_add_games, id_search, id_game_count, id_all_games,
                   id_anomaly_filter, id_game_menu, id_list_view, id_cover_wall_view}) {
        EXPECT_TRUE(visible(id)) << id;
    }
    for (int id : {id_game_list, id_cover_wall, id_clear_search, id_platform_hint, id_tab_basic, id_delete_game}) {
        EXPECT_FALSE(visible(id)) << id;
    }
    RECT search = child_rect(control(id_search));
    RECT client;
    GetClientRect(window_, &client);
    // The metrics are computed in units from the actual client size, with the details width that
    // SetUp fixed.
    LayoutMetrics m = compute_metrics(to_units(client.right, g_dpi), to_units(client.bottom, g_dpi), 420);
    EXPECT_EQ(search.left, scale(214, g_dpi));
    EXPECT_EQ(search.right - search.left, scale(m.list_width - 90, g_dpi));
    EXPECT_EQ(HIWORD(SendMessageW(control(id_search), EM_GETMARGINS, 0, 0)), scale(31, g_dpi));
    // The framed single-line edit keeps its line in the middle of its new height.
    RECT text_area;
    // The client area of the edit is smaller than its window because the frame takes the space
    // around the text. Mapped to the main window's coordinates, it can be compared with the outer
    // rectangle.
    GetClientRect(control(id_search), &text_area);
    MapWindowPoints(control(id_search), window_, reinterpret_cast<POINT*>(&text_area), 2);
    HDC dc = GetDC(control(id_search));
    // A DC from GetDC starts with the system font, so the control's own font must be selected
    // before its line height is measured.
    HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control(id_search), WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old_font);
    ReleaseDC(control(id_search), dc);
    EXPECT_EQ(text_area.left - search.left, scale(25, g_dpi));
    // The space left over is shared between top and bottom: a box 30 pixels high with a line of 16
    // starts its text 7 pixels down.
    EXPECT_EQ(text_area.top - search.top, (search.bottom - search.top - metrics.tmHeight) / 2);
    EXPECT_EQ(ListView_GetColumnWidth(control(id_game_list), 1), scale(46, g_dpi));
    EXPECT_EQ(ListView_GetColumnWidth(control(id_game_list), 2), scale(86, g_dpi));
}

TEST_F(MainWindow, PaintsThePalette) {
    // Welcome page: panel background, header band, accent primary button body.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
    EXPECT_EQ(pixel_at_units(30, 300), palette::panel);
    EXPECT_EQ(pixel_at_units(600, 30), palette::header);
    EXPECT_EQ(pixel_at_units(600, 59), palette::line);
    RECT bind = child_rect(control(id_bind_library));
    // A point near the left edge at half height lies in the button's body, away from its rounded
    // corners.
    EXPECT_EQ(pixel(bind.left + scale(8, g_dpi), (bind.top + bind.bottom) / 2), palette::accent);

    // A bound library: white list area, platform column, footer band.
    g_library_root = L"C:\\Games";
    relayout();
    EXPECT_EQ(pixel_at_units(600, 300), palette::white);
    // The header ends with its line at 59, so the column starts at 60; the sample lies 10 units
    // below that edge.
    EXPECT_EQ(pixel_at_units(100, 60 + 10), palette::column);
    EXPECT_EQ(pixel_at_units(193, 300), palette::line);
    RECT client;
    GetClientRect(window_, &client);
    EXPECT_EQ(pixel(client.right / 2, client.bottom - scale(4, g_dpi)), palette::panel);

    // Hovering the primary button fades to its hover colour.
    HWND button = control(id_import_package);
    RECT r = child_rect(button);
    // The message is sent straight to the button, so the real mouse is not needed. The VornHot
    // property marks the button as hovered and has to go again on WM_MOUSELEAVE.
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_NE(GetPropW(button, L"VornHot"), nullptr);
    // Sleep lets the time of the fade pass while no message is handled, and pump then delivers
    // what has come due. By the redraw the fade must have reached its final colour, otherwise a
    // blend would be read.
    Sleep(150);
    pump();
    RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(pixel(r.left + scale(6, g_dpi), (r.top + r.bottom) / 2), palette::primary_hover);
    SendMessageW(button, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(GetPropW(button, L"VornHot"), nullptr);
    Sleep(150);
    pump();
    RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(pixel(r.left + scale(6, g_dpi), (r.top + r.bottom) / 2), palette::accent);
    // Both fades, in and out, must have removed their entries when they ended.
    EXPECT_TRUE(g_hover_fades.empty());
}

TEST_F(MainWindow, QuietTaskSwallowsInput) {
    g_library_root = L"C:\\Games";
    g_selected_platform = 0;
    relayout();
    HWND search = control(id_search);
    MSG key{search, WM_CHAR, 'x', 0, 0, {}};
    MSG wheel{search, WM_MOUSEWHEEL, 0, 0, 0, {}};
    MSG click{window_, WM_LBUTTONDOWN, 0, 0, 0, {}};
    // A popup that is not a child of the main window: messages for it must pass even while a quiet
    // task runs.
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG elsewhere{other, WM_CHAR, 'x', 0, 0, {}};
    EXPECT_FALSE(drop_while_quiet(key));

    g_task_running = g_task_quiet = true;
    // Keys and clicks are dropped for the main window and its children alike, while the wheel
    // still gets through.
    EXPECT_TRUE(drop_while_quiet(key));
    EXPECT_TRUE(drop_while_quiet(click));
    EXPECT_FALSE(drop_while_quiet(wheel));
    EXPECT_FALSE(drop_while_quiet(elsewhere));
    // What reaches a child anyway is refused by its busy-input subclass.
    SendMessageW(search, WM_CHAR, 'x', 0);
    EXPECT_EQ(text_of(search), L"");
    // During a reordering no control changes its enabled state; the indicator says why.
    BOOL enabled_before = IsWindowEnabled(control(id_add_games));
    update_command_states();
    EXPECT_EQ(IsWindowEnabled(control(id_add_games)), enabled_before);
    EXPECT_EQ(text_of(control(id_save_state)), L"正在调整顺序…");
    // And commands are not carried out.
    SetWindowTextW(search, L"abc");
    // Setting the text directly is not input, so "abc" got into the box. It must still be there,
    // because the clear command is refused while the task runs.
    SendMessageW(window_, WM_COMMAND, id_clear_search, 0);
    EXPECT_EQ(text_of(search), L"abc");

    g_task_quiet = g_task_running = false;
    // SetWindowTextW leaves the caret at the start, so it is moved behind "abc" for the character
    // to be appended. That the same WM_CHAR now works shows that only the task flags held it back.
    SendMessageW(search, EM_SETSEL, 3, 3);
    SendMessageW(search, WM_CHAR, 'x', 0);
    EXPECT_EQ(text_of(search), L"abcx");
    DestroyWindow(other);
}

TEST_F(MainWindow, ClosingWhileATaskRunsKeepsTheWindow) {
    // The flag alone stands for the task; no thread is running. Closing must then ask for
    // cancellation and keep the window, with a text that depends on whether the task can be
    // cancelled.
    g_task_running = true;
    g_task_cancellable = false;
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_TRUE(g_cancel_requested.load());
    EXPECT_EQ(text_of(g_status_label), L"正在完成当前操作，请稍后关闭");
    g_task_cancellable = true;
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(text_of(g_status_label), L"正在停止任务，请稍后关闭");

    // The cancel button works only for a cancellable task.
    g_cancel_requested = false;
    SendMessageW(window_, WM_COMMAND, id_cancel_task, 0);
    EXPECT_TRUE(g_cancel_requested.load());
    EXPECT_EQ(text_of(g_status_label), L"正在取消…");

    g_task_running = false;
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    // With no task running, closing destroys the window and ends the message loop with exit code
    // 0. TearDown copes with the missing window because close_main_window asks IsWindow first.
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
}

TEST_F(MainWindow, MinimumTrackingSize) {
    // The structure starts at zero, so the sizes read back were filled in by handling the message.
    MINMAXINFO info{};
    SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, scale(1040, g_dpi));
    EXPECT_EQ(info.ptMinTrackSize.y, scale(680, g_dpi));
}

TEST_F(MainWindow, StatusTextsAndTheirLineEnds) {
    // A lone line feed becomes CR LF, while an existing CR LF is kept and not doubled.
    set_status_text(g_status_label, "一\n二\r\n三");
    EXPECT_EQ(text_of(g_status_label), L"一\r\n二\r\n三");
    // The result tells whether the text was written: false for an equal text, which is left alone,
    // and true for a different one.
    EXPECT_FALSE(set_text_if_changed(g_status_label, L"一\r\n二\r\n三"));
    EXPECT_TRUE(set_text_if_changed(g_status_label, L"一\r\n二\r\n四"));
    EXPECT_EQ(window_text_utf8(g_status_label), "一\r\n二\r\n四");
}

TEST_F(MainWindow, EditKeysPostTheirCommands) {
    // Takes every waiting WM_COMMAND off the queue without dispatching it, so no command is
    // carried out. It returns the id of the last one, or -1 when there was none, and leaves the
    // queue free of commands for the next check.
    auto posted_command = [&]() -> int {
        MSG m;
        int id = -1;
        while (PeekMessageW(&m, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
            id = LOWORD(m.wParam);
        }
        return id;
    };
    // Commands still waiting from the window's creation would be mistaken for the result of the
    // first key.
    pump();
    SendMessageW(control(id_game_name), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(posted_command(), id_save_now);
    // In the description Enter belongs to the text, which may have several lines, so it must not
    // save.
    SendMessageW(control(id_description), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(posted_command(), -1);
    SendMessageW(control(id_search), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(posted_command(), id_clear_search);
    // Ctrl+A selects the whole text.
    HWND description = control(id_description);
    SetWindowTextW(description, L"一行\r\n两行");
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(description, WM_KEYDOWN, 'A', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    // The start values differ from the expected ones, so a message that filled in nothing would be
    // noticed.
    DWORD start = 1;
    DWORD end = 0;
    SendMessageW(description, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // Two characters, CR LF and two more characters make 6.
    EXPECT_EQ(end, 6u);
    // During a composition Enter is left to the edit.
    SetPropW(control(id_game_name), L"VornComposing", reinterpret_cast<HANDLE>(1));
    SendMessageW(control(id_game_name), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(posted_command(), -1);
    // The end of the composition must remove the property. If it stayed, Enter would no longer
    // save from this field.
    SendMessageW(control(id_game_name), WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(GetPropW(control(id_game_name), L"VornComposing"), nullptr);
}

TEST_F(MainWindow, DetailEditMarksTheWindowDirty) {
    g_library_root = L"C:\\Games";
    relayout();
    // Setting the text makes the edit send EN_CHANGE to its parent, just as typing does.
    SetWindowTextW(control(id_game_name), L"新名字");
    pump();
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(text_of(g_status_label), L"编辑中 · 停止输入后自动保存");
    EXPECT_EQ(text_of(window_), L"Dalvane · Games · 待保存");
    EXPECT_EQ(text_of(control(id_save_state)), L"等待自动保存…");
    // Read-only fields change nothing.
    g_dirty = false;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_rom_file, EN_CHANGE), 0);
    EXPECT_FALSE(g_dirty);
}

TEST_F(MainWindow, LaunchChoicesFollowTheCatalogue) {
    HWND emulators = control(id_emulator);
    HWND cores = control(id_core);
    // Item 0 is the prompt, so entry i of the catalogue is item i + 1 and the box holds one item
    // more than the catalogue. These are ASSERTs because the texts below are read by index.
    ASSERT_EQ(SendMessageW(emulators, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(emulator_apps().size() + 1));
    ASSERT_EQ(SendMessageW(cores, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(retroarch_cores().size() + 1));
    EXPECT_EQ(combo_item_text(emulators, 0), L"请选择模拟器…");
    EXPECT_EQ(combo_item_text(cores, 0), L"请选择核心…");
    std::size_t last = emulator_apps().size() - 1;
    EXPECT_EQ(combo_item_text(emulators, static_cast<int>(last + 1)), widen_utf8(emulator_apps()[last].display_name));
    RetroArchCore const& core = retroarch_cores()[0];
    EXPECT_EQ(combo_item_text(cores, 1), widen_utf8(core.platform_label + " · " + core.display_name));
}

TEST_F(MainWindow, SelectedPlatformDrivesSummaryTitleAndCommands) {
    bind_two_platforms();
    EXPECT_EQ(text_of(g_status_label), L"2 个平台 · 当前平台 3 款游戏 · 修改自动保存");
    EXPECT_EQ(text_of(window_), L"Dalvane · " + library_.path().filename().wstring());
    EXPECT_EQ(text_of(control(id_library_location)), library_.path().wstring());
    // The first platform cannot move up and, with a second one after it, can move down. For index
    // 1, the last, it is the other way round.
    EXPECT_FALSE(IsWindowEnabled(control(id_platform_up)));
    EXPECT_TRUE(IsWindowEnabled(control(id_platform_down)));
    EXPECT_TRUE(IsWindowEnabled(control(id_delete_platform)));
    EXPECT_TRUE(IsWindowEnabled(control(id_platform_list)));
    EXPECT_FALSE(IsWindowEnabled(control(id_locate_rom))); // no game selected
    EXPECT_FALSE(IsWindowEnabled(control(id_tab_basic)));

    g_selected_platform = 1;
    relayout();
    EXPECT_TRUE(IsWindowEnabled(control(id_platform_up)));
    EXPECT_FALSE(IsWindowEnabled(control(id_platform_down)));
    EXPECT_EQ(text_of(g_status_label), L"2 个平台 · 当前平台 0 款游戏 · 修改自动保存");

    // A library opened as one platform folder cannot delete that platform.
    g_platforms.clear();
    // This document's root is the library folder itself and not a folder inside it, which is how a
    // single opened platform folder looks in the globals.
    g_platforms.push_back(platform_document(library_.path(), three_games("单一平台")));
    g_selected_platform = 0;
    relayout();
    EXPECT_FALSE(IsWindowEnabled(control(id_delete_platform)));
}

TEST_F(MainWindow, GameDetailsPaneLayout) {
    bind_two_platforms();
    g_selected_game = 1;
    relayout();
    for (int id : {id_tab_basic, id_tab_media, id_tab_launch, id_game_name, id_rom_file, id_game_position, id_game_up,
                   id_game_down, id_replace_rom, id_locate_rom, id_description, id_details_heading, id_save_state}) {
        EXPECT_TRUE(visible(id)) << id;
    }
    // The basic tab shows the small preview only.
    EXPECT_TRUE(IsWindowVisible(g_preview_thumb));
    EXPECT_FALSE(IsWindowVisible(g_preview_large));
    EXPECT_FALSE(visible(id_save_now));
    EXPECT_TRUE(IsWindowEnabled(control(id_locate_rom)));
    EXPECT_EQ(text_of(control(id_save_state)), L"✓ 已保存");
    Layout expected = expected_layout_with_details();
    for (int id : {id_tab_media, id_game_name, id_rom_file, id_description, id_locate_rom}) {
        RECT r = child_rect(control(id));
        Rect e = expected.placed.at(id);
        // The additional parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), e) << id;
    }

    // The platform settings: two tabs with their own captions, no thumbnail.
    g_platform_settings_shown = true;
    relayout();
    EXPECT_EQ(text_of(control(id_tab_basic)), L"平台资料");
    EXPECT_EQ(text_of(control(id_tab_launch)), L"默认启动");
    EXPECT_FALSE(visible(id_tab_media));
    EXPECT_FALSE(IsWindowVisible(g_preview_thumb));
    for (int id : {id_platform_name, id_platform_position, id_platform_up, id_platform_down, id_open_platform_folder}) {
        EXPECT_TRUE(visible(id)) << id;
    }
}

TEST_F(MainWindow, MissingRomIsReportedInTheWarningBox) {
    bind_two_platforms();
    g_selected_game = 0;
    relayout();
    // The watcher has to be running before the command is sent. The box holds SendMessageW in its
    // modal loop until the watcher's thread closes it, so the test could not continue on its own.
    WarningBoxWatcher watcher(5000);
    SendMessageW(window_, WM_COMMAND, id_locate_rom, 0);
    EXPECT_EQ(watcher.title(), L"Dalvane");
    // Searching backwards from position 0 finds the text only at the very start, so this tests a
    // prefix. The rest of the message must name the file.
    EXPECT_EQ(watcher.text().rfind(L"文件缺失：", 0), 0u) << narrow_utf16(watcher.text());
    EXPECT_NE(watcher.text().find(L"a.gba"), std::wstring::npos);
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(MainWindow, HandlerFailuresNeverLeaveTheProcedure) {
    // A standard exception is shown in the warning box, then the message gets default processing.
    faults::before_message = [](UINT message) {
        if (message == WM_APP + 100) {
            throw Error("TEST", "处理消息失败");
        }
        if (message == WM_APP + 101) {
            throw 42;
        }
    };
    {
        WarningBoxWatcher watcher(5000);
        // 0 is what default processing returns for a message in the WM_APP range.
        EXPECT_EQ(SendMessageW(window_, WM_APP + 100, 0, 0), 0);
        EXPECT_EQ(watcher.text(), L"处理消息失败");
    }
    // Anything else is swallowed without a box.
    {
        WarningBoxWatcher watcher(300);
        // An int is not derived from std::exception, so there is no text to show. The window still
        // has to return the default result and stay alive.
        EXPECT_EQ(SendMessageW(window_, WM_APP + 101, 0, 0), 0);
        EXPECT_EQ(watcher.text(), L"");
    }
    EXPECT_TRUE(IsWindow(window_));
    // The same guard serves the subclass procedures.
    EXPECT_EQ(no_throw([]() -> LRESULT { throw std::runtime_error("x"); }, [] { return LRESULT{7}; }), 7);
    EXPECT_EQ(no_throw([]() -> LRESULT { throw 1; }, []() -> LRESULT { throw 2; }), 0);
}

TEST_F(MainWindow, PaintingFailureIsSkippedWithoutABox) {
    int paints = 0;
    faults::before_paint = [&] {
        ++paints;
        throw std::runtime_error("paint failed");
    };
    WarningBoxWatcher watcher(500);
    InvalidateRect(window_, nullptr, FALSE);
    // UpdateWindow sends WM_PAINT directly, so the hook has already thrown when it returns. The
    // pump after it would deliver a second paint if one were still due.
    UpdateWindow(window_);
    pump();
    EXPECT_EQ(paints, 1);
    // The update region was validated: no repaint follows, so no loop of failures.
    EXPECT_FALSE(GetUpdateRect(window_, nullptr, FALSE));
    pump();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(watcher.text(), L"");
    // The same must hold for a thrown value that is no standard exception.
    faults::before_paint = [&] { throw 5; };
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    EXPECT_FALSE(GetUpdateRect(window_, nullptr, FALSE));
}

TEST_F(MainWindow, DroppedFilesOnTheCoverArea) {
    bind_two_platforms();
    g_selected_game = 0;
    relayout();
    ASSERT_TRUE(IsWindowVisible(g_preview_thumb));
    RECT thumb = child_rect(g_preview_thumb);
    // The middle of the thumbnail in client coordinates, as make_drop marks the drop point as a
    // client point.
    POINT on_cover{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // Sends one drop and returns the text of the warning it caused, or an empty string when none
    // came. The watcher starts first because the box blocks the send, and the text is copied
    // because the watcher ends with the call.
    auto drop = [&](std::vector<std::wstring> const& paths, POINT at) {
        WarningBoxWatcher watcher(600);
        SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(paths, at)), 0);
        return std::wstring(watcher.text());
    };
    EXPECT_EQ(drop({L"C:\\a.gba", L"C:\\b.gba", L"C:\\c.gba"}, on_cover), L"请一次拖入一张封面图片。");
    EXPECT_EQ(drop({L"C:\\cover.tiff"}, on_cover), L"封面区域仅接受 PNG、JPEG、BMP、GIF 或 WebP 图片。");
    // Nothing is looked at while a task runs.
    g_task_running = true;
    // Two files would bring the one-image warning if no task were running, so the empty text shows
    // that the drop was ignored.
    EXPECT_EQ(drop({L"C:\\a.gba", L"C:\\b.gba"}, on_cover), L"");
    g_task_running = false;
    // One image, its extension in capitals, is taken: the cover task starts (and fails here, the
    // file being made up).
    WarningBoxWatcher failed(20000);
    SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop({L"C:\\COVER.JPG"}, on_cover)), 0);
    // The flag is already set when the drop message returns; only the work itself goes on in the
    // thread.
    EXPECT_TRUE(g_task_running);
    EXPECT_EQ(g_task_thread.joinable(), true);
    // The test thread has to go on pumping here: the end of the task and its warning box are
    // handled in this thread, while the watcher closes the box.
    EXPECT_TRUE(window_testing::pump_until([] { return !g_task_running; }));
    EXPECT_EQ(failed.title(), L"Dalvane");
}

TEST_F(MainWindow, NothingIsWrittenToTheRegistry) {
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    HKEY key = nullptr;
    // TestSettings deleted the key before the window was created, so its absence now shows that
    // opening and closing wrote nothing.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, g_settings_key.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(MainWindow, PlatformDoubleClickPostsThePlatformSettingsCommand) {
    bind_two_platforms();
    // Empties the queue, so that the command found below can only come from the double click.
    pump();
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(control(id_platform_list)));
    MSG posted;
    // The command is posted and not sent, so it can be taken off the queue here without opening
    // the settings.
    ASSERT_TRUE(PeekMessageW(&posted, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(posted.wParam, static_cast<WPARAM>(id_platform_settings));
    g_task_running = true;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_DBLCLK), 0);
    EXPECT_FALSE(PeekMessageW(&posted, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
}

TEST(Drawing, RoundedRectanglesAndTheirSquareCase) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 100);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    ReleaseDC(nullptr, screen);
    // This test does not belong to WindowSuite, which creates the facilities for the window tests,
    // so it needs its own while it draws.
    Facilities facilities;
    auto at = [&](int x, int y) {
        COLORREF c = GetPixel(dc, x, y);
        return Colour{GetRValue(c), GetGValue(c), GetBValue(c)};
    };
    auto clear = [&] {
        RECT all{0, 0, 100, 100};
        fill_rect(dc, all, palette::white);
    };
    // Radius 0: a plain rectangle, square corners included.
    clear();
    fill_round_rect(dc, RECT{10, 10, 60, 40}, palette::accent, palette::line, 0, 96);
    EXPECT_EQ(at(30, 25), palette::accent);
    // Only "not white" is asked for, because the fill or the border colour may lie this close to
    // the corner.
    EXPECT_NE(at(11, 11), palette::white);
    // Radius 8: the corner stays clear, the middle is filled.
    clear();
    fill_round_rect(dc, RECT{10, 10, 60, 40}, palette::accent, palette::accent, 8, 96);
    EXPECT_EQ(at(30, 25), palette::accent);
    // With radius 8 the corner's arc is centred on (18, 18). The point (11, 11) is about 9.9
    // pixels away and so lies outside the shape.
    EXPECT_EQ(at(11, 11), palette::white);
    // One pixel wide or high: nothing is drawn.
    clear();
    fill_round_rect(dc, RECT{10, 10, 11, 40}, palette::accent, palette::accent, 4, 96);
    fill_round_rect(dc, RECT{20, 10, 60, 11}, palette::accent, palette::accent, 4, 96);
    EXPECT_EQ(at(10, 20), palette::white);
    EXPECT_EQ(at(30, 10), palette::white);
    // The bitmap must be selected out of the DC before it is deleted, as GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(Accelerators, TheEightKeysAndTheirCommands) {
    HACCEL table = create_accelerators();
    ASSERT_NE(table, nullptr);
    ACCEL entries[16] = {};
    // The array has room for 16, so a ninth key would raise the count instead of being cut off.
    ASSERT_EQ(CopyAcceleratorTableW(table, entries, 16), 8);
    std::set<std::tuple<int, int, int>> got;
    for (int i = 0; i < 8; ++i) {
        // The mask keeps the key type and the modifiers and drops other flag bits. In a set, the
        // order of the table does not matter.
        got.insert({entries[i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), entries[i].key, entries[i].cmd});
    }
    std::set<std::tuple<int, int, int>> expected = {
        {FVIRTKEY | FCONTROL, 'O', 100}, {FVIRTKEY | FCONTROL, 'S', 101},          {FVIRTKEY | FCONTROL, 'F', 144},
        {FVIRTKEY | FCONTROL, 'N', 107}, {FVIRTKEY | FCONTROL | FSHIFT, 'N', 106}, {FVIRTKEY, VK_F2, 145},
        {FVIRTKEY | FALT, VK_UP, 114},   {FVIRTKEY | FALT, VK_DOWN, 115},
    };
    EXPECT_EQ(got, expected);
    DestroyAcceleratorTable(table);
}

TEST(Settings, LibraryRootAndViewMode) {
    TestSettings settings;
    // With no key in the registry yet, the view falls back to the list and the library root is
    // reported as not set.
    EXPECT_FALSE(read_cover_wall_setting());
    EXPECT_EQ(read_library_root_setting(), std::nullopt);

    remember_library_root(L"D:\\游戏库");
    EXPECT_EQ(read_library_root_setting(), std::wstring(L"D:\\游戏库"));
    remember_library_root(L"");
    // An empty root that was stored differs from one that was never stored: the first reads back
    // as an empty string, the second as nullopt.
    EXPECT_EQ(read_library_root_setting(), std::wstring(L""));

    write_cover_wall_setting(true);
    EXPECT_TRUE(read_cover_wall_setting());
    write_cover_wall_setting(false);
    EXPECT_FALSE(read_cover_wall_setting());
    // Another type than DWORD counts as the list view.
    RegSetKeyValueW(HKEY_CURRENT_USER, g_settings_key.c_str(), L"CoverWall", REG_SZ, L"1", 4);
    // L"1" with its NUL takes 4 bytes, the same as a DWORD, so the size cannot tell the two apart
    // and the type has to.
    EXPECT_FALSE(read_cover_wall_setting());

    // A value of exactly 0x80000 bytes is read; one unit more is ignored.
    std::wstring long_path(0x80000 / 2 - 1, L'a');
    // 0x80000 / 2 - 1 is 262143 characters; with the NUL that makes 262144 units of 2 bytes,
    // exactly 0x80000 bytes. One more character gives 0x80002.
    remember_library_root(long_path);
    EXPECT_EQ(read_library_root_setting(), long_path);
    remember_library_root(long_path + L"a");
    EXPECT_EQ(read_library_root_setting(), std::nullopt);
    // The text ends at its first NUL.
    wchar_t embedded[] = L"D:\\A\0B";
    // sizeof covers all 7 units, so the NUL in the middle and the B after it really are stored.
    RegSetKeyValueW(HKEY_CURRENT_USER, g_settings_key.c_str(), L"LibraryRoot", REG_SZ, embedded, sizeof(embedded));
    EXPECT_EQ(read_library_root_setting(), std::wstring(L"D:\\A"));
}

TEST(Errors, ExceptionTexts) {
    // The text is the message alone; the code IO_READ does not appear in it.
    EXPECT_EQ(exception_text(Error("IO_READ", "无法读取：a/b")), "无法读取：a/b");
    EXPECT_EQ(exception_text(std::runtime_error("plain")), "plain");
    // Code 2 is the Windows error for a file that was not found. Both paths are given, and each
    // must come out on a line of its own with forward slashes.
    std::filesystem::filesystem_error fs("x", std::filesystem::path(L"C:\\甲\\乙"), std::filesystem::path(L"D:\\丙"),
                                         std::error_code(2, std::system_category()));
    std::string text = exception_text(fs);
    EXPECT_EQ(text.rfind("文件操作失败（2）：", 0), 0u) << text;
    EXPECT_NE(text.find("\nC:/甲/乙\nD:/丙"), std::string::npos) << text;
    // The system's own description of the error stands between the prefix and the paths. Its
    // wording depends on the language of Windows, so only the additional length is checked.
    EXPECT_GT(text.size(), std::string("文件操作失败（2）：\nC:/甲/乙\nD:/丙").size());
}

} // namespace
} // namespace vorn::ui
