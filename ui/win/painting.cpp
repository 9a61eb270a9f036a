/*
 * Draws the window background by the painter's method: broad fills first, then separators, text
 * and icons over them, so the order of calls decides what stays visible. One entry function
 * chooses between the library page and the welcome page, and the library page goes on to the
 * selected platform's list and details areas. Positions are layout units that unit_rect turns into
 * rectangles for drawing; they come from the shared layout metrics or, on the welcome page, from
 * its own geometry. The rest of the state is read from window globals at paint time and none of it
 * is assigned here, so a state change shows only after a repaint.
 */
#include "ui/win/painting.hpp"

#include <objidl.h>

#include <gdiplus.h>

#include <string>

#include "ui/control_ids.hpp"
#include "ui/paint_plan.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace {

// DT_VCENTER works only together with DT_SINGLELINE, so the two must stay paired; text too long
// for its rectangle ends in an ellipsis.
constexpr UINT single_line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

void text_at(HDC dc, std::wstring_view text, RECT rect, HFONT font, Colour colour, UINT flags) {
    draw_text(dc, text, rect, font, colour, flags);
}

// Draws the loaded picture clipped to rounded corners, or else the program's icon resource. If
// that cannot be loaded either, the spot keeps the header colour.
void paint_logo(HDC dc) {
    RECT box = unit_rect(18, 13, 52, 47);
    // Skips the costly bicubic scaling when the logo lies outside the region being repainted.
    if (!RectVisible(dc, &box)) {
        return;
    }
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    if (g_logo) {
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        // Diameter of the corner circles, not their radius: a box 34 pixels wide gives 12.92, so
        // the corners have a radius of about 6.5.
        float d = 0.38f * static_cast<float>(width);
        float x0 = static_cast<float>(box.left);
        float y0 = static_cast<float>(box.top);
        float w = static_cast<float>(width);
        float h = static_cast<float>(height);
        Gdiplus::GraphicsPath clip;
        // The four quarter arcs run clockwise from the top left. GDI+ joins each arc to the next
        // with a straight line, which forms the edges, and CloseFigure adds the left one; another
        // order would cross the lines.
        clip.AddArc(x0, y0, d, d, 180, 90);
        clip.AddArc(x0 + w - d, y0, d, d, 270, 90);
        clip.AddArc(x0 + w - d, y0 + h - d, d, d, 0, 90);
        clip.AddArc(x0, y0 + h - d, d, d, 90, 90);
        clip.CloseFigure();
        graphics.SetClip(&clip);
        graphics.DrawImage(g_logo.get(), Gdiplus::RectF(x0, y0, w, h));
        return;
    }
    auto icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (icon != nullptr) {
        // An icon loaded without LR_SHARED belongs to the caller, and this path loads one at every
        // paint, so it needs an owner to keep icon handles from piling up.
        OwnedIcon owned(icon);
        DrawIconEx(dc, box.left, box.top, icon, width, height, 0, nullptr, DI_NORMAL);
    }
}

void paint_header(HDC dc, int w) {
    fill_rect(dc, unit_rect(0, 0, w, 60), palette::header);
    fill_rect(dc, unit_rect(0, 59, w, 60), palette::line);
    if (!g_library_root.empty()) {
        fill_rect(dc, unit_rect(186, 14, 187, 46), palette::line);
        draw_outline_icon(dc, 199, 19, 21, 21, 0);
    }
    paint_logo(dc);
    text_at(dc, L"Morvesk", unit_rect(63, 7, 180, 34), g_font_title.get(), palette::ink, single_line);
    text_at(dc, L"Dalvane", unit_rect(64, 34, 180, 51), g_font_small.get(), palette::muted, single_line);
}

void paint_empty_list(HDC dc, LayoutMetrics const& m) {
    int g = m.content_height;
    int l = m.list_width;
    // Centres a block 156 units high in the content height, and stops moving up once the content
    // is lower than that. A height of 556 gives 400 / 2 + 216 = 416, so the icon starts at 340,
    // the title at 402 and the hint at 438; any height up to 156 gives 216.
    int y = (std::max(g, 156) - 156) / 2 + 216;
    // With the filter on, the list waits while statuses are still unknown.
    StatusTable const* table = current_status_table();
    bool checking = g_anomaly_filter && table != nullptr && table->unknown_count != 0;
    EmptyListContent content =
        empty_list_content(checking, GetWindowTextLengthW(control(id_search)) > 0, g_anomaly_filter);
    // The enumerator's numeric value selects the icon, so its numbering has to agree with
    // draw_outline_icon.
    draw_outline_icon(dc, 194 + l / 2 - 16, y - 76, 32, 32, static_cast<int>(content.icon));
    text_at(dc, widen_utf8(content.title), unit_rect(218, y - 14, l + 170, y + 16), g_font_strong.get(), palette::muted,
            DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    text_at(dc, widen_utf8(content.hint), unit_rect(212, y + 22, l + 176, y + 46), g_font_small.get(), palette::muted,
            DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

// Draws the frames behind the detail fields on the main window's own surface, taking each place
// from the live control, so the frames follow the layout without metrics of their own.
void paint_read_only_boxes(HDC dc) {
    for (auto const& [label, field] : g_detail_pairs) {
        int id = GetDlgCtrlID(field);
        // The range test relies on the numeric order of the control ids: an id placed between
        // these two gets a frame too.
        bool framed = (id >= id_rom_file && id <= id_video_file) || id == id_platform_position;
        if (!framed || !IsWindowVisible(field)) {
            continue;
        }
        RECT r;
        GetWindowRect(field, &r);
        // GetWindowRect gives screen coordinates, while the device context needs client ones; the
        // count of 2 converts both corners of the rectangle.
        MapWindowPoints(nullptr, g_main_window, reinterpret_cast<POINT*>(&r), 2);
        // Other fields get a frame 8 scaled units wider on each side, so at scale 1 a field from
        // 100 to 300 is framed from 92 to 308. The position fields keep their exact width.
        if (id != id_game_position && id != id_platform_position) {
            int widen = scale(8, g_dpi);
            r.left -= widen;
            r.right += widen;
        }
        fill_round_rect(dc, r, palette::field, palette::soft_line, 7);
    }
}

// The left edge is computed from the animation's position at this moment, so a moving underline
// needs repeated paints. It must come after the details header fill, which covers the same rows.
void paint_tab_underline(HDC dc, LayoutMetrics const& m) {
    double position = tab_underline_position(g_tab_underline, now_ms());
    int x = tab_underline_left(m.details_left, m.details_width, g_platform_settings_shown, position);
    fill_round_rect(dc, unit_rect(x, 188, x + 30, 191), palette::accent, palette::accent, 2);
}

// Paints what depends on a selected platform; paint_library calls it only when there is one.
// Content starts below the 60-unit header, hence g + 60 as its lower edge.
void paint_platform(HDC dc, LayoutMetrics const& m) {
    int w = m.client_width;
    int g = m.content_height;
    int l = m.list_width;
    int d = m.details_left;
    int f = m.details_width;
    fill_rect(dc, unit_rect(19, 111, 165, 112), palette::line);
    fill_rect(dc, unit_rect(19, g - 34, 165, g - 33), palette::line);
    if (!g_task_running) {
        text_at(dc, L"Ctrl+F  搜索       Ctrl+S  保存", unit_rect(w - 221, m.status_top - 3, w - 22, m.status_top + 21),
                g_font_small.get(), palette::muted, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
    fill_rect(dc, unit_rect(l + 199, 60, l + 200, g + 60), palette::line);
    // The details bands appear for platform settings or a selected game; otherwise the same area
    // gets the placeholder further down.
    bool details = g_platform_settings_shown || game_is_selected();
    if (details) {
        fill_rect(dc, unit_rect(d, 60, d + f, 192), palette::header);
        fill_rect(dc, unit_rect(d, 192, d + f, 193), palette::line);
        paint_tab_underline(dc, m);
        fill_rect(dc, unit_rect(d, g - 26, d + f, g + 60), palette::panel);
        fill_rect(dc, unit_rect(d, g - 26, d + f, g - 25), palette::soft_line);
    }
    fill_round_rect(dc, unit_rect(l + 99, 171, l + 177, 205), palette::field, palette::soft_line, 8);
    fill_rect(dc, unit_rect(214, 212, l + 174, 213), palette::soft_line);
    text_at(dc, widen_utf8(selected_platform_name()), unit_rect(214, 74, l + 58, 102), g_font_title.get(), palette::ink,
            single_line);
    if (rows_empty()) {
        paint_empty_list(dc, m);
    }
    if (!details) {
        draw_outline_icon(dc, d + f / 2 - 16, g / 2 + 6, 32, 32, 1);
        text_at(dc, L"选择一款游戏", unit_rect(d + 26, g / 2 + 68, d + f - 26, g / 2 + 96), g_font_strong.get(),
                palette::ink, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        // Without DT_SINGLELINE this text may wrap onto several lines, and it starts at the top of
        // its rectangle.
        text_at(dc, L"在左侧选择游戏，查看资料与媒体素材", unit_rect(d + 26, g / 2 + 104, d + f - 26, g / 2 + 148),
                g_font_small.get(), palette::muted, DT_CENTER | DT_WORDBREAK);
    }
    paint_read_only_boxes(dc);
    // Repaints the divider drawn earlier in the same rectangle, so it has to come later to show
    // the accent colour during a drag.
    if (g_splitter.dragging) {
        fill_rect(dc, unit_rect(l + 199, 60, l + 200, g + 60), palette::accent);
    }
}

void paint_library(HDC dc, LayoutMetrics const& m) {
    int w = m.client_width;
    int h = m.client_height;
    int g = m.content_height;
    fill_rect(dc, unit_rect(0, 60, 194, g + 60), palette::column);
    fill_rect(dc, unit_rect(193, 60, 194, g + 60), palette::line);
    fill_rect(dc, unit_rect(0, g + 60, w, h), palette::panel);
    fill_rect(dc, unit_rect(0, g + 60, w, g + 61), palette::line);
    text_at(dc, L"游戏平台", unit_rect(20, 74, 82, 102), g_font_strong.get(), palette::ink, DT_SINGLELINE | DT_VCENTER);
    fill_round_rect(dc, unit_rect(87, 78, 118, 98), palette::white, palette::soft_line, 6);
    text_at(dc, std::to_wstring(platform_count()), unit_rect(87, 78, 118, 98), g_font_small.get(), palette::muted,
            DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // A negative index means no platform is selected. The icon is then centred in the space right
    // of the 194-unit column: for a width of 1194 its centre is at 694.
    if (g_selected_platform >= 0) {
        paint_platform(dc, m);
    } else {
        draw_outline_icon(dc, (w + 194) / 2 - 16, g / 2 - 43, 32, 32, 0);
        text_at(dc, L"从第一个平台开始", unit_rect(226, g / 2 - 2, w - 32, g / 2 + 34), g_font_title.get(),
                palette::ink, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
}

// One piece of the welcome picture. The four numbers are edges, not a size, measured from the
// picture's left and the page's top.
struct Shape {
    int left, top, right, bottom;
    Colour fill;
    Colour border;
    int radius; // −1: a plain fill
};

void paint_welcome(HDC dc, LayoutMetrics const& m) {
    WelcomeGeometry g = welcome_geometry(m.client_width, m.client_height);
    int x0 = g.left;
    int y0 = g.top;
    int t = g.column;
    text_at(dc, L"Morvesk  /  Dalvane", unit_rect(x0, y0 + 42, x0 + t, y0 + 66), g_font_strong.get(), palette::accent,
            single_line);
    text_at(dc, L"你的游戏库，", unit_rect(x0, y0 + 81, x0 + t, y0 + 135), g_font_display.get(), palette::ink,
            single_line);
    text_at(dc, L"从这里开始", unit_rect(x0, y0 + 137, x0 + t, y0 + 191), g_font_display.get(), palette::ink,
            single_line);
    text_at(dc, L"在同一个地方整理 ROM、封面和启动设置。\r\n支持本地文件夹、SD 卡和 USB 掌机。",
            unit_rect(x0, y0 + 207, x0 + t, y0 + 256), g_font_normal.get(), palette::muted, DT_WORDBREAK);

    int u = g.picture;
    // Array order is stacking order: later shapes cover earlier ones. The dark panel from 46, 91
    // to 196, 200 lies under both picture texts, so this array must be drawn before them.
    static constexpr Shape before_text[] = {
        {6, 259, 288, 285, {239, 237, 229}, {239, 237, 229}, 13},
        {88, 80, 273, 268, {225, 222, 208}, {198, 194, 175}, 15},
        {96, 88, 265, 263, {233, 228, 214}, {212, 206, 189}, 11},
        {34, 84, 225, 274, {187, 188, 171}, {161, 164, 146}, 15},
        {24, 68, 218, 267, {229, 228, 214}, {165, 168, 150}, 15},
        {34, 77, 208, 258, {238, 237, 225}, {217, 216, 201}, 10},
        {46, 91, 196, 200, {53, 79, 69}, {50, 72, 63}, 7},
        {58, 103, 73, 106, {226, 122, 103}, {}, -1},
        {76, 103, 91, 106, {111, 190, 169}, {}, -1},
        {94, 103, 109, 106, {228, 185, 104}, {}, -1},
    };
    static constexpr Shape after_text[] = {
        {58, 215, 184, 217, {208, 209, 192}, {}, -1},
        {58, 223, 184, 225, {208, 209, 192}, {}, -1},
        {58, 231, 184, 233, {208, 209, 192}, {}, -1},
        {96, 246, 146, 255, {223, 223, 209}, {211, 213, 196}, 3},
    };
    // A negative radius selects the plain fill and ignores the border, which is why those entries
    // leave it empty.
    auto draw = [&](Shape const& s) {
        RECT r = unit_rect(u + s.left, y0 + s.top, u + s.right, y0 + s.bottom);
        if (s.radius < 0) {
            fill_rect(dc, r, s.fill);
        } else {
            fill_round_rect(dc, r, s.fill, s.border, s.radius);
        }
    };
    for (Shape const& s : before_text) {
        draw(s);
    }
    text_at(dc, L"Morvesk", unit_rect(u + 57, y0 + 115, u + 182, y0 + 150), g_font_title.get(), palette::white,
            single_line);
    text_at(dc, L"GAME LIBRARY", unit_rect(u + 58, y0 + 155, u + 182, y0 + 178), g_font_small.get(),
            Colour{216, 226, 209}, single_line);
    for (Shape const& s : after_text) {
        draw(s);
    }
}

} // namespace

void paint_main_window(HDC dc) {
    RECT client;
    GetClientRect(g_main_window, &client);
    // Covers the whole live client rectangle before anything else, while the later parts use
    // g_metrics; the metrics must therefore match the current window size when a paint begins.
    fill_rect(dc, client, g_library_root.empty() ? palette::panel : palette::white);
    LayoutMetrics const& m = g_metrics;
    paint_header(dc, m.client_width);
    if (!g_library_root.empty()) {
        paint_library(dc, m);
    } else {
        paint_welcome(dc, m);
    }
}

} // namespace vorn::ui
