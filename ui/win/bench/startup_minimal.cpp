// The peer of the start-up measurement: a minimal Win32 program that opens one window of the same
// size and paints it. Prints the milliseconds from process creation to its first paint.

#include <windows.h>

#include <cstdio>

#include "ui/win/bench/probe_clock.hpp"

namespace {

double g_first_paint_ms = -1;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &paint);
        if (g_first_paint_ms < 0) {
            g_first_paint_ms = vorn::ui::bench::ms_since_process_start();
        }
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = window_proc;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = L"MinimalWindow";
    RegisterClassExW(&c);
    HWND window = CreateWindowExW(0, L"MinimalWindow", L"Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  1320, 860, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    std::printf("first_paint_ms %.1f\n", g_first_paint_ms);
    DestroyWindow(window);
    return 0;
}
