#pragma once

// What the benchmarks of the main window share: a platform of many games written as a file, the
// message pump, the wait for a task, the window itself and the median of the runs (the clocks are
// in probe_clock.hpp).

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/win/bench/probe_clock.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui::bench {

// A platform folder named `name` holding the configuration of `games` games.
inline void write_platform(std::filesystem::path const& folder, std::string const& name, int games) {
    std::filesystem::create_directories(folder);
    std::string text = "format_version = 1\nplatform = \"" + name + "\"\n";
    text.reserve(static_cast<std::size_t>(games) * 64);
    for (int g = 0; g < games; ++g) {
        std::string n = std::to_string(g);
        text += "\n[[games]]\nname = \"游戏 " + name + " 第" + n + "款\"\nfile = \"roms/g" + n + ".bin\"\n";
    }
    std::ofstream(folder / "morvesk.toml", std::ios::binary) << text;
}

// Dispatches every message waiting in this thread's queue.
inline void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Pumps messages as the program's loop does, without polling, until the running task has ended.
inline void wait_for_task(bool const& running) {
    while (running) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        pump_messages();
    }
}

// The program's facilities and its main window, shown, for the life of the object; the settings
// live under a key of this process, removed at the end.
class BenchWindow {
public:
    BenchWindow() {
        g_settings_key = L"Software\\Morvesk-bench-" + std::to_wstring(GetCurrentProcessId());
        HINSTANCE instance = GetModuleHandleW(nullptr);
        register_window_classes(instance);
        window_ = create_main_window(instance);
        if (window_ != nullptr) {
            ShowWindow(window_, SW_SHOWNORMAL);
            UpdateWindow(window_);
            pump_messages();
        }
    }
    ~BenchWindow() {
        if (window_ != nullptr) {
            DestroyWindow(window_);
            pump_messages();
        }
        release_window_objects();
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
    }
    BenchWindow(BenchWindow const&) = delete;
    BenchWindow& operator=(BenchWindow const&) = delete;

    // Null when the window could not be made.
    HWND get() const { return window_; }

private:
    Facilities facilities_;
    HWND window_ = nullptr;
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace vorn::ui::bench
