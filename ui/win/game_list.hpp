#pragma once

// The platform list (control 103) and the game rows behind the game list (control 105): the
// tables of the platforms shown so far, the visible rows, the selection, the list view's text and
// type-ahead callbacks and the owner-drawn platform rows with their accent bar.

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "ui/game_rows.hpp"

namespace vorn::ui {

extern StatusTables g_status_tables;
extern std::vector<std::uint64_t> g_rows;
extern std::filesystem::path g_shown_platform_root;
extern bool g_filter_rebuild_pending;
extern std::uint64_t g_rows_version;
extern PlatformAccent g_platform_accent;

StatusTables::iterator find_status_table(std::filesystem::path const& platform_root);

// The selected platform's table; null when none is selected or it has none yet.
StatusTable* current_status_table();

void rebuild_rows(bool reset_selection, bool keep_status_line);

void refresh_platform_list(std::filesystem::path const& select_root, int game, bool reset_selection,
                           bool keep_status_line);

int row_of_game(std::int64_t game);

// LVN_GETDISPINFOW of the game list.
void fill_game_list_cell(NMLVDISPINFOW& request);

// LVN_ODFINDITEMW of the game list: the row, or -1.
int find_game_list_item(NMLVFINDITEMW const& request);

// WM_DRAWITEM of the platform list.
void draw_platform_item(DRAWITEMSTRUCT const& item);

void invalidate_platform_band(double a, double b);

// The layout pass: starts the accent bar's slide or jump to the selected platform.
void update_platform_accent();

// Timer 3: true while the accent bar still slides.
bool tick_platform_accent(std::int64_t now);

// The user's actions on the lists.
void on_platform_selection_change();
void on_search_timer();
void set_anomaly_filter(bool on);
void on_game_list_item_changed(NMLISTVIEW const& change);

// The window goes: every table and row is let go.
void forget_game_rows();

// Empties the search box without its change notification reaching the window.
void empty_search_box_quietly();

} // namespace vorn::ui
