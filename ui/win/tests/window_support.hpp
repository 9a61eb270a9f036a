#pragma once

// Helpers of the tests that drive the real main window in this process.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "ui/palette.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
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

inline std::wstring text_of(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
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

} // namespace vorn::ui::window_testing
