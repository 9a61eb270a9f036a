#pragma once

// The colours of the main window and its controls.

#include <cstdint>

namespace vorn::ui {

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(Colour const&) const = default;
};

// As a Windows COLORREF (red in the low byte).
constexpr std::uint32_t colorref(Colour c) {
    return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
           static_cast<std::uint32_t>(c.b) << 16;
}

// As an opaque ARGB value for GDI+.
constexpr std::uint32_t opaque_argb(Colour c) {
    return 0xFF000000u | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 |
           static_cast<std::uint32_t>(c.b);
}

namespace palette {
inline constexpr Colour white{255, 255, 255};
inline constexpr Colour panel{251, 250, 247};
inline constexpr Colour column{247, 246, 242};
inline constexpr Colour header{253, 252, 249};
inline constexpr Colour field{247, 247, 244};
inline constexpr Colour line{227, 228, 220};
inline constexpr Colour soft_line{237, 238, 231};
inline constexpr Colour ink{37, 43, 39};
inline constexpr Colour muted{92, 100, 93};
inline constexpr Colour accent{44, 87, 67};
inline constexpr Colour accent_border{76, 123, 96};
inline constexpr Colour field_border{204, 211, 200};
inline constexpr Colour hover_border{140, 167, 148};
inline constexpr Colour focus_ring{224, 236, 224};
inline constexpr Colour selection{232, 240, 231};
inline constexpr Colour pressed{204, 217, 206};
inline constexpr Colour primary_hover{57, 106, 81};
inline constexpr Colour primary_pressed{35, 68, 52};
inline constexpr Colour save_red{165, 56, 62};
inline constexpr Colour save_amber{149, 92, 36};
inline constexpr Colour save_green{54, 106, 74};
} // namespace palette

// One channel moved from `from` towards `to` by `t` (0 … 1), rounded by adding 0.5 and truncating.
constexpr std::uint8_t blend_channel(std::uint8_t from, std::uint8_t to, double t) {
    return static_cast<std::uint8_t>(from + (to - from) * t + 0.5);
}

constexpr Colour blend(Colour from, Colour to, double t) {
    return Colour{blend_channel(from.r, to.r, t), blend_channel(from.g, to.g, t), blend_channel(from.b, to.b, t)};
}

} // namespace vorn::ui
