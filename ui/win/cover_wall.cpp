/*
 * Draws the visible game rows as a grid of cover tiles and turns mouse, wheel, scroll bar and key
 * input on that window into a list selection or a new scroll position. Messages enter through the
 * subclass procedure; handlers change the shared globals and invalidate, and the next paint reads
 * them back, copying tiles out of a bounded cache of rendered bitmaps. The scroll position only
 * makes sense together with the grid it was computed for, so a change of width, rows or tile shape
 * has to go through update_cover_wall_scroll. The tile shape is itself derived from loaded covers
 * and is applied only while nothing glides or is dragged.
 */
#include "ui/win/cover_wall.hpp"

#include <commctrl.h>
#include <objidl.h>
#include <windowsx.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/text.hpp"
#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"
#include "ui/palette.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

// Pixels of content above the top of the client area; 0 shows the first row. Within this file only
// set_wall_position writes it.
int g_wall_scroll_pos = 0;
// The running wheel glide. A duration_ms of 0 is read as no glide, and resetting to a default
// value cancels one.
SmoothScroll g_wall_scroll;
// 1 after a move down, -1 after a move up, 0 after the platform changed.
int g_wall_direction = 0;
// Set while the scroll bar thumb is held; a new tile shape waits until it is released.
bool g_wall_thumb_dragging = false;
// The columns and row pitch that the current scroll position belongs to. It is the old grid from
// which the next position is worked out, so it is replaced only after that.
WallLayout g_wall_layout;
// Made when a splitter drag begins and invalidated when it ends.
WallAnchor g_wall_anchor;
// Running zooms by tile, that is by index into g_rows. An entry goes once its zoom has ended.
TileZooms g_tile_zoom;

namespace {

// A rendered tile: the cover cropped, scaled and darkened at its foot, once per source image and
// size, in a DIB section that painting only copies.
struct TileEntry {
    // Weak, so that a cached tile does not keep a cover in memory that its own cache has dropped.
    std::weak_ptr<CoverImage> source; // empty for the shared placeholder
    int width = 0;
    int height = 0;
    // The DPI at rendering. The height of the shade depends on it, so a tile from another DPI
    // cannot be reused even at the same pixel size.
    int dpi = 0;
    OwnedBitmap bitmap;
    // This entry's node in TileCache::order. List iterators survive splicing and the removal of
    // other nodes, so it can be stored.
    std::list<CoverImage const*>::iterator use;
    // Four bytes a pixel: a tile of 160 × 240 counts 153,600. It has to agree with the sum
    // make_tile adds, because remove subtracts this value.
    std::uint64_t bytes() const { return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4; }
};

struct TileCache {
    // The key is only compared, not followed; null stands for the placeholder. An address can
    // outlive its image, so a hit must also pass the check of `source` in reusable_tile.
    std::map<CoverImage const*, TileEntry> entries;
    // Holds exactly the keys of `entries`, each once.
    std::list<CoverImage const*> order; // most recent first
    std::uint64_t bytes = 0;
    // The cover_generation() value the tiles were rendered under.
    std::uint64_t generation = 0;

    // `it` must point at an entry. The size and the list node are read through it, so the map
    // entry goes last and takes its bitmap with it.
    void remove(std::map<CoverImage const*, TileEntry>::iterator it) {
        bytes -= it->second.bytes();
        order.erase(it->second.use);
        entries.erase(it);
    }
};

constexpr std::size_t tile_cache_entries = 384;
// 33,554,432 bytes. With tiles of 160 × 240 this allows 218, so the bytes are the limit; the count
// of 384 takes over for tiles of 87,381 bytes or less.
constexpr std::uint64_t tile_cache_budget = 32u << 20;

TileCache g_tile_cache;

HWND wall_window() {
    return control(id_cover_wall);
}

// An all-zero rectangle when the window does not exist, so callers compute with an empty wall.
// Left and top are 0 in a client rectangle, which is why right and bottom serve as width and
// height.
RECT wall_client() {
    RECT client{};
    if (HWND wall = wall_window()) {
        GetClientRect(wall, &client);
    }
    return client;
}

std::int64_t row_count() {
    return static_cast<std::int64_t>(g_rows.size());
}

// Goes from tile to g_rows to the table, checking both bounds as the two containers are separate.
// With g_rows {5, 0, 7}, tile 2 is rows[7], and null if the table has only 7 rows.
GameRow const* wall_row(StatusTable const& table, std::int64_t tile) {
    if (tile < 0 || tile >= row_count()) {
        return nullptr;
    }
    std::uint64_t game = g_rows[static_cast<std::size_t>(tile)];
    return game < table.rows.size() ? &table.rows[game] : nullptr;
}

// Changes the number and perhaps the anchor, but neither the scroll bar nor the picture; callers
// see to those. `renew_anchor` is false for a position that was itself taken from the anchor.
void set_wall_position(int position, bool renew_anchor) {
    if (position == g_wall_scroll_pos) {
        return;
    }
    g_wall_scroll_pos = position;
    if (renew_anchor && g_wall_anchor.valid) {
        g_wall_anchor = wall_anchor(g_wall_layout, position);
    }
}

// Takes the position as given, without clamping. An unchanged position returns early, so pushing
// against either end repaints nothing and leaves the direction alone.
void move_wall_to(int position) {
    if (position == g_wall_scroll_pos) {
        return;
    }
    g_wall_direction = position > g_wall_scroll_pos ? 1 : -1;
    set_wall_position(position, true);
    HWND wall = wall_window();
    SetScrollPos(wall, SB_VERT, position, TRUE);
    InvalidateRect(wall, nullptr, FALSE);
}

// Content of 1000 pixels in a client height of 600 gives 400; content that fits gives 0.
int largest_wall_position(CoverWallMetrics const& m) {
    RECT client = wall_client();
    return std::max(0, wall_content_height(m, row_count()) - static_cast<int>(client.bottom));
}

void render_placeholder(HDC dc, RECT const& rect) {
    fill_rect(dc, rect, palette::field);
    int size = scale(28, g_dpi);
    // Centres the icon: a 28 pixel icon in a tile from 0 to 160 starts at 66.
    int x = (rect.left + rect.right - size) / 2;
    int y = (rect.top + rect.bottom - size) / 2;
    draw_outline_icon(dc, RECT{x, y, x + size, y + size}, 1);
}

// Draws the cover (or the placeholder) filling `rect`, w × h pixels, cropped to the tile's shape.
void render_tile_image(HDC dc, RECT const& rect, int w, int h, CoverImage const* image) {
    Gdiplus::Bitmap* bitmap = gdiplus_bitmap(image);
    // Without a bitmap or a usable size the placeholder is drawn, which has no shade at its foot.
    if (bitmap == nullptr || w <= 0 || h <= 0) {
        render_placeholder(dc, rect);
        return;
    }
    // Transparent parts of a cover blend with this colour instead of with whatever the target held
    // before.
    fill_rect(dc, rect, palette::field);
    Rect source = crop_to_fill(image->width(), image->height(), w, h);
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
    Gdiplus::ImageAttributes edges;
    // Mirrors the cover beyond its edges. The filter samples past the border when scaling, and
    // without this it would mix in empty pixels and leave a visible line around the tile.
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY, Gdiplus::Color(255, 0, 0, 0), FALSE);
    Gdiplus::Rect target(rect.left, rect.top, w, h);
    graphics.DrawImage(bitmap, target, source.left, source.top, source.width(), source.height(), Gdiplus::UnitPixel,
                       &edges);
    // The bottom 38 units darken under the name.
    Gdiplus::LinearGradientBrush shade(Gdiplus::RectF(static_cast<float>(rect.left), static_cast<float>(rect.top),
                                                      static_cast<float>(w), static_cast<float>(h)),
                                       Gdiplus::Color(0, 12, 19, 16), Gdiplus::Color(190, 12, 19, 16),
                                       Gdiplus::LinearGradientModeVertical);
    // A pixel rounded to just outside the gradient then takes the near end of it; plain tiling
    // would give it the colour of the opposite end.
    shade.SetWrapMode(Gdiplus::WrapModeTileFlipY);
    // These stops replace the two colours passed to the constructor: clear down to the second
    // stop, then darker to alpha 190 at the foot.
    Gdiplus::Color colours[3] = {Gdiplus::Color(0, 12, 19, 16), Gdiplus::Color(0, 12, 19, 16),
                                 Gdiplus::Color(190, 12, 19, 16)};
    // The stops must run from 0 to 1. With 38 pixels of shade a tile 190 high gets 0.8 in the
    // middle; one 30 high would get a negative stop and is held at 0.05.
    Gdiplus::REAL positions[3] = {
        0, std::max(0.05f, 1.0f - static_cast<float>(scale(38, g_dpi)) / static_cast<float>(h)), 1};
    shade.SetInterpolationColors(colours, positions, 3);
    graphics.FillRectangle(&shade, target);
}

// A tile entry for `source` of w × h, rendered into a new DIB section; null when it cannot be made.
TileEntry* make_tile(HDC target, HDC memory, std::shared_ptr<CoverImage> const& source, int w, int h) {
    std::uint64_t bytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4;
    // A tile larger than the whole budget is refused, since emptying the cache would not make room
    // for it.
    if (memory == nullptr || w <= 0 || h <= 0 || bytes < 4 || bytes > tile_cache_budget) {
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    OwnedBitmap dib(CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib) {
        return nullptr;
    }
    {
        // The block confines the selection to the rendering. GDI does not delete a bitmap that is
        // still selected into a device context, and the cache is about to own this one.
        Selected selected(memory, dib.get());
        render_tile_image(memory, RECT{0, 0, w, h}, w, h, source.get());
    }
    TileCache& cache = g_tile_cache;
    // Evicts from the least recently used end, and only after the new tile has been rendered, so a
    // failure costs no cached tile. With 218 tiles of 153,600 bytes one more would make
    // 33,638,400, so one goes.
    while (!cache.order.empty() &&
           (cache.bytes + bytes > tile_cache_budget || cache.entries.size() >= tile_cache_entries)) {
        cache.remove(cache.entries.find(cache.order.back()));
    }
    CoverImage const* key = source.get();
    // Map nodes do not move, so the returned pointer holds until this entry is removed. A later
    // make_tile may do that; use the pointer at once.
    TileEntry& entry = cache.entries[key];
    entry.source = source;
    entry.width = w;
    entry.height = h;
    entry.dpi = g_dpi;
    entry.bitmap = std::move(dib);
    cache.order.push_front(key);
    entry.use = cache.order.begin();
    cache.bytes += bytes;
    return &entry;
}

// The cached tile of `source` when it can serve a tile of w × h now.
TileEntry* reusable_tile(std::shared_ptr<CoverImage> const& source, int w, int h) {
    TileCache& cache = g_tile_cache;
    auto it = cache.entries.find(source.get());
    if (it == cache.entries.end()) {
        return nullptr;
    }
    TileEntry& entry = it->second;
    // The placeholder has no image to compare; for a cover the very same object must still be
    // alive.
    bool alive = !source || entry.source.lock() == source;
    // While the splitter is dragged any size will do and painting stretches it. Otherwise each
    // step of the drag would render all tiles in view again.
    bool size_fits = (entry.width == w && entry.height == h) || g_splitter.dragging;
    if (alive && entry.dpi == g_dpi && size_fits) {
        // Moves the node to the front without invalidating entry.use.
        cache.order.splice(cache.order.begin(), cache.order, entry.use);
        return &entry;
    }
    cache.remove(it);
    return nullptr;
}

// What the tiles of one paint share. It borrows its device contexts and the table, so it must not
// outlive the paint.
struct WallPaint {
    HDC target; // the buffer painted into
    HDC paint;  // the window's paint context, clipped to what needs painting
    HDC memory; // for the tile bitmaps
    CoverWallMetrics m;
    RowRange range;
    StatusTable const& table;
};

// The zoom changes only the target rectangle. The cached bitmap keeps the resting size and is
// stretched, so an animation frame needs no new rendering.
void paint_cover_tile(WallPaint const& p, std::int64_t tile, double zoom) {
    // The selected and zooming tiles are passed in without regard to the range and may have
    // scrolled out of view.
    if (!p.range.contains(tile)) {
        return;
    }
    RECT zoomed = to_win_rect(tile_rect(p.m, tile, zoom, g_wall_scroll_pos));
    // Skips tiles outside the invalidated area before any cover lookup or rendering is spent on
    // them.
    if (!RectVisible(p.paint, &zoomed)) {
        return;
    }
    GameRow const* row = wall_row(p.table, tile);
    if (row == nullptr) {
        return;
    }
    std::shared_ptr<CoverImage> source;
    if (!row->cover_path.empty()) {
        // The wall's cache comes first, then the preload cache. If neither has the cover, `source`
        // stays null and the placeholder is shown.
        source = g_cover_caches.wall.use_image(row->cover_path);
        if (!source) {
            source = g_cover_caches.preload.use_image(row->cover_path);
        }
    }
    // Must come before the lookup below, or a tile of an earlier generation could be served once
    // more.
    if (std::uint64_t generation = cover_generation(); g_tile_cache.generation != generation) {
        clear_tile_cache();
        g_tile_cache.generation = generation;
    }
    int w = p.m.tile_width;
    int h = p.m.tile_height;
    TileEntry* entry = reusable_tile(source, w, h);
    if (entry == nullptr) {
        entry = make_tile(p.target, p.memory, source, w, h);
    }
    int zw = zoomed.right - zoomed.left;
    int zh = zoomed.bottom - zoomed.top;
    if (entry != nullptr) {
        Selected selected(p.memory, entry->bitmap.get());
        if (entry->width == zw && entry->height == zh) {
            BitBlt(p.target, zoomed.left, zoomed.top, zw, zh, p.memory, 0, 0, SRCCOPY);
        } else {
            StretchBlt(p.target, zoomed.left, zoomed.top, zw, zh, p.memory, 0, 0, entry->width, entry->height, SRCCOPY);
        }
    } else {
        // With no cache entry the tile is drawn straight into the buffer at its zoomed size, and
        // again at each paint.
        render_tile_image(p.target, zoomed, zw, zh, source.get());
    }
    auto s = [](int units) { return scale(units, g_dpi); };
    // An empty status gives no dot, just as a ready one does. The dot spans 9 to 15 units from the
    // right edge, so the name then stops at 23 units instead of 8.
    bool dot = !row->status.empty() && row->status != L"就绪";
    RECT name{zoomed.left + s(8), zoomed.bottom - s(25), zoomed.right - s(dot ? 23 : 8), zoomed.bottom - s(3)};
    // White relies on the shade under the name; the placeholder has none and takes the dark ink.
    draw_text(p.target, row->name, name, g_font_small.get(), source ? palette::white : palette::ink,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (dot) {
        int cx = zoomed.right - s(12);
        int cy = zoomed.bottom - s(14);
        int r = s(6) / 2;
        fill_ellipse(p.target, RECT{cx - r, cy - r, cx + r, cy + r},
                     source ? Colour{247, 187, 97} : palette::save_amber);
    }
}

// Enlarged tiles reach over their neighbours, so the order is resting tiles, then zooming ones,
// then the selected one on top.
void paint_wall(HWND wall) {
    guarded_paint(wall, [&](HDC dc, RECT const&) {
        RECT client;
        GetClientRect(wall, &client);
        BufferedPaint buffer(dc, client);
        HDC target = buffer.dc();
        fill_rect(target, client, palette::white);
        StatusTable const* table = current_status_table();
        if (table == nullptr) {
            return;
        }
        CoverWallMetrics m = cover_wall_metrics();
        RowRange range = vorn::ui::visible_tile_range(m, g_wall_scroll_pos, client.top, client.bottom, row_count());
        std::int64_t selected = selected_list_item();
        OwnedDc memory(CreateCompatibleDC(target));
        // Drops or repeats pixels instead of averaging them, which keeps stretched frames cheap.
        SetStretchBltMode(target, COLORONCOLOR);
        WallPaint p{target, dc, memory.get(), m, range, *table};
        // One time for the whole frame, so that all zooms are drawn at the same moment.
        std::int64_t now = now_ms();
        for (std::int64_t tile = range.first; tile < range.end; ++tile) {
            if (tile != selected && g_tile_zoom.count(tile) == 0) {
                paint_cover_tile(p, tile, 0);
            }
        }
        for (auto const& [tile, zoom] : g_tile_zoom) {
            if (tile != selected) {
                paint_cover_tile(p, tile, tile_zoom_value(zoom, now));
            }
        }
        if (selected >= 0) {
            auto it = g_tile_zoom.find(selected);
            // A selected tile without a running zoom rests at full size, 1.0, where the others
            // rest at 0.
            paint_cover_tile(p, selected, it != g_tile_zoom.end() ? tile_zoom_value(it->second, now) : 1.0);
        }
    });
    // Scrolling and resizing merely invalidate; asking for covers here means they are requested
    // for the view that was just painted.
    request_visible_covers();
}

void reset_wall_glide() {
    g_wall_scroll = SmoothScroll{};
}

// The glide is dropped first, as its next step would otherwise pull the wall away from where the
// bar put it.
void on_wall_scroll_bar(HWND wall, int code) {
    reset_wall_glide();
    if (code == SB_THUMBTRACK) {
        g_wall_thumb_dragging = true;
    } else if (code == SB_THUMBPOSITION || code == SB_ENDSCROLL) {
        g_wall_thumb_dragging = false;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    // The message carries only 16 bits of the thumb position; nTrackPos has the full value, which
    // a tall wall needs.
    GetScrollInfo(wall, SB_VERT, &info);
    int position = wall_scroll_bar_position(code, g_wall_scroll_pos, info.nTrackPos, info.nMax,
                                            static_cast<int>(info.nPage), scale(42, g_dpi));
    move_wall_to(position);
    if (code == SB_THUMBPOSITION || code == SB_ENDSCROLL) {
        request_visible_covers();
    }
    // Applies a tile shape that was held back while the thumb was down; the flag has been cleared
    // above by now.
    if (code == SB_ENDSCROLL) {
        update_tile_aspect(false);
    }
}

// Enter opens the details of the current game. Other keys are turned into a target tile, and the
// wall scrolls there only if the selection was accepted.
void on_wall_key(WPARAM key) {
    std::int64_t selected = selected_list_item();
    if (key == VK_RETURN) {
        if (select_game_row(selected)) {
            show_game_details();
        }
        return;
    }
    RECT client = wall_client();
    CoverWallMetrics m = cover_wall_metrics();
    std::optional<std::int64_t> target =
        wall_key_target(static_cast<unsigned>(key), selected, row_count(), m.columns, client.bottom, m.pitch());
    if (target && select_game_row(*target)) {
        update_cover_wall_scroll(*target, false, false);
    }
}

// Keys outside this set go on to the default handling instead of being swallowed.
bool wall_takes_key(WPARAM key) {
    switch (key) {
    case VK_RETURN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: return true;
    default: return false;
    }
}

LRESULT wall_message(HWND wall, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_PAINT: paint_wall(wall); return 0;
    // Reports the background as erased: painting fills the whole client area from a buffer, and a
    // separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    // Keeps the place in the list across the new width; tile -1 asks for no tile in particular.
    case WM_SIZE: update_cover_wall_scroll(-1, false, true); break;
    case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT && IsWindowEnabled(wall)) {
            POINT cursor;
            GetCursorPos(&cursor);
            ScreenToClient(wall, &cursor);
            if (cover_wall_tile_at(cursor) >= 0) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
        }
        break;
    case WM_GETDLGCODE: {
        auto const* pending = reinterpret_cast<MSG const*>(l);
        LRESULT code = DLGC_WANTARROWS;
        // Claims Enter alone. The dialog keyboard handling would otherwise spend it on the default
        // button, while keys such as Tab are still left to it.
        if (pending != nullptr && pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_KEYDOWN:
        if (!g_task_running && !g_rows.empty() && wall_takes_key(w)) {
            on_wall_key(w);
            return 0;
        }
        break;
    case WM_VSCROLL: on_wall_scroll_bar(wall, LOWORD(w)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        reset_wall_glide();
        // Takes the focus even when the click hits no tile, so that the arrow keys work on the
        // wall afterwards. A miss gives -1, which select_game_row refuses.
        SetFocus(wall);
        bool selected = select_game_row(cover_wall_tile_at(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}));
        if (selected && message == WM_LBUTTONDBLCLK) {
            show_game_details();
        }
        return 0;
    }
    case WM_RBUTTONDOWN: reset_wall_glide(); break;
    case WM_MOUSEWHEEL:
        // A wheel turn with Shift or Ctrl, or one the wall does not want, is passed on.
        if ((GET_KEYSTATE_WPARAM(w) & (MK_SHIFT | MK_CONTROL)) == 0 &&
            wheel_scroll_cover_wall(GET_WHEEL_DELTA_WPARAM(w))) {
            return 0;
        }
        break;
    default: break;
    }
    return DefSubclassProc(wall, message, w, l);
}

// Advances the glide to `now`; true while it runs.
bool advance_wall_glide(std::int64_t now) {
    bool running = advance_glide(g_wall_scroll, now);
    // The range is worked out afresh at each step because the content or the window may have
    // changed since the glide began. The position is applied before the end is handled, so the
    // last step lands too.
    int position = glide_offset(g_wall_scroll, largest_wall_position(cover_wall_metrics()));
    move_wall_to(position);
    if (!running) {
        update_tile_aspect(false);
    }
    return running;
}

} // namespace

// Without a status table the tile shape is passed as 0.
CoverWallMetrics cover_wall_metrics() {
    StatusTable const* table = current_status_table();
    return vorn::ui::cover_wall_metrics(static_cast<int>(wall_client().right), g_dpi,
                                        table != nullptr ? table->tile_aspect : 0.0f);
}

bool wall_visible() {
    HWND wall = wall_window();
    return g_cover_wall_shown && wall != nullptr && IsWindowVisible(wall);
}

RowRange visible_tile_range() {
    RECT client = wall_client();
    return vorn::ui::visible_tile_range(cover_wall_metrics(), g_wall_scroll_pos, client.top, client.bottom,
                                        row_count());
}

void invalidate_tiles(std::int64_t a, std::int64_t b) {
    if (!wall_visible()) {
        return;
    }
    RECT client = wall_client();
    if (std::optional<Rect> r = tiles_rect(cover_wall_metrics(), a, b, g_wall_scroll_pos, client.right)) {
        RECT area = to_win_rect(*r);
        InvalidateRect(wall_window(), &area, FALSE);
    }
}

// Uses the same selection, zooms and scroll position as painting, since an enlarged tile covers
// part of its neighbours.
std::int64_t cover_wall_tile_at(POINT point) {
    RECT client = wall_client();
    return vorn::ui::cover_wall_tile_at(cover_wall_metrics(),
                                        Rect{client.left, client.top, client.right, client.bottom}, g_wall_scroll_pos,
                                        row_count(), selected_list_item(), g_tile_zoom, now_ms(), point.x, point.y);
}

void show_game_details() {
    select_detail_tab(0, false);
    SetFocus(control(id_game_name));
}

// Works through the list control, which notifies its parent before the call returns.
// g_selected_game is read afterwards to learn whether the selection took hold: with g_rows {4, 9},
// row 1 succeeds only if it is now 9.
bool select_game_row(std::int64_t row) {
    if (row < 0 || g_task_running || row >= row_count()) {
        return false;
    }
    ListView_SetItemState(control(id_game_list), static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    if (g_selected_game < 0 || static_cast<std::uint64_t>(g_selected_game) != g_rows[static_cast<std::size_t>(row)]) {
        return false;
    }
    if (!g_platform_settings_shown) {
        return true;
    }
    // The same game, shown again instead of the platform settings once their edits are committed.
    if (!commit_edits(true)) {
        return false;
    }
    select_detail_tab(g_detail_tab, false);
    return true;
}

// Recomputes the position for the current grid, then the bar and the picture. `tile` is the one to
// bring into view or -1, `platform_changed` drops direction and thumb state, and `keep` asks to
// hold the present place.
void update_cover_wall_scroll(std::int64_t tile, bool platform_changed, bool keep) {
    reset_wall_glide();
    if (platform_changed) {
        g_wall_direction = 0;
        g_wall_thumb_dragging = false;
    }
    HWND wall = wall_window();
    if (wall == nullptr) {
        return;
    }
    CoverWallMetrics m = cover_wall_metrics();
    RECT client = wall_client();
    int height = client.bottom;
    bool from_anchor = keep && g_wall_anchor.valid && g_wall_layout.stored && !platform_changed;
    // Still needs the layout of the previous grid, so it has to run before g_wall_layout is
    // replaced.
    int position = wall_scroll_target(m, row_count(), height, g_wall_scroll_pos, g_wall_layout, g_wall_anchor,
                                      platform_changed, keep, tile);
    g_wall_layout = WallLayout{m.columns, m.pitch(), true};
    // A position taken from the anchor keeps the anchor as it is, so that the same row stays on
    // top however often the width changes during the drag.
    set_wall_position(position, !from_anchor);
    int content = wall_content_height(m, row_count());
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // SIF_DISABLENOSCROLL greys the bar out instead of hiding it. A bar that came and went would
    // change the client width, and with it the columns.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The maximum is inclusive: content of 1000 gives 999, and with a page of 600 the bar stops at
    // 400, as largest_wall_position does. Empty content gives 0.
    info.nMax = std::max(1, content) - 1;
    info.nPage = static_cast<UINT>(std::max(0, height));
    info.nPos = g_wall_scroll_pos;
    SetScrollInfo(wall, SB_VERT, &info, TRUE);
    InvalidateRect(wall, nullptr, FALSE);
}

// True means the wheel turn was used up, even if nothing moved; false leaves it to others.
bool wheel_scroll_cover_wall(int delta) {
    if (delta == 0 || g_task_running || !wall_visible()) {
        return false;
    }
    UINT lines = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
        lines = 3;
    }
    CoverWallMetrics m = cover_wall_metrics();
    RECT client = wall_client();
    int largest = largest_wall_position(m);
    // Zero lines means wheel scrolling is switched off in the system; a wall that fits has nowhere
    // to go.
    if (lines == 0 || largest == 0) {
        return true;
    }
    int step = wheel_step(static_cast<int>(lines), client.bottom, scale(48, g_dpi));
    std::int64_t now = now_ms();
    WheelGlide glide = wheel_glide(g_wall_scroll, g_wall_scroll_pos, largest, delta, step, now);
    follow_wheel_glide(
        glide, now + g_wall_scroll.duration_ms, [] { InvalidateRect(wall_window(), nullptr, FALSE); },
        step_cover_wall_animations);
    return true;
}

bool step_cover_wall_animations(std::int64_t now) {
    for (auto it = g_tile_zoom.begin(); it != g_tile_zoom.end();) {
        // Invalidated before a finished zoom is erased, so that the tile gets a last paint at its
        // resting size.
        invalidate_tiles(it->first, it->first);
        it = tile_zoom_ended(it->second, now) ? g_tile_zoom.erase(it) : std::next(it);
    }
    if (g_wall_scroll.duration_ms != 0 && wall_visible() && advance_wall_glide(now)) {
        return true;
    }
    return !g_tile_zoom.empty();
}

// Works in two stages: collecting picks the first nine distinct covers, and the shape follows once
// all of them are loaded. Until then aspect_pending stays set, and each later call tries again.
void update_tile_aspect(bool collect) {
    StatusTable* table = current_status_table();
    if (table == nullptr || !wall_visible() || g_task_running) {
        return;
    }
    if (collect) {
        std::vector<std::string> covers;
        std::set<std::string> seen;
        for (std::uint64_t game : table->order) {
            if (covers.size() >= 9) {
                break;
            }
            if (game < table->rows.size()) {
                std::string const& text = table->rows[game].cover;
                if (!text.empty() && seen.insert(text).second) {
                    covers.push_back(text);
                }
            }
        }
        // The same covers as before keep the shape already found.
        if (covers != table->aspect_covers) {
            table->aspect_covers = std::move(covers);
            table->aspect_pending = true;
            ++g_rows_version;
        }
    }
    // A new shape changes the row height and would make the wall jump under a moving glide or a
    // held mouse button.
    if (!table->aspect_pending || g_wall_scroll.duration_ms != 0 || g_wall_thumb_dragging || g_splitter.dragging) {
        return;
    }
    std::vector<double> ratios;
    for (std::string const& text : table->aspect_covers) {
        std::filesystem::path key = g_shown_platform_root / utf8_path(text);
        if (g_cover_caches.wall.state(key) != CoverCache::State::loaded) {
            return; // a later call finishes
        }
        // A loaded entry without a usable image is left out of the ratios instead of holding up
        // the rest.
        if (std::shared_ptr<CoverImage> image = g_cover_caches.wall.peek_image(key); image && image->height() > 0) {
            double ratio = static_cast<double>(image->width()) / image->height();
            if (ratio > 0) {
                ratios.push_back(ratio);
            }
        }
    }
    table->aspect_pending = false;
    float aspect = tile_aspect_of(std::move(ratios));
    if (aspect != table->tile_aspect) {
        table->tile_aspect = aspect;
        std::int64_t selected = selected_list_item();
        update_cover_wall_scroll(visible_tile_range().contains(selected) ? selected : -1, false, false);
    }
}

std::uint64_t tile_cache_size() {
    return g_tile_cache.bytes;
}

// Ends all TileEntry pointers handed out before. The generation is left to the caller.
void clear_tile_cache() {
    g_tile_cache.entries.clear();
    g_tile_cache.order.clear();
    g_tile_cache.bytes = 0;
}

LRESULT CALLBACK cover_wall_subclass_proc(HWND wall, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    // An exception must not leave a window procedure into the system; if one is thrown, the
    // message gets the default handling.
    return no_throw([&] { return wall_message(wall, message, w, l); },
                    [&] { return DefSubclassProc(wall, message, w, l); });
}

// The old view's motion and queued covers are stopped before the flag flips. The layout comes
// next, because the scroll position and the tile shape need the wall visible and at its final
// size.
void set_view_mode(bool wall) {
    if (g_cover_wall_shown == wall) {
        return;
    }
    reset_row_animations();
    if (!g_list_self_scrolling) {
        reset_list_smooth_scroll();
    }
    reset_wall_glide();
    g_wall_thumb_dragging = false;
    drop_queued_covers();
    g_cover_wall_shown = wall;
    layout_main_window(false);
    int selected = selected_list_item();
    if (wall) {
        update_cover_wall_scroll(selected, false, false);
        update_tile_aspect(true);
    } else if (selected >= 0) {
        ListView_EnsureVisible(control(id_game_list), selected, FALSE);
    }
    request_visible_covers();
    InvalidateRect(control(id_list_view), nullptr, FALSE);
    InvalidateRect(control(id_cover_wall_view), nullptr, FALSE);
}

void begin_wall_splitter_drag() {
    if (!g_cover_wall_shown) {
        return;
    }
    reset_wall_glide();
    // While this is valid, each resize during the drag finds its position from the same anchor, so
    // rounding does not add up.
    g_wall_anchor = wall_anchor(g_wall_layout, g_wall_scroll_pos);
}

void end_wall_splitter_drag() {
    g_wall_anchor.valid = false;
    if (g_cover_wall_shown) {
        // Has an effect only if g_splitter.dragging has already been cleared. The repaint then
        // replaces tiles stretched during the drag with ones rendered at the new size.
        update_tile_aspect(false);
        InvalidateRect(wall_window(), nullptr, FALSE);
    }
    request_visible_covers();
}

void stop_wall_animations() {
    for (auto const& [tile, zoom] : g_tile_zoom) {
        invalidate_tiles(tile, tile);
    }
    g_tile_zoom.clear();
    if (g_wall_scroll.duration_ms != 0 && wall_window() != nullptr) {
        // Jumps to the glide's end time, so the wall stops at its goal and not halfway: a start of
        // 1000 and a duration of 200 give 1200.
        advance_wall_glide(g_wall_scroll.start_ms + g_wall_scroll.duration_ms);
    }
}

} // namespace vorn::ui
