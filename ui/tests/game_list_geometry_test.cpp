#include "ui/game_list_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::ui {

void PrintTo(Colour c, std::ostream* os) {
    *os << "RGB(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

namespace {

// A list 500 × 300 below a header of 30, 20 rows of 56: the largest offset is 820.
GameListMetrics list() {
    return GameListMetrics{0, 30, 500, 330, 56, 20};
}

TEST(GameListGeometry, OffsetsRowsAndBands) {
    GameListMetrics m = list();
    EXPECT_EQ(largest_list_offset(m), 820);
    SmoothScroll resting;
    EXPECT_EQ(list_scroll_offset(m, resting, 3), 168);
    EXPECT_EQ(list_scroll_offset(m, resting, 20), 820);
    SmoothScroll gliding;
    gliding.active = true;
    for (auto [pos, offset] : {std::pair{100.4, 100}, {-5.0, 0}, {900.0, 820}}) {
        gliding.pos = pos;
        EXPECT_EQ(list_scroll_offset(m, gliding, 0), offset) << pos;
    }

    struct Hit {
        int offset, x, y, row;
    };
    Hit const hits[] = {{100, 10, 30, 1},   {100, 10, 29, -1},   {100, 10, 329, 7},
                        {820, 10, 329, 19}, {100, 500, 100, -1}, {0, 10, 330, -1}};
    for (Hit const& h : hits) {
        EXPECT_EQ(game_list_row_at(m, h.offset, h.x, h.y), h.row) << h.offset << "," << h.y;
    }
    GameListMetrics empty = m;
    empty.row_height = 0;
    empty.count = 0;
    EXPECT_EQ(game_list_row_at(empty, 0, 10, 100), -1);
    EXPECT_TRUE(visible_list_rows(empty, 0).empty());

    EXPECT_EQ(visible_list_rows(m, 100), (RowRange{1, 8}));
    EXPECT_EQ(visible_list_rows(m, 820), (RowRange{14, 20}));
    EXPECT_EQ(list_rows_in_band(m, 100, 100, 150), (RowRange{3, 4}));
    EXPECT_EQ(list_rows_rect(m, 100, 2, 3), (Rect{0, 42, 500, 154}));
    EXPECT_EQ(list_rows_rect(m, 100, 0, 0), std::nullopt); // scrolled out of view
    EXPECT_EQ(list_rows_rect(m, 100, 5, 4), std::nullopt);
}

TEST(GameListGeometry, PointsMapToTheRowTheUserSees) {
    GameListMetrics m = list();
    // Painted at 100, the list view itself at row 2 (112).
    MappedPoint p = map_list_point(m, 100, 112, 10, 60, true);
    EXPECT_EQ(p.row, 2);
    EXPECT_EQ(p.y, 48);
    EXPECT_FALSE(p.ensure_visible);
    // Row 1 shows only in part: a click brings it into view first; a move does not.
    p = map_list_point(m, 100, 112, 10, 40, true);
    EXPECT_EQ(p.row, 1);
    EXPECT_TRUE(p.ensure_visible);
    EXPECT_FALSE(map_list_point(m, 100, 112, 10, 40, false).ensure_visible);
    // Nothing to map: equal offsets, outside the rows.
    EXPECT_EQ(map_list_point(m, 112, 112, 10, 40, true).y, 40);
    EXPECT_EQ(map_list_point(m, 100, 112, 10, 20, true).row, -1);
    // Once in view, the point is kept inside the row's visible part.
    EXPECT_EQ(clamp_to_row(m, 1, 56, 110), 84);
    EXPECT_EQ(clamp_to_row(m, 7, 100, 400), 329);
    EXPECT_EQ(clamp_to_row(m, 7, 0, 400), 430); // not visible at all: left as it is
}

TEST(WheelGlide, NotchesExtendOrTurnTheGlideFromWhereItIs) {
    EXPECT_EQ(wheel_step(3, 300, 56), 168);
    EXPECT_EQ(wheel_step(-1, 300, 56), 300); // page scrolling
    EXPECT_EQ(wheel_step(0, 300, 56), 0);

    SmoothScroll s;
    WheelGlide g = wheel_glide(s, 0, 820, -120, 168, 0);
    EXPECT_TRUE(g.gliding);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.target, 168);
    EXPECT_EQ(s.duration_ms, notch_glide_ms);
    EXPECT_TRUE(advance_glide(s, 50));
    double at50 = 50.0 * 168 / 135;
    EXPECT_DOUBLE_EQ(s.pos, at50);

    // A second notch the same way: two steps in all, gliding on from the position reached.
    g = wheel_glide(s, 0, 820, -120, 168, 50);
    EXPECT_EQ(s.target, 336);
    EXPECT_DOUBLE_EQ(s.start_pos, at50);
    EXPECT_EQ(s.start_ms, 50);

    // A notch the other way turns around where it is, here back to the top.
    advance_glide(s, 100);
    double at100 = s.pos;
    g = wheel_glide(s, 0, 820, 120, 168, 100);
    EXPECT_TRUE(g.gliding);
    EXPECT_DOUBLE_EQ(s.start_pos, at100);
    EXPECT_EQ(s.target, 0);

    // A fine step of a high-resolution wheel glides for 48 ms.
    SmoothScroll fine;
    wheel_glide(fine, 200, 820, -30, 168, 0);
    EXPECT_EQ(fine.target, 242);
    EXPECT_EQ(fine.duration_ms, fine_glide_ms);

    // The end: pos reaches the target and the glide stops.
    EXPECT_FALSE(advance_glide(fine, 48));
    EXPECT_EQ(fine.pos, 242);
    EXPECT_EQ(fine.duration_ms, 0);
    EXPECT_FALSE(advance_glide(fine, 60));

    // At the top, up moves nothing: no glide, and no repaint since none ran.
    SmoothScroll top;
    g = wheel_glide(top, 0, 820, 120, 168, 0);
    EXPECT_FALSE(g.gliding);
    EXPECT_FALSE(g.repaint);
    // Already heading for the largest offset: a further notch changes nothing.
    SmoothScroll bottom;
    wheel_glide(bottom, 800, 820, -120, 168, 0);
    EXPECT_EQ(bottom.target, 820);
    g = wheel_glide(bottom, 800, 820, -120, 168, 10);
    EXPECT_TRUE(g.gliding);
    EXPECT_EQ(bottom.start_ms, 0);

    EXPECT_EQ(glide_top_index(820, 56, 820), 15); // the last row can be reached
    EXPECT_EQ(glide_top_index(100, 56, 820), 1);
    EXPECT_EQ(glide_top_index(0, 56, 0), 0);
}

TEST(SelectionFade, WeightsGlideBetweenTheOldAndTheNewRow) {
    SelectionFade fade;
    EXPECT_EQ(selection_weight(fade, 3, 3, 0), 1.0f);
    EXPECT_EQ(selection_weight(fade, 4, 3, 0), 0.0f);
    EXPECT_EQ(retarget_selection_fade(fade, 3, 5, 0), (std::pair{-1, -1}));
    EXPECT_FLOAT_EQ(selection_weight(fade, 3, 5, 0), 1.0f);
    EXPECT_FLOAT_EQ(selection_weight(fade, 5, 5, 0), 0.0f);
    EXPECT_FLOAT_EQ(selection_weight(fade, 5, 5, 62), static_cast<float>(1 - std::pow(1 - 62.0 / 125, 3)));
    EXPECT_FLOAT_EQ(selection_weight(fade, 3, 5, 125), 0.0f);
    EXPECT_FLOAT_EQ(selection_weight(fade, 5, 5, 125), 1.0f);
    EXPECT_FALSE(selection_fade_ended(fade, 124));
    EXPECT_TRUE(selection_fade_ended(fade, 125));

    // Moving on half way: row 5 fades out from the weight it had reached.
    float reached = selection_weight(fade, 5, 5, 62);
    EXPECT_EQ(retarget_selection_fade(fade, 5, 7, 62), (std::pair{3, 5}));
    EXPECT_FLOAT_EQ(fade.out_start, reached);
    EXPECT_FLOAT_EQ(fade.in_start, 0.0f);
    EXPECT_FLOAT_EQ(selection_weight(fade, 5, 7, 62), reached);
}

TEST(RowLook, ColoursOfRowsAndStatuses) {
    EXPECT_EQ(row_colours(false, 0).background, palette::white);
    EXPECT_EQ(row_colours(true, 0).background, palette::field);
    EXPECT_EQ(row_colours(false, 1).background, palette::selection);
    EXPECT_EQ(row_colours(false, 1).accent_bar, palette::accent);
    EXPECT_EQ(row_colours(false, 0.5f).background, (Colour{244, 248, 243}));

    struct Case {
        std::wstring_view status;
        std::wstring_view text;
        Colour text_colour;
        Colour dot;
    };
    Case const cases[] = {
        {L"就绪", L"就绪", {54, 106, 74}, {54, 106, 74}},
        {L"文件缺失", L"文件缺失", {149, 92, 36}, {149, 92, 36}},
        {L"", L"检查中", {92, 100, 93}, {227, 228, 220}},
    };
    for (Case const& c : cases) {
        StatusLook look = status_look(c.status);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.text_colour, c.text_colour);
        EXPECT_EQ(look.dot, c.dot);
    }
}

TEST(RowLook, ThumbnailBoxAndFittedImages) {
    EXPECT_EQ(list_thumbnail_box(0, 100, 56, 96), (Rect{10, 107, 42, 149}));
    EXPECT_EQ(list_thumbnail_box(0, 100, 84, 144), (Rect{15, 111, 63, 174}));
    Rect box{10, 10, 42, 52};
    EXPECT_EQ(fit_in_box(box, 216, 270), (Rect{10, 11, 42, 51}));
    EXPECT_EQ(fit_in_box(box, 270, 216), (Rect{10, 18, 42, 44}));
    EXPECT_EQ(fit_in_box(box, 0, 216).width(), 0);
}

} // namespace
} // namespace vorn::ui
