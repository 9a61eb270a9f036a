#pragma once

// Helpers of the tests that drive the real main window in this process.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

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

    // A settings key of this run, named by `suffix`, and no library, selection, view or task.
    static void reset_window_state(std::wstring const& suffix) {
        g_settings_key = L"Software\\Morvesk-test-" + suffix + L"-" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
        g_library_root.clear();
        g_platforms.clear();
        g_selected_platform = g_selected_game = -1;
        g_cover_wall_shown = g_anomaly_filter = g_platform_settings_shown = false;
        g_detail_tab = 0;
        g_task_running = g_task_quiet = g_task_cancellable = false;
        g_cancel_requested = false;
    }

private:
    static inline Facilities* facilities_ = nullptr;
};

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

// Pumps messages for `ms` milliseconds.
inline void pump_for(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
}

inline std::wstring text_of(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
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

// The real main window over a library folder of the test's own: the window state reset, the
// settings under a key of this run, and everything let go afterwards. A test writes its library
// and then calls `create_window`.
class LibraryWindowTest : public WindowSuite {
protected:
    void SetUp() override {
        reset_window_state(L"open");
        g_platform_launch_tab = false;
        g_dirty = g_save_failed = false;
    }
    void TearDown() override {
        faults::before_message = nullptr;
        faults::in_open_progress = nullptr;
        faults::before_task_thread = nullptr;
        pump_until([] { return !g_task_running; });
        if (IsWindow(window_)) {
            DestroyWindow(window_);
        }
        pump();
        release_window_objects();
        g_platforms.clear();
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
        g_settings_key = L"Software\\Morvesk";
    }

    void create_window() {
        root_ = std::filesystem::canonical(library_.path());
        window_ = create_main_window(GetModuleHandleW(nullptr));
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        pump();
    }

    void open_and_wait(std::filesystem::path const& folder) {
        open_folder(folder);
        ASSERT_TRUE(pump_until([] { return !g_task_running; }));
        pump();
    }

    HWND window_ = nullptr;
    vorn::testing::TempDir library_;
    std::filesystem::path root_;
};

} // namespace vorn::ui::window_testing
