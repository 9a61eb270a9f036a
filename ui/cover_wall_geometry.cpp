#include "ui/cover_wall_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "ui/animation_math.hpp"

namespace vorn::ui {

CoverWallMetrics cover_wall_metrics(int client_width, int dpi, float tile_aspect) {
    CoverWallMetrics m;
    m.gap = scale(14, dpi);
    m.margin = scale(12, dpi);
    int target = client_width < scale(310, dpi) ? scale(112, dpi) : scale(124, dpi);
    int inner = client_width - 2 * m.margin;
    if (inner < 2) {
        inner = 1;
    }
    m.columns = std::max(1, (inner + m.gap) / std::max(1, target + m.gap));
    m.tile_width = std::max(1, (inner - (m.columns - 1) * m.gap) / m.columns);
    double a = tile_aspect > 0 ? std::clamp(static_cast<double>(tile_aspect), 0.4, 3.0) : 0.8;
    m.tile_height = std::max(1, static_cast<int>(std::lround(m.tile_width / a)));
    return m;
}

int wall_content_height(CoverWallMetrics const& m, std::int64_t rows) {
    if (rows <= 0) {
        return 0;
    }
    std::int64_t h = ((rows - 1) / m.columns + 1) * m.pitch() + 2 * m.margin - m.gap;
    return static_cast<int>(std::min<std::int64_t>(h, 0x7fffffff));
}

double zoom_fraction(CoverWallMetrics const& m) {
    int room = std::max(2, std::min(m.margin, m.gap)) - 2;
    return std::min(0.1, 2.0 * room / std::max(m.tile_width, m.tile_height));
}

int zoom_band(CoverWallMetrics const& m) {
    int band = std::min(m.margin, m.gap);
    return band < 3 ? 2 : band;
}

int repaint_border(CoverWallMetrics const& m) {
    int band = std::min(m.margin, m.gap);
    return band < 3 ? 0 : band - 2;
}

namespace {

int growth(CoverWallMetrics const& m, double z, int size) {
    return static_cast<int>(zoom_fraction(m) * z * size * 0.5 + 0.5);
}

} // namespace

Rect tile_rect(CoverWallMetrics const& m, std::int64_t i, double z, int scroll) {
    int gx = growth(m, z, m.tile_width);
    int gy = growth(m, z, m.tile_height);
    auto left = static_cast<int>(m.margin + (i % m.columns) * (m.tile_width + m.gap) - gx);
    auto top = static_cast<int>(m.margin + (i / m.columns) * m.pitch() - gy - scroll);
    return Rect{left, top, left + m.tile_width + 2 * gx, top + m.tile_height + 2 * gy};
}

RowRange visible_tile_range(CoverWallMetrics const& m, int scroll, int top, int bottom, std::int64_t rows) {
    std::int64_t p = m.pitch();
    std::int64_t zb = zoom_band(m);
    std::int64_t first = std::max<std::int64_t>(0, (scroll + top - m.margin - zb + 2) / p) * m.columns;
    std::int64_t end = std::max<std::int64_t>(0, (scroll + bottom + p - m.margin + zb - 3) / p) * m.columns;
    return {std::min(first, std::max<std::int64_t>(rows, 0)), std::min(end, std::max<std::int64_t>(rows, 0))};
}

std::optional<Rect> tiles_rect(CoverWallMetrics const& m, std::int64_t a, std::int64_t b, int scroll,
                               int client_width) {
    if (a < 0 || b < a) {
        return std::nullopt;
    }
    if (a == b) {
        Rect r = tile_rect(m, a, 0, scroll);
        int rb = repaint_border(m);
        return Rect{r.left - rb, r.top - rb, r.right + rb, r.bottom + rb};
    }
    int zb = zoom_band(m);
    std::int64_t p = m.pitch();
    auto top = static_cast<int>((a / m.columns) * p + m.margin - scroll - zb + 2);
    auto bottom = static_cast<int>(m.tile_height + m.margin + zb + p * (b / m.columns) - scroll - 2);
    return Rect{0, top, client_width, bottom};
}

double tile_zoom_value(TileZoom const& zoom, std::int64_t now) {
    return ease_out_cubic(zoom.from, zoom.to, static_cast<double>(now - zoom.start_ms),
                          static_cast<double>(zoom.duration_ms));
}

bool tile_zoom_ended(TileZoom const& zoom, std::int64_t now) {
    return now - zoom.start_ms >= zoom.duration_ms || zoom.from == zoom.to;
}

void retarget_tile_zooms(TileZooms& zooms, std::int64_t old_tile, std::int64_t new_tile, std::int64_t now) {
    auto head = [&](std::int64_t tile, float to) {
        if (tile < 0) {
            return;
        }
        auto it = zooms.find(tile);
        if (it == zooms.end()) {
            zooms[tile] = TileZoom{1.0f - to, to, now, tile_zoom_ms};
            return;
        }
        // Restarts from the zoom it shows, so that it never jumps.
        TileZoom& z = it->second;
        z.from = static_cast<float>(tile_zoom_value(z, now));
        z.to = to;
        z.start_ms = now;
        z.duration_ms = tile_zoom_ms;
    };
    head(old_tile, 0.0f);
    head(new_tile, 1.0f);
}

std::int64_t cover_wall_tile_at(CoverWallMetrics const& m, Rect const& client, int scroll, std::int64_t rows,
                                std::int64_t selected, TileZooms const& zooms, std::int64_t now, int x, int y) {
    if (!client.contains(x, y)) {
        return -1;
    }
    auto zoom_of = [&](std::int64_t tile) {
        auto it = zooms.find(tile);
        return it != zooms.end() ? tile_zoom_value(it->second, now) : 1.0;
    };
    if (selected >= 0 && selected < rows && tile_rect(m, selected, zoom_of(selected), scroll).contains(x, y)) {
        return selected;
    }
    for (auto it = zooms.rbegin(); it != zooms.rend(); ++it) {
        if (it->first != selected && it->first < rows &&
            tile_rect(m, it->first, tile_zoom_value(it->second, now), scroll).contains(x, y)) {
            return it->first;
        }
    }
    std::int64_t cx = static_cast<std::int64_t>(x) - m.margin;
    std::int64_t cy = static_cast<std::int64_t>(scroll) - m.margin + y;
    if (cx < 0 || cy < 0) {
        return -1;
    }
    std::int64_t stride = m.tile_width + m.gap;
    std::int64_t column = cx / stride;
    if (column >= m.columns || cx % stride >= m.tile_width || cy % m.pitch() >= m.tile_height) {
        return -1;
    }
    std::int64_t tile = m.columns * (cy / m.pitch()) + column;
    return tile < rows ? tile : -1;
}

WallAnchor wall_anchor(WallLayout const& layout, int position) {
    WallAnchor anchor;
    anchor.pitch = std::max(1, layout.pitch);
    anchor.first_tile = static_cast<std::int64_t>(position / anchor.pitch) * layout.columns;
    anchor.offset = position % anchor.pitch;
    anchor.valid = true;
    return anchor;
}

int wall_scroll_target(CoverWallMetrics const& m, std::int64_t rows, int view_height, int position,
                       WallLayout const& layout, WallAnchor const& anchor, bool platform_changed, bool keep,
                       std::int64_t tile) {
    int pitch = m.pitch();
    std::int64_t f = platform_changed ? 0 : position;
    if (!platform_changed && layout.stored) {
        if (keep && anchor.valid) {
            f = mul_div(anchor.offset, pitch, std::max(1, anchor.pitch)) +
                (anchor.first_tile / m.columns) * static_cast<std::int64_t>(pitch);
        } else if (layout.columns != m.columns || layout.pitch != pitch) {
            int old_pitch = std::max(1, layout.pitch);
            f = mul_div(position % old_pitch, pitch, old_pitch) +
                (static_cast<std::int64_t>(layout.columns) * (position / old_pitch) / m.columns) * pitch;
        }
    }
    if (tile >= 0 && tile < rows) {
        auto r = static_cast<std::int64_t>(m.tile_height * zoom_fraction(m) * 0.5 + 0.5);
        std::int64_t t = m.margin + (tile / m.columns) * pitch - r;
        if (t < f) {
            f = t - m.margin;
        } else if (std::int64_t b = t + m.tile_height + 2 * r; f + view_height < b) {
            f = b + m.margin - view_height;
        }
    }
    std::int64_t largest = std::max<std::int64_t>(0, wall_content_height(m, rows) - view_height);
    return static_cast<int>(std::clamp<std::int64_t>(f, 0, largest));
}

namespace {
constexpr unsigned vk_prior = 0x21;
constexpr unsigned vk_next = 0x22;
constexpr unsigned vk_end = 0x23;
constexpr unsigned vk_home = 0x24;
constexpr unsigned vk_left = 0x25;
constexpr unsigned vk_up = 0x26;
constexpr unsigned vk_right = 0x27;
constexpr unsigned vk_down = 0x28;

constexpr int sb_lineup = 0;
constexpr int sb_linedown = 1;
constexpr int sb_pageup = 2;
constexpr int sb_pagedown = 3;
constexpr int sb_thumbposition = 4;
constexpr int sb_thumbtrack = 5;
constexpr int sb_top = 6;
constexpr int sb_bottom = 7;
} // namespace

std::optional<std::int64_t> wall_key_target(unsigned virtual_key, std::int64_t selected, std::int64_t rows, int columns,
                                            int view_height, int pitch) {
    if (rows <= 0) {
        return std::nullopt;
    }
    std::int64_t page = static_cast<std::int64_t>(std::max(1, view_height / std::max(1, pitch))) * columns;
    std::int64_t target = 0;
    switch (virtual_key) {
    case vk_prior: target = selected - page; break;
    case vk_next: target = selected + page; break;
    case vk_home: target = 0; break;
    case vk_end: target = rows - 1; break;
    case vk_left: target = selected - 1; break;
    case vk_right: target = selected + 1; break;
    case vk_up: target = selected - columns; break;
    case vk_down: target = selected + columns; break;
    default: return std::nullopt;
    }
    return std::clamp<std::int64_t>(target, 0, rows - 1);
}

int wall_scroll_bar_position(int code, int position, int track, int maximum, int page, int line) {
    int largest = std::max(0, maximum - page + 1);
    int p = position;
    switch (code) {
    case sb_lineup: p = position - line; break;
    case sb_linedown: p = position + line; break;
    case sb_pageup: p = position - page; break;
    case sb_pagedown: p = position + page; break;
    case sb_thumbposition:
    case sb_thumbtrack: p = track; break;
    case sb_top: p = 0; break;
    case sb_bottom: p = largest; break;
    default: break;
    }
    return std::clamp(p, 0, largest);
}

float tile_aspect_of(std::vector<double> ratios) {
    if (ratios.empty()) {
        return 0;
    }
    std::sort(ratios.begin(), ratios.end());
    std::size_t best_start = 0;
    std::size_t best_size = 1;
    std::size_t end = 0;
    for (std::size_t j = 0; j < ratios.size(); ++j) {
        end = std::max(end, j);
        while (end < ratios.size() && ratios[end] <= ratios[j] * 1.07) {
            ++end;
        }
        std::size_t size = end - j;
        if (size >= 2 && size > best_size) {
            best_start = j;
            best_size = size;
        }
    }
    return static_cast<float>(ratios[best_start + best_size / 2]);
}

Rect crop_to_fill(int iw, int ih, int w, int h) {
    if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) {
        return Rect{0, 0, std::max(iw, 0), std::max(ih, 0)};
    }
    std::int64_t W = iw;
    std::int64_t H = ih;
    if (H * w < W * h) {
        auto strip = static_cast<int>(std::max<std::int64_t>(1, H * w / h));
        int x = (iw - strip) / 2;
        return Rect{x, 0, x + strip, ih};
    }
    auto strip = static_cast<int>(std::max<std::int64_t>(1, W * h / w));
    int y = (ih - strip) / 2;
    return Rect{0, y, iw, y + strip};
}

PixelSize wall_request_size(int dpi) {
    return PixelSize{std::clamp(scale(160, dpi), 216, 432), std::clamp(scale(200, dpi), 270, 540)};
}

} // namespace vorn::ui
