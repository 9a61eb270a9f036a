// The questions before a task, answered as a user answers them (a click of the mouse or a key
// sent through the input queue) in the real main window over a platform of 3000 games: the
// delete confirmation, the new-platform prompt with a name the platform creation refuses, and the
// missing-ROM task dialog. The dialog is gone and the task's first status is on the screen before
// the window takes the task's result and does its refresh. The figures (press to dialog
// destroyed, press to first status on the screen) are printed; nothing here bounds them.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vorn::testing::write_file;
using window_testing::command;
using window_testing::pump_until;
using window_testing::text_of;
using window_testing::WindowWatcher;

constexpr int large_platform_games = 3000;
// Games of the large platform whose ROM file is absent.
constexpr int missing_roms = 4;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One row of pixels through the middle of `window`: as the screen shows it, or as the program
// drew it (its own surface, read through the window's DC).
std::vector<std::uint32_t> pixel_row(HWND window, bool screen) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    int const width = client.right;
    if (width <= 0 || client.bottom <= 0) {
        return {};
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC const source = GetDC(screen ? nullptr : window);
    HDC const memory = CreateCompatibleDC(source);
    HBITMAP const row = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ const old = SelectObject(memory, row);
    int const y = client.bottom / 2;
    BitBlt(memory, 0, 0, width, 1, source, screen ? origin.x : 0, screen ? origin.y + y : y, SRCCOPY);
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<std::uint32_t const*>(bits),
                                      static_cast<std::uint32_t const*>(bits) + width);
    SelectObject(memory, old);
    DeleteObject(row);
    DeleteDC(memory);
    ReleaseDC(screen ? nullptr : window, source);
    for (std::uint32_t& p : pixels) {
        p &= 0xFFFFFFu;
    }
    return pixels;
}

// What the user sees of a window at one moment.
struct Seen {
    bool taken = false;
    bool dialog_exists = true;
    std::wstring status;
    // The status line as drawn differs from how it looked before the press.
    bool status_redrawn = false;
    // The screen shows the status line as drawn.
    bool status_on_screen = false;
    Clock::time_point at;
};

// `before` is the status line as the screen showed it before the press.
Seen look(HWND dialog, std::vector<std::uint32_t> const& before) {
    Seen seen;
    seen.taken = true;
    seen.at = Clock::now();
    seen.dialog_exists = IsWindow(dialog) != FALSE;
    seen.status = text_of(g_status_label);
    std::vector<std::uint32_t> const drawn = pixel_row(g_status_label, false);
    seen.status_redrawn = drawn != before;
    seen.status_on_screen = pixel_row(g_status_label, true) == drawn;
    return seen;
}

// A click of the left button in the middle of `button`, through the input queue.
void click(HWND button) {
    RECT r{};
    GetWindowRect(button, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

void press_key(WORD key) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

class LingeringDialogs : public window_testing::LibraryWindowTest {
protected:
    LingeringDialogs() : LibraryWindowTest(L"dialogs") {}

    void SetUp() override {
        LibraryWindowTest::SetUp();
        std::string text = "format_version = 1\nplatform = \"Arcade\"\n";
        for (int i = 0; i < large_platform_games; ++i) {
            std::string const n = std::to_string(i);
            char sort[16];
            std::snprintf(sort, sizeof sort, "%06d", i + 1);
            text += "\n[[games]]\nname = \"Game " + n + "\"\nfile = \"roms/g" + n + ".rom\"\nsort = \"" + sort +
                    "\"\ndescription = \"Game number " + n + " of a large platform.\"\n";
            if (i >= missing_roms) {
                write_file(library_ / "Arcade/roms" / ("g" + n + ".rom"), "rom");
            }
        }
        write_file(library_ / "Arcade/morvesk.toml", text);
        write_file(library_ / "GBA/morvesk.toml", window_testing::platform_config("Game Boy Advance", "", {}));
        create_window();
        open_and_wait(library_.path());
        ASSERT_EQ(platform_count(), 2u);
        ASSERT_EQ(game_count(g_platforms[0]), static_cast<std::size_t>(large_platform_games));
    }
    void TearDown() override {
        faults::before_message = nullptr;
        LibraryWindowTest::TearDown();
    }

    // Answers the dialog that `watcher_class` and `title` name with `press` (on the watcher's
    // thread, once the dialog shows), after `start` opened it; the window is looked at when the
    // task's result reaches it. Prints the figures (the watcher also waits for `first_status` to
    // reach the screen) and returns what was seen at the result.
    Seen answer(char const* what, std::wstring const& watcher_class, std::wstring const& title,
                std::wstring const& first_status, std::function<void(HWND)> const& press,
                std::function<void()> const& start) {
        std::atomic<HWND> dialog{nullptr};
        std::mutex before_mutex;
        std::vector<std::uint32_t> before;
        Clock::time_point pressed{};
        Clock::time_point destroyed{};
        Clock::time_point status_shown{};
        HWND const label = g_status_label;
        WindowWatcher watcher(
            watcher_class, title,
            [&](HWND window) {
                dialog = window;
                // The dialog is drawn and waits for its answer.
                Sleep(300);
                {
                    std::lock_guard lock(before_mutex);
                    before = pixel_row(label, true);
                }
                pressed = Clock::now();
                press(window);
                auto const limit = pressed + std::chrono::seconds(20);
                while (IsWindow(window) && Clock::now() < limit) {
                    Sleep(1);
                }
                destroyed = Clock::now();
                // Read without a message to the busy window: its text and its pixels.
                wchar_t text[256] = {};
                while (Clock::now() < limit) {
                    InternalGetWindowText(label, text, 256);
                    if (text == first_status && pixel_row(label, true) == pixel_row(label, false)) {
                        status_shown = Clock::now();
                        break;
                    }
                    Sleep(1);
                }
            },
            60000);
        Seen at_result;
        faults::before_message = [&](UINT message) {
            if (message == WM_APP + app_task_result && !at_result.taken && dialog != nullptr) {
                std::lock_guard lock(before_mutex);
                at_result = look(dialog, before);
            }
        };
        start();
        pump_until([&] { return !g_task_running && at_result.taken; });
        faults::before_message = nullptr;
        EXPECT_TRUE(watcher.seen()) << what;
        std::printf("%s: press to dialog destroyed %.1f ms, to its first status on the screen %.1f ms, to the "
                    "task's result %.1f ms\n",
                    what, ms_between(pressed, destroyed), ms_between(pressed, status_shown),
                    ms_between(pressed, at_result.at));
        return at_result;
    }
};

TEST_F(LingeringDialogs, EachDialogIsGoneAndTheFirstStatusShownBeforeTheTasksResult) {
    {
        SCOPED_TRACE("the delete confirmation");
        g_selected_game = 10;
        rebuild_rows(false, false);
        ASSERT_EQ(g_selected_game, 10);
        Seen seen = answer(
            "delete confirmation", L"#32770", L"Dalvane", L"正在处理游戏库文件…",
            [](HWND box) { click(GetDlgItem(box, IDYES)); }, [] { command(id_delete_game); });
        EXPECT_FALSE(seen.dialog_exists);
        EXPECT_EQ(seen.status, L"正在处理游戏库文件…");
        EXPECT_TRUE(seen.status_redrawn);
        EXPECT_TRUE(seen.status_on_screen);
        EXPECT_EQ(game_count(g_platforms[0]), static_cast<std::size_t>(large_platform_games - 1));
    }
    {
        SCOPED_TRACE("the new-platform prompt with a refused name");
        window_testing::WarningBoxWatcher refusal(20000);
        Seen seen = answer(
            "new-platform prompt", L"VornPrompt", L"新建游戏平台", L"正在处理游戏库文件…",
            [](HWND prompt) {
                SendMessageW(GetDlgItem(prompt, 10), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a/b"));
                press_key(VK_RETURN);
            },
            [] { command(id_new_platform); });
        EXPECT_EQ(narrow_utf16(refusal.text()), "平台名称不能包含路径符号");
        EXPECT_FALSE(seen.dialog_exists);
        EXPECT_EQ(seen.status, L"正在处理游戏库文件…");
        EXPECT_TRUE(seen.status_redrawn);
        EXPECT_TRUE(seen.status_on_screen);
        EXPECT_EQ(platform_count(), 2u);
    }
    {
        SCOPED_TRACE("the missing-ROM task dialog");
        ASSERT_NE(selected_platform(), nullptr);
        ASSERT_EQ(selected_platform()->root.filename(), "Arcade");
        Seen seen = answer(
            "missing-ROM dialog", L"#32770", L"批量移除缺失 ROM 的游戏", L"正在移除缺失 ROM 的游戏…",
            [](HWND dialog) {
                // The task dialog's buttons are its children; the removal is the one with its text.
                HWND remove = FindWindowExW(dialog, nullptr, nullptr, L"移除游戏并清理媒体");
                for (HWND child = GetWindow(dialog, GW_CHILD); remove == nullptr && child != nullptr;
                     child = GetWindow(child, GW_HWNDNEXT)) {
                    remove = FindWindowExW(child, nullptr, nullptr, L"移除游戏并清理媒体");
                }
                ASSERT_NE(remove, nullptr);
                click(remove);
            },
            // The scan's result opens the dialog; the removal's result is the one looked at.
            [] { command(id_scan_missing_roms); });
        EXPECT_FALSE(seen.dialog_exists);
        EXPECT_EQ(seen.status, L"正在移除缺失 ROM 的游戏…");
        EXPECT_TRUE(seen.status_redrawn);
        EXPECT_TRUE(seen.status_on_screen);
        EXPECT_EQ(text_of(g_status_label), L"已移除 4 款缺失 ROM 的游戏，并清理专属媒体");
    }
}

} // namespace
} // namespace vorn::ui
