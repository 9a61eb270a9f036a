// Start-up and painting of the main window, measured: the same start-up steps as Dalvane.exe up to
// the first paint of the main window (milliseconds since process creation), then full paints of
// the welcome page in a window of 1920 × 1080.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/win/bench/probe_clock.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/painting.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/window_state.hpp"

using namespace vorn::ui;

int main() {
    double first_paint_ms = -1;
    faults::before_paint = [&] {
        if (first_paint_ms < 0) {
            first_paint_ms = bench::ms_since_process_start();
        }
    };
    HINSTANCE instance = GetModuleHandleW(nullptr);
    int code = 0;
    {
        Facilities facilities;
        register_window_classes(instance);
        HWND window = create_main_window(instance);
        if (window == nullptr) {
            return 1;
        }
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        faults::before_paint = nullptr;
        std::printf("first_paint_ms %.1f\n", first_paint_ms);

        // The welcome page at 1920 × 1080: whole paints through WM_PAINT (buffered painting
        // included) and the painter alone into a memory bitmap.
        SetWindowPos(window, nullptr, 0, 0, 1920, 1080, SWP_NOZORDER | SWP_NOACTIVATE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        std::vector<double> whole;
        std::vector<double> painter;
        RECT client;
        GetClientRect(window, &client);
        HDC window_dc = GetDC(window);
        HDC memory = CreateCompatibleDC(window_dc);
        HBITMAP bitmap = CreateCompatibleBitmap(window_dc, client.right, client.bottom);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        for (int i = 0; i < 40; ++i) {
            LARGE_INTEGER a, b, c;
            InvalidateRect(window, nullptr, FALSE);
            QueryPerformanceCounter(&a);
            UpdateWindow(window);
            QueryPerformanceCounter(&b);
            paint_main_window(memory);
            QueryPerformanceCounter(&c);
            whole.push_back(bench::ms_between(a, b));
            painter.push_back(bench::ms_between(b, c));
        }
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, window_dc);
        std::sort(whole.begin(), whole.end());
        std::sort(painter.begin(), painter.end());
        std::printf("client %ldx%ld\n", client.right, client.bottom);
        std::printf("welcome_paint_ms %.2f\n", whole[whole.size() / 2]);
        std::printf("welcome_painter_ms %.2f\n", painter[painter.size() / 2]);
        DestroyWindow(window);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    return code;
}
