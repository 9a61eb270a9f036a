/*
 * Checks the selection dialog's geometry, column widths, count line and search decisions as plain
 * functions of sizes, dpi and text, with no window created. Expected rectangles are written as
 * left, top, right, bottom in pixels. Cases at 96 and 144 dpi stand side by side because lengths
 * are scaled and rounded one by one, so a layout that is right at one dpi can be a pixel off at
 * the other.
 */
#include "ui/selection_rules.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vorn::ui {

// Declared outside the unnamed namespace so that it has external linkage and gtest finds it by
// argument-dependent lookup when a failed comparison prints a Rect.
void PrintTo(Rect const& r, std::ostream* os);

namespace {

// Keys the layout by control id, so the order in which controls are returned does not matter. A
// missing or additional id makes the maps differ; of two entries with the same id the later one
// wins.
std::map<int, Rect> placed(int width, int height, int dpi) {
    std::map<int, Rect> rects;
    for (PlacedControl const& control : selection_dialog_layout(width, height, dpi)) {
        rects[control.id] = control.rect;
    }
    return rects;
}

// The footer hangs from the bottom edge: 561 - 24 - 36 = 501, and the list ends one gap above it
// at 489. At 144 dpi that is 840 - 36 - 54 = 750 and 732. The count line sits 5 lower than the
// buttons, and 7.5 rounds to 8, giving 758.
TEST(SelectionDialogLayout, PlacesEveryControlFromTheMarginsAndTheFooter) {
    // 96 dpi, 844 × 561: M 24, G 12, R 36, F 501.
    EXPECT_EQ(placed(844, 561, 96), (std::map<int, Rect>{
                                        {1, {590, 501, 730, 537}},
                                        {2, {740, 501, 820, 537}},
                                        {id_selection_search, {24, 100, 540, 136}},
                                        {id_selection_list, {24, 148, 820, 489}},
                                        {id_selection_check_all, {552, 100, 680, 136}},
                                        {id_selection_clear_all, {692, 100, 820, 136}},
                                        {id_selection_count, {24, 506, 430, 542}},
                                        {id_selection_heading, {24, 24, 820, 52}},
                                        {id_selection_hint, {24, 60, 820, 82}},
                                        {id_selection_copy_roms, {446, 501, 578, 537}},
                                    }));
    // 144 dpi, 1266 × 840: each length scaled on its own (5 and 41 become 8 and 62).
    EXPECT_EQ(placed(1266, 840, 144), (std::map<int, Rect>{
                                          {1, {885, 750, 1095, 804}},
                                          {2, {1110, 750, 1230, 804}},
                                          {id_selection_search, {36, 150, 810, 204}},
                                          {id_selection_list, {36, 222, 1230, 732}},
                                          {id_selection_check_all, {828, 150, 1020, 204}},
                                          {id_selection_clear_all, {1038, 150, 1230, 204}},
                                          {id_selection_count, {36, 758, 645, 812}},
                                          {id_selection_heading, {36, 36, 1230, 78}},
                                          {id_selection_hint, {36, 90, 1230, 123}},
                                          {id_selection_copy_roms, {669, 750, 867, 804}},
                                      }));
}

TEST(SelectionDialogLayout, ColumnsShareTheContentWidthAndThePathColumnKeepsItsMinimum) {
    struct Case {
        int width;
        int dpi;
        SelectionColumns columns;
    };
    // The numbers fit shares of 40, 19 and 41 percent of the width without margins, cut to whole
    // pixels, with 22 scaled pixels taken off the last. For 844: 796 gives 318, 151 and 326 - 22 =
    // 304. At 300 the last would be 81, so its minimum of 140 applies.
    for (Case const& c : {Case{844, 96, {318, 151, 304}}, Case{700, 96, {260, 123, 245}}, Case{300, 96, {100, 47, 140}},
                          Case{1266, 144, {477, 226, 456}}}) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.dpi));
        EXPECT_EQ(selection_columns(c.width, c.dpi), c.columns);
    }
}

TEST(SelectionDialogLayout, OpensCentredOnTheMainWindowInsideTheWorkArea) {
    struct Case {
        char const* name;
        Rect owner;
        Rect work_area;
        int dpi;
        Rect dialog;
    };
    // The dialog is 860 × 600 at 96 dpi, so the first case starts at (1320 - 860) / 2 = 230. It is
    // then pushed back inside the work area: 1920 - 860 = 1060. A work area smaller than the
    // dialog shrinks it to fit.
    Case const cases[] = {
        {"centred", {0, 0, 1320, 860}, {0, 0, 1920, 1040}, 96, {230, 130, 1090, 730}},
        {"odd width, halves cut", {0, 0, 1321, 861}, {0, 0, 1920, 1040}, 96, {230, 130, 1090, 730}},
        {"past the right and bottom", {1500, 900, 2820, 1760}, {0, 0, 1920, 1040}, 96, {1060, 440, 1920, 1040}},
        {"past the left and top", {-1000, -500, 320, 360}, {0, 0, 1920, 1040}, 96, {0, 0, 860, 600}},
        {"a small work area", {0, 0, 1320, 860}, {0, 0, 800, 500}, 96, {0, 0, 800, 500}},
        {"a second monitor", {1900, 100, 3220, 960}, {1920, 0, 3840, 1040}, 96, {2130, 230, 2990, 830}},
        {"144 dpi", {0, 0, 1980, 1290}, {0, 0, 2560, 1400}, 144, {345, 195, 1635, 1095}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selection_dialog_rect(c.owner, c.work_area, c.dpi), c.dialog);
    }
    EXPECT_EQ(selection_minimum_width(96), 680);
    EXPECT_EQ(selection_minimum_height(96), 420);
    EXPECT_EQ(selection_minimum_width(144), 1020);
    EXPECT_EQ(selection_minimum_height(144), 630);
}

TEST(SelectionDialogTexts, CountLineAndSearchSteps) {
    EXPECT_EQ(selection_count_text(3, 5, 2), "已选 3 / 5 款 · 当前显示 2 款");
    EXPECT_EQ(selection_count_text(0, 0, 0), "已选 0 / 0 款 · 当前显示 0 款");

    struct Case {
        bool composing;
        wchar_t const* text;
        wchar_t const* shown;
        SearchStep step;
    };
    // Composing is decided first, even for empty text. Otherwise the text is compared exactly with
    // the one already shown: a difference in case alone filters again, and equal text keeps the
    // list.
    for (Case const& c :
         {Case{true, L"mar", L"", SearchStep::wait_again}, Case{true, L"", L"", SearchStep::wait_again},
          Case{false, L"mar", L"ma", SearchStep::filter}, Case{false, L"", L"ma", SearchStep::filter},
          Case{false, L"Mar", L"mar", SearchStep::filter}, Case{false, L"mar", L"mar", SearchStep::keep}}) {
        EXPECT_EQ(selection_search_step(c.composing, c.text, c.shown), c.step);
    }
}

} // namespace
} // namespace vorn::ui
