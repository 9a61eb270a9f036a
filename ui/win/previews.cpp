#include "ui/win/previews.hpp"

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <memory>

#include "ui/animation_math.hpp"
#include "ui/control_ids.hpp"
#include "ui/game_list_geometry.hpp"
#include "ui/geometry.hpp"
#include "ui/palette.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

PreviewFade g_preview_fade;

namespace {

bool any_preview_visible() {
    return (g_preview_thumb != nullptr && IsWindowVisible(g_preview_thumb)) ||
           (g_preview_large != nullptr && IsWindowVisible(g_preview_large));
}

bool fading() {
    return g_preview_fade.from != g_preview_fade.to;
}

// The image scaled to fit inside the client less `margin` on each side, centred; while the fade
// runs its alpha is multiplied by the fade's value.
void draw_preview_image(HDC dc, RECT const& client, Gdiplus::Bitmap& bitmap, int margin, bool fast) {
    Rect box{client.left + margin, client.top + margin, client.right - margin, client.bottom - margin};
    Rect fitted = fit_in_box(box, static_cast<int>(bitmap.GetWidth()), static_cast<int>(bitmap.GetHeight()));
    if (fitted.width() <= 0 || fitted.height() <= 0) {
        return;
    }
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(fast ? Gdiplus::InterpolationModeBilinear
                                       : Gdiplus::InterpolationModeHighQualityBicubic);
    Gdiplus::Rect target(fitted.left, fitted.top, fitted.width(), fitted.height());
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    if (fading()) {
        auto alpha = static_cast<Gdiplus::REAL>(ease_out_cubic(g_preview_fade.from, g_preview_fade.to,
                                                               static_cast<double>(now_ms() - g_preview_fade.start_ms),
                                                               static_cast<double>(preview_fade_ms)));
        Gdiplus::ColorMatrix matrix = {
            {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, alpha, 0}, {0, 0, 0, 0, 1}}};
        attributes.SetColorMatrix(&matrix);
    }
    graphics.DrawImage(&bitmap, target, 0, 0, static_cast<INT>(bitmap.GetWidth()), static_cast<INT>(bitmap.GetHeight()),
                       Gdiplus::UnitPixel, &attributes);
}

void paint_preview(HWND window, HDC target) {
    RECT client;
    GetClientRect(window, &client);
    BufferedPaint buffer(target, client);
    HDC dc = buffer.dc();
    bool small = window == g_preview_thumb;
    fill_rect(dc, client, small ? palette::header : palette::white);
    fill_round_rect(dc, client, palette::field, palette::line, small ? 5 : 7);
    std::shared_ptr<CoverImage> image = g_preview.image;
    if (!image && g_preview.loading) {
        image = find_cached_cover(g_preview, g_cover_caches, small);
    }
    if (Gdiplus::Bitmap* bitmap = gdiplus_bitmap(image.get())) {
        draw_preview_image(dc, client, *bitmap, scale(small ? 4 : 20, g_dpi), !small && g_splitter.dragging);
        return;
    }
    if (small) {
        draw_outline_icon(dc, 19, 26, 24, 24, 1);
        return;
    }
    int w = to_units(client.right, g_dpi);
    int h = to_units(client.bottom, g_dpi);
    if (h <= 135) {
        return;
    }
    draw_outline_icon(dc, w / 2 - 16, h / 2 - 55, 32, 32, 1);
    UINT line = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS;
    draw_text(dc, g_preview.loading ? L"正在加载封面…" : L"暂无封面预览", unit_rect(0, h / 2 - 16, w, h / 2 + 10),
              g_font_strong.get(), palette::ink, line);
    if (!g_preview.loading) {
        draw_text(dc, L"选择封面，或将图片拖到此处", unit_rect(0, h / 2 + 15, w, h / 2 + 39), g_font_small.get(),
                  palette::muted, line);
    }
}

LRESULT preview_message(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_PAINT: guarded_paint(window, [&](HDC dc, RECT const&) { paint_preview(window, dc); }); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDBLCLK:
        if (!g_task_running && game_is_selected()) {
            PostMessageW(g_main_window, WM_COMMAND, id_set_cover, 0);
            return 0;
        }
        break;
    default: break;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

LRESULT CALLBACK preview_wnd_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return no_throw([&] { return preview_message(window, message, w, l); },
                    [&] { return DefWindowProcW(window, message, w, l); });
}

void start_preview_fade() {
    if (!g_animations_enabled || !any_preview_visible()) {
        rest_preview_fade();
        return;
    }
    g_preview_fade = PreviewFade{0, 1, now_ms()};
    start_animation_timer();
}

void rest_preview_fade() {
    g_preview_fade = PreviewFade{};
}

bool tick_preview_fade(std::int64_t now) {
    if (!fading()) {
        return false;
    }
    invalidate_previews();
    if (now - g_preview_fade.start_ms >= preview_fade_ms || !any_preview_visible() || !g_preview.image) {
        rest_preview_fade();
        return false;
    }
    return true;
}

} // namespace vorn::ui
