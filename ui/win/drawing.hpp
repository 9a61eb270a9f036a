#pragma once

// Drawing primitives shared by every painter of the window: anti-aliased rounded rectangles, the
// outline icons, the line glyphs and text.

#include <windows.h>

#include <string_view>

#include "ui/geometry.hpp"
#include "ui/palette.hpp"

namespace vorn::ui {

// An anti-aliased rounded rectangle in pixels with a 1-pixel border; `radius` in units, dpi 0 means
// the window's. Narrower than two radii it becomes a pill; a radius of 0 gives square corners.
void fill_round_rect(HDC dc, RECT const& rect, Colour fill, Colour border, int radius, int dpi = 0);

// One of the four outline icons (0 folder, 1 game card, 2 magnifier, 3 checked circle) stretched
// over the rectangle (x, y, width, height) in units.
void draw_outline_icon(HDC dc, int x, int y, int width, int height, int icon);

// The same icon stretched over a rectangle in pixels.
void draw_outline_icon(HDC dc, RECT const& box, int icon);

// A filled ellipse without outline over the rectangle in pixels.
void fill_ellipse(HDC dc, RECT const& rect, Colour colour);

// One of the twelve line glyphs centred on (x, y) in pixels.
void draw_glyph(HDC dc, int glyph, float x, float y, int dpi, Colour colour);

// Text in a font and colour with a transparent background; DT_NOPREFIX is always added.
void draw_text(HDC dc, std::wstring_view text, RECT rect, HFONT font, Colour colour, UINT flags);

// FillRect through the device context's DC brush, restoring its colour.
void fill_rect(HDC dc, RECT const& rect, Colour colour);

// A rectangle in units as (left, top, right, bottom), scaled at the window's dpi.
RECT unit_rect(int left, int top, int right, int bottom);

RECT to_win_rect(Rect const& r);

} // namespace vorn::ui
