/*
 * Pins down the rules for input while busy, the library location at startup, the window size,
 * rounding, and files dropped on the cover. They are tested as plain functions of values, and the
 * remembered location is handed in as a callable, so a test can count how often it is read. The
 * tests share no state and need no window.
 */
#include "ui/startup_rules.hpp"

#include <gtest/gtest.h>

#include "ui/drop_rules.hpp"
#include "ui/geometry.hpp"

namespace vorn::ui {
namespace {

TEST(BusyInput, SwallowsExactlyTheInputThatActs) {
    std::vector<unsigned> swallowed = {0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108,
                                       0x0109, 0x007B, 0x00C2, 0x010D, 0x010E, 0x010F, 0x0201, 0x0203, 0x0204,
                                       0x0206, 0x0207, 0x0209, 0x020B, 0x020D, 0x0300, 0x0302, 0x0303, 0x0304};
    // Goes through every value below 0x10000, so a message wrongly added fails as surely as one
    // left out. The fatal check stops at the first mismatch instead of reporting thousands.
    for (unsigned m = 0; m < 0x10000; ++m) {
        bool expected = std::find(swallowed.begin(), swallowed.end(), m) != swallowed.end();
        ASSERT_EQ(is_busy_input_message(m), expected) << std::hex << m;
    }
    // Mouse moves, button releases, the wheel, copy, painting, timers and the program's own messages pass.
    for (unsigned m : {0x0200u, 0x0202u, 0x0205u, 0x0208u, 0x020Cu, 0x020Au, 0x0301u, 0x000Fu, 0x0113u, 0x8002u}) {
        EXPECT_FALSE(is_busy_input_message(m)) << std::hex << m;
    }
}

TEST(LibraryLocation, RoutesByCaseSensitivePrefix) {
    // A handheld needs the exact lower-case prefix with its colon, at the very start. Nothing has
    // to follow it, while a leading space, capitals or a missing colon make the text a folder.
    struct Case {
        wchar_t const* location;
        LocationKind kind;
    } cases[] = {
        {L"", LocationKind::nothing},
        {L"mtp-id:14001f50", LocationKind::handheld},
        {L"mtp:C:\\Games", LocationKind::handheld},
        {L"mtp:", LocationKind::handheld},
        {L"MTP:C:\\Games", LocationKind::folder},
        {L"MTP-ID:0a", LocationKind::folder},
        {L" mtp:x", LocationKind::folder},
        {L"mtp", LocationKind::folder},
        {L"D:\\Roms", LocationKind::folder},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(library_location_kind(c.location), c.kind) << "case " << (&c - cases);
    }
}

TEST(LibraryLocation, FirstArgumentWinsEvenWhenEmpty) {
    int registry_reads = 0;
    // Counts its calls, which shows that the remembered location is consulted only when no
    // argument was given.
    auto remembered = [&]() -> std::optional<std::wstring> {
        ++registry_reads;
        return std::wstring(L"D:\\Remembered");
    };
    std::vector<std::wstring> with_empty = {L"Dalvane.exe", L"", L"ignored"};
    // An empty first argument means no library. It does not fall back to the remembered one, nor
    // to the argument after it.
    EXPECT_EQ(startup_library_location(&with_empty, remembered), std::nullopt);
    std::vector<std::wstring> with_path = {L"Dalvane.exe", L"mtp:E:\\Games", L"ignored"};
    EXPECT_EQ(startup_library_location(&with_path, remembered), std::wstring(L"mtp:E:\\Games"));
    EXPECT_EQ(registry_reads, 0);

    std::vector<std::wstring> bare = {L"Dalvane.exe"};
    EXPECT_EQ(startup_library_location(&bare, remembered), std::wstring(L"D:\\Remembered"));
    EXPECT_EQ(startup_library_location(nullptr, remembered), std::wstring(L"D:\\Remembered"));
    EXPECT_EQ(registry_reads, 2);
    // A remembered location that is absent and one that is empty both end as no location.
    EXPECT_EQ(startup_library_location(&bare, [] { return std::optional<std::wstring>(); }), std::nullopt);
    EXPECT_EQ(startup_library_location(&bare, [] { return std::optional<std::wstring>(L""); }), std::nullopt);
}

TEST(LibraryLocation, StoredTextEndsAtFirstNul) {
    // The explicit lengths keep the text after the NUL in the view; built from the bare literal,
    // it would end at the NUL and test nothing.
    EXPECT_EQ(text_before_nul(std::wstring_view(L"D:\\A\0junk", 9)), L"D:\\A");
    EXPECT_EQ(text_before_nul(std::wstring_view(L"\0D", 2)), L"");
    EXPECT_EQ(text_before_nul(L"plain"), L"plain");
}

TEST(WindowSize, ScalesAndClampsToTheWorkArea) {
    // The wanted size is 1320 × 860 scaled by dpi, limited to the work area less 20 pixels. That
    // 20 is not scaled: at 144 dpi, 1990 - 20 = 1970 is below the wanted 1980 and wins.
    struct Case {
        int work_width, work_height, dpi;
        Size expected;
    } cases[] = {
        {1920, 1040, 96, {1320, 860}},   {3840, 2160, 144, {1980, 1290}},
        {1990, 1300, 144, {1970, 1280}},                               // just too small at 144 dpi
        {1280, 720, 96, {1260, 700}},    {1340, 880, 96, {1320, 860}}, // exactly large enough
        {2560, 1400, 120, {1650, 1075}}, {3000, 2000, 168, {2310, 1505}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(main_window_size(c.work_width, c.work_height, c.dpi), c.expected) << "case " << (&c - cases);
    }
    EXPECT_EQ(minimum_window_size(96), (Size{1040, 680}));
    EXPECT_EQ(minimum_window_size(144), (Size{1560, 1020}));
}

TEST(Geometry, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(mul_div(1, 3, 2), 2);
    EXPECT_EQ(mul_div(-1, 3, 2), -2);
    EXPECT_EQ(mul_div(5, 120, 96), 6); // 6.25
    EXPECT_EQ(mul_div(7, 120, 96), 9); // 8.75
    EXPECT_EQ(mul_div(2, 120, 96), 3); // 2.5
    // A zero divisor and a result too large for a 32-bit int, here 4000000000, both give -1.
    EXPECT_EQ(mul_div(10, 10, 0), -1);
    EXPECT_EQ(mul_div(2000000000, 4, 2), -1);
    EXPECT_EQ(mul_div(10, 96, -96), -10);
    // Each length is scaled by 1.5. The negative width counts as zero, so right equals left at 15,
    // while the bottom is 30 + 45 = 75.
    EXPECT_EQ(scaled_box(10, 20, -5, 30, 144), (Rect{15, 30, 15, 75}));
}

TEST(CoverDrop, TakesOneImageOfTheSixKinds) {
    // No value means the drop is accepted. The extension is compared without regard to case.
    EXPECT_EQ(cover_drop_refusal(1, L"C:\\x\\Cover.JPG"), std::nullopt);
    EXPECT_EQ(cover_drop_refusal(1, L"C:\\x\\a.WebP"), std::nullopt);
    for (wchar_t const* name : {L"a.png", L"a.jpeg", L"a.bmp", L"a.gif"}) {
        EXPECT_TRUE(is_cover_image_name(name)) << "png jpeg bmp gif";
    }
    EXPECT_EQ(cover_drop_refusal(1, L"C:\\x\\scan.tiff"),
              std::string("封面区域仅接受 PNG、JPEG、BMP、GIF 或 WebP 图片。"));
    // The dot belongs to the folder, so the file itself has no extension and is refused.
    EXPECT_EQ(cover_drop_refusal(1, L"C:\\x.png\\noextension"),
              std::string("封面区域仅接受 PNG、JPEG、BMP、GIF 或 WebP 图片。"));
    // The name alone would be accepted; the count of three refuses it, with a message of its own.
    EXPECT_EQ(cover_drop_refusal(3, L"C:\\x\\a.png"), std::string("请一次拖入一张封面图片。"));
}

} // namespace
} // namespace vorn::ui
