/*
 * Converts between client y, content y (client y minus the list's top plus the scroll offset) and
 * row indices. list_scroll_offset picks the painted offset, which the hit-test and repaint
 * functions take as a parameter so that they agree with the picture. During a glide it can differ
 * from the list view's own offset, and map_list_point and clamp_to_row translate points between
 * the two. The selection fade yields row weights that serve as blend factors for row_colours. Only
 * retarget_selection_fade alters an argument.
 */
#include "ui/game_list_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "ui/animation_math.hpp"

namespace vorn::ui {

int largest_list_offset(GameListMetrics const& m) {
    // The product is taken in 64 bits because height times count can overflow an int. With top 20,
    // bottom 420 and 100 rows of 50 pixels the result is 4600.
    std::int64_t content = static_cast<std::int64_t>(m.row_height) * m.count;
    return static_cast<int>(std::clamp<std::int64_t>(m.top + content - m.bottom, 0, 0x7fffffff));
}

int list_scroll_offset(GameListMetrics const& m, SmoothScroll const& scroll, int top_index) {
    int largest = largest_list_offset(m);
    if (scroll.active) {
        return glide_offset(scroll, largest);
    }
    std::int64_t own = std::max<std::int64_t>(0, static_cast<std::int64_t>(top_index) * m.row_height);
    return static_cast<int>(std::min<std::int64_t>(own, largest));
}

int game_list_row_at(GameListMetrics const& m, int offset, int x, int y) {
    if (m.row_height == 0 || !m.rect().contains(x, y)) {
        return -1;
    }
    int row = (y + offset - m.top) / m.row_height;
    // A point below the last row can still lie inside the rectangle, so the count has to be
    // checked as well.
    return row < m.count ? row : -1;
}

RowRange visible_list_rows(GameListMetrics const& m, int offset) {
    if (m.row_height == 0 || m.top == m.bottom) {
        return {};
    }
    return list_rows_in_band(m, offset, m.top, m.bottom);
}

RowRange list_rows_in_band(GameListMetrics const& m, int offset, int area_top, int area_bottom) {
    if (m.row_height <= 0) {
        return {};
    }
    std::int64_t first = (static_cast<std::int64_t>(offset) + area_top - m.top) / m.row_height;
    // The end is exclusive and rounds up, so a partly covered row is included. With top 0, offset
    // 30, height 50 and a band from 0 to 100, first is 0 and end is 179 / 50 = 3.
    std::int64_t end = std::min<std::int64_t>(
        m.count, (static_cast<std::int64_t>(offset) + area_bottom - m.top - 1 + m.row_height) / m.row_height);
    return {std::max<std::int64_t>(first, 0), std::max<std::int64_t>(end, 0)};
}

std::optional<Rect> list_rows_rect(GameListMetrics const& m, int offset, int a, int b) {
    // Both a and b are inclusive; a negative a, such as the -1 of an unused fade row, gives no
    // rectangle.
    if (a < 0 || b < a || m.row_height == 0) {
        return std::nullopt;
    }
    Rect r{m.left, m.top + a * m.row_height - offset, m.right, m.top + (b + 1) * m.row_height - offset};
    r.top = std::max(r.top, m.top);
    r.bottom = std::min(r.bottom, m.bottom);
    if (r.top >= r.bottom || r.left >= r.right) {
        return std::nullopt;
    }
    return r;
}

MappedPoint map_list_point(GameListMetrics const& m, int offset, int own_offset, int x, int y, bool click) {
    MappedPoint p{y, -1, false};
    if (m.row_height == 0 || !m.rect().contains(x, y) || offset == own_offset) {
        return p;
    }
    int content_y = offset + y - m.top;
    int row = content_y / m.row_height;
    if (row >= m.count) {
        return p;
    }
    p.row = row;
    // With top 20, height 50, offset 130 and own offset 100, y 40 is content 150, row 3, and maps
    // to 70, where the list view has that row.
    p.y = content_y - own_offset + m.top;
    p.ensure_visible = click && (p.y < m.top || p.y > m.bottom - 1);
    return p;
}

int clamp_to_row(GameListMetrics const& m, int row, int own_offset, int content_y) {
    int y = content_y - own_offset + m.top;
    int row_top = m.top + row * m.row_height - own_offset;
    int lo = std::max(row_top, m.top);
    int hi = std::min(row_top + m.row_height, m.bottom) - 1;
    // When the row is wholly out of view, lo exceeds hi, a range std::clamp does not permit, so y
    // is returned unclamped.
    return lo <= hi ? std::clamp(y, lo, hi) : y;
}

float fade_value(SelectionFade const& fade, std::int64_t now) {
    return static_cast<float>(ease_out_cubic(fade.from, fade.to, static_cast<double>(now - fade.start_ms),
                                             static_cast<double>(fade.duration_ms)));
}

namespace {

// As m runs from 0 to 1, the outgoing row falls from out_start to 0 and the incoming one rises
// from in_start to 1: in_start 0.4 at m 0.5 gives 0.7. Other rows get `other`.
float weight(SelectionFade const& fade, int row, float other, float m) {
    if (row == fade.out_row) {
        return (1 - m) * fade.out_start;
    }
    if (row == fade.in_row) {
        return fade.in_start + (1 - fade.in_start) * m;
    }
    return other;
}

} // namespace

float selection_weight(SelectionFade const& fade, int row, int selected, std::int64_t now) {
    return weight(fade, row, row == selected ? 1.0f : 0.0f, fade_value(fade, now));
}

std::pair<int, int> retarget_selection_fade(SelectionFade& fade, int old_row, int new_row, std::int64_t now) {
    // The weights and the previous rows must be read before the fade is overwritten. Reversing a
    // fresh fade at m 0.5 then starts both rows at 0.5 instead of jumping to 1 and 0.
    float m = fade_value(fade, now);
    float out_start = weight(fade, old_row, 1.0f, m);
    float in_start = weight(fade, new_row, 0.0f, m);
    std::pair<int, int> previous{fade.out_row, fade.in_row};
    fade = SelectionFade{old_row, new_row, out_start, in_start, 0.0f, 1.0f, now, selection_fade_ms};
    return previous;
}

bool selection_fade_ended(SelectionFade const& fade, std::int64_t now) {
    return now - fade.start_ms >= fade.duration_ms || fade.from == fade.to;
}

RowColours row_colours(bool hovered, float u) {
    Colour base = hovered ? palette::field : palette::white;
    return {blend(base, palette::selection, u), blend(base, palette::accent, u)};
}

StatusLook status_look(std::wstring_view status) {
    if (status.empty()) {
        return {L"检查中", palette::muted, palette::line};
    }
    if (status == L"就绪") {
        // The text is a view of the caller's string, which must outlive the returned look.
        return {status, palette::save_green, palette::save_green};
    }
    return {status, palette::save_amber, palette::save_amber};
}

Rect fit_in_box(Rect const& box, int iw, int ih) {
    if (iw <= 0 || ih <= 0 || box.width() <= 0 || box.height() <= 0) {
        return Rect{box.left, box.top, box.left, box.top};
    }
    // The smaller ratio makes both sides fit: a 200 × 200 image in a 100 × 50 box is scaled by
    // 0.25 to 50 × 50 and starts 25 pixels in.
    double s = std::min(static_cast<double>(box.width()) / iw, static_cast<double>(box.height()) / ih);
    int w = std::max(1, static_cast<int>(std::lround(iw * s)));
    int h = std::max(1, static_cast<int>(std::lround(ih * s)));
    int x = box.left + (box.width() - w) / 2;
    int y = box.top + (box.height() - h) / 2;
    return Rect{x, y, x + w, y + h};
}

Rect list_thumbnail_box(int cell_left, int row_top, int row_height, int dpi) {
    // Centring is done in units and scaled afterwards; the box is 32 by 42 units, so a row of 60
    // units holds it from 9 to 51.
    int h96 = to_units(row_height, dpi);
    return Rect{cell_left + scale(10, dpi), row_top + scale(h96 / 2 - 21, dpi), cell_left + scale(42, dpi),
                row_top + scale(h96 / 2 + 21, dpi)};
}

} // namespace vorn::ui
