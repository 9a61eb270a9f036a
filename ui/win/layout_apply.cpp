/*
 * Turns the program's state into positions, visibility and texts of the main window's children.
 * layout_main_window gathers the globals into ViewInputs, has compute_layout work out the page,
 * translates its keys to windows in g_layout and lets apply_layout move only what differs. It then
 * repaints if a child changed or the view state is no longer the last one recorded. A splitter
 * drag runs through the same path with dragging set, which skips the state updates at the end; its
 * mouse moves are gathered in g_splitter and applied from there.
 */
#include "ui/win/layout_apply.hpp"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "ui/control_ids.hpp"
#include "ui/layout.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/painting.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace {

// Layout keys are control ids, a few special keys, or negative numbers for the detail fields. The
// result may be null, so callers that need a window must check.
HWND window_of_key(int key) {
    switch (key) {
    case key_status_line: return g_status_label;
    case key_progress_bar: return g_progress_bar;
    case key_preview_large: return g_preview_large;
    case key_preview_thumb: return g_preview_thumb;
    default: break;
    }
    if (key < 0) {
        // The key −(first_field_id + 2) gives index 2. A key that falls short of the first field
        // turns into a huge unsigned index and fails the bounds check.
        std::size_t index = static_cast<std::size_t>(-key - first_field_id);
        return index < g_detail_pairs.size() ? g_detail_pairs[index].first : nullptr;
    }
    return control(key);
}

// A client rectangle starts at 0, 0, so its right and bottom are the width and height.
int client_units(bool width) {
    RECT client;
    GetClientRect(g_main_window, &client);
    return to_units(width ? client.right : client.bottom, g_dpi);
}

// Everything the layout depends on is read here, so compute_layout receives it as plain values. A
// new input to the layout has to be filled in here too.
ViewInputs view_inputs(bool dragging) {
    RECT client;
    GetClientRect(g_main_window, &client);
    ViewInputs in;
    in.client_width_px = client.right;
    in.client_height_px = client.bottom;
    in.dpi = g_dpi;
    in.requested_details_width = g_details_width;
    in.dragging = dragging;
    in.library_bound = !g_library_root.empty();
    in.handheld_bound = g_session != nullptr;
    in.platform_selected = in.library_bound && g_selected_platform >= 0;
    in.game_selected = game_is_selected();
    in.platform_settings_shown = g_platform_settings_shown;
    in.platform_launch_tab = g_platform_launch_tab;
    in.detail_tab = g_detail_tab;
    in.cover_wall_shown = g_cover_wall_shown;
    in.rows_empty = rows_empty();
    in.search_has_text = GetWindowTextLengthW(control(id_search)) > 0;
    in.dirty = g_dirty;
    in.save_failed = g_save_failed;
    in.task_running = g_task_running;
    in.task_quiet = g_task_quiet;
    in.task_cancellable = g_task_cancellable;
    in.launch_mode = g_launch_mode;
    LRESULT emulator = SendMessageW(control(id_emulator), CB_GETCURSEL, 0, 0);
    // CB_ERR means that nothing is selected; it is ruled out before the value is used as an item
    // index.
    in.emulator_is_retroarch = emulator != CB_ERR && is_retroarch_item(static_cast<int>(emulator));
    int i = 0;
    // The heights are measured from the windows in this fixed order, which gives the array its
    // indices: 0 launch mode, 1 emulator, 2 core. A missing combo box leaves a height of 0.
    for (int id : {id_launch_mode, id_emulator, id_core}) {
        RECT r{};
        if (HWND combo = control(id)) {
            GetWindowRect(combo, &r);
        }
        in.combo_heights_px[static_cast<std::size_t>(i++)] = r.bottom - r.top;
    }
    in.scroll_bar_width_px = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(g_dpi));
    return in;
}

// Keeps the layout's order and drops keys that have no window.
std::vector<HWND> shown_windows(Layout const& layout) {
    std::vector<HWND> windows;
    for (int key : layout.shown) {
        if (HWND window = window_of_key(key)) {
            windows.push_back(window);
        }
    }
    return windows;
}

// A snapshot of what the page shows, kept in g_last_view_state so that a later pass can tell
// whether a repaint is needed.
ViewState present_view_state() {
    RECT client;
    GetClientRect(g_main_window, &client);
    ViewState s;
    s.window = g_main_window;
    s.client_width = to_units(client.right, g_dpi);
    s.client_height = to_units(client.bottom, g_dpi);
    s.details_width = g_details_width;
    s.library_bound = !g_library_root.empty();
    s.platform_count = static_cast<int>(platform_count());
    s.platform_name = selected_platform_name();
    s.rows_empty = rows_empty();
    s.game_selected = game_is_selected();
    s.platform_settings_shown = g_platform_settings_shown;
    s.anomaly_filter = g_anomaly_filter;
    s.search_has_text = GetWindowTextLengthW(control(id_search)) > 0;
    s.handheld_bound = g_session != nullptr;
    s.task_running = g_task_running;
    return s;
}

void set_column_widths(std::array<int, 3> const& widths) {
    HWND list = control(id_game_list);
    for (int i = 0; i < 3; ++i) {
        int width = widths[static_cast<std::size_t>(i)];
        // Setting a width makes the list redraw, so columns that already fit are left alone.
        if (ListView_GetColumnWidth(list, i) != width) {
            ListView_SetColumnWidth(list, i, width);
        }
    }
}

// The pane mode is −1 without a tabbed pane, 0 for a game's details and 1 for the platform
// settings. The underline glides only between tabs of the same pane; when the pane changes, a task
// runs or animations are off, it jumps.
void update_tab_underline() {
    int mode = -1;
    if (g_selected_platform >= 0 && (g_platform_settings_shown || game_is_selected())) {
        mode = g_platform_settings_shown ? 1 : 0;
    }
    float tab = static_cast<float>(g_platform_settings_shown ? (g_platform_launch_tab ? 1 : 0) : g_detail_tab);
    if (g_animations_enabled && mode == g_pane_mode && !g_task_running) {
        if (tab != g_tab_underline.to) {
            std::int64_t now = now_ms();
            // The position is taken before the target and start time are overwritten, so a change
            // during a glide continues from where the line is now. If it has reached 1.2 on the
            // way from 0 to 2 and tab 1 is chosen, it runs from 1.2 back to 1.
            g_tab_underline.from = static_cast<float>(tab_underline_position(g_tab_underline, now));
            g_tab_underline.to = tab;
            g_tab_underline.start_ms = now;
            g_tab_underline.running = true;
            start_animation_timer();
        } else if (g_tab_underline.running) {
            start_animation_timer();
        }
    } else {
        g_tab_underline.from = g_tab_underline.to = tab;
        g_tab_underline.running = false;
    }
    // Stored last, since the test above compares the new mode with that of the previous pass.
    g_pane_mode = mode;
}

void update_pane_signature() {
    // Packs the tab and three flags into one number to compare: detail tab 1 with the platform
    // settings and their launch tab shown gives 1 + 4 + 16 = 21. The detail tab has the two low
    // bits to itself, so it must stay below 4.
    int signature = g_detail_tab | (g_platform_settings_shown ? 1 << 2 : 0) | (g_anomaly_filter ? 1 << 3 : 0) |
                    (g_platform_launch_tab ? 1 << 4 : 0);
    if (signature == g_pane_signature) {
        return;
    }
    // Recorded even when no platform is selected; only the repainting depends on one.
    g_pane_signature = signature;
    if (g_selected_platform >= 0) {
        invalidate_tab_indicator();
        for (int id :
             {id_all_games, id_anomaly_filter, id_tab_basic, id_tab_media, id_tab_launch, id_platform_settings}) {
            InvalidateRect(control(id), nullptr, FALSE);
        }
    }
}

} // namespace

// Computes the layout afresh from the present state and moves nothing.
std::vector<HWND> children_shown_by_layout() {
    return shown_windows(compute_layout(view_inputs(false)));
}

// Only the window, its size, the details width, the library binding and the platform count and
// name are compared. States that differ in another field, such as task_running, count as equal.
bool view_state_equal(ViewState const& a, ViewState const& b) {
    return a.window == b.window && a.client_width == b.client_width && a.client_height == b.client_height &&
           a.details_width == b.details_width && a.library_bound == b.library_bound &&
           a.platform_count == b.platform_count && a.platform_name == b.platform_name;
}

namespace {

// One planned SetWindowPos call. The rectangle is in the parent's client coordinates, and the
// flags tell which parts of it apply.
struct Change {
    HWND window;
    RECT rect;
    UINT flags;
};

// A pass that shows or hides children changes the page. Left to themselves, some children draw
// their frames as soon as they move, each child paints when its turn comes, and the parent only
// once the posted messages are through (a task posts its progress as fast as the window takes
// it): for a while the screen would show new children over the old page, or old ones over the new.
// So the new page is painted first, the batch moves the children without drawing, and the pass
// ends by painting them all at once.
bool changes_page(std::map<HWND, LayoutEntry> const& layout, HWND parent, bool dragging) {
    if (dragging || !IsWindowVisible(parent)) {
        return false;
    }
    return std::any_of(layout.begin(), layout.end(), [](auto const& item) {
        auto const& [window, entry] = item;
        // The style bit tells the child's own state; IsWindowVisible would also be false for a
        // shown child of a hidden parent.
        return entry.visited && IsWindow(window) &&
               entry.shown != ((GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0);
    });
}

// Paints the parent's page for the present state, also under the children that the batch moves,
// shows or hides (a client DC without the clipping of children); those that stay as they are keep
// their pixels. While the children then paint one by one the screen shows this page around them.
void paint_page_under(HWND parent, std::vector<Change> const& changes) {
    HDC dc = GetDCEx(parent, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (dc == nullptr) {
        return;
    }
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        bool changing = std::any_of(changes.begin(), changes.end(), [&](Change const& c) { return c.window == child; });
        if (!changing && IsWindowVisible(child)) {
            RECT r;
            GetWindowRect(child, &r);
            // From the screen to the parent's client area; the RECT is passed as its two corner
            // points.
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
            ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        }
    }
    RECT client;
    GetClientRect(parent, &client);
    try {
        // The buffer ends with the try block, so its copy reaches the device context before
        // ReleaseDC.
        BufferedPaint buffer(dc, client);
        paint_main_window(buffer.dc());
    } catch (...) {
        // As in WM_PAINT, a failed painting is dropped; the repaint that follows tries again.
    }
    ReleaseDC(parent, dc);
}

} // namespace

// Returns true when at least one child was moved, sized, shown or hidden. Windows that no longer
// exist are skipped.
bool apply_layout(std::map<HWND, LayoutEntry> const& layout, HWND parent, bool dragging) {
    std::vector<Change> changes;
    for (auto const& [window, entry] : layout) {
        if (!IsWindow(window)) {
            continue;
        }
        RECT present;
        GetWindowRect(window, &present);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&present), 2);
        // An entry without a place keeps its present rectangle, so only its visibility can change.
        RECT target = entry.placed ? entry.rect : present;
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (dragging ? SWP_DEFERERASE : 0);
        bool moved = target.left != present.left || target.top != present.top;
        bool sized = target.right - target.left != present.right - present.left ||
                     target.bottom - target.top != present.bottom - present.top;
        if (!moved) {
            flags |= SWP_NOMOVE;
        }
        if (!sized) {
            flags |= SWP_NOSIZE;
        }
        // Old pixels do not fit a new size, so the child is painted anew. A plain move outside a
        // drag may copy them along.
        if (sized || (moved && dragging)) {
            flags |= SWP_NOCOPYBITS;
        }
        bool visible = (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
        if (entry.visited && entry.shown != visible) {
            flags |= entry.shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
        }
        // Neither moved, sized, shown nor hidden: nothing to do. A child that only moved lacks
        // SWP_NOMOVE and stays in the list.
        if ((flags & (SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) == (SWP_NOMOVE | SWP_NOSIZE)) {
            continue;
        }
        changes.push_back({window, target, flags});
    }
    if (changes.empty()) {
        return false;
    }
    // Asked before the batch runs, because afterwards each child's visibility already matches the
    // layout.
    bool page = changes_page(layout, parent, dragging);
    if (page) {
        paint_page_under(parent, changes);
        for (Change& c : changes) {
            c.flags |= SWP_NOREDRAW;
        }
    }
    bool batched = false;
    if (HDWP batch = BeginDeferWindowPos(static_cast<int>(changes.size()))) {
        batched = true;
        for (Change const& c : changes) {
            // Each call may return a different handle, which the next one must use. After a null
            // the batch is lost and must not be ended.
            batch = DeferWindowPos(batch, c.window, nullptr, c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                                   c.rect.bottom - c.rect.top, c.flags);
            if (batch == nullptr) {
                batched = false;
                break;
            }
        }
        if (batched && !EndDeferWindowPos(batch)) {
            batched = false;
        }
    }
    // The changes are made one by one instead. Their rectangles are absolute, so repeating one
    // that already took effect does no harm.
    if (!batched) {
        for (Change const& c : changes) {
            SetWindowPos(c.window, nullptr, c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                         c.rect.bottom - c.rect.top, c.flags);
        }
    }
    // SWP_NOREDRAW left nothing marked for painting, so the visible children, their frames and the
    // parent are invalidated by hand. The painting itself comes later, at the latest with
    // RDW_UPDATENOW in layout_main_window.
    if (page) {
        for (Change const& c : changes) {
            if ((GetWindowLongPtrW(c.window, GWL_STYLE) & WS_VISIBLE) != 0) {
                RedrawWindow(c.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
            }
        }
        InvalidateRect(parent, nullptr, FALSE);
    }
    return true;
}

// Does nothing until both the main window and the status label exist. While dragging, only
// positions, texts, column widths and the strip to repaint are dealt with.
void layout_main_window(bool dragging) {
    if (g_main_window == nullptr || g_status_label == nullptr) {
        return;
    }
    // Both are rebuilt from nothing, so no entry of an earlier page survives.
    g_layout.clear();
    g_shown_controls.clear();
    Layout layout = compute_layout(view_inputs(dragging));
    g_metrics = layout.metrics;

    if (!dragging && !g_library_root.empty()) {
        set_text_if_changed(control(id_library_location), library_display_name());
    }
    for (auto const& [key, text] : layout.texts) {
        set_text_if_changed(window_of_key(key), widen_utf8(text));
    }
    if (layout.search_right_margin) {
        HWND search = control(id_search);
        int margin = scale(*layout.search_right_margin, g_dpi);
        // The high word of the answer is the right margin in pixels; it is set only when it
        // differs.
        if (HIWORD(SendMessageW(search, EM_GETMARGINS, 0, 0)) != margin) {
            SendMessageW(search, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, margin));
        }
    }
    g_shown_controls = shown_windows(layout);
    for (auto const& [key, rect] : layout.placed) {
        if (HWND window = window_of_key(key)) {
            LayoutEntry& entry = g_layout[window];
            entry.rect = to_win_rect(rect);
            entry.placed = true;
        }
    }
    // Each window in g_controls gets an entry even if the layout does not place it, so that it can
    // be hidden. Windows outside g_controls stay unvisited: they are moved, but their visibility
    // is left alone.
    for (HWND child : g_controls) {
        LayoutEntry& entry = g_layout[child];
        entry.shown = std::find(g_shown_controls.begin(), g_shown_controls.end(), child) != g_shown_controls.end();
        entry.visited = true;
    }
    // apply_layout works this out for itself too, but after it has run the answer would be false,
    // and the end of this pass still needs it.
    bool page = changes_page(g_layout, g_main_window, dragging);
    bool changed = apply_layout(g_layout, g_main_window, dragging);

    if (layout.column_widths_px) {
        set_column_widths(*layout.column_widths_px);
    }
    if (dragging) {
        if (layout.drag_invalidation) {
            RECT area = to_win_rect(*layout.drag_invalidation);
            InvalidateRect(g_main_window, &area, FALSE);
        }
        return;
    }
    update_tab_underline();
    update_pane_signature();
    update_platform_accent();

    ViewState present = present_view_state();
    // The repaint is skipped only if no child changed and the state equals the last one recorded;
    // the first pass has none and always repaints.
    if (!changed && g_last_view_state && *g_last_view_state == present) {
        return;
    }
    g_last_view_state = present;
    InvalidateRect(g_main_window, nullptr, FALSE);
    if (page) {
        // Its controls are painted with the enabled states of the new state, not first with the old.
        update_command_states();
        // Without RDW_INVALIDATE this marks nothing new; it paints at once what is already pending
        // in the window and its children.
        RedrawWindow(g_main_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

// Splitter -------------------------------------------------------------------------------------

void invalidate_splitter() {
    Rect strip = splitter_strip(g_metrics);
    RECT area = unit_rect(strip.left, strip.top, strip.right, strip.bottom);
    InvalidateRect(g_main_window, &area, FALSE);
}

// The low word of WM_SETCURSOR's lparam is the hit-test code. True means that the resize cursor
// has been set.
bool splitter_set_cursor(LPARAM lparam) {
    if (LOWORD(lparam) != HTCLIENT || g_selected_platform < 0) {
        return false;
    }
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(g_main_window, &cursor);
    if (!splitter_strip(g_metrics).contains(to_units(cursor.x, g_dpi), to_units(cursor.y, g_dpi))) {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    return true;
}

void splitter_button_down(int x, int y) {
    int ux = to_units(x, g_dpi);
    if (g_selected_platform < 0 || !splitter_strip(g_metrics).contains(ux, to_units(y, g_dpi))) {
        return;
    }
    g_splitter.dragging = true;
    // Keeps the grabbed point under the pointer: with the splitter's left edge at 600 and the
    // press at 603, the offset is 3.
    g_splitter.grab_offset = ux - g_metrics.splitter_left;
    begin_wall_splitter_drag();
    // With the capture, moves and the button release arrive even when the pointer leaves the
    // window.
    SetCapture(g_main_window);
    invalidate_splitter();
}

// Only records the pointer. Layout runs from the timer, so a burst of mouse messages costs one
// pass instead of one each.
void splitter_mouse_move(int x) {
    if (!g_splitter.dragging) {
        return;
    }
    g_splitter.pointer_x = to_units(x, g_dpi);
    g_splitter.pointer_moved = true;
    if (!g_splitter.timer_pending) {
        g_splitter.timer_pending = SetTimer(g_main_window, timer_splitter, 10, nullptr) != 0;
        // No timer could be had, so this move is applied at once.
        if (!g_splitter.timer_pending) {
            apply_splitter_drag();
        }
    }
}

void apply_splitter_drag() {
    if (!g_splitter.dragging || !g_splitter.pointer_moved) {
        return;
    }
    // Cleared before the work, so a call without a new move in between returns straight away.
    g_splitter.pointer_moved = false;
    int width = dragged_details_width(client_units(true), g_splitter.pointer_x, g_splitter.grab_offset);
    // Compared with the width last laid out, so moves that leave it unchanged cost no layout.
    if (width != g_metrics.details_width) {
        g_details_width = width;
        layout_main_window(true);
    }
}

// May be called at any time; without a drag it does nothing.
void end_splitter_drag() {
    if (!g_splitter.dragging) {
        return;
    }
    // The last recorded move is applied while dragging is still set, since apply_splitter_drag
    // ignores it afterwards.
    apply_splitter_drag();
    KillTimer(g_main_window, timer_splitter);
    g_splitter.timer_pending = false;
    g_splitter.dragging = false;
    invalidate_splitter();
    if (g_preview_large != nullptr && IsWindowVisible(g_preview_large)) {
        InvalidateRect(g_preview_large, nullptr, FALSE);
    }
    end_wall_splitter_drag();
}

void splitter_button_up(int x) {
    if (!g_splitter.dragging) {
        return;
    }
    g_splitter.pointer_x = to_units(x, g_dpi);
    g_splitter.pointer_moved = true;
    end_splitter_drag();
    // ReleaseCapture sends WM_CAPTURECHANGED. The drag is already over by then, so a call to
    // end_splitter_drag from there would return at once.
    ReleaseCapture();
}

// WM_SETREDRAW only switches drawing back on; what changed in the meantime appears through the
// invalidation that follows. A null window is left alone.
EndRedrawGuard::~EndRedrawGuard() {
    if (window_ != nullptr) {
        SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(window_, nullptr, nullptr, RDW_FRAME | RDW_NOERASE | RDW_INVALIDATE);
    }
}

} // namespace vorn::ui
