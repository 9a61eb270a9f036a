// The package game selection in the real main window: a request posted as the import task posts
// it, the dialog driven from inside its own modal loop, and the answer the task would read.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "tasks/package_import.hpp"
#include "ui/control_ids.hpp"
#include "ui/selection_rules.hpp"
#include "ui/win/package_selection.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

void PrintTo(Rect const& r, std::ostream* os);

namespace {

using tasks::PackageSelectionRequest;
using window_testing::pump;
using window_testing::pump_until;
using window_testing::text_of;

using Request = std::shared_ptr<PackageSelectionRequest>;

vorn::Document package_platform(std::string const& name, std::vector<std::pair<std::string, std::string>> games) {
    vorn::Document document;
    document.text = "format_version = 1\nplatform = \"" + name + "\"\n";
    for (auto const& [game, sort] : games) {
        document.text += "\n[[games]]\nname = \"" + game + "\"\nfile = \"roms/" + game + ".rom\"\n";
        if (!sort.empty()) {
            document.text += "sort = \"" + sort + "\"\n";
        }
    }
    document.table = parse_config_text(document.text);
    document.format = "Pegasus";
    return document;
}

// The dialog as a test reads it.
struct Dialog {
    HWND window;
    HWND control(int id) const { return GetDlgItem(window, id); }
    HWND list() const { return control(id_selection_list); }
    int rows() const { return ListView_GetItemCount(list()); }
    std::wstring cell(int row, int column) const {
        wchar_t buffer[256] = {};
        ListView_GetItemText(list(), row, column, buffer, 256);
        return buffer;
    }
    bool checked(int row) const { return ListView_GetCheckState(list(), row) != FALSE; }
    std::string count() const { return narrow_utf16(text_of(control(id_selection_count))); }
    bool enabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }
    void press(int id) const { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Types into the search field and waits until the list shows `rows` rows.
    bool search(wchar_t const* text, int expected_rows) const {
        SetWindowTextW(control(id_selection_search), text);
        return pump_until([&] { return rows() == expected_rows; });
    }
    // A click at the list's client point, as the mouse makes it.
    void click_at(POINT point) const {
        LPARAM at = MAKELPARAM(point.x, point.y);
        PostMessageW(list(), WM_LBUTTONUP, 0, at);
        SendMessageW(list(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        pump();
    }
    RECT row_rect(int row) const {
        RECT r{};
        ListView_GetItemRect(list(), row, &r, LVIR_BOUNDS);
        return r;
    }
    // A point of the row's check box.
    POINT check_box_point(int row) const {
        RECT r = row_rect(row);
        for (int x = r.left; x < r.left + 60; ++x) {
            LVHITTESTINFO hit{};
            hit.pt = {x, (r.top + r.bottom) / 2};
            if (ListView_SubItemHitTest(list(), &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON) != 0) {
                return hit.pt;
            }
        }
        ADD_FAILURE() << "no check box in row " << row;
        return {};
    }
};

class PackageSelection : public window_testing::WindowSuite {
protected:
    void SetUp() override {
        reset_window_state();
        window_ = show_main_window();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        faults::in_selection_dialog = nullptr;
        faults::refuse_selection_dialog = false;
        g_cancel_requested = false;
        close_main_window(window_);
    }

    // A package of two platforms: GBA with a sorted game first in display order, and SNES.
    static Request package() {
        auto request = std::make_shared<PackageSelectionRequest>();
        request->platforms.push_back(package_platform("GBA", {{"Zeta", ""}, {"Alpha", ""}, {"Mario", "1"}}));
        request->platforms.push_back(package_platform("SNES", {{"Metroid", ""}, {"Kirby", ""}}));
        return request;
    }

    // Posts the request as the task does and runs `inside` in the dialog once it opened, which
    // must end it (or leave the end to what it posted); returns once the window is done with the
    // request.
    void ask(Request const& request, std::function<void(Dialog const&)> inside) {
        bool opened = false;
        faults::in_selection_dialog = [&](HWND dialog) {
            opened = true;
            inside(Dialog{dialog});
        };
        ASSERT_TRUE(
            PostMessageW(window_, WM_APP + app_package_selection, 0, reinterpret_cast<LPARAM>(new Request(request))));
        ASSERT_TRUE(pump_until([&] {
            std::lock_guard lock(request->mutex);
            return request->done;
        }));
        opened_ = opened;
    }

    HWND window_ = nullptr;
    bool opened_ = false;
};

TEST_F(PackageSelection, OpensWithEveryGameCheckedAndImportsTheGamesStillChecked) {
    Request request = package();
    ask(request, [](Dialog const& d) {
        EXPECT_EQ(text_of(d.window), L"游戏包 · 选择要导入的游戏");
        EXPECT_FALSE(IsWindowEnabled(g_main_window)) << "modal over the main window";
        EXPECT_EQ(GetFocus(), d.control(id_selection_search));
        // Every game in each platform's display order, checked.
        ASSERT_EQ(d.rows(), 5);
        std::vector<std::wstring> const names = {L"Mario", L"Zeta", L"Alpha", L"Metroid", L"Kirby"};
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(d.cell(row, 0), names[static_cast<std::size_t>(row)]);
            EXPECT_TRUE(d.checked(row));
        }
        EXPECT_EQ(d.cell(3, 1), L"SNES");
        EXPECT_EQ(d.cell(3, 2), L"roms/Metroid.rom");
        EXPECT_EQ(d.count(), "已选 5 / 5 款 · 当前显示 5 款");
        EXPECT_EQ(SendMessageW(d.control(id_selection_copy_roms), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_TRUE(d.enabled(IDOK));

        // The search narrows the list once the typing rests, not at the key itself.
        SetWindowTextW(d.control(id_selection_search), L"snes");
        EXPECT_EQ(d.rows(), 5);
        ASSERT_TRUE(pump_until([&] { return d.rows() == 2; }));
        EXPECT_EQ(d.cell(0, 0), L"Metroid");
        // Clearing the shown rows leaves the hidden ones as they were.
        d.press(id_selection_clear_all);
        EXPECT_FALSE(d.checked(0));
        EXPECT_FALSE(d.checked(1));
        EXPECT_EQ(d.count(), "已选 3 / 5 款 · 当前显示 2 款");
        // A search that finds nothing disables both batch buttons; a file path is searched too.
        ASSERT_TRUE(d.search(L"nothing like it", 0));
        EXPECT_FALSE(d.enabled(id_selection_check_all));
        EXPECT_FALSE(d.enabled(id_selection_clear_all));
        ASSERT_TRUE(d.search(L"ALPHA.ROM", 1));
        EXPECT_TRUE(d.enabled(id_selection_check_all));
        ASSERT_TRUE(d.search(L"", 5));
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(d.checked(row), row < 3) << row;
        }

        // A click anywhere on a row toggles it, also right of the last column; a click on the
        // check box itself toggles it once.
        RECT zeta = d.row_rect(1);
        d.click_at({(zeta.left + zeta.right) / 2, (zeta.top + zeta.bottom) / 2});
        EXPECT_FALSE(d.checked(1));
        RECT client;
        GetClientRect(d.list(), &client);
        d.click_at({client.right - 2, (zeta.top + zeta.bottom) / 2});
        EXPECT_TRUE(d.checked(1));
        d.click_at(d.check_box_point(4));
        EXPECT_TRUE(d.checked(4));
        EXPECT_EQ(d.count(), "已选 4 / 5 款 · 当前显示 5 款");

        // The copy-ROM option off, then import.
        SendMessageW(d.control(id_selection_copy_roms), BM_SETCHECK, BST_UNCHECKED, 0);
        d.press(IDOK);
    });
    ASSERT_TRUE(opened_);
    EXPECT_TRUE(IsWindowEnabled(window_));
    EXPECT_TRUE(request->accepted);
    EXPECT_FALSE(request->copy_roms);
    EXPECT_TRUE(request->error.empty());
    // Positions are game indices, listed in display order: Mario (2), Zeta (0), Alpha (1); Kirby (1).
    EXPECT_EQ(request->selected, (std::vector<std::vector<std::uint64_t>>{{2, 0, 1}, {1}}));
}

TEST_F(PackageSelection, WithNothingCheckedImportIsDisabledAndDoesNothing) {
    Request request = package();
    ask(request, [](Dialog const& d) {
        d.press(id_selection_clear_all);
        EXPECT_EQ(d.count(), "已选 0 / 5 款 · 当前显示 5 款");
        EXPECT_FALSE(d.enabled(IDOK));
        d.press(IDOK);
        EXPECT_TRUE(IsWindow(d.window)) << "the dialog stays open";
        // Only the SNES games: the GBA platform gets an empty list.
        ASSERT_TRUE(d.search(L"SNES", 2));
        d.press(id_selection_check_all);
        EXPECT_TRUE(d.enabled(IDOK));
        d.press(IDOK);
    });
    EXPECT_TRUE(request->accepted);
    EXPECT_TRUE(request->copy_roms);
    EXPECT_EQ(request->selected, (std::vector<std::vector<std::uint64_t>>{{}, {0, 1}}));
}

TEST_F(PackageSelection, EscapeTheCloseBoxAndCancelEndWithoutAnAnswer) {
    struct Case {
        char const* name;
        std::function<void(Dialog const&)> end;
    };
    Case const cases[] = {
        {"Escape", [](Dialog const& d) { PostMessageW(d.control(id_selection_search), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close box", [](Dialog const& d) { PostMessageW(d.window, WM_CLOSE, 0, 0); }},
        {"cancel", [](Dialog const& d) { d.press(IDCANCEL); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Request request = package();
        // Ended by what the dialog's own loop makes of the key or the message.
        ask(request, [&](Dialog const& d) {
            d.press(id_selection_clear_all);
            c.end(d);
        });
        EXPECT_TRUE(opened_);
        EXPECT_FALSE(request->accepted);
        EXPECT_TRUE(request->selected.empty());
        EXPECT_TRUE(request->error.empty());
    }
}

TEST_F(PackageSelection, ADialogThatCannotOpenOrACancelledTaskStillEndsTheWait) {
    faults::refuse_selection_dialog = true;
    Request refused = package();
    ask(refused, [](Dialog const&) {});
    EXPECT_FALSE(opened_);
    EXPECT_EQ(refused->error, "无法打开游戏选择窗口");
    EXPECT_FALSE(refused->accepted);

    faults::refuse_selection_dialog = false;
    g_cancel_requested = true;
    Request cancelled = package();
    ask(cancelled, [](Dialog const&) {});
    EXPECT_FALSE(opened_) << "no dialog once cancellation was asked";
    EXPECT_TRUE(cancelled->error.empty());
    EXPECT_FALSE(cancelled->accepted);

    // A name that is no valid UTF-8: the dialog fails, and says why.
    g_cancel_requested = false;
    Request broken = package();
    broken->platforms[1] = package_platform("SNES", {{"Metroid", ""}});
    broken->platforms[1].text.clear();
    broken->platforms[1].table.insert_or_assign("platform", std::string("\xC3\x28"));
    ask(broken, [](Dialog const&) {});
    EXPECT_FALSE(opened_);
    EXPECT_EQ(broken->error, "文字编码无效");
    EXPECT_FALSE(broken->accepted);
}

TEST_F(PackageSelection, ControlsLieWhereTheLayoutPutsThemAndTheDialogFitsTheWorkArea) {
    Request request = package();
    ask(request, [](Dialog const& d) {
        int const dpi = static_cast<int>(GetDpiForWindow(d.window));
        RECT frame;
        GetWindowRect(d.window, &frame);
        EXPECT_LE(frame.right - frame.left, scale(860, dpi));
        EXPECT_LE(frame.bottom - frame.top, scale(600, dpi));
        MINMAXINFO limits{};
        SendMessageW(d.window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        EXPECT_EQ(limits.ptMinTrackSize.x, selection_minimum_width(dpi));
        EXPECT_EQ(limits.ptMinTrackSize.y, selection_minimum_height(dpi));

        // Made larger, every control follows the layout of the new client area.
        SetWindowPos(d.window, nullptr, 0, 0, scale(800, dpi), scale(560, dpi), SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        GetClientRect(d.window, &client);
        for (PlacedControl const& placed : selection_dialog_layout(client.right, client.bottom, dpi)) {
            RECT r;
            GetWindowRect(d.control(placed.id), &r);
            MapWindowPoints(nullptr, d.window, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), placed.rect) << placed.id;
        }
        SelectionColumns const columns = selection_columns(client.right, dpi);
        EXPECT_EQ(ListView_GetColumnWidth(d.list(), 0), columns.game);
        EXPECT_EQ(ListView_GetColumnWidth(d.list(), 1), columns.platform);
        EXPECT_EQ(ListView_GetColumnWidth(d.list(), 2), columns.file);
        d.press(IDCANCEL);
    });
    EXPECT_TRUE(opened_);
}

TEST_F(PackageSelection, DestroyingTheWindowWhileTheDialogIsOpenAnswersTheWaitingTask) {
    Request request = package();
    std::atomic<bool> cancel{false};
    std::atomic<bool> returned{false};
    std::string code;
    auto* holder = new Request(request);
    std::thread task([&] {
        try {
            tasks::await_package_selection(*request, &cancel, {});
        } catch (vorn::Error const& error) {
            code = error.code;
        }
        returned = true;
    });
    faults::in_selection_dialog = [&](HWND) {
        DestroyWindow(window_);
        // The task has its answer before the dialog's handler has even returned.
        for (int waited = 0; waited < 10000 && !returned; waited += 10) {
            Sleep(10);
        }
    };
    PostMessageW(window_, WM_APP + app_package_selection, 0, reinterpret_cast<LPARAM>(holder));
    pump_until([&] { return !IsWindow(window_); });
    task.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(code, "CANCELLED");
}

} // namespace
} // namespace vorn::ui
