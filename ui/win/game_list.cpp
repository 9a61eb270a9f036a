/*
 * Turns the selected platform's status table into the filtered rows of the game list, and keeps
 * the platform list, the selected game and the accent bar in step with them. A change of platform,
 * search text or anomaly filter first commits the open edits and then ends in `rebuild_rows`,
 * which filters again, settles the selection and lays the window out. The list view stores no
 * texts of its own: it asks `fill_game_list_cell`, which reads `g_rows` and the selected
 * platform's table. Changes made to the lists by code stand inside an `UpdatingLists` scope, so
 * that the notifications they cause are not taken for the user's actions.
 */
#include "ui/win/game_list.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/document.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/status_jobs.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

// Keyed by platform root. `rebuild_rows` makes a missing table when its platform is shown.
StatusTables g_status_tables;
// Indexes into the current table's `rows`, in list order: with {4, 9}, list row 1 shows table row
// 9.
std::vector<std::uint64_t> g_rows;
// The root that `g_rows` was last built for, empty when no platform was selected; a difference
// from the selected root tells `rebuild_rows` that the platform changed.
std::filesystem::path g_shown_platform_root;
bool g_filter_rebuild_pending = false;
std::uint64_t g_rows_version = 0;
// Positions count in list rows, so 1.5 lies halfway between rows 1 and 2.
PlatformAccent g_platform_accent;

namespace {

// `g_updating_lists` for the life of a scope.
struct UpdatingLists {
    // A plain flag and not a counter: the end of an inner scope would clear it for the outer one
    // too, so these scopes must not nest.
    UpdatingLists() { g_updating_lists = true; }
    ~UpdatingLists() { g_updating_lists = false; }
    UpdatingLists(UpdatingLists const&) = delete;
    UpdatingLists& operator=(UpdatingLists const&) = delete;
};

// The user's locale decides what matches, ignoring case.
bool locale_contains(std::wstring_view haystack, std::wstring_view needle) {
    int found = 0;
    // The result is the index of the match, so a match at the very start gives 0, and -1 stands
    // for no match or a failure.
    return FindNLSStringEx(LOCALE_NAME_USER_DEFAULT, FIND_FROMSTART | NORM_IGNORECASE, haystack.data(),
                           static_cast<int>(haystack.size()), needle.data(), static_cast<int>(needle.size()), &found,
                           nullptr, nullptr, 0) >= 0;
}

bool ordinal_equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
    // Compares by character code with no locale's rules. A failed comparison returns 0, which
    // counts as not equal.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring search_text() {
    // Room for 256 characters and the terminator; a longer search text is cut there. A missing
    // search box reads as an empty text.
    wchar_t buffer[257] = {};
    HWND search = control(id_search);
    int length = search != nullptr ? GetWindowTextW(search, buffer, 257) : 0;
    return std::wstring(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

// What the platform list holds, as last written here: a refresh compares the labels with these
// instead of reading every item back, each read being two messages through the list's subclasses.
// Empty `box` when unknown (no refresh yet, or an edit of the list failed).
struct PlatformListTexts {
    HWND box = nullptr;
    std::vector<std::wstring> items;
};
PlatformListTexts g_platform_list_texts;

std::wstring list_box_text(HWND box, int index) {
    LRESULT length = SendMessageW(box, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) {
        return {};
    }
    // LB_GETTEXT also writes a terminating null, which the length does not count; the resize below
    // cuts it off again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    LRESULT got = SendMessageW(box, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
    return text;
}

// The details pane loads the selected game's fields (which ask for the preview's cover). The
// window is laid out first, so that what the loading enables and writes paints at once on the page
// it belongs to, and again when the launch page found another mode for its command.
void load_fields_on_page() {
    layout_main_window(false);
    int mode = g_launch_mode;
    load_detail_fields();
    if (g_launch_mode != mode) {
        layout_main_window(false);
    }
}

} // namespace

StatusTables::iterator find_status_table(std::filesystem::path const& platform_root) {
    return g_status_tables.find(platform_root);
}

StatusTable* current_status_table() {
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr) {
        return nullptr;
    }
    auto it = find_status_table(platform->root);
    return it != g_status_tables.end() ? &it->second : nullptr;
}

int row_of_game(std::int64_t game) {
    return row_of_game(g_rows, current_status_table(), game);
}

// With `reset_selection` the selected game becomes the one chosen for the new rows and its fields
// are loaded; without it `g_selected_game` and the loaded fields stay as they are.
// `keep_status_line` leaves the status line's present text alone.
void rebuild_rows(bool reset_selection, bool keep_status_line) {
    HWND list = control(id_game_list);
    bool platform_changed = false;
    bool rows_changed = false;
    bool selection_differs = false;
    int w = -1;
    {
        // The item states set below make the list view send change notifications at once. Without
        // the flag `on_game_list_item_changed` would treat them as clicks, commit edits and load
        // fields in the middle of the rebuild.
        UpdatingLists updating;
        g_filter_rebuild_pending = false;
        std::int64_t old_game = g_selected_game;
        int old_item = list != nullptr ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1;

        vorn::Document const* platform = selected_platform();
        std::filesystem::path root = platform != nullptr ? platform->root : std::filesystem::path();
        // The native strings compare character by character, so another spelling of the same
        // folder counts as another platform.
        platform_changed = root.native() != g_shown_platform_root.native();
        StatusTable* table = nullptr;
        bool made = false;
        if (platform != nullptr) {
            auto it = find_status_table(root);
            if (it == g_status_tables.end()) {
                it = g_status_tables.emplace(root, make_status_table(*platform)).first;
                made = true;
            }
            table = &it->second;
        }

        // Stays empty without a platform, which empties the list view below.
        std::vector<std::uint64_t> rows;
        if (table != nullptr) {
            rows = filter_rows(*table, search_text(), g_anomaly_filter, old_game, reset_selection, locale_contains);
        }
        // Has to be compared before `g_rows` is replaced. A new table counts as a change even when
        // the indexes are equal, because the texts behind them can differ.
        rows_changed = platform_changed || made || rows != g_rows;
        if (rows_changed) {
            reset_list_smooth_scroll();
            drop_queued_covers();
        }
        g_rows = std::move(rows);
        g_shown_platform_root = root;

        RowSelection selection = select_after_rebuild(g_rows, table, old_game, reset_selection);
        if (reset_selection) {
            g_selected_game = static_cast<int>(selection.game);
        }
        w = selection.row;
        // After a change of platform the same row number stands for another game, so the selection
        // is set again even when row 0 was selected before and is selected now.
        bool moved = platform_changed || w != old_item;
        selection_differs = w != old_item;
        if (rows_changed || selection_differs) {
            reset_row_animations();
        }
        if (list != nullptr) {
            if (moved) {
                // Index -1 addresses all items at once.
                ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
            }
            if (static_cast<std::size_t>(ListView_GetItemCount(list)) != g_rows.size()) {
                // The flags keep the control from repainting everything and from scrolling by
                // itself; the repaint that changed rows need is asked for below.
                ListView_SetItemCountEx(list, static_cast<int>(g_rows.size()),
                                        LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
            }
            if (w >= 0 && moved) {
                ListView_SetItemState(list, w, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                ListView_EnsureVisible(list, w, FALSE);
            }
            if (rows_changed) {
                InvalidateRect(list, nullptr, FALSE);
            }
        }
        if (platform_changed || made) {
            // Another platform, or a fresh table: its check starts, the selected game first.
            submit_status_job(platform, table, g_selected_game);
        }
    }
    // This stands outside the `UpdatingLists` scope, when the rows, the selected game and the list
    // view agree again.
    if (reset_selection) {
        load_fields_on_page();
    } else {
        request_preview_cover();
        // Laid out first: the states and texts set below paint at once, onto the page they belong to.
        layout_main_window(false);
    }
    update_command_states();
    if (!keep_status_line) {
        show_status_summary();
    }
    update_game_count_label();
    // The list view was kept up to date above even while the wall covers for it; the wall follows
    // when its tiles or the selected one changed.
    if (g_cover_wall_shown && (rows_changed || selection_differs)) {
        update_cover_wall_scroll(w, platform_changed, false);
        update_tile_aspect(true);
    }
    request_visible_covers();
}

// Sorts the platforms, selects the one with root `select_root`, brings the list box in line and
// rebuilds the rows with `game` as the selected game. An empty or unknown root selects the first
// platform; with no platforms the selection is -1.
void refresh_platform_list(std::filesystem::path const& select_root, int game, bool reset_selection,
                           bool keep_status_line) {
    HWND box = control(id_platform_list);
    {
        UpdatingLists updating;
        // Read before the edits, which can move the list; it is put back after them.
        LRESULT top = box != nullptr ? SendMessageW(box, LB_GETTOPINDEX, 0, 0) : 0;
        // The sort moves the documents, so an index or pointer into `g_platforms` taken earlier
        // may name another platform afterwards. Platforms that compare equal keep their order.
        std::stable_sort(g_platforms.begin(), g_platforms.end(), platform_sort_less);
        g_selected_platform = g_platforms.empty() ? -1 : 0;
        for (std::size_t j = 0; j < g_platforms.size(); ++j) {
            if (!select_root.empty() && g_platforms[j].root.native() == select_root.native()) {
                g_selected_platform = static_cast<int>(j);
            }
        }
        if (box != nullptr) {
            // WM_SETREDRAW with TRUE also marks a window as visible, so a hidden list box is left
            // out: turning its redrawing back on would make it appear.
            bool shown = IsWindowVisible(box) != FALSE;
            EndRedrawGuard redraw(shown ? box : nullptr);
            if (shown) {
                SendMessageW(box, WM_SETREDRAW, FALSE, 0);
            }
            LRESULT count = SendMessageW(box, LB_GETCOUNT, 0, 0);
            std::vector<std::wstring> present;
            // The remembered texts serve only for the same window with the same number of items;
            // otherwise the items are read back one by one.
            if (g_platform_list_texts.box == box && count >= 0 &&
                static_cast<std::size_t>(count) == g_platform_list_texts.items.size()) {
                present = std::move(g_platform_list_texts.items);
            } else {
                for (LRESULT i = 0; i < count; ++i) {
                    present.push_back(list_box_text(box, static_cast<int>(i)));
                }
            }
            // Forgotten before the first edit, so that a failure halfway leaves them unknown and
            // the next refresh reads the real items.
            g_platform_list_texts = {};
            bool known = true;
            std::vector<std::wstring> labels;
            for (vorn::Document const& d : g_platforms) {
                labels.push_back(widen_row_text(string_field(d.table, "platform")));
            }
            // The edits are sent one after another, so an index counts in the list as the earlier
            // edits left it.
            for (ListEdit const& edit : platform_list_edits(present, labels)) {
                if (edit.kind == ListEdit::erase) {
                    LRESULT left = SendMessageW(box, LB_DELETESTRING, static_cast<WPARAM>(edit.index), 0);
                    known = known && left != LB_ERR;
                } else {
                    LRESULT placed = SendMessageW(box, LB_INSERTSTRING, static_cast<WPARAM>(edit.index),
                                                  reinterpret_cast<LPARAM>(edit.label.c_str()));
                    // LB_INSERTSTRING returns the index where the text went, or a negative error;
                    // another index than the wanted one means the list no longer matches `labels`.
                    known = known && placed == edit.index;
                }
            }
            if (known) {
                // Every edit took: the list now holds the labels.
                g_platform_list_texts = {box, std::move(labels)};
            }
            // LB_GETCURSEL gives -1 for no selection, the same value as `g_selected_platform`
            // without platforms, and LB_SETCURSEL with -1 clears the selection.
            if (SendMessageW(box, LB_GETCURSEL, 0, 0) != g_selected_platform) {
                SendMessageW(box, LB_SETCURSEL, static_cast<WPARAM>(g_selected_platform), 0);
            }
            // A list that got shorter may no longer have the old top row: with 5 platforms left, a
            // top of 3 is restored and a top of 6 is not.
            if (top >= 0 && static_cast<std::size_t>(top) < g_platforms.size()) {
                SendMessageW(box, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
            }
        }
        auto at = static_cast<float>(g_selected_platform);
        // The bar is put in place without a slide, since the sort can change the index of a
        // platform that stays selected. `update_platform_accent` then finds `to` already equal and
        // does nothing.
        g_platform_accent.from = g_platform_accent.to = g_platform_accent.drawn = at;
        g_platform_accent.running = false;
        g_selected_game = game;
    }
    // Called after the scope above has closed, because `rebuild_rows` opens its own.
    rebuild_rows(reset_selection, keep_status_line);
}

void fill_game_list_cell(NMLVDISPINFOW& request) {
    LVITEMW& item = request.item;
    // `cchTextMax` counts the terminator, so below 1 there is no room even for an empty text.
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax < 1) {
        return;
    }
    std::wstring const* text = nullptr;
    // Shown in the status column as long as the row's status is empty. It is static so that one
    // string serves every cell request.
    static std::wstring const checking = L"检查中";
    StatusTable const* table = current_status_table();
    if (table != nullptr && item.iItem >= 0 && static_cast<std::size_t>(item.iItem) < g_rows.size()) {
        std::uint64_t game = g_rows[static_cast<std::size_t>(item.iItem)];
        if (game < table->rows.size()) {
            GameRow const& row = table->rows[game];
            switch (item.iSubItem) {
            case 0: text = &row.name; break;
            case 1: text = &row.position_text; break;
            case 2: text = row.status.empty() ? &checking : &row.status; break;
            default: break;
            }
        }
    }
    // Copies at most `cchTextMax` - 1 characters and ends them with a null. A row or column
    // without a text gets an empty cell and not what the buffer held before.
    lstrcpynW(item.pszText, text != nullptr ? text->c_str() : L"", item.cchTextMax);
}

int find_game_list_item(NMLVFINDITEMW const& request) {
    LVFINDINFOW const& find = request.lvfi;
    if ((find.flags & LVFI_STRING) == 0 || find.psz == nullptr) {
        return -1;
    }
    return find_row_by_prefix(g_rows, current_status_table(), find.psz, request.iStart, (find.flags & LVFI_WRAP) != 0,
                              ordinal_equal_ignoring_case);
}

void draw_platform_item(DRAWITEMSTRUCT const& item) {
    RECT r = item.rcItem;
    BufferedPaint buffer(item.hDC, r);
    HDC dc = buffer.dc();
    fill_rect(dc, r, palette::column);
    // An empty list box sends itemID -1 when it has the focus; the background is then all there is
    // to paint.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= g_platforms.size()) {
        return;
    }
    auto s = [](int units) { return scale(units, g_dpi); };
    RECT inner{r.left + s(3), r.top + s(2), r.right - s(3), r.bottom - s(2)};
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    if (selected) {
        fill_round_rect(dc, inner, palette::selection, palette::selection, 5);
    }
    int index = static_cast<int>(item.itemID);
    double p = accent_position(g_platform_accent, now_ms());
    // A sliding bar can lie across two rows, and both draw their share, cut to their own
    // rectangle. At 96 dpi and p = 1.5, row 1 has the bar from 31 to 53 and shows the 11 pixels
    // down to 42; row 2 has it from -11 to 11 and shows the other 11. A position below 0 draws no
    // bar.
    if (p >= 0 && std::abs(p - index) < 1) {
        int y = r.top + s(10) + static_cast<int>(std::lround(42.0 * (p - index) * g_dpi / 96.0));
        RECT bar{inner.left, y, inner.left + s(2), y + s(22)};
        RECT clipped;
        if (IntersectRect(&clipped, &bar, &r)) {
            fill_rect(dc, clipped, palette::accent);
        }
    }
    vorn::Document const& platform = g_platforms[item.itemID];
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    RECT name{inner.left + s(13), inner.top, inner.right - s(41), inner.bottom};
    draw_text(dc, widen_row_text(string_field(platform.table, "platform")), name,
              selected ? g_font_strong.get() : g_font_normal.get(), selected ? palette::accent : palette::ink, flags);
    RECT count{inner.right - s(38), inner.top, inner.right - s(9), inner.bottom};
    draw_text(dc, std::to_wstring(game_count(platform)), count, g_font_small.get(), palette::muted, flags | DT_RIGHT);
    // Windows sets ODS_NOFOCUSRECT while keyboard cues are hidden.
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        RECT focus{inner.left + s(3), inner.top + s(3), inner.right - s(3), inner.bottom - s(3)};
        DrawFocusRect(dc, &focus);
    }
}

// Repaints the narrow strip of the bar between two positions given in rows, in either order. The
// added 1 takes in the full height of the lower row: at 96 dpi, with the list at its top, 1 and
// 2.5 give 42 to 147.
void invalidate_platform_band(double a, double b) {
    HWND box = control(id_platform_list);
    if (box == nullptr) {
        return;
    }
    double top = static_cast<double>(SendMessageW(box, LB_GETTOPINDEX, 0, 0));
    double row = 42.0 * g_dpi / 96.0;
    RECT strip{scale(2, g_dpi), static_cast<int>(std::floor((std::min(a, b) - top) * row)), scale(10, g_dpi),
               static_cast<int>(std::ceil((std::max(a, b) - top + 1) * row))};
    RECT client;
    GetClientRect(box, &client);
    RECT area;
    if (IntersectRect(&area, &strip, &client)) {
        InvalidateRect(box, &area, FALSE);
    }
}

void update_platform_accent() {
    // The layout pass can come again with the same platform, and a slide already under way to it
    // must not start over.
    if (static_cast<float>(g_selected_platform) == g_platform_accent.to) {
        return;
    }
    std::int64_t now = now_ms();
    // Taken before `retarget_accent`, which gets the accent to change; a jump has to repaint the
    // place the bar leaves as well as the new one.
    double c = accent_position(g_platform_accent, now);
    if (retarget_accent(g_platform_accent, g_selected_platform, now, g_animations_enabled)) {
        start_animation_timer();
    } else {
        invalidate_platform_band(c, g_selected_platform);
    }
}

bool tick_platform_accent(std::int64_t now) {
    PlatformAccent& a = g_platform_accent;
    if (!a.running) {
        return false;
    }
    auto p = static_cast<float>(accent_position(a, now));
    if (p != a.drawn) {
        // From the last painted position to the new one, so that no piece of the bar stays behind
        // however far it moved between two ticks.
        invalidate_platform_band(a.drawn, p);
        a.drawn = p;
    }
    bool moving = g_animations_enabled && now - a.start_ms < accent_slide_ms && a.from != a.to;
    // The last tick sets the bar exactly on its target and lets it rest there, with a final
    // repaint if it was last painted elsewhere.
    if (!moving) {
        if (a.drawn != a.to) {
            invalidate_platform_band(a.drawn, a.to);
        }
        a.from = a.drawn = a.to;
        a.running = false;
    }
    return moving;
}

void forget_game_rows() {
    g_status_tables.clear();
    // The rows are indexes into the tables and go with them; a cell request that still arrives
    // gets an empty text.
    g_rows.clear();
    g_shown_platform_root.clear();
    g_filter_rebuild_pending = false;
    g_platform_accent = PlatformAccent{};
}

void empty_search_box_quietly() {
    UpdatingLists updating;
    // The edit control sends its EN_CHANGE during this call, so the flag has to be up no longer
    // than that.
    SetWindowTextW(control(id_search), L"");
}

void on_platform_selection_change() {
    HWND box = control(id_platform_list);
    // The edits are committed while `g_selected_platform` and `g_selected_game` still name what
    // they belong to. The list box has moved its selection already, so a refused commit moves it
    // back.
    if (!commit_edits(true)) {
        UpdatingLists updating;
        SendMessageW(box, LB_SETCURSEL, static_cast<WPARAM>(g_selected_platform), 0);
        return;
    }
    LRESULT selection = SendMessageW(box, LB_GETCURSEL, 0, 0);
    g_selected_platform = selection == LB_ERR ? -1 : static_cast<int>(selection);
    g_selected_game = -1;
    // Emptied before the rebuild, which reads the search text from the box.
    empty_search_box_quietly();
    rebuild_rows(true, false);
}

void on_search_timer() {
    // The rebuild can select another game and load its fields over the present ones, so open edits
    // are committed first. During a task, or when the commit is refused, the rows stay as they
    // are.
    if (!g_task_running && commit_edits(true)) {
        rebuild_rows(true, false);
    }
}

void set_anomaly_filter(bool on) {
    // An unchanged filter returns before the edits are touched, and a refused commit leaves the
    // old filter on.
    if (on == g_anomaly_filter || !commit_edits(true)) {
        return;
    }
    g_anomaly_filter = on;
    rebuild_rows(true, false);
}

void on_game_list_item_changed(NMLISTVIEW const& change) {
    // A click on another row brings one notification for the row that loses the selection and one
    // for the row that gains it; just the change from unselected to selected goes on.
    if (g_updating_lists || (change.uChanged & LVIF_STATE) == 0 || (change.uNewState & LVIS_SELECTED) == 0 ||
        (change.uOldState & LVIS_SELECTED) != 0) {
        return;
    }
    if (change.iItem < 0 || static_cast<std::size_t>(change.iItem) >= g_rows.size()) {
        return;
    }
    auto game = static_cast<int>(g_rows[static_cast<std::size_t>(change.iItem)]);
    if (game == g_selected_game) {
        return;
    }
    if (!g_task_running && commit_edits(true)) {
        // Looked up while `g_selected_game` still names the old game, since the animation and the
        // repaint need the row that is left.
        int old_row = row_of_game(g_selected_game);
        animate_selection_change(old_row, change.iItem);
        invalidate_list_rows(old_row, old_row);
        invalidate_list_rows(change.iItem, change.iItem);
        // Set before the loading, which works on the selected game.
        g_selected_game = game;
        g_platform_settings_shown = false;
        load_fields_on_page();
        return;
    }
    // A task runs or the edits could not be committed: the selection goes back to the selected game.
    UpdatingLists updating;
    HWND list = control(id_game_list);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    int row = row_of_game(g_selected_game);
    // The filter may hide the selected game; with no row for it, nothing is selected in the list.
    if (row >= 0) {
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(list, row, FALSE);
    }
}

} // namespace vorn::ui
