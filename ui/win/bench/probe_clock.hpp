#pragma once

// The clocks of the probes and benchmarks: milliseconds since this process was created, as the
// system records it, and the performance counter.

#include <windows.h>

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

} // namespace vorn::ui::bench
