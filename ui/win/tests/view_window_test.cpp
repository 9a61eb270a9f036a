// What the real main window paints as a new user walks through it: the game list's header after
// the wall, after the first ROMs of a new platform and after binding the library again; one tab
// underline after switching tabs; the library button's label while its menu is open. Nothing is
// repainted by the test: each check reads what the window's own painting left on the screen.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"
#include "ui/palette.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/menus.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {
namespace {

namespace fs = std::filesystem;
using vorn::testing::write_file;
using window_testing::command;
using window_testing::list_rows;
using window_testing::pixel_of;
using window_testing::platform_config;
using window_testing::pump;
using window_testing::pump_for;
using window_testing::pump_until;
using window_testing::select_platform;
using window_testing::statuses_known;
using window_testing::write_gba_platform;

// Text and glyph strokes: pixels darker than every fill and border of the palette (ink and muted
// are; the accent border of a focus ring is not).
bool dark(COLORREF c) {
    return GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110;
}

// The dark pixels of `area`, in `window`'s client coordinates.
int dark_pixels(HWND window, RECT const& area) {
    HDC dc = GetDC(window);
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            count += dark(GetPixel(dc, x, y)) ? 1 : 0;
        }
    }
    ReleaseDC(window, dc);
    return count;
}

// A click of the left button in the middle of a control, as the mouse gives it.
void click(int id) {
    HWND button = control(id);
    RECT r;
    GetClientRect(button, &r);
    LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(button, WM_LBUTTONUP, 0, at);
}

// What the game list's header shows: the fill and bottom line of its first item, and the strokes
// of the three captions.
struct HeaderLook {
    Colour fill;
    Colour line;
    std::vector<int> caption_pixels;
};

void PrintTo(HeaderLook const& look, std::ostream* os) {
    *os << "fill ";
    PrintTo(look.fill, os);
    *os << ", line ";
    PrintTo(look.line, os);
    *os << ", caption pixels";
    for (int n : look.caption_pixels) {
        *os << " " << n;
    }
}

HeaderLook header_look() {
    HWND header = ListView_GetHeader(control(id_game_list));
    HeaderLook look;
    RECT item{};
    Header_GetItemRect(header, 0, &item);
    look.fill = pixel_of(header, item.left + 3, item.top + 2);
    look.line = pixel_of(header, item.left + 3, item.bottom - 1);
    for (int i = 0; i < 3; ++i) {
        Header_GetItemRect(header, i, &item);
        look.caption_pixels.push_back(dark_pixels(header, item));
    }
    return look;
}

// The header as its painter draws it: the field colour, the line, and text in every caption.
bool header_painted(HeaderLook const& look) {
    return look.fill == palette::field && look.line == palette::line && look.caption_pixels.size() == 3 &&
           look.caption_pixels[0] > 0 && look.caption_pixels[1] > 0 && look.caption_pixels[2] > 0;
}

// The horizontal extent (first x, past the last x; in the main window's client pixels) of every
// pixel of the tab underline's band, from the row below the tabs to the line under the head band,
// that carries the underline's colour, alone or blended into the band. Empty when there is none.
std::pair<int, int> underline_extent() {
    LayoutMetrics const& m = g_metrics;
    int left = scale(m.details_left, g_dpi);
    int right = scale(m.details_left + m.details_width, g_dpi);
    std::pair<int, int> extent{0, 0};
    HDC dc = GetDC(g_main_window);
    for (int y = scale(187, g_dpi); y < scale(192, g_dpi); ++y) {
        for (int x = left; x < right; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            // Between the band's colours (green 250 and more) and the accent (green 87).
            if (GetGValue(c) < 200 && GetRValue(c) < 200) {
                extent = extent.second == 0
                             ? std::pair<int, int>{x, x + 1}
                             : std::pair<int, int>{std::min(extent.first, x), std::max(extent.second, x + 1)};
            }
        }
    }
    ReleaseDC(g_main_window, dc);
    return extent;
}

void PrintTo(std::pair<int, int> const& extent, std::ostream* os) {
    *os << "[" << extent.first << ", " << extent.second << ")";
}

// The underline lies under the tab `id` and nowhere else.
bool underline_under(int id, std::pair<int, int> extent) {
    RECT r;
    GetWindowRect(control(id), &r);
    MapWindowPoints(nullptr, g_main_window, reinterpret_cast<POINT*>(&r), 2);
    return extent.second > extent.first && extent.first >= r.left && extent.second <= r.right;
}

class ViewWindow : public window_testing::LibraryWindowTest {
protected:
    ViewWindow() : LibraryWindowTest(L"view") {}

    void SetUp() override {
        LibraryWindowTest::SetUp();
        write_gba_platform(library_.path());
        write_file(library_ / "NEW/morvesk.toml", platform_config("新平台", "2", {}));
        create_window();
        open_and_wait(library_.path());
        ASSERT_TRUE(pump_until(statuses_known));
        settle();
    }
    void TearDown() override {
        faults::track_menu = nullptr;
        faults::choose_files = nullptr;
        LibraryWindowTest::TearDown();
    }

    // Lets the window end its animations and paint what it invalidated.
    static void settle() {
        pump_for(50);
        EXPECT_TRUE(pump_until([] { return g_animation_timer == 0; }, 10));
        pump_for(50);
    }

    vorn::testing::TempDir outside_;
};

TEST_F(ViewWindow, TheListHeaderIsPaintedAfterTheWallNewRomsAndBindingAgain) {
    ASSERT_EQ(g_selected_platform, 0);
    ASSERT_EQ(list_rows(), 3);
    EXPECT_PRED1(header_painted, header_look());

    // The wall, then the list again.
    click(id_cover_wall_view);
    settle();
    ASSERT_TRUE(g_cover_wall_shown);
    click(id_list_view);
    settle();
    ASSERT_FALSE(g_cover_wall_shown);
    EXPECT_PRED1(header_painted, header_look());

    // The empty platform shows no list; its first two ROMs bring it.
    select_platform(1);
    settle();
    ASSERT_EQ(list_rows(), 0);
    write_file(outside_ / "x.gba", "x");
    write_file(outside_ / "y.gba", "y");
    faults::choose_files = [&](std::wstring const&, bool, FileKind) {
        return std::vector<fs::path>{outside_ / "x.gba", outside_ / "y.gba"};
    };
    command(id_add_games);
    ASSERT_TRUE(pump_until([] { return !g_task_running; }));
    settle();
    ASSERT_EQ(list_rows(), 2);
    EXPECT_PRED1(header_painted, header_look());

    // Unbound, then bound again.
    faults::track_menu = [](HMENU, POINT) { return static_cast<int>(library_menu_unbind); };
    command(id_library_menu);
    faults::track_menu = nullptr;
    ASSERT_TRUE(g_library_root.empty());
    settle();
    open_and_wait(library_.path());
    ASSERT_TRUE(pump_until(statuses_known));
    settle();
    ASSERT_GE(g_selected_platform, 0);
    ASSERT_GT(list_rows(), 0);
    EXPECT_PRED1(header_painted, header_look());
}

TEST_F(ViewWindow, SwitchingTabsLeavesOneUnderlineUnderTheShownTab) {
    // A game's tabs.
    ASSERT_EQ(g_selected_game, 0);
    EXPECT_PRED2(underline_under, id_tab_basic, underline_extent());
    struct Step {
        int click;
        int tab;
    };
    for (Step step : {Step{id_tab_media, id_tab_media}, Step{id_tab_launch, id_tab_launch},
                      Step{id_tab_basic, id_tab_basic}, Step{id_tab_launch, id_tab_launch},
                      // The platform settings' tabs, after the game's launch tab.
                      Step{id_platform_settings, id_tab_basic}, Step{id_tab_launch, id_tab_launch},
                      Step{id_tab_basic, id_tab_basic}, Step{id_tab_launch, id_tab_launch}}) {
        click(step.click);
        settle();
        EXPECT_PRED2(underline_under, step.tab, underline_extent()) << "after a click on " << step.click;
    }
    EXPECT_TRUE(g_platform_settings_shown);
    EXPECT_TRUE(g_platform_launch_tab);
}

TEST_F(ViewWindow, TheLibraryButtonKeepsItsWholeLabelWhileItsMenuIsOpen) {
    HWND button = control(id_library_menu);
    RECT client;
    GetClientRect(button, &client);
    // The label as the button's font draws it whole, alone on the button's colour.
    int whole = 0;
    {
        HDC screen = GetDC(button);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        fill_rect(dc, client, palette::header);
        draw_text(dc, L"游戏库", client, g_font_normal.get(), palette::ink, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        for (int y = 0; y < client.bottom; ++y) {
            for (int x = 0; x < client.right; ++x) {
                whole += dark(GetPixel(dc, x, y)) ? 1 : 0;
            }
        }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(button, screen);
    }
    ASSERT_GT(whole, 0);
    int at_rest = dark_pixels(button, client);
    EXPECT_GE(at_rest, whole);

    int while_open = -1;
    faults::track_menu = [&](HMENU, POINT) {
        pump();
        while_open = dark_pixels(button, client);
        return 0;
    };
    click(id_library_menu);
    EXPECT_EQ(GetFocus(), button);
    // The label and its chevron, as at rest.
    EXPECT_GE(while_open, whole) << at_rest;
    EXPECT_EQ(while_open, at_rest) << whole;
}

} // namespace
} // namespace vorn::ui
