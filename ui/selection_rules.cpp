/*
 * Computes the selection dialog's rectangles, column widths and count line, and decides what its
 * search timer does. Fixed distances go through `scale` for the given dpi, while the client size,
 * owner and work area are already in pixels. Nothing is stored, so the layout has to be computed
 * again whenever the size or dpi changes.
 */
#include "ui/selection_rules.hpp"

#include <algorithm>

namespace vorn::ui {

std::array<PlacedControl, 10> selection_dialog_layout(int width, int height, int dpi) {
    auto s = [dpi](int units) { return scale(units, dpi); };
    int const w = width;
    int const m = s(24);
    int const g = s(12);
    int const r = s(36);
    // The button row hangs from the bottom edge and the search row from the top; the list gets the
    // height left between them.
    int const f = height - m - r;
    int const top = m + s(76);
    int const bottom = m + s(112);
    return {{
        {id_selection_heading, {m, m, w - m, m + s(28)}},
        {id_selection_hint, {m, m + s(36), w - m, m + s(58)}},
        {id_selection_search, {m, top, w - m - 2 * g - s(256), bottom}},
        {id_selection_check_all, {w - m - g - s(256), top, w - m - g - s(128), bottom}},
        {id_selection_clear_all, {w - m - s(128), top, w - m, bottom}},
        {id_selection_list, {m, bottom + g, w - m, f - g}},
        {id_selection_count, {m, f + s(5), w - m - s(390), f + s(41)}},
        {id_selection_copy_roms, {w - m - s(374), f, w - m - s(242), f + r}},
        {1, {w - m - s(230), f, w - m - s(90), f + r}},
        {2, {w - m - s(80), f, w - m, f + r}},
    }};
}

SelectionColumns selection_columns(int width, int dpi) {
    int const content = width - 2 * scale(24, dpi);
    // The last column gives up 22 units but never falls below 140, so in a narrow client area the
    // three can add up to more than `content`.
    return {content * 40 / 100, content * 19 / 100, std::max(content * 41 / 100 - scale(22, dpi), scale(140, dpi))};
}

Rect selection_dialog_rect(Rect const& owner, Rect const& work_area, int dpi) {
    int const w = std::min(work_area.width(), scale(860, dpi));
    int const h = std::min(work_area.height(), scale(600, dpi));
    int left = owner.left + (owner.width() - w) / 2;
    int top = owner.top + (owner.height() - h) / 2;
    left = std::max(left, work_area.left);
    top = std::max(top, work_area.top);
    // The size was limited to the work area first, so this second clamp cannot push the left or
    // top edge back out.
    left = std::min(left, work_area.right - w);
    top = std::min(top, work_area.bottom - h);
    return {left, top, left + w, top + h};
}

int selection_minimum_width(int dpi) {
    return scale(680, dpi);
}

int selection_minimum_height(int dpi) {
    return scale(420, dpi);
}

std::string selection_count_text(std::uint64_t selected, std::size_t total, std::size_t shown) {
    return "已选 " + std::to_string(selected) + " / " + std::to_string(total) + " 款 · 当前显示 " +
           std::to_string(shown) + " 款";
}

SearchStep selection_search_step(bool composing, std::wstring_view text, std::wstring_view shown) {
    if (composing) {
        return SearchStep::wait_again;
    }
    return text == shown ? SearchStep::keep : SearchStep::filter;
}

} // namespace vorn::ui
