#pragma once

// Plain geometry of the window: rectangles in pixels and the 96-dpi unit scaling.

#include <cstdint>

namespace vorn::ui {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(Rect const&) const = default;
};

// number × numerator / denominator rounded to the nearest integer (halves away from zero), with a
// 64-bit intermediate; -1 for a zero denominator or a result outside the 32-bit range.
constexpr int mul_div(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    std::int64_t a = number;
    std::int64_t d = denominator;
    if (d < 0) {
        a = -a;
        d = -d;
    }
    std::int64_t product = a * numerator;
    std::int64_t result = product >= 0 ? (product + d / 2) / d : (product - d / 2) / d;
    if (result > 2147483647 || result < -2147483647) {
        return -1;
    }
    return static_cast<int>(result);
}

// A 96-dpi length in pixels at `dpi`.
constexpr int scale(int units, int dpi) {
    return mul_div(units, dpi, 96);
}

// A pixel length in 96-dpi units at `dpi`.
constexpr int to_units(int pixels, int dpi) {
    return mul_div(pixels, 96, dpi);
}

// A rectangle given in units as (x, y, width, height), scaled; negative sizes count as 0.
constexpr Rect scaled_box(int x, int y, int width, int height, int dpi) {
    if (width < 0) {
        width = 0;
    }
    if (height < 0) {
        height = 0;
    }
    int sx = scale(x, dpi);
    int sy = scale(y, dpi);
    return Rect{sx, sy, sx + scale(width, dpi), sy + scale(height, dpi)};
}

// A rectangle given in units as (left, top, right, bottom), each edge scaled on its own.
constexpr Rect scaled_edges(int left, int top, int right, int bottom, int dpi) {
    return Rect{scale(left, dpi), scale(top, dpi), scale(right, dpi), scale(bottom, dpi)};
}

} // namespace vorn::ui
