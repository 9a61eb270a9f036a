#pragma once

// The geometry of the cover wall: its grid of tiles for a client width and a tile shape, the
// tiles in view, the tile at a point (enlarged tiles first), the zoom of the selected tile, the
// scroll position kept across changes of the column count, keyboard and scroll-bar movement, and
// the typical tile shape of a platform's covers.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ui/cover_schedule.hpp"
#include "ui/geometry.hpp"

namespace vorn::ui {

struct CoverWallMetrics {
    int gap = 0;
    int margin = 0;
    int columns = 1;
    int tile_width = 1;
    int tile_height = 1;

    int pitch() const { return tile_height + gap; }
};

// For a client `client_width` pixels wide at `dpi`, with the platform's tile aspect (width to
// height; 0 or less, or no table: 0.8).
CoverWallMetrics cover_wall_metrics(int client_width, int dpi, float tile_aspect);

// Height of the whole grid of `rows` tiles (0 without rows).
int wall_content_height(CoverWallMetrics const& m, std::int64_t rows);

// How much the selected tile grows (0 … 0.1 of its size).
double zoom_fraction(CoverWallMetrics const& m);

// The band around a row of tiles that a zoomed tile reaches (for visible ranges) and the border a
// single tile's repaint takes in.
int zoom_band(CoverWallMetrics const& m);
int repaint_border(CoverWallMetrics const& m);

// Tile `i` at zoom `z` (0 normal size … 1 enlarged) with the wall scrolled to `scroll`.
Rect tile_rect(CoverWallMetrics const& m, std::int64_t i, double z, int scroll);

// The tiles in view between the client's `top` and `bottom`.
RowRange visible_tile_range(CoverWallMetrics const& m, int scroll, int top, int bottom, std::int64_t rows);

// What a repaint of tiles a … b covers in a client `client_width` wide: one tile with its border,
// or whole rows of tiles; none for an empty span.
std::optional<Rect> tiles_rect(CoverWallMetrics const& m, std::int64_t a, std::int64_t b, int scroll, int client_width);

// A running zoom of one tile.
struct TileZoom {
    float from = 0;
    float to = 0;
    std::int64_t start_ms = 0;
    std::int64_t duration_ms = 220;
};
inline constexpr std::int64_t tile_zoom_ms = 220;
using TileZooms = std::map<std::int64_t, TileZoom>;

double tile_zoom_value(TileZoom const& zoom, std::int64_t now);
bool tile_zoom_ended(TileZoom const& zoom, std::int64_t now);

// Tile `old_tile` shrinks to normal size, tile `new_tile` grows (each when ≥ 0), from the zoom
// each shows now.
void retarget_tile_zooms(TileZooms& zooms, std::int64_t old_tile, std::int64_t new_tile, std::int64_t now);

// The tile under the client point, or −1: the selected tile first, then the zooming ones from
// the highest index down, each at the size it shows, then the plain grid.
std::int64_t cover_wall_tile_at(CoverWallMetrics const& m, Rect const& client, int scroll, std::int64_t rows,
                                std::int64_t selected, TileZooms const& zooms, std::int64_t now, int x, int y);

// The layout the scroll position was computed with.
struct WallLayout {
    int columns = 0;
    int pitch = 0;
    bool stored = false;
};

// The top row held while the window splitter is dragged.
struct WallAnchor {
    std::int64_t first_tile = 0;
    int offset = 0;
    int pitch = 1;
    bool valid = false;
};

// The anchor for the scroll position `position` of `layout`.
WallAnchor wall_anchor(WallLayout const& layout, int position);

// The new scroll position: the top when the platform changed, else the present one carried over
// to the new column count and pitch (from the anchor when `keep`), with tile `tile` (when it is a
// row) brought into view enlarged; clamped to the content in a view `view_height` high.
int wall_scroll_target(CoverWallMetrics const& m, std::int64_t rows, int view_height, int position,
                       WallLayout const& layout, WallAnchor const& anchor, bool platform_changed, bool keep,
                       std::int64_t tile);

// The tile a key moves the selection to from `selected`, clamped to the rows; none for a key the
// wall does not move by (and without rows).
std::optional<std::int64_t> wall_key_target(unsigned virtual_key, std::int64_t selected, std::int64_t rows, int columns,
                                            int view_height, int pitch);

// The position a scroll-bar request asks for (SB_* code), clamped to the scroll range.
int wall_scroll_bar_position(int code, int position, int track, int maximum, int page, int line);

// The typical width-to-height ratio of up to nine covers: the middle of the largest run of
// ratios within 7 % of its smallest (the smallest ratio when no two are that close); 0 without.
float tile_aspect_of(std::vector<double> ratios);

// The part of an iw × ih image that fills a w × h tile: a centred strip of full height or width.
Rect crop_to_fill(int iw, int ih, int w, int h);

// The box in pixels the wall's images are scaled into at `dpi`.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(PixelSize const&) const = default;
};
PixelSize wall_request_size(int dpi);

} // namespace vorn::ui
