/*
 * Defines the state shared by the window code, with small helpers that read it. Selections start
 * at -1 and window handles at null, so both helpers that depend on them give a defined answer
 * before a window or a selection exists.
 */
#include "ui/win/window_state.hpp"

// GDI+ needs the full Windows headers and the COM types first.
#include <objidl.h>

#include <gdiplus.h>

#include <chrono>

#include "ui/win/guard.hpp"

namespace vorn::ui {

HWND g_main_window = nullptr;
std::filesystem::path g_library_root;
std::shared_ptr<vorn::device::Session> g_session;
std::vector<vorn::Document> g_platforms;
int g_selected_platform = -1;
int g_selected_game = -1;
bool g_cover_wall_shown = false;
bool g_anomaly_filter = false;
bool g_platform_settings_shown = false;
bool g_platform_launch_tab = false;
int g_detail_tab = 0;
bool g_dirty = false;
bool g_save_failed = false;
bool g_updating_lists = false;

// A std::thread that is still joinable when it is assigned over or destroyed calls std::terminate,
// so join or detach it first.
std::thread g_task_thread;
bool g_task_running = false;
bool g_task_quiet = false;
bool g_task_cancellable = false;
// Atomic so that one thread can set it while another polls it; the plain flags beside it give no
// such guarantee.
std::atomic<bool> g_cancel_requested{false};

int g_dpi = 96;
std::unique_ptr<Gdiplus::Bitmap> g_logo;
OwnedBrush g_brush_white;
OwnedBrush g_brush_panel;
OwnedBrush g_brush_column;
OwnedBrush g_brush_header;
OwnedBrush g_brush_field;
HWND g_tooltip = nullptr;
OwnedFont g_font_normal;
OwnedFont g_font_small;
OwnedFont g_font_title;
OwnedFont g_font_strong;
OwnedFont g_font_display;
OwnedImageList g_game_images;
std::vector<HWND> g_controls;
std::vector<std::pair<HWND, HWND>> g_detail_pairs;
HWND g_status_label = nullptr;
HWND g_progress_bar = nullptr;
HWND g_preview_large = nullptr;
HWND g_preview_thumb = nullptr;
bool g_animations_enabled = true;

int g_details_width = 420;
std::map<HWND, LayoutEntry> g_layout;
std::vector<HWND> g_shown_controls;
LayoutMetrics g_metrics;
SplitterDrag g_splitter;
TabUnderline g_tab_underline;
int g_pane_mode = -1;
int g_pane_signature = 0;
// Stays empty until a state is recorded, and an empty optional compares unequal to every
// ViewState.
std::optional<ViewState> g_last_view_state;

std::map<HWND, HoverFade> g_hover_fades;
UINT_PTR g_animation_timer = 0;

namespace faults {
std::function<void(UINT message)> before_message;
std::function<void()> before_paint;
} // namespace faults

// The steady clock ignores changes to the system time, so only differences between two results
// mean anything.
std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

HWND control(int id) {
    return g_main_window != nullptr ? GetDlgItem(g_main_window, id) : nullptr;
}

// Tests only for the -1 sentinel. An index can still lie past the end of a table, so check its
// size before indexing.
bool game_is_selected() {
    return g_selected_platform >= 0 && g_selected_game >= 0;
}

} // namespace vorn::ui
