/*
 * Drives the main window's animations from one 10 ms timer that runs only while something moves.
 * Each tick passes the same timestamp to the list, the wall and the fades, invalidates what
 * changed and stops the timer once nothing reports further movement, so whatever begins a motion
 * has to call start_animation_timer(). The progress of a motion lives in globals that these
 * functions advance, or put at rest together in stop_all_animations().
 */
#include "ui/win/animation.hpp"

#include <windows.h>

#include "ui/control_ids.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/previews.hpp"
#include "ui/win/progress_panel.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

void start_animation_timer() {
    if (g_animations_enabled && g_animation_timer == 0 && g_main_window != nullptr) {
        // A failed SetTimer leaves the id at 0, so the next call tries again and
        // follow_wheel_glide() jumps to the end instead.
        g_animation_timer = SetTimer(g_main_window, timer_animation, 10, nullptr);
    }
}

void follow_wheel_glide(WheelGlide glide, std::int64_t end_ms, std::function<void()> const& repaint,
                        std::function<bool(std::int64_t)> const& step) {
    if (!glide.gliding) {
        if (glide.repaint) {
            repaint();
        }
        return;
    }
    start_animation_timer();
    if (g_animation_timer == 0) {
        step(end_ms);
    }
}

void invalidate_tab_indicator() {
    RECT strip =
        unit_rect(g_metrics.details_left + 24, 188, g_metrics.details_left + g_metrics.details_width - 24, 191);
    // The anti-aliased bar reaches up to a pixel past its rectangle (its outline is centred on the
    // rectangle's edge): a strip of exactly that height would leave the bar's last row of every
    // earlier position on the screen.
    InflateRect(&strip, 0, 1);
    InvalidateRect(g_main_window, &strip, FALSE);
}

void invalidate_previews() {
    for (HWND preview : {g_preview_thumb, g_preview_large}) {
        if (preview != nullptr && IsWindowVisible(preview)) {
            InvalidateRect(preview, nullptr, FALSE);
        }
    }
}

namespace {

void stop_timer() {
    if (g_animation_timer != 0) {
        KillTimer(g_main_window, timer_animation);
        g_animation_timer = 0;
    }
}

} // namespace

void tick_animations() {
    std::int64_t now = now_ms();
    bool moving = step_list_scroll(now);
    // The step comes first in these expressions: with `moving ||` in front, short-circuiting would
    // skip it once something else moves.
    moving = step_cover_wall_animations(now) || moving;

    // erase() returns the following iterator, so the loop advances by itself only when the fade is
    // kept. Fades of hidden windows are dropped too.
    for (auto it = g_hover_fades.begin(); it != g_hover_fades.end();) {
        bool visible = IsWindowVisible(it->first) != FALSE;
        if (visible) {
            // Invalidated before the fade is tested, so the frame in which it ends is painted too.
            InvalidateRect(it->first, nullptr, FALSE);
        }
        if (visible && hover_fading(it->second, now)) {
            moving = true;
            ++it;
        } else {
            it = g_hover_fades.erase(it);
        }
    }

    if (g_tab_underline.running) {
        invalidate_tab_indicator();
        if (now - g_tab_underline.start_ms < tab_slide_ms && g_tab_underline.from != g_tab_underline.to) {
            moving = true;
        } else {
            g_tab_underline.running = false;
        }
    }

    moving = tick_platform_accent(now) || moving;
    moving = tick_selection_fade(now) || moving;
    moving = tick_preview_fade(now) || moving;
    moving = tick_progress_bar(now) || moving;

    if (!moving) {
        stop_timer();
    }
}

void stop_all_animations() {
    for (auto const& [window, fade] : g_hover_fades) {
        InvalidateRect(window, nullptr, FALSE);
    }
    g_hover_fades.clear();
    if (g_tab_underline.running) {
        // With both ends equal, the underline has no distance left to cover when it is next
        // painted.
        g_tab_underline.from = g_tab_underline.to;
        g_tab_underline.running = false;
        if (g_main_window != nullptr) {
            invalidate_tab_indicator();
        }
    }
    stop_list_animations();
    stop_wall_animations();
    rest_preview_fade();
    invalidate_previews();
    stop_timer();
}

void read_animation_setting() {
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) {
        // If the system can't answer, animation counts as switched on.
        enabled = TRUE;
    }
    g_animations_enabled = enabled != FALSE;
}

} // namespace vorn::ui
