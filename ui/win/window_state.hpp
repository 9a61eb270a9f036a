#pragma once

// State of the user-interface thread: the window-owned library state, the task flags, the
// window-wide objects and the layout and animation records. Worker threads never touch these.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/document.hpp"
#include "ui/animation_math.hpp"
#include "ui/layout.hpp"
#include "ui/win/handles.hpp"

namespace Gdiplus {
class Bitmap;
}

namespace vorn::device {
class Session;
}

namespace vorn::ui {

// Library state.
extern HWND g_main_window;
extern std::filesystem::path g_library_root;
extern std::shared_ptr<vorn::device::Session> g_session;
extern std::vector<vorn::Document> g_platforms;
extern int g_selected_platform;
extern int g_selected_game;
extern bool g_cover_wall_shown;
extern bool g_anomaly_filter;
extern bool g_platform_settings_shown;
extern bool g_platform_launch_tab;
extern int g_detail_tab;
extern bool g_dirty;
extern bool g_save_failed;
extern bool g_updating_lists;

// Task state.
extern std::thread g_task_thread;
extern bool g_task_running;
extern bool g_task_quiet;
extern bool g_task_cancellable;
extern std::atomic<bool> g_cancel_requested;

// Window-wide objects.
extern int g_dpi;
extern std::unique_ptr<Gdiplus::Bitmap> g_logo;
extern OwnedBrush g_brush_white;
extern OwnedBrush g_brush_panel;
extern OwnedBrush g_brush_column;
extern OwnedBrush g_brush_header;
extern OwnedBrush g_brush_field;
extern HWND g_tooltip;
extern OwnedFont g_font_normal;
extern OwnedFont g_font_small;
extern OwnedFont g_font_title;
extern OwnedFont g_font_strong;
extern OwnedFont g_font_display;
extern OwnedImageList g_game_images;
extern std::vector<HWND> g_controls;
extern std::vector<std::pair<HWND, HWND>> g_detail_pairs; // (label, field) for 200 … 209
extern HWND g_status_label;
extern HWND g_progress_bar;
extern HWND g_preview_large;
extern HWND g_preview_thumb;
extern bool g_animations_enabled;

// Layout state.
struct LayoutEntry {
    RECT rect{};
    bool placed = false;
    bool shown = false;
    bool visited = false;
};

struct SplitterDrag {
    bool dragging = false;
    int grab_offset = 0;
    int pointer_x = 0;
    bool pointer_moved = false;
    bool timer_pending = false;
};

// What the window showed at the last repaint decision.
struct ViewState {
    HWND window = nullptr;
    int client_width = 0;
    int client_height = 0;
    int details_width = 0;
    bool library_bound = false;
    int platform_count = 0;
    std::string platform_name;
    bool rows_empty = true;
    bool game_selected = false;
    bool platform_settings_shown = false;
    bool anomaly_filter = false;
    bool search_has_text = false;
    bool handheld_bound = false;
    bool task_running = false;
    bool operator==(ViewState const&) const = default;
};

extern int g_details_width;
extern std::map<HWND, LayoutEntry> g_layout;
extern std::vector<HWND> g_shown_controls;
extern LayoutMetrics g_metrics;
extern SplitterDrag g_splitter;
extern TabUnderline g_tab_underline;
extern int g_pane_mode;
extern int g_pane_signature;
extern std::optional<ViewState> g_last_view_state;

// Animation state.
extern std::map<HWND, HoverFade> g_hover_fades;
extern UINT_PTR g_animation_timer;

// Monotonic milliseconds.
std::int64_t now_ms();

// A child of the main window by control id (null when there is none).
HWND control(int id);

// Both a platform and a game are selected.
bool game_is_selected();

} // namespace vorn::ui
