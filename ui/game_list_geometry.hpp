#pragma once

// The geometry of the painted game list: the scroll offset the painter uses, the rows at a point
// or in a band, the mapping of mouse points between the painted offset and the list view's own,
// the selection fade between rows and the colours of a row.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/cover_schedule.hpp"
#include "ui/geometry.hpp"
#include "ui/palette.hpp"
#include "ui/smooth_scroll.hpp"

namespace vorn::ui {

struct GameListMetrics {
    // Client rectangle below the header control, in pixels.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // 0 when there are no rows.
    int row_height = 0;
    // Visible rows.
    int count = 0;

    Rect rect() const { return Rect{left, top, right, bottom}; }
};

// max(0, top + content height − bottom).
int largest_list_offset(GameListMetrics const& m);

// The offset the painter uses: the glide's while it is active, else the list view's top row.
int list_scroll_offset(GameListMetrics const& m, SmoothScroll const& scroll, int top_index);

// The row painted under the client point (x, y), or −1.
int game_list_row_at(GameListMetrics const& m, int offset, int x, int y);

// The rows shown at `offset` (empty without rows or height).
RowRange visible_list_rows(GameListMetrics const& m, int offset);

// The rows that meet the band from `area_top` to `area_bottom`.
RowRange list_rows_in_band(GameListMetrics const& m, int offset, int area_top, int area_bottom);

// The rectangle of rows a … b, clipped to the list; none when there is nothing to repaint.
std::optional<Rect> list_rows_rect(GameListMetrics const& m, int offset, int a, int b);

// Where a mouse point over the painted rows is for the list view, which hit-tests at its own
// offset `own_offset`.
struct MappedPoint {
    int y = 0;
    // The row under the point (−1 when the point is left as it is).
    int row = -1;
    // The row is not visible at the list view's own offset: bring it into view first.
    bool ensure_visible = false;
};
MappedPoint map_list_point(GameListMetrics const& m, int offset, int own_offset, int x, int y, bool click);

// y of a point in row `row` once the list view shows it at `own_offset`, clamped into the row's
// visible part.
int clamp_to_row(GameListMetrics const& m, int row, int own_offset, int content_y);

// The fade between the row losing the selection and the row gaining it.
struct SelectionFade {
    int out_row = -1;
    int in_row = -1;
    float out_start = 1.0f;
    float in_start = 0;
    float from = 0;
    float to = 0;
    std::int64_t start_ms = 0;
    std::int64_t duration_ms = 0; // 0 when no fade runs
};

inline constexpr std::int64_t selection_fade_ms = 125;

float fade_value(SelectionFade const& fade, std::int64_t now);

// Selection weight (0 … 1) of `row`, with `selected` the list view's selected item.
float selection_weight(SelectionFade const& fade, int row, int selected, std::int64_t now);

// Starts the fade from `old_row` to `new_row` from the weights shown now; the rows of the fade it
// replaces are handed back for repainting.
std::pair<int, int> retarget_selection_fade(SelectionFade& fade, int old_row, int new_row, std::int64_t now);

// Whether the fade is over at `now`.
bool selection_fade_ended(SelectionFade const& fade, std::int64_t now);

// The look of a row painted with selection weight `u`.
struct RowColours {
    Colour background;
    Colour accent_bar;
};
RowColours row_colours(bool hovered, float u);

// The status column and the wall's status dot: text shown, its colour and the dot's.
struct StatusLook {
    std::wstring_view text;
    Colour text_colour;
    Colour dot;
};
StatusLook status_look(std::wstring_view status);

// A box of `box` filled by an image of iw × ih scaled to fit with its shape kept, centred.
Rect fit_in_box(Rect const& box, int iw, int ih);

// The list's thumbnail box in a row of `row_height` pixels starting at `cell_left`, `row_top`.
Rect list_thumbnail_box(int cell_left, int row_top, int row_height, int dpi);

} // namespace vorn::ui
