#pragma once

// The layout of the main window: for a client size, a dpi and the view state, the rectangle and
// visibility of every child. Geometry is designed in 96-dpi units; rectangles come out in pixels.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "ui/geometry.hpp"

namespace vorn::ui {

// The geometry a layout pass derived, in 96-dpi units.
struct LayoutMetrics {
    int client_width = 0;
    int client_height = 0;
    int content_height = 0;
    int list_width = 0;
    int details_left = 0;
    int details_width = 0;
    int splitter_left = 0;
    int status_top = 0;
    bool operator==(LayoutMetrics const&) const = default;
};

struct ViewInputs {
    int client_width_px = 0;
    int client_height_px = 0;
    int dpi = 96;
    int requested_details_width = 420; // units, as dragged
    bool dragging = false;

    bool library_bound = false;
    bool handheld_bound = false;
    bool platform_selected = false;
    bool game_selected = false;
    bool platform_settings_shown = false;
    bool platform_launch_tab = false;
    int detail_tab = 0;
    bool cover_wall_shown = false;
    bool rows_empty = true;
    bool search_has_text = false;
    bool dirty = false;
    bool save_failed = false;

    bool task_running = false;
    bool task_quiet = false;
    bool task_cancellable = false;

    // Launch page: 0 follow the platform, 1 emulator, 2 custom command; whether the chosen
    // emulator is a RetroArch row.
    int launch_mode = 0;
    bool emulator_is_retroarch = false;
    // Present heights in pixels of the launch combo boxes 147, 148, 149 (Windows decides them).
    std::array<int, 3> combo_heights_px{0, 0, 0};

    // Width in pixels of a vertical scroll bar at `dpi`.
    int scroll_bar_width_px = 17;
};

struct Layout {
    LayoutMetrics metrics;
    std::map<int, Rect> placed; // layout key → target rectangle in pixels
    std::set<int> shown;        // layout keys of the children shown
    // Captions that follow the state (UTF-8); none are given while dragging.
    std::map<int, std::string> texts;
    // Right margin of the search box in units, when it is to be set.
    std::optional<int> search_right_margin;
    // Widths in pixels of the game list's three columns, when the list view is in use.
    std::optional<std::array<int, 3>> column_widths_px;
    // While dragging: the only area to repaint, in pixels.
    std::optional<Rect> drag_invalidation;

    bool is_shown(int key) const { return shown.count(key) != 0; }
};

// The largest details width the splitter allows for a client `client_width` units wide.
int max_details_width(int client_width);

// The details width shown for the width the user asked for.
int clamp_details_width(int requested, int client_width);

// The details width a splitter drag asks for with the pointer at `pointer_x` units, grabbed
// `grab_offset` units right of the splitter's left edge.
int dragged_details_width(int client_width, int pointer_x, int grab_offset);

// The splitter strip between the game list and the details pane, in units.
Rect splitter_strip(LayoutMetrics const& metrics);

LayoutMetrics compute_metrics(int client_width, int client_height, int requested_details_width);

Layout compute_layout(ViewInputs const& in);

} // namespace vorn::ui
