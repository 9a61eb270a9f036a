/*
 * Pins the numbers behind the hover fades and the sliding tab underline. Times are passed in as
 * plain millisecond values, so each case picks an exact moment and no test waits on a clock.
 */
#include "ui/animation_math.hpp"

#include <gtest/gtest.h>

#include "ui/control_style.hpp"
#include "ui/palette.hpp"

namespace vorn::ui {
namespace {

TEST(Easing, CubicEaseOutFromStartToEnd) {
    EXPECT_DOUBLE_EQ(ease_out_cubic(0, 1, 0, 150), 0);
    // Half the time covers 1 - 0.5^3 = 0.875 of the way; going from 2 to 0, that leaves 2 - 2 *
    // 0.875 = 0.25.
    EXPECT_DOUBLE_EQ(ease_out_cubic(0, 1, 75, 150), 0.875);
    EXPECT_DOUBLE_EQ(ease_out_cubic(2, 0, 75, 150), 0.25);
    EXPECT_DOUBLE_EQ(ease_out_cubic(0, 1, 150, 150), 1);
    EXPECT_DOUBLE_EQ(ease_out_cubic(0, 1, 999, 150), 1);
    // A zero duration gives the end value instead of dividing by zero.
    EXPECT_DOUBLE_EQ(ease_out_cubic(0, 1, 10, 0), 1);
}

TEST(HoverFade, EntersAndLeavesFromWhereItIs) {
    HoverFade entered = retarget_hover(nullptr, true, 1000);
    EXPECT_FLOAT_EQ(entered.from, 0);
    EXPECT_FLOAT_EQ(entered.to, 1);
    EXPECT_EQ(entered.duration_ms, 105);
    EXPECT_TRUE(hover_fading(entered, 1050));
    // The fade ends at exactly start + duration, 1000 + 105, and is already at rest there.
    EXPECT_FALSE(hover_fading(entered, 1105));
    EXPECT_FLOAT_EQ(hover_value(entered, 1105), 1);

    // Leaving half way turns back from the value shown then.
    float halfway = hover_value(entered, 1052);
    EXPECT_GT(halfway, 0.5f);
    EXPECT_LT(halfway, 1.0f);
    HoverFade left = retarget_hover(&entered, false, 1052);
    EXPECT_FLOAT_EQ(left.from, halfway);
    EXPECT_FLOAT_EQ(left.to, 0);
    EXPECT_EQ(left.start_ms, 1052);

    // The same target again changes nothing.
    HoverFade again = retarget_hover(&left, false, 1060);
    EXPECT_EQ(again.start_ms, 1052);

    // A first leave without an entry starts at rest at 1 and fades to 0.
    HoverFade first_leave = retarget_hover(nullptr, false, 0);
    EXPECT_FLOAT_EQ(first_leave.from, 1);
    EXPECT_FLOAT_EQ(first_leave.to, 0);
}

TEST(HoverFade, PrimaryButtonHalfWayBetweenRestAndHover) {
    // At 52 of 105 ms the eased value is about 0.87, so red and green must lie strictly between
    // the two palette colours.
    HoverFade fade = retarget_hover(nullptr, true, 0);
    ButtonState state{100, false, false, false, false, hover_value(fade, 52)};
    Colour fill = button_look(state).fill;
    EXPECT_GT(fill.r, palette::accent.r);
    EXPECT_LT(fill.r, palette::primary_hover.r);
    EXPECT_GT(fill.g, palette::accent.g);
    EXPECT_LT(fill.g, palette::primary_hover.g);
}

TEST(TabUnderline, SlidesThenRests) {
    TabUnderline u{0, 1, 100, true};
    EXPECT_DOUBLE_EQ(tab_underline_position(u, 100), 0);
    // 75 of 150 ms after the start at 100, the same curve gives 0.875. Once running is false the
    // target counts, whatever the time.
    EXPECT_DOUBLE_EQ(tab_underline_position(u, 175), 0.875);
    EXPECT_DOUBLE_EQ(tab_underline_position(u, 250), 1);
    u.running = false;
    EXPECT_DOUBLE_EQ(tab_underline_position(u, 110), 1);
    // The second of two platform tabs at F = 420: K = 184, x = D + 188 + 77 + 24.
    EXPECT_EQ(tab_underline_left(900, 420, true, 1), 900 + 289);
    EXPECT_EQ(tab_underline_left(900, 420, true, 0), 900 + 101);
    // Three game tabs at F = 420: K = 121.
    EXPECT_EQ(tab_underline_left(900, 420, false, 2), 900 + 250 + 45 + 24);
    // Half a step of 121 + 4 is 62.5, which rounds up to 63.
    EXPECT_EQ(tab_underline_left(0, 420, false, 0.5), 63 + 45 + 24);
}

} // namespace
} // namespace vorn::ui
