#pragma once

// The painted game list (control 105): its rows with cover thumbnails and status dots, painted
// from a subclass at a pixel offset that glides with the wheel while the list view itself keeps
// scrolling by whole rows; mouse points mapped between the two; hover and selection fades.

#include <windows.h>

#include <cstdint>

#include "ui/cover_schedule.hpp"
#include "ui/game_list_geometry.hpp"
#include "ui/smooth_scroll.hpp"

namespace vorn::ui {

// Subclass id of the game list and the cover wall.
inline constexpr UINT_PTR subclass_views = 5;

extern SmoothScroll g_list_scroll;
// The program itself scrolls the list view: its scroll messages leave the glide alone.
extern bool g_list_self_scrolling;
extern int g_hover_row;
extern SelectionFade g_selection_fade;

// The list's geometry now (all zero without the list).
GameListMetrics game_list_metrics();

// The offset the painter shows.
int game_list_offset(GameListMetrics const& m);

// The list view's selected item, −1 none.
int selected_list_item();

// The row under a client point of the list, or −1.
int game_list_row_at(POINT point);

// The rows (or, on the cover wall, the tiles) in view.
RowRange visible_row_range();

// Repaints rows (or tiles) a … b.
void invalidate_list_rows(std::int64_t a, std::int64_t b);

// A mouse point moved from the painted offset to the list view's own.
POINT map_list_point(POINT point, bool click);

void paint_game_rows(HDC dc, RECT const& clip);

LRESULT CALLBACK game_list_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// True when the wheel message was taken.
bool wheel_scroll_game_list(int delta);

// Timer 3: true while the glide runs.
bool step_list_scroll(std::int64_t now);

void reset_list_smooth_scroll();
void update_list_hover();
void animate_selection_change(int old_row, int new_row);
void reset_row_animations();

// Timer 3: true while the selection fade runs.
bool tick_selection_fade(std::int64_t now);

// LVN_ENDSCROLL from the list.
void on_list_end_scroll();

// Animations off: the fade and the glide come to rest.
void stop_list_animations();

} // namespace vorn::ui
