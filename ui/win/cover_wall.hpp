#pragma once

// The cover wall (control 159): the visible rows as a grid of cover tiles, the selected one
// enlarged, scrolled with the wheel, the keyboard and its scroll bar, tiles rendered once into a
// bounded cache; the view mode switch between the list and the wall.

#include <windows.h>

#include <cstdint>

#include "ui/cover_schedule.hpp"
#include "ui/cover_wall_geometry.hpp"
#include "ui/smooth_scroll.hpp"

namespace vorn::ui {

extern int g_wall_scroll_pos;
extern SmoothScroll g_wall_scroll;
extern int g_wall_direction;
extern bool g_wall_thumb_dragging;
extern WallLayout g_wall_layout;
extern WallAnchor g_wall_anchor;
extern TileZooms g_tile_zoom;

// The wall's grid now.
CoverWallMetrics cover_wall_metrics();

// Whether the wall is shown and visible.
bool wall_visible();

// The tiles in view.
RowRange visible_tile_range();

void invalidate_tiles(std::int64_t a, std::int64_t b);

// The tile under a client point of the wall, or −1.
std::int64_t cover_wall_tile_at(POINT point);

// Selects visible row `row` in the list (and so the game); false when it cannot.
bool select_game_row(std::int64_t row);

void update_cover_wall_scroll(std::int64_t tile, bool platform_changed, bool keep);

bool wheel_scroll_cover_wall(int delta);

// Timer 3: the tile zooms and the glide; true while either still moves.
bool step_cover_wall_animations(std::int64_t now);

// The platform's tile shape from its first covers; `collect` takes the covers afresh.
void update_tile_aspect(bool collect);

void clear_tile_cache();

// Bytes the rendered tiles hold.
std::uint64_t tile_cache_size();

LRESULT CALLBACK cover_wall_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// Commands 157 and 158 (the registry write is the caller's).
void set_view_mode(bool wall);

// The window splitter's drag: the wall holds its top row meanwhile.
void begin_wall_splitter_drag();
void end_wall_splitter_drag();

// Animations off: the zooms and the glide come to rest.
void stop_wall_animations();

// The details pane shows the selected game's first tab with the focus on its name.
void show_game_details();

} // namespace vorn::ui
