#pragma once

// Clocks and the message pump of the probes and benchmarks that drive the main window.

#include <windows.h>

#include "ui/win/startup.hpp"

namespace vorn::ui::bench {

inline double ms_since_process_start() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

inline double ms_between(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Milliseconds on the performance counter.
inline double precise_ms() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return ms_between(LARGE_INTEGER{}, t);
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

// Registers the window classes, creates the main window and shows it as the program does; null
// when it cannot be created.
inline HWND show_main_window(HINSTANCE instance) {
    register_window_classes(instance);
    HWND window = create_main_window(instance);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        pump_messages();
    }
    return window;
}

} // namespace vorn::ui::bench
