/*
 * Paints the window's basic shapes, icons and text onto a device context. Rounded rectangles,
 * icons and glyphs go through a GDI+ Graphics built anew in each call, so GDI+ must already be
 * started; plain fills, ellipses and text use GDI and put back the colours they change. Functions
 * that take units scale them at g_dpi first and then work in pixels.
 */
#include "ui/win/drawing.hpp"

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>

#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace {

Gdiplus::Color gdiplus_colour(Colour c) {
    return Gdiplus::Color(255, c.r, c.g, c.b);
}

// GDI+ angles run clockwise from the positive x axis, so 180 to 270 is the top left corner, and
// the path joins successive arcs with straight edges by itself. d is the corner's diameter; above
// w or h the arcs would overlap.
void add_rounded_figure(Gdiplus::GraphicsPath& path, float x0, float y0, float w, float h, float d) {
    path.AddArc(x0, y0, d, d, 180, 90);
    path.AddArc(x0 + w - d, y0, d, d, 270, 90);
    path.AddArc(x0 + w - d, y0 + h - d, d, d, 0, 90);
    path.AddArc(x0, y0 + h - d, d, d, 90, 90);
    path.CloseFigure();
}

} // namespace

RECT to_win_rect(Rect const& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

RECT unit_rect(int left, int top, int right, int bottom) {
    return to_win_rect(scaled_edges(left, top, right, bottom, g_dpi));
}

// The stock DC brush takes its colour from the device context, so no brush has to be created or
// deleted.
void fill_rect(HDC dc, RECT const& rect, Colour colour) {
    COLORREF previous = SetDCBrushColor(dc, colorref(colour));
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(dc, previous);
}

void fill_round_rect(HDC dc, RECT const& rect, Colour fill, Colour border, int radius, int dpi) {
    if (dpi == 0) {
        dpi = g_dpi;
    }
    // The outline sits half a pixel inside the rectangle: for edges 0 and 10, w is 9 and the
    // figure runs from 0.5 to 9.5, so the 1-wide pen stays within 0 to 10. A rectangle at most one
    // pixel wide or high draws nothing.
    float w = static_cast<float>(rect.right - rect.left - 1);
    float h = static_cast<float>(rect.bottom - rect.top - 1);
    if (w <= 0 || h <= 0) {
        return;
    }
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    float x0 = static_cast<float>(rect.left) + 0.5f;
    float y0 = static_cast<float>(rect.top) + 0.5f;
    // Radius 8 at 144 dpi gives 12 pixels and a diameter of 24; in a wider rectangle 20 pixels
    // high h is 19, so d becomes 19 and the short ends turn into half circles.
    float d = std::min({w, h, 2.0f * static_cast<float>(mul_div(radius, dpi, 96))});
    Gdiplus::SolidBrush brush(gdiplus_colour(fill));
    Gdiplus::Pen pen(gdiplus_colour(border), 1.0f);
    if (d <= 0) {
        // Arcs of size 0 are refused: square corners are a plain rectangle.
        graphics.FillRectangle(&brush, x0, y0, w, h);
        graphics.DrawRectangle(&pen, x0, y0, w, h);
        return;
    }
    Gdiplus::GraphicsPath path;
    add_rounded_figure(path, x0, y0, w, h, d);
    graphics.FillPath(&brush, &path);
    graphics.DrawPath(&pen, &path);
}

void draw_outline_icon(HDC dc, int x, int y, int width, int height, int icon) {
    draw_outline_icon(dc, to_win_rect(scaled_box(x, y, width, height, g_dpi)), icon);
}

void fill_ellipse(HDC dc, RECT const& rect, Colour colour) {
    HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(DC_BRUSH));
    COLORREF previous = SetDCBrushColor(dc, colorref(colour));
    // Without an outline the ellipse stops one pixel short on the right and at the bottom.
    Ellipse(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    SetDCBrushColor(dc, previous);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
}

void draw_outline_icon(HDC dc, RECT const& box, int icon) {
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // Shapes are laid out on a 32 by 32 grid. Transform calls prepend, so a point is scaled first
    // and moved second: in a box 64 wide at left 100, x 16 lands at 132. The pen's width is scaled
    // too.
    graphics.TranslateTransform(static_cast<float>(box.left), static_cast<float>(box.top));
    graphics.ScaleTransform(static_cast<float>(box.right - box.left) / 32.0f,
                            static_cast<float>(box.bottom - box.top) / 32.0f);
    Gdiplus::Pen pen(gdiplus_colour(palette::muted), 2.0f);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    Gdiplus::GraphicsPath path;
    auto line = [&](float x1, float y1, float x2, float y2) {
        // Without a new figure the path would link this line to the end of the previous one. Icon
        // 3 uses that: its AddLine continues the stroke, so the tick bends with a round join.
        path.StartFigure();
        path.AddLine(x1, y1, x2, y2);
    };
    switch (icon) {
    case 1: {
        path.AddRectangle(Gdiplus::RectF(7, 4, 18, 24));
        Gdiplus::PointF notch[] = {{11, 4}, {11, 11}, {21, 11}, {21, 4}};
        path.StartFigure();
        path.AddLines(notch, 4);
        line(12, 21, 20, 21);
        break;
    }
    case 2:
        path.AddEllipse(5.0f, 4.0f, 18.0f, 18.0f);
        line(21, 21, 28, 28);
        break;
    case 3:
        path.AddEllipse(4.0f, 4.0f, 24.0f, 24.0f);
        line(10, 16, 14, 20);
        path.AddLine(14.0f, 20.0f, 22.0f, 12.0f);
        break;
    default: {
        Gdiplus::PointF folder[] = {{4, 10}, {4, 25}, {28, 25}, {28, 10}, {16, 10}, {13, 6}, {4, 6}, {4, 10}, {28, 10}};
        path.AddLines(folder, 9);
        break;
    }
    }
    graphics.DrawPath(&pen, &path);
}

void draw_glyph(HDC dc, int glyph, float x, float y, int dpi, Colour colour) {
    if (glyph < 1 || glyph > 12) {
        return;
    }
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // Glyph coordinates are offsets from the centre (x, y) at 96 dpi. At 144 dpi s is 1.5, so an
    // arm from -5 to 5 covers 15 pixels and the pen thickens to about 2.2.
    graphics.TranslateTransform(x, y);
    float s = static_cast<float>(dpi) / 96.0f;
    graphics.ScaleTransform(s, s);
    Gdiplus::Pen pen(gdiplus_colour(colour), 1.45f);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    // Lines are stroked one by one, so arrow tips look joined only because round caps meet at a
    // shared end point.
    auto line = [&](float x1, float y1, float x2, float y2) { graphics.DrawLine(&pen, x1, y1, x2, y2); };
    switch (glyph) {
    case 1:
        line(-5, 0, 5, 0);
        line(0, -5, 0, 5);
        break;
    case 2:
        line(-4, -4, 4, 4);
        line(-4, 4, 4, -4);
        break;
    case 3: {
        Gdiplus::SolidBrush brush(gdiplus_colour(colour));
        for (float left : {-6.0f, -1.0f, 4.0f}) {
            graphics.FillEllipse(&brush, left, -1.0f, 2.0f, 2.0f);
        }
        break;
    }
    case 4:
        line(0, 5, 0, -5);
        line(-4, -1, 0, -5);
        line(0, -5, 4, -1);
        break;
    case 5:
        line(0, -5, 0, 5);
        line(-4, 1, 0, 5);
        line(0, 5, 4, 1);
        break;
    case 6:
        line(-4, -2, 0, 2);
        line(0, 2, 4, -2);
        break;
    case 7:
        graphics.DrawEllipse(&pen, -5.0f, -5.0f, 8.0f, 8.0f);
        line(2, 2, 5, 5);
        break;
    case 8: {
        Gdiplus::PointF folder[] = {{-6, 4}, {-6, -5}, {-1, -5}, {1, -3}, {6, -3}, {6, 4}, {-6, 4}};
        graphics.DrawPolygon(&pen, folder, 7);
        break;
    }
    case 9:
        line(0, -6, 0, 1);
        line(-3, -2, 0, 1);
        line(0, 1, 3, -2);
        line(-6, 1, -6, 5);
        line(-6, 5, 6, 5);
        line(6, 5, 6, 1);
        break;
    case 10:
        line(-4, 0, -1, 3);
        line(-1, 3, 5, -3);
        break;
    case 11:
        for (float row : {-4.0f, 0.0f, 4.0f}) {
            line(-6, row, -5, row);
            line(-2, row, 6, row);
        }
        break;
    case 12:
        for (auto [left, top] : {std::pair{-6.0f, -6.0f}, {1.5f, -6.0f}, {-6.0f, 1.5f}, {1.5f, 1.5f}}) {
            graphics.DrawRectangle(&pen, left, top, 4.5f, 4.5f);
        }
        break;
    default: break;
    }
}

void draw_text(HDC dc, std::wstring_view text, RECT rect, HFONT font, Colour colour, UINT flags) {
    Selected selected(dc, font);
    int previous_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF previous_colour = SetTextColor(dc, colorref(colour));
    // The view's length is passed because the text need not end in a null. rect is a copy, so
    // flags such as DT_CALCRECT cannot report a size to the caller.
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, flags | DT_NOPREFIX);
    SetTextColor(dc, previous_colour);
    SetBkMode(dc, previous_mode);
}

} // namespace vorn::ui
