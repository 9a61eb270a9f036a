/*
 * Moves a scroll offset smoothly after wheel turns. `wheel_glide` sets the start, target and
 * duration in a `SmoothScroll`, `advance_glide` then moves `pos` on each tick, and the last two
 * functions turn `pos` into a pixel offset and a row. All times must come from the same
 * millisecond clock.
 */
#include "ui/smooth_scroll.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorn::ui {

int wheel_step(int lines_per_notch, int view_height, int line_height) {
    return lines_per_notch == -1 ? view_height : line_height * lines_per_notch;
}

namespace {

// Computes where the glide stands at `now`, since `pos` is only as fresh as the last
// `advance_glide`.
double reached(SmoothScroll const& s, std::int64_t now) {
    if (s.duration_ms <= 0) {
        return s.target;
    }
    double elapsed = static_cast<double>(std::clamp<std::int64_t>(now - s.start_ms, 0, s.duration_ms));
    return s.start_pos + (s.target - s.start_pos) * elapsed / static_cast<double>(s.duration_ms);
}

} // namespace

WheelGlide wheel_glide(SmoothScroll& s, int offset, int largest, int delta, int step, std::int64_t now) {
    if (!s.active) {
        s.pos = s.target = offset;
    }
    s.active = true;
    double d = static_cast<double>(delta) * step / -120.0;
    bool reversing = (s.target - s.pos) * d < 0;
    // Turns in the same direction add up from the target, while a reversal starts at the shown
    // position and drops the distance still to go. With `pos` 150, `target` 200 and step 90, a
    // notch down aims at 290 and a notch up at 60.
    double t = std::clamp((reversing ? s.pos : s.target) + d, 0.0, static_cast<double>(std::max(largest, 0)));
    bool running = s.duration_ms != 0;
    double start = s.pos;
    if (running && !reversing) {
        if (t == s.target) {
            return {true, false}; // already heading there
        }
        start = reached(s, now);
    }
    s.start_pos = start;
    s.target = t;
    s.start_ms = now;
    // Nothing is left to move, as when a glide is turned back at offset 0.
    if (start == s.pos && s.pos == t) {
        s.duration_ms = 0;
        return {false, running};
    }
    s.duration_ms = std::abs(delta) >= 120 ? notch_glide_ms : fine_glide_ms;
    return {true, false};
}

bool advance_glide(SmoothScroll& s, std::int64_t now) {
    if (s.duration_ms == 0) {
        return false;
    }
    std::int64_t elapsed = now - s.start_ms;
    if (elapsed < s.duration_ms) {
        s.pos =
            s.start_pos + static_cast<double>(elapsed) * (s.target - s.start_pos) / static_cast<double>(s.duration_ms);
    } else {
        s.pos = s.target;
        s.duration_ms = 0;
    }
    return s.duration_ms != 0;
}

int glide_offset(SmoothScroll const& s, int largest) {
    return std::clamp(static_cast<int>(std::lround(s.pos)), 0, std::max(largest, 0));
}

int glide_top_index(int offset, int row_height, int largest) {
    if (row_height <= 0) {
        return 0;
    }
    // With rows of 30 and a largest offset of 95, offset 94 gives row 3 and offset 95 gives row 4.
    if (offset >= largest && largest > 0) {
        return (offset + row_height - 1) / row_height;
    }
    return offset / row_height;
}

} // namespace vorn::ui
