#include "ui/cover_wall_geometry.hpp"

#include <gtest/gtest.h>

namespace vorn::ui {
namespace {

TEST(CoverWallMetrics, ColumnsAndTileSizesFollowTheWidthAndTheCoverShape) {
    struct Case {
        int width;
        int dpi;
        float aspect;
        int columns;
        int tile_width;
        int tile_height;
    };
    Case const cases[] = {
        {300, 96, 0, 2, 131, 164},                                  // narrow: target 112; default shape 0.8
        {310, 96, 0, 2, 136, 170},                                  // target 124 from 310 on
        {1004, 96, 0.5f, 7, 128, 256},   {1004, 96, 5, 7, 128, 43}, // clamped to 3
        {1004, 96, 0.1f, 7, 128, 320},                              // clamped to 0.4
        {1500, 144, 0.75f, 7, 191, 255}, {10, 96, 0, 1, 1, 1},      // nothing fits: one column of the inner width
    };
    for (Case const& c : cases) {
        CoverWallMetrics m = cover_wall_metrics(c.width, c.dpi, c.aspect);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(m.columns, c.columns);
        EXPECT_EQ(m.tile_width, c.tile_width);
        EXPECT_EQ(m.tile_height, c.tile_height);
    }
    CoverWallMetrics m = cover_wall_metrics(300, 96, 0);
    EXPECT_EQ(m.margin, 12);
    EXPECT_EQ(m.gap, 14);
    EXPECT_EQ(wall_content_height(m, 0), 0);
    EXPECT_EQ(wall_content_height(m, 5), 3 * 178 + 24 - 14);
    EXPECT_DOUBLE_EQ(zoom_fraction(m), 0.1);
    EXPECT_EQ(zoom_band(m), 12);
    EXPECT_EQ(repaint_border(m), 10);
}

TEST(CoverWallMetrics, TilesGrowAroundTheirCentreAndRangesTakeTheZoomBandIn) {
    CoverWallMetrics m = cover_wall_metrics(300, 96, 0); // 2 × (131 × 164), pitch 178
    EXPECT_EQ(tile_rect(m, 0, 0, 0), (Rect{12, 12, 143, 176}));
    EXPECT_EQ(tile_rect(m, 3, 0, 100), (Rect{157, 190 - 100, 288, 354 - 100}));
    // Fully enlarged by 10 %: 7 pixels wider and 8 higher on each side.
    EXPECT_EQ(tile_rect(m, 0, 1, 0), (Rect{5, 4, 150, 184}));

    EXPECT_EQ(visible_tile_range(m, 0, 0, 400, 100), (RowRange{0, 6}));
    EXPECT_EQ(visible_tile_range(m, 178, 0, 400, 100), (RowRange{0, 8})); // row 0's zoom band still shows
    EXPECT_EQ(visible_tile_range(m, 200, 0, 400, 100), (RowRange{2, 8}));
    EXPECT_EQ(visible_tile_range(m, 0, 0, 400, 3), (RowRange{0, 3}));

    EXPECT_EQ(tiles_rect(m, 3, 3, 0, 300), (Rect{147, 180, 298, 364}));
    EXPECT_EQ(tiles_rect(m, 1, 4, 0, 300), (Rect{0, 2, 300, 178 * 2 + 164 + 12 + 12 - 2}));
    EXPECT_EQ(tiles_rect(m, -1, 4, 0, 300), std::nullopt);
    EXPECT_EQ(tiles_rect(m, 4, 1, 0, 300), std::nullopt);
}

TEST(CoverWallHitTest, EnlargedTilesComeFirstAndGapsHitNothing) {
    CoverWallMetrics m = cover_wall_metrics(300, 96, 0);
    Rect client{0, 0, 300, 400};
    TileZooms none;
    struct Case {
        int x, y, scroll;
        std::int64_t selected;
        std::int64_t tile;
    };
    Case const cases[] = {
        {20, 20, 0, -1, 0},    {150, 20, 0, -1, -1}, // the gap between columns
        {160, 20, 0, -1, 1},   {20, 180, 0, -1, -1}, // the gap between rows
        {20, 200, 0, -1, 2},   {20, 20, 178, -1, 2}, // scrolled by a row
        {8, 20, 0, 0, 0},      {8, 20, 0, -1, -1},   // the selected tile is drawn enlarged
        {160, 380, 0, -1, -1}, {-1, 20, 0, -1, -1},  // past the last row (5 rows), outside
    };
    for (Case const& c : cases) {
        EXPECT_EQ(cover_wall_tile_at(m, client, c.scroll, 5, c.selected, none, 0, c.x, c.y), c.tile)
            << c.x << "," << c.y;
    }
    // A tile still zooming out covers its neighbour's margin until it has shrunk.
    TileZooms zooms;
    retarget_tile_zooms(zooms, 1, 0, 1000);
    EXPECT_EQ(cover_wall_tile_at(m, client, 0, 5, 0, zooms, 1000, 152, 20), 1);
    EXPECT_EQ(cover_wall_tile_at(m, client, 0, 5, 0, zooms, 1220, 152, 20), -1);
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_EQ(zooms[1].from, 1.0f);
    EXPECT_EQ(zooms[1].to, 0.0f);
    EXPECT_EQ(zooms[0].to, 1.0f);
    // Turning back half way restarts from the zoom shown, without a jump.
    retarget_tile_zooms(zooms, 0, 1, 1110);
    EXPECT_FLOAT_EQ(zooms[1].from, static_cast<float>(1 - 0.875));
    EXPECT_TRUE(tile_zoom_ended(zooms[0], 1330));
    EXPECT_FALSE(tile_zoom_ended(zooms[0], 1329));
}

TEST(CoverWallScroll, ThePositionFollowsLayoutChangesAndTheSelection) {
    CoverWallMetrics two = cover_wall_metrics(300, 96, 0);  // 2 columns, pitch 178
    CoverWallMetrics four = cover_wall_metrics(600, 96, 0); // 4 columns
    ASSERT_EQ(four.columns, 4);
    int p4 = four.pitch();
    WallLayout stored{2, 178, true};
    WallAnchor none;
    std::int64_t rows = 100;
    // A platform change starts at the top.
    EXPECT_EQ(wall_scroll_target(two, rows, 400, 900, stored, none, true, false, -1), 0);
    // The same layout keeps the position.
    EXPECT_EQ(wall_scroll_target(two, rows, 400, 900, stored, none, false, false, -1), 900);
    // No layout stored yet: the first one keeps the position as it is.
    EXPECT_EQ(wall_scroll_target(four, rows, 400, 900, WallLayout{}, none, false, false, -1), 900);
    // Two columns to four at row 5 (tile 10) plus 10 pixels: row 2 of four columns.
    int position = 5 * 178 + 10;
    EXPECT_EQ(wall_scroll_target(four, rows, 400, position, stored, none, false, false, -1),
              mul_div(10, p4, 178) + 2 * p4);
    // While the splitter is dragged the anchor keeps the same tiles at the top.
    WallAnchor anchor = wall_anchor(stored, position);
    EXPECT_EQ(anchor.first_tile, 10);
    EXPECT_EQ(anchor.offset, 10);
    EXPECT_EQ(wall_scroll_target(four, rows, 400, 12345, WallLayout{4, p4, true}, anchor, false, true, -1),
              mul_div(10, p4, 178) + 2 * p4);
    // The selected tile comes into view, enlarged, above or below.
    EXPECT_EQ(wall_scroll_target(two, rows, 400, 900, stored, none, false, false, 0), 0);
    int r = static_cast<int>(164 * 0.1 * 0.5 + 0.5);
    int t = 12 + 10 * 178 - r;
    EXPECT_EQ(wall_scroll_target(two, rows, 400, 0, stored, none, false, false, 20), t + 164 + 2 * r + 12 - 400);
    // Clamped to the content.
    EXPECT_EQ(wall_scroll_target(two, rows, 400, 999999, stored, none, false, false, -1),
              wall_content_height(two, rows) - 400);
    EXPECT_EQ(wall_scroll_target(two, 2, 400, 50, stored, none, false, false, -1), 0);
}

TEST(CoverWallKeys, MovesAreClampedToTheRows) {
    constexpr unsigned page_up = 0x21, page_down = 0x22, end = 0x23, home = 0x24, left = 0x25, up = 0x26, right = 0x27,
                       down = 0x28;
    struct Case {
        unsigned key;
        std::int64_t selected;
        std::optional<std::int64_t> target;
    };
    // 4 columns, 50 rows, a view of two and a half rows: a page is 2 rows of 4.
    Case const cases[] = {
        {right, 5, 6},           {left, 5, 4},        {left, 0, 0},    {down, 5, 9},  {up, 2, 0},   {down, 48, 49},
        {page_down, 5, 13},      {page_down, 49, 49}, {page_up, 5, 0}, {home, 30, 0}, {end, 3, 49}, {right, -1, 0},
        {0x41, 5, std::nullopt},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(wall_key_target(c.key, c.selected, 50, 4, 450, 178), c.target) << c.key << " " << c.selected;
    }
    EXPECT_EQ(wall_key_target(home, -1, 0, 4, 450, 178), std::nullopt); // an empty wall
}

TEST(CoverWallKeys, ScrollBarRequests) {
    // Range 0 … 999, page 400: positions 0 … 600.
    struct Case {
        int code;
        int position;
        int expected;
    };
    Case const cases[] = {{0, 100, 58}, {0, 10, 0},  {1, 100, 142}, {2, 500, 100}, {3, 500, 600},
                          {4, 0, 333},  {5, 0, 333}, {6, 300, 0},   {7, 0, 600},   {8, 300, 300}};
    for (Case const& c : cases) {
        EXPECT_EQ(wall_scroll_bar_position(c.code, c.position, 333, 999, 400, 42), c.expected) << c.code;
    }
}

TEST(TileAspect, TheTypicalShapeOfAPlatformsCovers) {
    struct Case {
        char const* what;
        std::vector<double> ratios;
        float aspect;
    };
    Case const cases[] = {
        {"no covers", {}, 0},
        {"portraits and one landscape", {2.0 / 3, 0.66, 1.5, 0.67, 0.665}, static_cast<float>(2.0 / 3)},
        {"five shapes, none within 7 %", {1.5, 0.5, 1.0, 2.0, 0.75}, 0.5f},
        {"the larger group wins", {1.0, 1.02, 0.7, 0.71, 0.72}, 0.71f},
        {"a tie goes to the first run", {1.0, 1.02, 2.0, 2.02}, 1.02f},
        {"one cover", {1.25}, 1.25f},
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(tile_aspect_of(c.ratios), c.aspect) << c.what;
    }
}

TEST(TileImage, CropToFillAndTheWallsRequestSize) {
    EXPECT_EQ(crop_to_fill(200, 100, 100, 100), (Rect{50, 0, 150, 100}));  // wider: full height
    EXPECT_EQ(crop_to_fill(100, 300, 100, 100), (Rect{0, 100, 100, 200})); // taller: full width
    EXPECT_EQ(crop_to_fill(120, 160, 131, 164), (Rect{0, 5, 120, 155}));
    EXPECT_EQ(crop_to_fill(1, 1000, 1000, 1), (Rect{0, 499, 1, 500})); // never narrower than a pixel
    EXPECT_EQ(wall_request_size(96), (PixelSize{216, 270}));
    EXPECT_EQ(wall_request_size(192), (PixelSize{320, 400}));
    EXPECT_EQ(wall_request_size(480), (PixelSize{432, 540}));
}

} // namespace
} // namespace vorn::ui
