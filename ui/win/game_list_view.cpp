/*
 * Paints the rows and header of the game list in place of the native list view and adds smooth
 * wheel scrolling, a hover colour and a fading selection, through a window subclass. The control
 * still keeps the selection, the keyboard handling and a top row, but it scrolls by whole rows
 * while the painted offset counts in pixels. Row painting, hit tests and invalidation therefore
 * take their geometry from `game_list_metrics` and `game_list_offset`, and `map_list_point` turns
 * a mouse position into the one where the control has the same row. `step_list_scroll` moves the
 * control along with a glide under `g_list_self_scrolling`, so that the notifications of that
 * scroll do not end the glide. While the cover wall is shown, row ranges and invalidation go to
 * its tiles.
 */
#include "ui/win/game_list_view.hpp"

#include <commctrl.h>
#include <objidl.h>
#include <windowsx.h>

#include <gdiplus.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"
#include "ui/palette.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

// `duration_ms` is 0 when nothing glides. `active` can still be set then: a glide stopped by a
// click keeps its pixel position until `reset_list_smooth_scroll`.
SmoothScroll g_list_scroll;
// Set while this code scrolls the control itself; the handlers that would drop the smooth scroll
// return at once then.
bool g_list_self_scrolling = false;
// The row under the pointer, -1 for none.
int g_hover_row = -1;
// `out_row` loses the selection colours and `in_row` gains them; a `duration_ms` of 0 means no
// fade.
SelectionFade g_selection_fade;

namespace {

HWND list_window() {
    return control(id_game_list);
}

bool list_visible() {
    HWND list = list_window();
    return list != nullptr && IsWindowVisible(list);
}

// `g_list_self_scrolling` for the life of a scope.
struct SelfScrolling {
    // A plain flag, so these scopes must not nest either: the inner end would clear it for the
    // outer scope.
    SelfScrolling() { g_list_self_scrolling = true; }
    ~SelfScrolling() { g_list_self_scrolling = false; }
    SelfScrolling(SelfScrolling const&) = delete;
    SelfScrolling& operator=(SelfScrolling const&) = delete;
};

// Repaints the rows and the empty space under them; the header is a window of its own and stays
// out.
void invalidate_metrics_rect() {
    GameListMetrics m = game_list_metrics();
    RECT r = to_win_rect(m.rect());
    InvalidateRect(list_window(), &r, FALSE);
}

// Takes -1 as no row, so callers can pass a hover or fade row unchecked.
void invalidate_row(int row) {
    if (row >= 0) {
        invalidate_list_rows(row, row);
    }
}

// What the list's geometry needs and rarely changes: its header, and the row height that the
// image list of the current dpi fixes. Each message to the list passes its subclasses, some
// round trips to the window server under Wine, so these are asked for once.
struct ListShape {
    HWND list = nullptr;
    HWND header = nullptr;
    HIMAGELIST images = nullptr;
    int dpi = 0;
    int row_height = 0;
};
ListShape g_list_shape;

ListShape const& list_shape(HWND list) {
    ListShape& s = g_list_shape;
    // A new window has a new image list too.
    if (s.list != list || s.images != g_game_images.get()) {
        // The height goes back to 0 here, which makes the next step measure it again.
        s = ListShape{list, ListView_GetHeader(list), g_game_images.get()};
    }
    // A height of 0 means not measured yet. A list without items has nothing to measure, so the
    // question is put again on the next call.
    if (s.row_height == 0 || s.dpi != g_dpi) {
        s.dpi = g_dpi;
        if (ListView_GetItemCount(list) > 0) {
            RECT item{};
            // LVM_GETITEMRECT reads from `left` which part of the item is wanted, before it writes
            // the rectangle.
            item.left = LVIR_BOUNDS;
            if (SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)) != FALSE) {
                s.row_height = std::max(0, static_cast<int>(item.bottom - item.top));
            }
        }
    }
    return s;
}

// Widths of the three columns, read from the header.
std::array<int, 3> column_widths(HWND header) {
    // A column that cannot be read keeps the width 0.
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        if (header != nullptr && Header_GetItem(header, i, &item)) {
            widths[static_cast<std::size_t>(i)] = item.cxy;
        }
    }
    return widths;
}

// The control's own scroll position in pixels, a whole number of rows: a top row of 3 with rows 50
// pixels high gives 150.
int own_offset(GameListMetrics const& m) {
    return std::max(0, ListView_GetTopIndex(list_window()) * m.row_height);
}

// Null for a row outside `g_rows` or an index the table does not have; painting skips such a row.
GameRow const* row_at(StatusTable const& table, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= g_rows.size()) {
        return nullptr;
    }
    std::uint64_t game = g_rows[static_cast<std::size_t>(row)];
    return game < table.rows.size() ? &table.rows[game] : nullptr;
}

void draw_placeholder(HDC dc, RECT const& box) {
    int cx = (box.left + box.right) / 2;
    int cy = (box.top + box.bottom) / 2;
    auto s = [](int units) { return scale(units, g_dpi); };
    fill_rect(dc, RECT{cx - s(7), cy - s(8), cx + s(7), cy + s(8)}, palette::line);
    fill_rect(dc, RECT{cx - s(4), cy - s(5), cx + s(4), cy + s(1)}, palette::panel);
    fill_rect(dc, RECT{cx - s(3), cy + s(4), cx + s(3), cy + s(5)}, palette::muted);
}

// The row's cover from the list's thumbnails (stretched over the box) or the wall's images
// (fitted into it); false when neither holds one.
bool draw_row_cover(Gdiplus::Graphics& graphics, GameRow const& row, RECT const& box) {
    if (row.cover_path.empty()) {
        return false;
    }
    Rect whole{box.left, box.top, box.right, box.bottom};
    Rect target = whole;
    // The shared pointer is held until the drawing is done, so the image lives on even if a cache
    // drops it meanwhile.
    std::shared_ptr<CoverImage> image = g_cover_caches.list.use_image(row.cover_path);
    if (!image) {
        image = g_cover_caches.wall.use_image(row.cover_path);
        if (image) {
            target = fit_in_box(whole, image->width(), image->height());
        }
    }
    Gdiplus::Bitmap* bitmap = gdiplus_bitmap(image.get());
    if (bitmap == nullptr) {
        return false;
    }
    graphics.DrawImage(bitmap, Gdiplus::Rect(target.left, target.top, target.width(), target.height()));
    return true;
}

void paint_header(NMCUSTOMDRAW& draw, LRESULT& result) {
    HDC dc = draw.hdc;
    // The header sends CDDS_ITEMPREPAINT for its columns only if this stage answers with
    // CDRF_NOTIFYITEMDRAW. The fill also covers the space right of the last column.
    if (draw.dwDrawStage == CDDS_PREPAINT) {
        RECT all;
        GetClientRect(draw.hdr.hwndFrom, &all);
        fill_rect(dc, all, palette::field);
        result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (draw.dwDrawStage != CDDS_ITEMPREPAINT) {
        result = CDRF_DODEFAULT;
        return;
    }
    wchar_t text[32] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    auto column = static_cast<int>(draw.dwItemSpec);
    Header_GetItem(draw.hdr.hwndFrom, column, &item);
    RECT r = draw.rc;
    fill_rect(dc, r, palette::field);
    fill_rect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, palette::line);
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    // The indents follow the cells below: the second column is centred there too, and the status
    // text starts 18 units in, after its dot.
    if (column == 0) {
        r.left += scale(10, g_dpi);
    } else if (column == 1) {
        flags |= DT_CENTER;
    } else {
        r.left += scale(18, g_dpi);
    }
    draw_text(dc, text, r, g_font_small.get(), palette::muted, flags);
    // Keeps the header from drawing its own look over this one.
    result = CDRF_SKIPDEFAULT;
}

// Ends the glide at the position it has reached and leaves `active` as it is, so the rows stay
// where the user saw them when pressing the button instead of jumping to a whole row.
void stop_glide_where_it_is() {
    if (g_list_scroll.duration_ms != 0) {
        g_list_scroll.target = g_list_scroll.pos;
        g_list_scroll.duration_ms = 0;
        invalidate_metrics_rect();
    }
}

// `l` is a reference: the mapped position written to it is what the control receives afterwards.
void on_mouse_move(HWND list, LPARAM& l) {
    if (!IsWindowEnabled(list)) {
        return;
    }
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    int row = game_list_row_at(p);
    // A request for WM_MOUSELEAVE holds for one leave, so it is made anew when the pointer comes
    // onto the rows from nowhere.
    if (row >= 0 && g_hover_row == -1) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, list, 0};
        TrackMouseEvent(&track);
    }
    if (row != g_hover_row) {
        invalidate_row(g_hover_row);
        invalidate_row(row);
        g_hover_row = row;
    }
    if (row >= 0) {
        // The control tests hits with its own whole-row offset, so it is given the point where it
        // has the row that the user sees under the pointer.
        POINT mapped = map_list_point(p, false);
        l = MAKELPARAM(mapped.x, mapped.y);
    }
}

void forget_hover() {
    invalidate_row(g_hover_row);
    g_hover_row = -1;
}

LRESULT list_message(HWND list, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    // The control is about to size or scroll by its own rules, so the painted offset first goes
    // back to the control's.
    case WM_SIZE:
    case WM_KEYDOWN:
    case WM_VSCROLL: reset_list_smooth_scroll(); break;
    case WM_PAINT:
        guarded_paint(list, [&](HDC dc, RECT const& update) {
            // Just the rows are painted here, and only where the update region's rectangle meets
            // them.
            RECT metrics = to_win_rect(game_list_metrics().rect());
            RECT area;
            if (IntersectRect(&area, &metrics, &update)) {
                BufferedPaint buffer(dc, area);
                paint_game_rows(buffer.dc(), area);
            }
        });
        // Painting follows a scroll or a change of rows, so this is where covers for newly visible
        // rows are asked for.
        request_visible_covers();
        return 0;
    // Claims the background as erased: the painting fills its whole area itself, and a separate
    // erase would flicker.
    case WM_ERASEBKGND: return 1;
    // The device context comes in `w`, and there is no update region, so the rows' whole area is
    // painted.
    case WM_PRINTCLIENT: {
        RECT metrics = to_win_rect(game_list_metrics().rect());
        paint_game_rows(reinterpret_cast<HDC>(w), metrics);
        return 0;
    }
    // The glide stops before the click is mapped further down, so the row is found at an offset
    // that no longer moves.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: stop_glide_where_it_is(); break;
    case WM_RBUTTONUP:
        if (IsWindowEnabled(list)) {
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // WM_CONTEXTMENU carries screen coordinates, while the button message has client ones.
            // Returning here keeps the default handling from making a second menu message of the
            // release.
            ClientToScreen(list, &p);
            SendMessageW(g_main_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(p.x, p.y));
        }
        return 0;
    // With Shift or Ctrl held, or when the smooth scroll declines, the control scrolls in its own
    // way.
    case WM_MOUSEWHEEL:
        if ((GET_KEYSTATE_WPARAM(w) & (MK_SHIFT | MK_CONTROL)) == 0 &&
            wheel_scroll_game_list(GET_WHEEL_DELTA_WPARAM(w))) {
            return 0;
        }
        break;
    case WM_MOUSEMOVE: on_mouse_move(list, l); break;
    case WM_MOUSELEAVE: forget_hover(); break;
    case WM_ENABLE:
        // A disabled window gets no mouse messages, so the hover colour would stay on its row.
        if (w == FALSE) {
            forget_hover();
        }
        break;
    case WM_WINDOWPOSCHANGED:
        // Wine exposes a window that is shown again but not its children: the header would stay
        // as the main window's background left it (after the cover wall, an empty platform or
        // the welcome page) while the rows are painted.
        if ((reinterpret_cast<WINDOWPOS const*>(l)->flags & SWP_SHOWWINDOW) != 0) {
            if (HWND header = ListView_GetHeader(list)) {
                RedrawWindow(header, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
            }
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    // The focus rectangle is drawn on the selected row and depends on the focus and on the
    // keyboard cues.
    case WM_UPDATEUISTATE: invalidate_row(selected_list_item()); break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(l);
        // The header is a child of the list view and sends its notifications there, so they are
        // caught here and not in the main window.
        if (header->hwndFrom == ListView_GetHeader(list) && header->code == NM_CUSTOMDRAW) {
            LRESULT result = CDRF_DODEFAULT;
            paint_header(*reinterpret_cast<NMCUSTOMDRAW*>(l), result);
            return result;
        }
        break;
    }
    default: break;
    }
    // The list view's own handling of a right press waits in a loop for the release and would
    // swallow the WM_RBUTTONUP that opens the menu above.
    if (message == WM_RBUTTONDOWN) {
        return 0;
    }
    // The range takes in three messages: left press, left release and left double-click.
    if (message >= WM_LBUTTONDOWN && message <= WM_LBUTTONDBLCLK) {
        POINT mapped = map_list_point(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, true);
        l = MAKELPARAM(mapped.x, mapped.y);
    }
    return DefSubclassProc(list, message, w, l);
}

} // namespace

GameListMetrics game_list_metrics() {
    HWND list = list_window();
    GameListMetrics m;
    if (list == nullptr) {
        return m;
    }
    RECT client;
    GetClientRect(list, &client);
    m.left = client.left;
    m.top = client.top;
    m.right = client.right;
    m.bottom = client.bottom;
    ListShape const& shape = list_shape(list);
    if (shape.header != nullptr && IsWindowVisible(shape.header)) {
        RECT h;
        GetWindowRect(shape.header, &h);
        // The header's rectangle arrives in screen coordinates; the count of 2 maps it as two
        // points, its corners.
        MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&h), 2);
        // Kept within the client area, so that a header taller than the list leaves an empty row
        // area and not one of negative height.
        m.top = std::clamp(static_cast<int>(h.bottom), static_cast<int>(client.top), static_cast<int>(client.bottom));
    }
    // The count comes from `g_rows` and not from the control. Without rows the height is 0, which
    // painting and scrolling test before they use it.
    m.count = static_cast<int>(g_rows.size());
    m.row_height = m.count > 0 ? shape.row_height : 0;
    return m;
}

// The number of pixels scrolled off the top as painted, from the smooth scroll and the control's
// top row. Painting, hit tests and invalidation share it and so agree about where a row is.
int game_list_offset(GameListMetrics const& m) {
    HWND list = list_window();
    return list_scroll_offset(m, g_list_scroll, list != nullptr ? ListView_GetTopIndex(list) : 0);
}

int selected_list_item() {
    HWND list = list_window();
    return list != nullptr ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1;
}

// Tests against the painted rows; a hit test by the control would answer for its own whole-row
// position.
int game_list_row_at(POINT point) {
    GameListMetrics m = game_list_metrics();
    return vorn::ui::game_list_row_at(m, game_list_offset(m), point.x, point.y);
}

// `end` is one past the last row. With the wall shown the range counts tiles, which have the same
// numbers as the rows.
RowRange visible_row_range() {
    if (g_cover_wall_shown) {
        return visible_tile_range();
    }
    GameListMetrics m = game_list_metrics();
    return visible_list_rows(m, game_list_offset(m));
}

// Both ends are included. A negative `a`, the mark for no row, is ignored, as is a hidden list.
void invalidate_list_rows(std::int64_t a, std::int64_t b) {
    if (g_cover_wall_shown) {
        invalidate_tiles(a, b);
        return;
    }
    if (a < 0 || b < a || !list_visible()) {
        return;
    }
    GameListMetrics m = game_list_metrics();
    if (std::optional<Rect> r = list_rows_rect(m, game_list_offset(m), static_cast<int>(a), static_cast<int>(b))) {
        RECT area = to_win_rect(*r);
        InvalidateRect(list_window(), &area, FALSE);
    }
}

// An example with rows 50 pixels high, a painted offset of 120 and the control's top row 2, its
// own offset 100: a point 45 pixels below the header lies at 165 in the content, in row 3, but the
// control would count 145 and take row 2.
POINT map_list_point(POINT point, bool click) {
    GameListMetrics m = game_list_metrics();
    int offset = game_list_offset(m);
    MappedPoint mapped = vorn::ui::map_list_point(m, offset, own_offset(m), point.x, point.y, click);
    if (mapped.row < 0) {
        return point;
    }
    if (mapped.ensure_visible) {
        {
            // EnsureVisible makes the control scroll, and without the flag the notification of
            // that would drop the smooth scroll and move the painted rows under the pointer.
            SelfScrolling self;
            ListView_EnsureVisible(list_window(), mapped.row, FALSE);
        }
        // `own_offset` is read again because the control may just have scrolled; `offset` is still
        // the painted one, so the sum is the place in the content that the user pointed at.
        mapped.y = clamp_to_row(m, mapped.row, own_offset(m), offset + point.y - m.top);
    }
    return POINT{point.x, mapped.y};
}

void paint_game_rows(HDC dc, RECT const& clip) {
    GameListMetrics m = game_list_metrics();
    RECT metrics = to_win_rect(m.rect());
    RECT area;
    if (!IntersectRect(&area, &clip, &metrics)) {
        return;
    }
    // Covers the space below the last row too, and the whole area when there is no table or no
    // row.
    fill_rect(dc, area, palette::white);
    StatusTable const* table = current_status_table();
    if (table == nullptr || m.row_height == 0) {
        return;
    }
    HWND list = list_window();
    int offset = game_list_offset(m);
    RowRange rows = list_rows_in_band(m, offset, area.top, area.bottom);
    // A horizontal scroll moves the columns left: a scroll position of 30 starts the first one at
    // -30.
    int x0 = -GetScrollPos(list, SB_HORZ);
    std::array<int, 3> widths = column_widths(list_shape(list).header);
    bool focus_cues = GetFocus() == list && (SendMessageW(list, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
    int selected = selected_list_item();
    std::int64_t now = now_ms();
    auto s = [](int units) { return scale(units, g_dpi); };
    int h96 = to_units(m.row_height, g_dpi);
    // At least 62 units, so that the text boxes below, from 54 to the width less 8, never end
    // before they begin.
    int c96 = std::max(62, to_units(widths[0], g_dpi));
    UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

    // The clip set here goes back with RestoreDC at the end. The Graphics object lives in the
    // inner block so that it is gone before the state is restored.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    {
        Gdiplus::Graphics graphics(dc);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
        // Columns that lie outside the area to paint are skipped, covers included.
        auto meets = [&](int left, int right) { return left < area.right && right > area.left; };
        for (std::int64_t r = rows.first; r < rows.end; ++r) {
            GameRow const* row = row_at(*table, static_cast<int>(r));
            if (row == nullptr) {
                continue;
            }
            // Row 3 with rows 50 pixels high and an offset of 120 starts 30 pixels below the
            // header; the first row can start above `m.top` and is cut by the clip.
            int y = m.top + static_cast<int>(r) * m.row_height - offset;
            int bottom = y + m.row_height;
            int mid = (y + bottom) / 2;
            float u = selection_weight(g_selection_fade, static_cast<int>(r), selected, now);
            RowColours colours = row_colours(static_cast<int>(r) == g_hover_row, u);
            fill_rect(dc, RECT{m.left, y, m.right, bottom}, colours.background);
            // The bar goes by the weight and not by the selection, so a row that is fading out
            // keeps it until the weight reaches 0.
            if (u > 0) {
                fill_rect(dc, RECT{s(2), y + s(10), s(4), bottom - s(10)}, colours.accent_bar);
            }
            fill_rect(dc, RECT{s(8), bottom - 1, m.right, bottom}, palette::soft_line);

            int cell = x0;
            if (meets(cell, cell + widths[0])) {
                RECT box = to_win_rect(list_thumbnail_box(cell, y, m.row_height, g_dpi));
                fill_rect(dc, box, palette::panel);
                if (!draw_row_cover(graphics, *row, box)) {
                    draw_placeholder(dc, box);
                }
                bool is_selected = static_cast<int>(r) == selected;
                // The name ends at the row's middle and the file name starts 1 unit below it: in a
                // row 56 units high they take 7 to 28 and 29 to 48.
                RECT name{cell + s(54), y + s(h96 / 2 - 21), cell + s(c96 - 8), y + s(h96 / 2)};
                draw_text(dc, row->name, name, is_selected ? g_font_strong.get() : g_font_normal.get(),
                          is_selected ? palette::accent : palette::ink, line);
                RECT file{cell + s(54), y + s(h96 / 2 + 1), cell + s(c96 - 8), y + s(h96 / 2 + 20)};
                draw_text(dc, row->file, file, g_font_small.get(), palette::muted, line);
            }
            cell += widths[0];
            if (meets(cell, cell + widths[1])) {
                draw_text(dc, row->position_text, RECT{cell, y, cell + widths[1], bottom}, g_font_small.get(),
                          palette::muted, line | DT_CENTER);
            }
            cell += widths[1];
            if (meets(cell, cell + widths[2])) {
                StatusLook look = status_look(row->status);
                fill_ellipse(dc, RECT{cell + s(7), mid - s(3), cell + s(13), mid + s(3)}, look.dot);
                draw_text(dc, look.text, RECT{cell + s(18), y, cell + widths[2] - s(4), bottom}, g_font_small.get(),
                          look.text_colour, line);
            }
            if (focus_cues && static_cast<int>(r) == selected) {
                RECT focus{m.left + s(5), y + s(2), m.right - s(3), bottom - s(2)};
                DrawFocusRect(dc, &focus);
            }
        }
    }
    RestoreDC(dc, saved);
}

LRESULT CALLBACK game_list_subclass_proc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    // An exception must not leave a window procedure. `list_message` works on copies of the
    // parameters, so the fallback hands the message on as it came.
    return no_throw([&] { return list_message(list, message, w, l); },
                    [&] { return DefSubclassProc(list, message, w, l); });
}

// Returns true when the wheel is dealt with, even if nothing moves; on false the caller lets the
// control scroll natively.
bool wheel_scroll_game_list(int delta) {
    if (delta == 0 || !g_animations_enabled || g_task_running || !list_visible()) {
        return false;
    }
    GameListMetrics m = game_list_metrics();
    int largest = largest_list_offset(m);
    if (m.row_height == 0 || largest == 0) {
        return false;
    }
    UINT lines = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
        lines = 3;
    }
    // The user has set the wheel to scroll no lines, so the message is used up without a move.
    if (lines == 0) {
        return true;
    }
    // The system setting for scrolling by a screen is the largest UINT, WHEEL_PAGESCROLL, and
    // reaches `wheel_step` as -1.
    int step = wheel_step(static_cast<int>(lines), m.bottom - m.top, m.row_height);
    std::int64_t now = now_ms();
    WheelGlide glide = wheel_glide(g_list_scroll, game_list_offset(m), largest, delta, step, now);
    follow_wheel_glide(glide, now + g_list_scroll.duration_ms, invalidate_metrics_rect, step_list_scroll);
    return true;
}

// One tick of the glide; true while it goes on.
bool step_list_scroll(std::int64_t now) {
    if (g_list_scroll.duration_ms == 0) {
        return false;
    }
    GameListMetrics m = game_list_metrics();
    if (m.row_height == 0 || !list_visible()) {
        // A list that is hidden or has no rows cannot glide, so the whole smooth scroll is dropped
        // unless this code is scrolling the control just now.
        if (!g_list_self_scrolling && g_list_scroll.active) {
            g_list_scroll = SmoothScroll{};
            invalidate_metrics_rect();
        }
        return false;
    }
    int before = game_list_offset(m);
    advance_glide(g_list_scroll, now);
    int after = game_list_offset(m);
    bool running = g_list_scroll.duration_ms != 0;
    // Slow parts of the glide can pass a tick without moving a full pixel; there is nothing to
    // repaint then.
    if (after == before) {
        return running;
    }
    HWND list = list_window();
    int wanted = glide_top_index(after, m.row_height, largest_list_offset(m));
    int top = ListView_GetTopIndex(list);
    if (wanted != top) {
        SelfScrolling self;
        // LVM_SCROLL takes pixels in the report view: from top row 3 to 5 with rows 50 pixels high
        // is 100.
        ListView_Scroll(list, 0, (wanted - top) * m.row_height);
    }
    invalidate_metrics_rect();
    // The rows move under a resting pointer, which brings no mouse message.
    update_list_hover();
    return running;
}

// Gives the position back to the control: the rows are painted at its whole-row offset again.
// Scrolls caused by this code do not count.
void reset_list_smooth_scroll() {
    if (g_list_self_scrolling || !g_list_scroll.active) {
        return;
    }
    g_list_scroll = SmoothScroll{};
    invalidate_metrics_rect();
}

void update_list_hover() {
    if (g_cover_wall_shown) {
        return;
    }
    HWND list = list_window();
    int row = -1;
    POINT cursor;
    // The header is a separate window, as is anything lying over the list, so over those the
    // pointer hovers no row.
    if (list != nullptr && IsWindowEnabled(list) && GetCursorPos(&cursor) && WindowFromPoint(cursor) == list) {
        ScreenToClient(list, &cursor);
        row = game_list_row_at(cursor);
    }
    if (row != g_hover_row) {
        invalidate_row(g_hover_row);
        invalidate_row(row);
        g_hover_row = row;
    }
}

// Without animations nothing is started, so the caller has to repaint the two rows itself.
void animate_selection_change(int old_row, int new_row) {
    if (old_row == new_row || !g_animations_enabled) {
        return;
    }
    std::int64_t now = now_ms();
    if (!g_cover_wall_shown) {
        auto [out_row, in_row] = retarget_selection_fade(g_selection_fade, old_row, new_row, now);
        invalidate_row(out_row);
        invalidate_row(in_row);
        start_animation_timer();
        return;
    }
    retarget_tile_zooms(g_tile_zoom, old_row, new_row, now);
    start_animation_timer();
    // Without a timer no tick would finish the zooms, so they are dropped and the tiles repainted
    // in their final state.
    if (g_animation_timer == 0) {
        for (auto const& [tile, zoom] : g_tile_zoom) {
            invalidate_tiles(tile, tile);
        }
        g_tile_zoom.clear();
    }
}

// Hover, zooms and fade are tied to row numbers, which name other games once the rows change. The
// repaints are asked for before the numbers are forgotten.
void reset_row_animations() {
    forget_hover();
    for (auto const& [tile, zoom] : g_tile_zoom) {
        invalidate_tiles(tile, tile);
    }
    g_tile_zoom.clear();
    invalidate_row(g_selection_fade.out_row);
    invalidate_row(g_selection_fade.in_row);
    g_selection_fade = SelectionFade{};
}

bool tick_selection_fade(std::int64_t now) {
    if (g_selection_fade.duration_ms == 0) {
        return false;
    }
    // Asked for before the end is tested: the paint comes later, so after the last tick the two
    // rows are drawn in their final colours.
    invalidate_row(g_selection_fade.out_row);
    invalidate_row(g_selection_fade.in_row);
    if (selection_fade_ended(g_selection_fade, now)) {
        g_selection_fade = SelectionFade{};
        return false;
    }
    return true;
}

// A scroll that this code did not cause ends the smooth scroll, puts another row under the pointer
// and brings new rows into view.
void on_list_end_scroll() {
    if (g_list_self_scrolling) {
        return;
    }
    reset_list_smooth_scroll();
    update_list_hover();
    request_visible_covers();
}

void stop_list_animations() {
    reset_row_animations();
    if (!g_list_self_scrolling && g_list_scroll.active) {
        g_list_scroll = SmoothScroll{};
        // InvalidateRect with a null window would repaint every window on the desktop, so a list
        // that is gone is skipped.
        if (list_window() != nullptr) {
            invalidate_metrics_rect();
        }
    }
}

} // namespace vorn::ui
