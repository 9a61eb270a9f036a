#include "ui/win/progress_panel.hpp"

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "ui/control_ids.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace {

// The window the bridges post to; written by `run_task` before the task thread starts.
std::atomic<HWND> g_progress_target{nullptr};

ProgressMailbox& mailbox() {
    static ProgressMailbox box([] {
        HWND target = g_progress_target.load();
        return target != nullptr && PostMessageW(target, WM_APP + app_progress, 0, 0) != FALSE;
    });
    return box;
}

// Written only by the task thread, and by `run_task` before the thread starts.
ProgressThrottle g_throttle;

struct ProgressFill {
    float from = 0;
    float target = 0;
    std::int64_t start_ms = 0;
    bool running = false;
    std::int64_t sweep_start_ms = 0;
};

bool g_progress_indeterminate = false;
ProgressFill g_fill;

std::int64_t now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool bar_shown() {
    return g_progress_bar != nullptr && IsWindowVisible(g_progress_bar);
}

void paint_bar(HWND bar) {
    guarded_paint(bar, [bar](HDC dc, RECT const&) {
        RECT client;
        GetClientRect(bar, &client);
        BufferedPaint buffer(dc, client);
        HDC target = buffer.dc();
        fill_rect(target, client, palette::panel);
        fill_round_rect(target, client, palette::line, palette::line, 3);
        int w = client.right - client.left;
        RECT fill = client;
        if (g_progress_indeterminate) {
            Span span = sweep_segment(w, sweep_phase(now_ms() - g_fill.sweep_start_ms, g_animations_enabled));
            fill.left = client.left + span.left;
            fill.right = client.left + span.right;
        } else {
            fill.right = client.left + static_cast<int>(std::lround(w * progress_fill_now()));
        }
        if (fill.right - fill.left > 1) {
            fill_round_rect(target, fill, palette::accent, palette::accent, 3);
        }
    });
}

} // namespace

void reset_progress_throttle() {
    g_progress_target = g_main_window;
    g_throttle.reset();
}

void report_progress_snapshot(ProgressSnapshot snapshot) {
    try {
        if (!g_throttle.admit(snapshot.stage, now_ns())) {
            return;
        }
        snapshot.status.clear();
        snapshot.has_progress = true;
        post_progress(std::move(snapshot));
    } catch (...) {
        // Progress never fails the task.
    }
}

void post_status_text(std::string_view text) {
    try {
        ProgressSnapshot s;
        s.status = std::string(text);
        post_progress(std::move(s));
    } catch (...) {
    }
}

void post_progress(ProgressSnapshot snapshot) {
    mailbox().post(std::move(snapshot));
}

void on_progress_message() {
    ProgressSnapshot s = mailbox().take();
    if (g_task_running) {
        show_progress(s);
    }
}

void show_progress(ProgressSnapshot const& s) {
    if (g_cancel_requested.load()) {
        set_progress(true, 0, false);
        set_status_text(g_status_label, "正在取消，正在恢复本次修改…");
        return;
    }
    if (!s.has_progress) {
        set_progress(true, 0, false);
        set_status_text(g_status_label, s.status);
        return;
    }
    set_progress(progress_indeterminate(s), progress_permille(s), false);
    set_status_text(g_status_label, progress_line(s));
}

double progress_fill_now() {
    return eased_fill(g_fill.from, g_fill.target, g_fill.start_ms, g_fill.running, now_ms());
}

void set_progress(bool indeterminate, int permille, bool restart) {
    std::int64_t now = now_ms();
    if (restart || indeterminate != g_progress_indeterminate) {
        g_fill.from = g_fill.target = 0;
        g_fill.running = false;
        g_fill.sweep_start_ms = now;
    }
    g_progress_indeterminate = indeterminate;
    if (g_progress_bar != nullptr) {
        SendMessageW(g_progress_bar, PBM_SETPOS, indeterminate ? 0 : static_cast<WPARAM>(permille), 0);
    }
    float value = static_cast<float>(permille) / 1000.0f;
    if (g_animations_enabled) {
        if (value != g_fill.target) {
            g_fill.from = static_cast<float>(progress_fill_now());
            g_fill.target = value;
            g_fill.start_ms = now;
            g_fill.running = true;
        }
        start_animation_timer();
    } else {
        g_fill.from = g_fill.target = value;
        g_fill.running = false;
    }
    if (g_progress_bar != nullptr) {
        InvalidateRect(g_progress_bar, nullptr, FALSE);
    }
}

bool tick_progress_bar(std::int64_t now) {
    if (!g_task_running || !bar_shown()) {
        g_fill.running = false;
        return false;
    }
    bool filling = g_fill.running && now - g_fill.start_ms < 150 && g_fill.from != g_fill.target;
    if (!filling) {
        g_fill.running = false;
    }
    bool sweeping = g_progress_indeterminate && g_animations_enabled;
    if (filling || sweeping) {
        InvalidateRect(g_progress_bar, nullptr, FALSE);
    }
    return filling || sweeping;
}

LRESULT CALLBACK progress_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
    return no_throw(
        [&]() -> LRESULT {
            switch (message) {
            case WM_ERASEBKGND: return 1;
            case WM_PAINT: paint_bar(window); return 0;
            default: return DefSubclassProc(window, message, wparam, lparam);
            }
        },
        [&]() -> LRESULT { return DefSubclassProc(window, message, wparam, lparam); });
}

} // namespace vorn::ui
