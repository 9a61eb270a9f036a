/*
 * Computes animation values from a start time and the current time, without timers or stored
 * state. The hover fade and the tab underline share one easing function, and retarget_hover feeds
 * the value shown now into the next fade, so a reversal does not jump.
 */
#include "ui/animation_math.hpp"

#include <cmath>

namespace vorn::ui {

double ease_out_cubic(double from, double to, double elapsed_ms, double duration_ms) {
    if (elapsed_ms < 0) {
        elapsed_ms = 0;
    }
    // Elapsed time is at least 0 here, so a duration of 0 returns before the division.
    if (elapsed_ms >= duration_ms || from == to) {
        return to;
    }
    double rest = 1.0 - elapsed_ms / duration_ms;
    return to + (from - to) * rest * rest * rest;
}

float hover_value(HoverFade const& fade, std::int64_t now_ms) {
    return static_cast<float>(
        ease_out_cubic(fade.from, fade.to, static_cast<double>(now_ms - fade.start_ms), fade.duration_ms));
}

bool hover_fading(HoverFade const& fade, std::int64_t now_ms) {
    return fade.from != fade.to && now_ms - fade.start_ms < fade.duration_ms;
}

HoverFade retarget_hover(HoverFade const* existing, bool hovered, std::int64_t now_ms) {
    float target = hovered ? 1.0f : 0.0f;
    HoverFade fade;
    if (existing != nullptr) {
        fade = *existing;
    } else {
        // A control without a fade rests at the opposite end, so the test below always starts one.
        fade.from = fade.to = 1.0f - target;
        fade.duration_ms = 0;
    }
    if (target != fade.to) {
        // Must be read before `to` and `start_ms` change, as it depends on both.
        fade.from = hover_value(fade, now_ms);
        fade.to = target;
        fade.start_ms = now_ms;
        fade.duration_ms = hover_fade_ms;
    }
    return fade;
}

double tab_underline_position(TabUnderline const& underline, std::int64_t now_ms) {
    double elapsed = static_cast<double>(now_ms - underline.start_ms);
    if (underline.running && elapsed < tab_slide_ms && underline.from != underline.to) {
        return ease_out_cubic(underline.from, underline.to, elapsed, tab_slide_ms);
    }
    return underline.to;
}

int tab_underline_left(int details_left, int details_width, bool platform_settings, double position) {
    int tabs = platform_settings ? 2 : 3;
    int s = platform_settings ? 1 : 0;
    // Two tabs have one gap of 4 fewer. Three tabs at width 356 give k = 100; position 1 lands at
    // details_left + 104 + 35 + 24.
    int k = (details_width + 4 * s - 56) / tabs;
    return details_left + static_cast<int>(std::lround((k + 4) * position)) + (k - 30) / 2 + 24;
}

} // namespace vorn::ui
