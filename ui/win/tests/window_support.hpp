#pragma once

// Helpers of the tests that drive the real main window in this process.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/palette.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

inline void PrintTo(Colour c, std::ostream* os) {
    *os << "RGB(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

} // namespace vorn::ui

namespace vorn::ui::window_testing {

// A platform's configuration: its name, a sort text when not empty, and its games (name, file).
inline std::string platform_config(std::string const& platform, std::string const& sort,
                                   std::vector<std::pair<std::string, std::string>> const& games) {
    std::string text = "format_version = 1\nplatform = \"" + platform + "\"\n";
    if (!sort.empty()) {
        text += "sort = \"" + sort + "\"\n";
    }
    if (games.empty()) {
        text += "games = []\n";
    }
    for (auto const& [name, file] : games) {
        text += "\n[[games]]\nname = \"" + name + "\"\nfile = \"" + file + "\"\n";
    }
    return text;
}

// The platform GBA of the window tests: three games, 甲 乙 丙 (a.gba, b.gba, c.gba), sorted "1".
inline void write_gba_platform(std::filesystem::path const& library) {
    vorn::testing::write_file(
        library / "GBA/morvesk.toml",
        platform_config("Game Boy Advance", "1", {{"甲", "a.gba"}, {"乙", "b.gba"}, {"丙", "c.gba"}}));
    for (char const* rom : {"a.gba", "b.gba", "c.gba"}) {
        vorn::testing::write_file(library / "GBA" / rom, "rom");
    }
}

// The colour of the pixel at (x, y) of `window`'s client area as the screen shows it.
inline Colour pixel_of(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return Colour{GetRValue(c), GetGValue(c), GetBValue(c)};
}

// Dispatches every message waiting in this thread's queue.
inline void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Pumps messages until `done` holds or `seconds` have passed.
template <typename Done>
bool pump_until(Done&& done, int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    return true;
}

// An HDROP as the shell hands it over, for `paths` dropped at a client point.
inline HDROP make_drop(std::vector<std::wstring> const& paths, POINT at) {
    std::size_t chars = 1;
    for (auto const& p : paths) {
        chars += p.size() + 1;
    }
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->pt = at;
    header->fNC = FALSE;
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (auto const& p : paths) {
        std::copy(p.begin(), p.end(), text);
        text += p.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

inline std::wstring text_of(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// A suite of tests of the real window: the program's facilities and window classes live as long
// as the suite.
class WindowSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        facilities_ = new Facilities();
        register_window_classes(GetModuleHandleW(nullptr));
    }
    static void TearDownTestSuite() {
        delete facilities_;
        facilities_ = nullptr;
    }

    // A settings key of this run named by `suffix` (the present key when it is empty), and no
    // library, handheld, selection, view, edit or task.
    static void reset_window_state(std::wstring const& suffix = {}) {
        if (!suffix.empty()) {
            g_settings_key = L"Software\\Morvesk-test-" + suffix + L"-" + std::to_wstring(GetCurrentProcessId());
            RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
        }
        g_library_root.clear();
        g_session.reset();
        g_platforms.clear();
        g_selected_platform = g_selected_game = -1;
        g_cover_wall_shown = g_anomaly_filter = g_platform_settings_shown = g_platform_launch_tab = false;
        g_detail_tab = 0;
        g_dirty = g_save_failed = g_updating_lists = false;
        g_task_running = g_task_quiet = g_task_cancellable = false;
        g_cancel_requested = false;
    }

    // A new main window, shown and painted.
    static HWND show_main_window() {
        HWND window = create_main_window(GetModuleHandleW(nullptr));
        if (window != nullptr) {
            ShowWindow(window, SW_SHOWNORMAL);
            UpdateWindow(window);
            pump();
        }
        return window;
    }

    // Destroys the window and lets go of what it left.
    static void close_main_window(HWND window) {
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        pump();
        release_window_objects();
        g_platforms.clear();
    }

private:
    static inline Facilities* facilities_ = nullptr;
};

// Pumps messages for `ms` milliseconds.
inline void pump_for(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
}

// A cell of the game list as the list view reports it.
inline std::wstring cell(int row, int column) {
    wchar_t buffer[256] = {};
    ListView_GetItemText(control(id_game_list), row, column, buffer, 256);
    return buffer;
}

inline int list_rows() {
    return ListView_GetItemCount(control(id_game_list));
}

inline bool visible(int id) {
    return IsWindowVisible(control(id)) != FALSE;
}

// A platform chosen in the platform list as the user chooses it: the selection, then its
// notification.
inline void select_platform(int index) {
    HWND box = control(id_platform_list);
    SendMessageW(box, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(g_main_window, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

// A command sent to the main window as a menu or an accelerator sends it.
inline void command(int id) {
    SendMessageW(g_main_window, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// The file-status check of the selected platform has answered for every game.
inline bool statuses_known() {
    StatusTable const* table = current_status_table();
    return table != nullptr && table->unknown_count == 0;
}

// Watches for the program's warning box while the test thread is inside a modal loop: reads its
// title and text and closes it. Nothing is seen when no box comes within `wait_ms`.
class WarningBoxWatcher {
public:
    explicit WarningBoxWatcher(int wait_ms)
        : thread_([this, wait_ms] {
              for (int waited = 0; waited < wait_ms && !stop_; waited += 20) {
                  HWND box = find_box();
                  if (box != nullptr) {
                      wchar_t buffer[1024] = {};
                      GetWindowTextW(box, buffer, 1024);
                      title_ = buffer;
                      GetDlgItemTextW(box, 0xFFFF, buffer, 1024);
                      text_ = buffer;
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      return;
                  }
                  Sleep(20);
              }
          }) {}
    WarningBoxWatcher(WarningBoxWatcher const&) = delete;
    WarningBoxWatcher& operator=(WarningBoxWatcher const&) = delete;
    ~WarningBoxWatcher() { finish(); }

    void finish() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::wstring const& title() {
        finish();
        return title_;
    }
    std::wstring const& text() {
        finish();
        return text_;
    }

    // A dialog box of this process, if one is open.
    static HWND find_box() {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(w)) {
                return w;
            }
        }
        return nullptr;
    }

private:
    std::atomic<bool> stop_{false};
    std::wstring title_;
    std::wstring text_;
    std::thread thread_;
};

// Waits on a thread of its own for a visible top-level window of this process, of a window class
// (and a title, when one is given), while the test thread is inside a modal loop; reads the texts
// of its children and hands it to `act`, which answers it. Nothing is seen when no such window
// comes within `wait_ms`.
class WindowWatcher {
public:
    WindowWatcher(std::wstring window_class, std::wstring title, std::function<void(HWND)> act, int wait_ms = 10000)
        : class_(std::move(window_class)), title_(std::move(title)), act_(std::move(act)),
          thread_([this, wait_ms] { watch(wait_ms); }) {}
    WindowWatcher(WindowWatcher const&) = delete;
    WindowWatcher& operator=(WindowWatcher const&) = delete;
    ~WindowWatcher() { finish(); }

    void finish() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool seen() {
        finish();
        return seen_;
    }
    // The texts of the window's children, in the order Windows lists them.
    std::vector<std::wstring> const& texts() {
        finish();
        return texts_;
    }
    bool has_text(std::wstring const& text) {
        auto const& all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

private:
    HWND find() const {
        for (HWND w = FindWindowExW(nullptr, nullptr, class_.c_str(), nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, class_.c_str(), nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(w) && (title_.empty() || text_of(w) == title_)) {
                return w;
            }
        }
        return nullptr;
    }
    void watch(int wait_ms) {
        for (int waited = 0; waited < wait_ms && !stop_; waited += 20) {
            if (HWND window = find()) {
                seen_ = true;
                EnumChildWindows(
                    window,
                    [](HWND child, LPARAM self) {
                        reinterpret_cast<WindowWatcher*>(self)->texts_.push_back(text_of(child));
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(this));
                if (act_) {
                    act_(window);
                }
                return;
            }
            Sleep(20);
        }
    }

    std::wstring class_;
    std::wstring title_;
    std::function<void(HWND)> act_;
    std::atomic<bool> stop_{false};
    bool seen_ = false;
    std::vector<std::wstring> texts_;
    std::thread thread_;
};

// The real main window over a library folder of the test's own: the window state reset, the
// settings under a key of this run named by `suffix`, and everything let go afterwards. A test
// writes its library and then calls `create_window`.
class LibraryWindowTest : public WindowSuite {
protected:
    explicit LibraryWindowTest(std::wstring suffix = L"open") : suffix_(std::move(suffix)) {}

    void SetUp() override { reset_window_state(suffix_); }
    void TearDown() override {
        faults::before_message = nullptr;
        faults::in_open_progress = nullptr;
        faults::before_task_thread = nullptr;
        pump_until([] { return !g_task_running; });
        close_main_window(window_);
        g_library_root.clear();
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
        g_settings_key = L"Software\\Morvesk";
    }

    void create_window() {
        root_ = std::filesystem::canonical(library_.path());
        window_ = show_main_window();
        ASSERT_NE(window_, nullptr);
    }

    void open_and_wait(std::filesystem::path const& folder) {
        open_folder(folder);
        ASSERT_TRUE(pump_until([] { return !g_task_running; }));
        pump();
    }

    HWND window_ = nullptr;
    vorn::testing::TempDir library_;
    std::filesystem::path root_;

private:
    std::wstring suffix_;
};

} // namespace vorn::ui::window_testing
