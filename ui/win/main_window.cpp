/*
 * Turns the main window's messages into calls on the lists, covers, details pane, splitter and
 * tasks. main_wnd_proc wraps handle, which either answers a message or breaks out of its switch to
 * default processing; commands, timers and notifications are sorted further by id or code. Results
 * of background work arrive as WM_APP messages and so are handled on the window's own thread.
 * Handlers that change the selection or close the window first call commit_edits and stop when it
 * returns false. Creation fills the shared window state, and destruction ends the workers and
 * joins the task thread before it releases the handheld.
 */
#include "ui/win/main_window.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "device/session.hpp"
#include "device/win/shell_storage.hpp"
#include "ui/control_ids.hpp"
#include "ui/drop_rules.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/commands.hpp"
#include "ui/win/conflicts.hpp"
#include "ui/win/construction.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/errors.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/menus.hpp"
#include "ui/win/package_selection.hpp"
#include "ui/win/painting.hpp"
#include "ui/win/progress_panel.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/status_jobs.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/themed_controls.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

// GDI+ for the logo's release at destruction.
#include <objidl.h>

#include <gdiplus.h>

namespace vorn::ui {

namespace {

// Everything the window built, let go when creation fails half way.
void forget_window_objects() {
    // Also runs at WM_NCDESTROY for a window that was built completely: its children are gone by
    // then, and the handles kept here would be stale.
    g_controls.clear();
    g_detail_pairs.clear();
    g_layout.clear();
    g_shown_controls.clear();
    g_last_view_state.reset();
    g_status_label = g_progress_bar = g_preview_large = g_preview_thumb = g_tooltip = nullptr;
    g_hover_fades.clear();
    g_animation_timer = 0;
    g_logo.reset();
    forget_detail_state();
}

// The handle is stored before on_create runs, so that code can already reach the window through
// g_main_window. An exception is turned into -1 here, on which Windows destroys the half-built
// window; it does not reach the warning box of main_wnd_proc.
LRESULT on_create_message(HWND window) {
    g_main_window = window;
    try {
        on_create();
        return 0;
    } catch (...) {
        // Creation fails without a message; the caller's CreateWindowExW returns null. A worker
        // started before the failure is stopped and joined here.
        stop_status_worker();
        forget_window_objects();
        return -1;
    }
}

// Whatever can still use the window state or the handheld ends first; only then are the session
// and the logo released. PostQuitMessage ends the message loop once this handler has returned.
void on_destroy() {
    if (g_animation_timer != 0) {
        KillTimer(g_main_window, timer_animation);
        g_animation_timer = 0;
    }
    clear_tile_cache();
    stop_all_animations();
    // The workers end before the task thread is joined and before the handheld is released:
    // the file-status worker first, then the cover loaders.
    stop_status_worker();
    stop_cover_loader_threads();
    forget_covers();
    // A task waiting for the user's choice of games gets its answer before it is joined.
    drop_package_selections();
    shut_down_tasks();
    forget_game_rows();
    // Not joinable when no task was started or the last one has been joined already; a join would
    // throw then.
    if (g_task_thread.joinable()) {
        g_task_thread.join();
    }
    g_session.reset();
    // A GDI+ object must be deleted before GDI+ is shut down, so the logo is not left to the
    // static destructors.
    g_logo.reset();
    PostQuitMessage(0);
}

void on_paint(HWND window) {
    guarded_paint(window, [](HDC dc, RECT const& area) {
        if (faults::before_paint) {
            faults::before_paint();
        }
        BufferedPaint buffer(dc, area);
        paint_main_window(buffer.dc());
    });
}

// During a task the window stays open: the request only raises the cancel flag and says so in the
// status line, and the user has to close again after the task has ended. Without a task the window
// goes only when the pending edits could be committed.
void on_close(HWND window) {
    if (g_task_running) {
        // Raised for a task that is not cancellable too; only the wording of the status text
        // differs.
        g_cancel_requested.exchange(true);
        set_status_text(g_status_label,
                        g_task_cancellable ? "正在停止任务，请稍后关闭" : "正在完成当前操作，请稍后关闭");
        return;
    }
    if (commit_edits(true)) {
        DestroyWindow(window);
    }
}

void on_setting_change() {
    // The message is not examined for which setting changed, so the animation switch is read again
    // each time. When it is off now, animations already running are stopped at once.
    read_animation_setting();
    if (!g_animations_enabled) {
        stop_all_animations();
    }
}

LRESULT on_min_max_info(HWND window, LPARAM lparam) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    UINT dpi = GetDpiForWindow(window);
    // The minimum follows the DPI of the window itself. GetDpiForWindow gives 0 for a handle it
    // does not accept, and g_dpi takes its place then.
    Size minimum = minimum_window_size(dpi == 0 ? g_dpi : static_cast<int>(dpi));
    info->ptMinTrackSize.x = minimum.width;
    info->ptMinTrackSize.y = minimum.height;
    return 0;
}

LRESULT on_draw_item(DRAWITEMSTRUCT const& item) {
    if (item.CtlType == ODT_COMBOBOX) {
        draw_combo_item(item);
    } else if (item.CtlType == ODT_BUTTON) {
        draw_owner_button(item);
    } else if (item.CtlType == ODT_LISTBOX && item.CtlID == id_platform_list) {
        draw_platform_item(item);
    }
    return TRUE;
}

// Windows asks for the height of fixed-height owner-drawn items once, while the control is being
// created, so g_dpi must be right before the children are built. Other controls get default
// processing.
LRESULT on_measure_item(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
    if (item->CtlType == ODT_LISTBOX && item->CtlID == id_platform_list) {
        item->itemHeight = static_cast<UINT>(scale(42, g_dpi));
        return TRUE;
    }
    if (item->CtlType == ODT_COMBOBOX) {
        item->itemHeight = static_cast<UINT>(scale(30, g_dpi));
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Only raises the flag; the task has to notice it and end by itself. For a task that is not
// cancellable neither the flag nor the status text changes.
void cancel_running_task() {
    if (!g_task_cancellable) {
        return;
    }
    g_cancel_requested.exchange(true);
    set_status_text(g_status_label, "正在取消…");
}

void clear_search() {
    HWND search = control(id_search);
    // Emptying a single-line edit control sends EN_CHANGE, and on_edit_change then starts the
    // search timer and hides the clear button, so neither is done here.
    SetWindowTextW(search, L"");
    SetFocus(search);
}

void focus_search() {
    if (g_selected_platform < 0) {
        return;
    }
    HWND search = control(id_search);
    SetFocus(search);
    // The range 0 to -1 selects the whole text, so typing replaces the previous search.
    SendMessageW(search, EM_SETSEL, 0, -1);
}

// A folder or file of the bound handheld in Explorer, by its place below the mirror.
void reveal_on_handheld(std::filesystem::path const& mirror_path, bool select) {
    // Uses g_session without a test, so callers check it first. A platform at the library root's
    // subfolder GB becomes the device path GB; the root itself becomes a single dot, which is
    // replaced by the empty text.
    std::filesystem::path const relative = mirror_path.lexically_relative(g_library_root);
    std::string const device_path = relative == "." ? std::string() : generic_utf8(relative);
    std::unique_ptr<device::ShellStorage> storage = device::open_storage(*g_session);
    device::reveal_in_explorer(*storage, device_path, select);
}

// The platform folder in Explorer.
void open_platform_folder() {
    std::optional<std::filesystem::path> root = selected_platform_root();
    if (!root) {
        return;
    }
    // With a handheld bound the root is a path in the mirror, so Explorer is sent to the same
    // place on the device instead.
    if (g_session) {
        reveal_on_handheld(*root, false);
        return;
    }
    ShellExecuteW(g_main_window, L"open", root->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The selected game's ROM file, selected in Explorer. A local file must exist inside the platform
// folder (no links on the way); a failure reaches the warning box.
void reveal_selected_rom() {
    // A failed commit stops the command, so Explorer is not opened for a game whose edits are
    // still pending.
    if (!game_is_selected() || !commit_edits(true)) {
        return;
    }
    // The commit may have replaced the game's table: both are looked up after it.
    vorn::Document const* platform = selected_platform();
    toml::table const* game = selected_game_table();
    if (platform == nullptr || game == nullptr) {
        return;
    }
    if (g_session) {
        reveal_on_handheld(platform->root / utf8_path(string_field(*game, "file")), true);
        return;
    }
    std::filesystem::path full = resolve_in_root(platform->root, string_field(*game, "file"), true);
    // The quotes keep a path with spaces together as one argument.
    std::wstring parameters = L"/select,\"" + full.native() + L"\"";
    ShellExecuteW(g_main_window, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

void on_edit_change(int id) {
    if (id == id_search) {
        // Setting the same timer again restarts its 180 ms, so the search waits for a pause in the
        // typing: changes at 0, 100 and 200 ms lead to one search at about 380 ms.
        SetTimer(g_main_window, timer_search, 180, nullptr);
        // SW_SHOWNA shows the button without activating it, so the typing goes on in the search
        // box.
        ShowWindow(control(id_clear_search), GetWindowTextLengthW(control(id_search)) > 0 ? SW_SHOWNA : SW_HIDE);
        return;
    }
    if (id == id_game_name || id == id_description || id == id_game_launch || id == id_platform_name ||
        id == id_platform_launch) {
        on_detail_edit_started();
    }
}

// The order of the tests carries the rules. Combo boxes are redrawn on opening and closing at any
// time, then g_updating_lists and g_task_quiet swallow the rest, and text changes are still noted
// during a task. Below the second g_task_running test no task is running, so a new command that
// must not meet one belongs there.
void on_command(WPARAM wparam) {
    int id = LOWORD(wparam);
    int code = HIWORD(wparam);
    // Relies on the ids from id_launch_mode to id_core being one unbroken range that holds only
    // the launch choices.
    if (id >= id_launch_mode && id <= id_core && (code == CBN_DROPDOWN || code == CBN_CLOSEUP)) {
        InvalidateRect(control(id), nullptr, FALSE);
        return;
    }
    // Notifications caused by the program's own changes to the controls must not be taken for
    // choices of the user.
    if (g_updating_lists || g_task_quiet) {
        return;
    }
    if (id >= id_launch_mode && id <= id_core && code == CBN_SELCHANGE) {
        if (!g_task_running) {
            apply_launch_choice(id);
        }
        return;
    }
    if (id == id_platform_list && code == LBN_DBLCLK && !g_task_running) {
        // A double click opens the platform settings, after the list has finished its own work.
        PostMessageW(g_main_window, WM_COMMAND, id_platform_settings, 0);
        return;
    }
    if (code == EN_CHANGE) {
        on_edit_change(id);
        return;
    }
    // While a task runs, the cancel command is the only one that still has an effect from here on.
    if (g_task_running) {
        if (id == id_cancel_task) {
            cancel_running_task();
        }
        return;
    }
    if (id == id_platform_list) {
        if (code == LBN_SELCHANGE) {
            on_platform_selection_change();
        }
        return;
    }
    // The details pane is asked first; an id it handles does not reach the switch below.
    if (on_detail_command(id)) {
        return;
    }
    // The notification code no longer matters here: a choice posted by show_list_menu has code 0,
    // the same as BN_CLICKED, so menus and buttons share these cases.
    switch (id) {
    case id_all_games: set_anomaly_filter(false); break;
    case id_anomaly_filter: set_anomaly_filter(true); break;
    case id_clear_search: clear_search(); break;
    case id_find_focus: focus_search(); break;
    case id_open_platform_folder: open_platform_folder(); break;
    case id_locate_rom: reveal_selected_rom(); break;
    case id_list_view:
    case id_cover_wall_view:
        set_view_mode(id == id_cover_wall_view);
        // Written from the flag as set_view_mode left it, not from the id that was asked for.
        write_cover_wall_setting(g_cover_wall_shown);
        break;
    default: dispatch_command(id); break;
    }
}

// Holds a timed action back while the focused window is marked as composing text: the timer is set
// again for another period and the caller must do nothing. Otherwise the timer is killed, which
// makes it fire once only, and the caller goes ahead.
bool busy_for_timer(UINT id, UINT period) {
    HWND focused = GetFocus();
    if (focused != nullptr && GetPropW(focused, L"VornComposing") != nullptr) {
        SetTimer(g_main_window, id, period, nullptr);
        return true;
    }
    KillTimer(g_main_window, id);
    return false;
}

// Windows timers repeat until they are killed. The search, cover and splitter timers are killed
// before their work starts and so act once per request; the autosave and animation timers are left
// to their handlers.
void on_timer(WPARAM id) {
    switch (id) {
    case timer_autosave: on_autosave_timer(); break;
    case timer_search:
        if (!busy_for_timer(timer_search, 180)) {
            on_search_timer();
        }
        break;
    case timer_animation: tick_animations(); break;
    case timer_covers:
        KillTimer(g_main_window, timer_covers);
        apply_loaded_covers();
        break;
    case timer_splitter:
        KillTimer(g_main_window, timer_splitter);
        // Cleared before the drag is applied, so an exception there does not leave the flag
        // standing with no timer behind it.
        g_splitter.timer_pending = false;
        apply_splitter_drag();
        break;
    default: break;
    }
}

// Point and rectangle are both in screen coordinates. A hidden preview still has a rectangle,
// hence the visibility test; the right and bottom edges do not count as inside.
bool drop_point_in(HWND preview, POINT screen) {
    if (preview == nullptr || !IsWindowVisible(preview)) {
        return false;
    }
    RECT r;
    GetWindowRect(preview, &r);
    return PtInRect(&r, screen) != FALSE;
}

// Files dropped on the window. With a game selected, the cover areas take exactly one image; what
// they refuse is said in the warning box. The files themselves go to the adding commands.
void on_drop_files(HDROP drop) {
    // Frees the drop handle on every way out, the early returns included, so no code below may
    // call DragFinish.
    struct Release {
        HDROP drop;
        ~Release() { DragFinish(drop); }
    } release{drop};
    if (g_task_running || selected_platform() == nullptr) {
        return;
    }
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::wstring> paths;
    for (UINT i = 0; i < count; ++i) {
        // The length leaves out the terminating null, so the buffer gets one character more and
        // the resize cuts it off again: a path of 12 characters is read into 13 and ends with size
        // 12.
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        paths.push_back(std::move(path));
    }
    POINT point{};
    DragQueryPoint(drop, &point);
    // DragQueryPoint answers in client coordinates, while the previews are tested on the screen.
    ClientToScreen(g_main_window, &point);
    // A drop on a visible preview ends in this branch even when it is refused, so an image meant
    // as a cover is not added as a game.
    if (game_is_selected() && (drop_point_in(g_preview_large, point) || drop_point_in(g_preview_thumb, point))) {
        // An empty list has no first path to pass, so an empty view stands in for it.
        if (auto refusal = cover_drop_refusal(paths.size(), paths.empty() ? std::wstring_view() : paths[0])) {
            show_error_box(*refusal);
        } else {
            set_media_file(std::filesystem::path(paths[0]), false);
        }
        return;
    }
    add_game_files(std::vector<std::filesystem::path>(paths.begin(), paths.end()));
}

// The item under a right click is selected before its menu opens; false when that must not
// happen (the pending edits could not be committed) and no menu opens.
bool select_item_under(HWND source, POINT client) {
    if (source == control(id_platform_list)) {
        // The low word is the nearest item and a high word other than 0 means that the point lies
        // outside. The comparison with platform_count catches an index that has no platform behind
        // it. With no item hit the selection stays and the menu still opens.
        LRESULT const hit = SendMessageW(source, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        int const index = LOWORD(hit);
        if (HIWORD(hit) == 0 && static_cast<std::size_t>(index) < platform_count()) {
            if (!commit_edits(true)) {
                return false;
            }
            SendMessageW(source, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            // LB_SETCURSEL sends no LBN_SELCHANGE, so it is sent by hand and on_command switches
            // the platform as for a left click. SendMessageW returns only after that, so the menu
            // is built for the new selection.
            SendMessageW(g_main_window, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(source));
        }
        return true;
    }
    if (source == control(id_game_list)) {
        int const row = game_list_row_at(client);
        if (row >= 0) {
            if (!commit_edits(true)) {
                return false;
            }
            // Unlike the list box, the list view reports a selection made by code, through
            // LVN_ITEMCHANGED, so nothing has to be sent here.
            ListView_SetItemState(source, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        return true;
    }
    // Only the cover wall is left at this point, because on_context_menu lets just the three lists
    // through.
    return select_game_row(cover_wall_tile_at(client));
}

// WM_CONTEXTMENU; false when the message gets default processing.
bool on_context_menu(HWND source, LPARAM lparam) {
    bool const lists =
        source == control(id_game_list) || source == control(id_platform_list) || source == control(id_cover_wall);
    if (source == nullptr || !lists) {
        return false;
    }
    POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // A menu asked for by keyboard comes with -1 for both coordinates. It opens near the upper
    // left corner of the list and leaves the selection alone, as there is no point to test.
    bool const keyboard = screen.x == -1 && screen.y == -1;
    if (keyboard) {
        RECT r{};
        GetWindowRect(source, &r);
        screen = POINT{r.left + scale(20, g_dpi), r.top + scale(48, g_dpi)};
    }
    // Counts as handled, so during a task a right click opens no menu and does not move the
    // selection.
    if (g_task_running) {
        return true;
    }
    if (!keyboard) {
        // The lists' hit tests take points in their own client coordinates; the menu opens at the
        // screen point.
        POINT client = screen;
        ScreenToClient(source, &client);
        if (!select_item_under(source, client)) {
            return true;
        }
    }
    show_list_menu(source == control(id_platform_list), screen);
    return true;
}

// The casts hold because each of these structures begins with its NMHDR. The list keeps no cell
// texts of its own: it asks for them by LVN_GETDISPINFOW and hands its keyboard search over by
// LVN_ODFINDITEMW, whose result must go back to it as the row found.
LRESULT on_notify(NMHDR& header) {
    if (header.idFrom != id_game_list) {
        return 0;
    }
    switch (header.code) {
    case LVN_ENDSCROLL: on_list_end_scroll(); return 0;
    case LVN_GETDISPINFOW: fill_game_list_cell(reinterpret_cast<NMLVDISPINFOW&>(header)); return 0;
    case LVN_ODFINDITEMW: return find_game_list_item(reinterpret_cast<NMLVFINDITEMW&>(header));
    case LVN_ITEMCHANGED: on_game_list_item_changed(reinterpret_cast<NMLISTVIEW&>(header)); return 0;
    case NM_DBLCLK: on_game_list_double_click(); return 0;
    case NM_CLICK: on_game_list_click(reinterpret_cast<NMITEMACTIVATE&>(header).iItem); return 0;
    default: return 0;
    }
}

void on_dpi_changed(HWND window, WPARAM wparam, LPARAM lparam) {
    reset_list_smooth_scroll();
    // Set before the fonts, the covers and the layout are renewed, since they are to follow the
    // new scale.
    g_dpi = HIWORD(wparam);
    update_fonts();
    reset_cover_loader();
    request_preview_cover();
    auto const* suggested = reinterpret_cast<RECT const*>(lparam);
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos leads to WM_SIZE only when the size changes; the layout runs here as well, so
    // the new scale is applied in either case.
    layout_main_window(false);
    if (g_cover_wall_shown) {
        update_cover_wall_scroll(-1, false, false);
    }
}

// The wheel over a view that does not have the focus reaches the main window.
bool on_mouse_wheel(WPARAM wparam, LPARAM lparam) {
    // With Shift or Ctrl held the message is left to default processing.
    if ((GET_KEYSTATE_WPARAM(wparam) & (MK_SHIFT | MK_CONTROL)) != 0) {
        return false;
    }
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, so the point
    // goes to WindowFromPoint unchanged.
    POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    HWND under = WindowFromPoint(point);
    int delta = GET_WHEEL_DELTA_WPARAM(wparam);
    if (under != nullptr && under == control(id_game_list)) {
        return wheel_scroll_game_list(delta);
    }
    if (under != nullptr && under == control(id_cover_wall)) {
        return wheel_scroll_cover_wall(delta);
    }
    return false;
}

LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (faults::before_message) {
        faults::before_message(message);
    }
    switch (message) {
    case WM_CREATE: return on_create_message(window);
    case WM_DESTROY: on_destroy(); return 0;
    case WM_NCDESTROY:
        // The last message of the window. g_main_window stays set until here because on_destroy
        // still uses it.
        forget_window_objects();
        g_main_window = nullptr;
        break;
    case WM_SIZE:
        // A minimised window has no client area worth the name, and a layout for it would squeeze
        // the children to nothing.
        if (wparam != SIZE_MINIMIZED) {
            layout_main_window(false);
        }
        return 0;
    case WM_PAINT: on_paint(window); return 0;
    // Reports the background as erased, so Windows does not clear the window before on_paint draws
    // it through the buffer; clearing it first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE: on_close(window); return 0;
    case WM_SETTINGCHANGE: on_setting_change(); break;
    case WM_CANCELMODE:
        if (g_splitter.dragging) {
            // Ends the drag before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED
            // at once, which calls end_splitter_drag a second time, so that function must bear a
            // call with no drag going on.
            end_splitter_drag();
            ReleaseCapture();
        }
        break;
    case WM_SETCURSOR:
        if (splitter_set_cursor(lparam)) {
            return TRUE;
        }
        break;
    case WM_GETMINMAXINFO: return on_min_max_info(window, lparam);
    case WM_DRAWITEM: return on_draw_item(*reinterpret_cast<DRAWITEMSTRUCT const*>(lparam));
    case WM_MEASUREITEM: return on_measure_item(window, message, wparam, lparam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        // The result is the brush for the control's background and must reach Windows as it is.
        return child_colours(message, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_NOTIFY: return on_notify(*reinterpret_cast<NMHDR*>(lparam));
    case WM_APP + app_progress: on_progress_message(); return 0;
    case WM_APP + app_task_result: on_task_result(reinterpret_cast<tasks::TaskResult*>(lparam)); return 0;
    case WM_APP + app_platforms_changed: on_platforms_changed(); return 0;
    case WM_APP + app_package_selection: on_package_selection(wparam, lparam); return 0;
    case WM_APP + app_import_conflict: on_conflict_question(lparam); return 0;
    case WM_APP + app_covers_loaded: on_covers_loaded(); return 0;
    case WM_APP + app_file_status: on_status_results(); return 0;
    case WM_CONTEXTMENU:
        // The file fields are asked first; the lists get the message only when it was not for one
        // of those.
        if (on_file_field_context_menu(reinterpret_cast<HWND>(wparam), lparam) ||
            on_context_menu(reinterpret_cast<HWND>(wparam), lparam)) {
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        if (on_mouse_wheel(wparam, lparam)) {
            return 0;
        }
        break;
    case WM_COMMAND: on_command(wparam); return 0;
    case WM_TIMER: on_timer(wparam); return 0;
    case WM_LBUTTONDOWN: splitter_button_down(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); return 0;
    case WM_MOUSEMOVE: splitter_mouse_move(GET_X_LPARAM(lparam)); return 0;
    case WM_LBUTTONUP: splitter_button_up(GET_X_LPARAM(lparam)); return 0;
    // Losing the capture to another window ends the drag too, since the release of the button may
    // then never arrive here.
    case WM_CAPTURECHANGED: end_splitter_drag(); return 0;
    case WM_DROPFILES: on_drop_files(reinterpret_cast<HDROP>(wparam)); return 0;
    case WM_DPICHANGED: on_dpi_changed(window, wparam, lparam); return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A failure of a handler is shown in the warning box (any standard exception) and the message
    // then gets default processing; nothing leaves this frame. The drop handler releases its
    // handle itself, also when it fails.
    auto fallback = [&]() -> LRESULT { return DefWindowProcW(window, message, wparam, lparam); };
    // Windows calls this procedure, and no C++ exception may pass through its frames. The outer
    // layer is for what the inner catch does not take: exceptions not derived from std::exception,
    // and one thrown by show_error_box itself.
    return no_throw(
        [&]() -> LRESULT {
            try {
                return handle(window, message, wparam, lparam);
            } catch (std::exception const& error) {
                show_error_box(exception_text(error));
                return fallback();
            }
        },
        fallback);
}

} // namespace vorn::ui
