/*
 * Shows the modal dialog in which the user picks the games of a package to import, and answers the
 * task that waits for the choice. on_package_selection takes the request from a posted message,
 * runs the dialog over a SelectionDialogState and ends the task's wait afterwards. The check marks
 * live in the state's entries; the list shows only the filtered rows and reports toggles back
 * through LVN_ITEMCHANGED, while import_chosen writes the result into the request. Two globals
 * name the open dialog and its request, so that a later message or the window's destruction can
 * end them.
 */
#include "ui/win/package_selection.hpp"

#include <commctrl.h>
#include <uxtheme.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/order.hpp"
#include "core/text.hpp"
#include "ui/control_ids.hpp"
#include "ui/selection_rules.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/errors.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/themed_controls.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace faults {
std::function<void(HWND dialog)> in_selection_dialog;
// Makes run_dialog answer -1, the value Windows gives when a dialog cannot be created, so that
// path can be tested.
bool refuse_selection_dialog = false;
} // namespace faults

namespace {

using Holder = std::shared_ptr<tasks::PackageSelectionRequest>;

// One game of the package.
struct SelectionEntry {
    std::size_t platform = 0;   // index into the request's platforms
    std::uint64_t position = 0; // index into that platform's games
    std::wstring name;
    std::wstring platform_name;
    std::wstring file;
    // Name, platform and file joined by spaces, so one search covers all three columns and may
    // even match across two of them.
    std::wstring search_text;
    // Kept here and not in the list, so a mark outlives the filtering that removes its row.
    bool checked = true;
};

// What the dialog keeps while it is open; owned by the WM_APP+5 handler.
struct SelectionDialogState {
    tasks::PackageSelectionRequest* request = nullptr;
    std::vector<SelectionEntry> entries;
    // The entries the list shows: row n shows entries[rows[n]].
    std::vector<std::size_t> rows;
    // Equals the number of entries with checked set, hidden ones included. Whoever flips a mark
    // must adjust it, and only on a real change, as it is unsigned.
    std::uint64_t selected_count = 0;
    // Set while the dialog rewrites the list itself.
    bool suppress_notify = false;
    int dpi = 96;
    OwnedFont font;
    OwnedFont heading_font;
    OwnedImageList row_images;
    // The search text the rows were filtered with.
    std::wstring shown_search;
};

constexpr UINT_PTR search_timer = 1;
// Posted to the dialog by itself once it is open: the test hook runs then.
constexpr UINT opened_message = WM_APP + 100;
constexpr UINT_PTR subclass_dialog_button = 2;

// The dialog that is open and its request (user-interface thread only).
HWND g_selection_dialog = nullptr;
// drop_package_selections sets this to null while the dialog may still be on the stack;
// on_package_selection compares it afterwards to learn that the task was already answered.
tasks::PackageSelectionRequest* g_open_request = nullptr;

// Null until init_dialog stores the pointer: Windows sends some messages before WM_INITDIALOG.
SelectionDialogState* state_of(HWND dialog) {
    return reinterpret_cast<SelectionDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

int dialog_dpi(HWND window) {
    UINT dpi = GetDpiForWindow(window);
    return dpi == 0 ? g_dpi : static_cast<int>(dpi);
}

HWND item(HWND dialog, int id) {
    return GetDlgItem(dialog, id);
}

// The button type is a number in the low four bits, not a set of flags, so it is compared whole:
// WS_TABSTOP | BS_AUTOCHECKBOX masks to 3.
bool is_check_box_style(DWORD style) {
    return (style & 0x0F) == BS_AUTOCHECKBOX;
}

// Makes a child control of zero size, which layout_selection_dialog places later. Push buttons
// change their type to BS_OWNERDRAW and are drawn through WM_DRAWITEM. A check box keeps its type,
// because an owner-drawn button holds no check state; the one here is painted by its subclass. A
// failure throws, which makes the dialog procedure record the error and close.
HWND create_dialog_control(HWND dialog, wchar_t const* class_name, wchar_t const* text, DWORD style, int id,
                           DWORD extended_style) {
    bool const button = lstrcmpiW(class_name, WC_BUTTONW) == 0;
    bool const edit = lstrcmpiW(class_name, WC_EDITW) == 0;
    if (button && !is_check_box_style(style)) {
        style = (style & ~static_cast<DWORD>(0x0F)) | BS_OWNERDRAW;
    }
    if (edit) {
        extended_style &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE) & 0x1FFu;
    }
    HWND control =
        CreateWindowExW(extended_style, class_name, text, style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        throw Error("UI_CREATE", "无法创建游戏选择控件");
    }
    if (edit) {
        init_edit_field(control);
    } else if (button && !is_check_box_style(style)) {
        SetWindowSubclass(control, button_subclass_proc, subclass_button_hover, 0);
    }
    return control;
}

// The text counts the entries as well as the rows, but the two batch buttons depend on the rows
// alone. With 3 entries, 2 checked and 1 row matching the search, the text gets 2, 3 and 1. Import
// stays enabled while the only checked game is filtered out.
void update_selection_counts(HWND dialog, SelectionDialogState const& state) {
    set_status_text(item(dialog, id_selection_count),
                    selection_count_text(state.selected_count, state.entries.size(), state.rows.size()));
    EnableWindow(item(dialog, IDOK), state.selected_count != 0);
    bool const rows = !state.rows.empty();
    EnableWindow(item(dialog, id_selection_check_all), rows);
    EnableWindow(item(dialog, id_selection_clear_all), rows);
}

// A list with LVS_EX_CHECKBOXES uses state image 1 for an empty box and 2 for a ticked one. A
// change of it makes the list send LVN_ITEMCHANGED, which is how a click reaches the entry.
void set_row_checked(HWND list, int row, bool checked) {
    ListView_SetItemState(list, row, INDEXTOSTATEIMAGEMASK(checked ? 2u : 1u), LVIS_STATEIMAGEMASK);
}

// FindNLSStringEx gives the position of the match, so 0 is a hit at the start, and -1 for none or
// for an error. The needle must not be empty; filter_selection_list lets every entry through in
// that case without calling this.
bool contains_ignoring_case(std::wstring const& text, std::wstring const& needle) {
    return FindNLSStringEx(LOCALE_NAME_USER_DEFAULT, FIND_FROMSTART | LINGUISTIC_IGNORECASE, text.c_str(),
                           static_cast<int>(text.size()), needle.c_str(), static_cast<int>(needle.size()), nullptr,
                           nullptr, nullptr, 0) >= 0;
}

// Ends a rewrite of the list: redraw and the change notifications back on, even after a failure.
struct ListRewrite {
    HWND list;
    SelectionDialogState& state;
    ListRewrite(HWND l, SelectionDialogState& s) : list(l), state(s) {
        // Set before the list is touched, since deleting and inserting rows sends notifications at
        // once, and rows does not match the list until the rewrite is over.
        state.suppress_notify = true;
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    }
    ~ListRewrite() {
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
        state.suppress_notify = false;
    }
    ListRewrite(ListRewrite const&) = delete;
    ListRewrite& operator=(ListRewrite const&) = delete;
};

// Rebuilds the list from the entries whose search text contains the search, in entry order. rows
// grows in step with the list, so that row numbers lead back to entries, and the check marks are
// restored from the entries. shown_search is set only when every matching row went in.
void filter_selection_list(HWND dialog, SelectionDialogState& state) {
    std::wstring const search = widen_utf8(window_text_utf8(item(dialog, id_selection_search)));
    HWND list = item(dialog, id_selection_list);
    {
        ListRewrite rewrite(list, state);
        ListView_DeleteAllItems(list);
        state.rows.clear();
        // Room for every row at once: the rows go in as one batch.
        ListView_SetItemCountEx(list, static_cast<int>(state.entries.size()), LVSICF_NOINVALIDATEALL);
        for (std::size_t i = 0; i < state.entries.size(); ++i) {
            SelectionEntry& entry = state.entries[i];
            if (!search.empty() && !contains_ignoring_case(entry.search_text, search)) {
                continue;
            }
            LVITEMW row{};
            row.mask = LVIF_TEXT;
            row.iItem = static_cast<int>(state.rows.size());
            row.pszText = entry.name.data();
            int const at = ListView_InsertItem(list, &row);
            if (at < 0) {
                throw Error("UI_CREATE", "无法创建游戏选择控件");
            }
            state.rows.push_back(i);
            ListView_SetItemText(list, at, 1, entry.platform_name.data());
            ListView_SetItemText(list, at, 2, entry.file.data());
            set_row_checked(list, at, entry.checked);
        }
        state.shown_search = search;
    }
    update_selection_counts(dialog, state);
}

// Checks (or clears) every shown row.
void check_shown_rows(HWND dialog, SelectionDialogState& state, bool checked) {
    HWND list = item(dialog, id_selection_list);
    {
        // Notifications are ignored meanwhile, so on_item_changed does not run per row; the entry
        // and the count are updated here instead.
        ListRewrite rewrite(list, state);
        for (std::size_t row = 0; row < state.rows.size(); ++row) {
            SelectionEntry& entry = state.entries[state.rows[row]];
            // Only a real change moves the count: of 5 checked entries with 2 shown, the first
            // clearing leaves 3 and a second one still 3.
            if (entry.checked != checked) {
                entry.checked = checked;
                checked ? ++state.selected_count : --state.selected_count;
            }
            set_row_checked(list, static_cast<int>(row), checked);
        }
    }
    update_selection_counts(dialog, state);
}

// Places the controls for the current client size and state.dpi, so both must be up to date. It
// runs at the start, on WM_SIZE and after a DPI change.
void layout_selection_dialog(HWND dialog, SelectionDialogState const& state) {
    RECT client;
    GetClientRect(dialog, &client);
    std::map<HWND, LayoutEntry> layout;
    for (PlacedControl const& placed : selection_dialog_layout(client.right, client.bottom, state.dpi)) {
        LayoutEntry entry;
        entry.rect = to_win_rect(placed.rect);
        entry.placed = true;
        entry.shown = true;
        layout[item(dialog, placed.id)] = entry;
    }
    apply_layout(layout, dialog, false);
    HWND list = item(dialog, id_selection_list);
    SelectionColumns const columns = selection_columns(client.right, state.dpi);
    int const widths[] = {columns.game, columns.platform, columns.file};
    for (int column = 0; column < 3; ++column) {
        if (ListView_GetColumnWidth(list, column) != widths[column]) {
            ListView_SetColumnWidth(list, column, widths[column]);
        }
    }
}

OwnedFont dialog_font(int height, int weight, int dpi) {
    OwnedFont font(CreateFontW(-scale(height, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               L"Microsoft YaHei UI"));
    return font;
}

// Makes the fonts and the row height for state.dpi, at the start and again after a DPI change.
// Each new object is handed to the controls before the assignment to the state releases the old
// one, as the controls keep only the handle. The heading first gets the normal font with the
// others and then its own.
void init_selection_dialog_fonts(HWND dialog, SelectionDialogState& state) {
    OwnedFont font = dialog_font(14, FW_NORMAL, state.dpi);
    for (int id : std::initializer_list<int>{id_selection_heading, id_selection_search, id_selection_check_all,
                                             id_selection_clear_all, id_selection_list, id_selection_count,
                                             id_selection_hint, id_selection_copy_roms, IDOK, IDCANCEL}) {
        SendMessageW(item(dialog, id), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    OwnedFont heading = dialog_font(20, FW_SEMIBOLD, state.dpi);
    SendMessageW(item(dialog, id_selection_heading), WM_SETFONT, reinterpret_cast<WPARAM>(heading.get()), TRUE);
    state.heading_font = std::move(heading);
    // An image list of one pixel's width only sets the height of the rows.
    OwnedImageList images(ImageList_Create(1, scale(40, state.dpi), ILC_COLOR32, 1, 0));
    ListView_SetImageList(item(dialog, id_selection_list), images.get(), LVSIL_SMALL);
    state.row_images = std::move(images);
    // The old normal font goes only now that no control uses it.
    state.font = std::move(font);
}

// Called after run_dialog has returned, when no control holds the fonts or the image list any
// more; LVS_SHAREIMAGELISTS leaves the image list to the state.
void destroy_selection_dialog(SelectionDialogState& state) {
    state.font.reset();
    state.heading_font.reset();
    state.row_images.reset();
    state.rows = {};
    state.entries = {};
}

// Entries follow platform order and, within a platform, display order, while position keeps the
// index that display_order gave, since the request's selected lists hold these. If display_order
// gives 2, 0, 1, the platform's first entry has position 2.
void build_entries(SelectionDialogState& state) {
    std::vector<vorn::Document> const& platforms = state.request->platforms;
    for (std::size_t p = 0; p < platforms.size(); ++p) {
        std::wstring const platform_name = widen_utf8(string_field(platforms[p].table, "platform"));
        for (std::uint64_t index : display_order(platforms[p])) {
            toml::table const& game = *game_table(platforms[p], static_cast<std::size_t>(index));
            SelectionEntry entry;
            entry.platform = p;
            entry.position = index;
            entry.name = widen_utf8(string_field(game, "name"));
            entry.platform_name = platform_name;
            entry.file = widen_utf8(string_field(game, "file"));
            entry.search_text = entry.name + L" " + entry.platform_name + L" " + entry.file;
            state.entries.push_back(std::move(entry));
        }
    }
    state.selected_count = state.entries.size();
}

void place_dialog(HWND dialog, SelectionDialogState const& state) {
    RECT owner{};
    GetWindowRect(g_main_window, &owner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(g_main_window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT const& work = monitor.rcWork;
    Rect const r = selection_dialog_rect(Rect{owner.left, owner.top, owner.right, owner.bottom},
                                         Rect{work.left, work.top, work.right, work.bottom}, state.dpi);
    SetWindowPos(dialog, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK dialog_button_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

void init_dialog(HWND dialog, SelectionDialogState& state) {
    // Stored first: creating and sizing the controls sends messages to this dialog, and handle
    // ignores all but WM_INITDIALOG while the pointer is null.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    state.dpi = dialog_dpi(dialog);
    SetWindowTextW(dialog, L"游戏包 · 选择要导入的游戏");

    create_dialog_control(dialog, WC_STATICW, L"选择要导入的游戏", SS_LEFT, id_selection_heading, 0);
    create_dialog_control(dialog, WC_STATICW, L"点击整行可勾选或取消。搜索和批量选择会保留其他游戏的勾选状态。",
                          SS_LEFT, id_selection_hint, 0);
    HWND search = create_dialog_control(dialog, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, id_selection_search, 0);
    SendMessageW(search, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"搜索包中的游戏"));
    SendMessageW(search, EM_SETLIMITTEXT, 256, 0);
    create_dialog_control(dialog, WC_BUTTONW, L"全选当前列表", WS_TABSTOP | BS_PUSHBUTTON, id_selection_check_all, 0);
    create_dialog_control(dialog, WC_BUTTONW, L"清空当前列表", WS_TABSTOP | BS_PUSHBUTTON, id_selection_clear_all, 0);
    // LVS_SHAREIMAGELISTS keeps the list from destroying its image lists: the row images belong to
    // the state, and the check box images are destroyed in WM_DESTROY.
    HWND list = create_dialog_control(dialog, WC_LISTVIEWW, L"",
                                      WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                                      id_selection_list, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    SetWindowTheme(list, L"Explorer", nullptr);
    wchar_t const* const headings[] = {L"游戏", L"平台", L"ROM 路径"};
    for (int column = 0; column < 3; ++column) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.pszText = const_cast<wchar_t*>(headings[column]);
        c.cx = scale(160, state.dpi);
        ListView_InsertColumn(list, column, &c);
    }
    create_dialog_control(dialog, WC_STATICW, L"", SS_LEFT | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, id_selection_count, 0);
    HWND copy = create_dialog_control(dialog, WC_BUTTONW, L"复制 ROM 文件", WS_TABSTOP | BS_AUTOCHECKBOX,
                                      id_selection_copy_roms, 0);
    SetWindowSubclass(copy, dialog_button_subclass_proc, subclass_dialog_button, 0);
    SendMessageW(copy, BM_SETCHECK, BST_CHECKED, 0);
    create_dialog_control(dialog, WC_BUTTONW, L"导入所选游戏", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 0);
    create_dialog_control(dialog, WC_BUTTONW, L"取消", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 0);
    // The owner-draw type replaced BS_DEFPUSHBUTTON, so the dialog learns its default button
    // through this message.
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);

    build_entries(state);
    init_selection_dialog_fonts(dialog, state);
    place_dialog(dialog, state);
    layout_selection_dialog(dialog, state);
    filter_selection_list(dialog, state);
    SetFocus(search);
}

// Writes the answer into the request: one list of game positions per platform, empty where nothing
// is checked, with the checked games that the search hides included. With two platforms and only
// position 4 of the second checked, selected becomes {}, {4}. accepted is set last, so a failure
// while the lists are filled does not mark a half-filled answer as accepted.
void import_chosen(HWND dialog, SelectionDialogState& state) {
    if (state.selected_count == 0) {
        return;
    }
    tasks::PackageSelectionRequest& request = *state.request;
    request.copy_roms = IsDlgButtonChecked(dialog, id_selection_copy_roms) == BST_CHECKED;
    request.selected.assign(request.platforms.size(), {});
    for (SelectionEntry const& entry : state.entries) {
        if (entry.checked) {
            request.selected[entry.platform].push_back(entry.position);
        }
    }
    request.accepted = true;
    EndDialog(dialog, IDOK);
}

void on_search_timer(HWND dialog, SelectionDialogState& state) {
    // WM_TIMER repeats, so the timer is stopped first; only wait_again starts it anew.
    KillTimer(dialog, search_timer);
    HWND search = item(dialog, id_selection_search);
    bool const composing = GetPropW(search, L"VornComposing") != nullptr;
    std::wstring const text = widen_utf8(window_text_utf8(search));
    switch (selection_search_step(composing, text, state.shown_search)) {
    case SearchStep::wait_again: SetTimer(dialog, search_timer, selection_search_pause_ms, nullptr); break;
    case SearchStep::filter: filter_selection_list(dialog, state); break;
    case SearchStep::keep: break;
    }
}

INT_PTR on_command(HWND dialog, SelectionDialogState& state, WPARAM wparam) {
    int const id = LOWORD(wparam);
    int const code = HIWORD(wparam);
    if (id == id_selection_search) {
        if (code == EN_CHANGE) {
            // The list follows once the typing rests: a package of tens of thousands of games is
            // not filtered again at every key.
            SetTimer(dialog, search_timer, selection_search_pause_ms, nullptr);
        }
        return TRUE;
    }
    // Enter and Escape also arrive as IDOK and IDCANCEL with code 0, which equals BN_CLICKED.
    if (code != BN_CLICKED) {
        return TRUE;
    }
    switch (id) {
    case id_selection_check_all: check_shown_rows(dialog, state, true); break;
    case id_selection_clear_all: check_shown_rows(dialog, state, false); break;
    case IDOK: import_chosen(dialog, state); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
    }
    return TRUE;
}

// Lets a click anywhere on a row toggle it. Only the list is changed here; the LVN_ITEMCHANGED it
// sends brings the new mark to the entry and the count through on_item_changed.
void on_list_click(HWND dialog, SelectionDialogState const& state, NMITEMACTIVATE const& click) {
    HWND list = item(dialog, id_selection_list);
    LVHITTESTINFO first{};
    first.pt = click.ptAction;
    int row = ListView_SubItemHitTest(list, &first);
    if (row < 0) {
        // Right of the last column: the row at the same height.
        LVHITTESTINFO again{};
        again.pt = {0, click.ptAction.y};
        row = ListView_SubItemHitTest(list, &again);
    }
    // A click on the box itself is left out because the list toggles it on its own; a second
    // toggle would undo the first.
    if (row < 0 || static_cast<std::size_t>(row) >= state.rows.size() || (first.flags & LVHT_ONITEMSTATEICON) != 0) {
        return;
    }
    // The state image number sits in bits 12 to 15: 0x1000 is image 1, an empty box, so it gets
    // ticked; 0x2000 is image 2 and gets cleared.
    UINT const image = (ListView_GetItemState(list, row, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12;
    set_row_checked(list, row, image == 1);
}

// Carries the user's toggles, by mouse or space bar, into the entries. Selection and focus changes
// arrive here too and are dropped, because the XOR leaves no state image bits: from 0x1000 to
// 0x2000 it gives 0x3000, from 0x2000 to 0x2003 only 0x0003.
void on_item_changed(HWND dialog, SelectionDialogState& state, NMLISTVIEW const& change) {
    if (change.iItem < 0 || static_cast<std::size_t>(change.iItem) >= state.rows.size() ||
        (change.uChanged & LVIF_STATE) == 0 || ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) == 0) {
        return;
    }
    bool const checked = ((change.uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
    SelectionEntry& entry = state.entries[state.rows[static_cast<std::size_t>(change.iItem)]];
    if (entry.checked == checked) {
        return;
    }
    entry.checked = checked;
    checked ? ++state.selected_count : --state.selected_count;
    update_selection_counts(dialog, state);
}

void on_notify(HWND dialog, SelectionDialogState& state, NMHDR const& header) {
    if (header.idFrom != id_selection_list || state.suppress_notify) {
        return;
    }
    // The second click of a quick pair arrives as NM_DBLCLK; without it one toggle of the two
    // would be lost.
    if (header.code == NM_CLICK || header.code == NM_DBLCLK) {
        on_list_click(dialog, state, reinterpret_cast<NMITEMACTIVATE const&>(header));
    } else if (header.code == LVN_ITEMCHANGED) {
        on_item_changed(dialog, state, reinterpret_cast<NMLISTVIEW const&>(header));
    }
}

INT_PTR on_colour(HDC dc, HWND control) {
    bool const field = has_field_frame(control);
    int const id = GetDlgCtrlID(control);
    SetBkColor(dc, colorref(field ? palette::field : palette::white));
    SetTextColor(dc, colorref(field || id == id_selection_heading ? palette::ink : palette::muted));
    return reinterpret_cast<INT_PTR>(field ? g_brush_field.get() : g_brush_white.get());
}

void on_dpi_changed(HWND dialog, SelectionDialogState& state, WPARAM wparam, RECT const& suggested) {
    // Both the fonts and the WM_SIZE that SetWindowPos may send read state.dpi, so it changes
    // first.
    state.dpi = HIWORD(wparam);
    init_selection_dialog_fonts(dialog, state);
    SetWindowPos(dialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Needed also when the suggested rectangle leaves the size as it was and no WM_SIZE comes.
    layout_selection_dialog(dialog, state);
}

// A dialog procedure normally returns only whether it handled a message; the result itself goes
// through DWLP_MSGRESULT. The WM_CTLCOLOR messages are exceptions whose brush is returned
// directly, as on_colour does.
INT_PTR with_result(HWND dialog, LRESULT result) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR handle(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* state = reinterpret_cast<SelectionDialogState*>(lparam);
        g_selection_dialog = dialog;
        init_dialog(dialog, *state);
        PostMessageW(dialog, opened_message, 0, 0);
        // FALSE keeps the focus that init_dialog gave the search field; TRUE would let the dialog
        // manager choose the control.
        return FALSE;
    }
    SelectionDialogState* state = state_of(dialog);
    if (state == nullptr) {
        return FALSE;
    }
    switch (message) {
    case opened_message:
        if (faults::in_selection_dialog) {
            faults::in_selection_dialog(dialog);
        }
        return TRUE;
    case WM_COMMAND: return on_command(dialog, *state, wparam);
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    case WM_TIMER:
        if (wparam == search_timer) {
            on_search_timer(dialog, *state);
        }
        return TRUE;
    case WM_NOTIFY: on_notify(dialog, *state, *reinterpret_cast<NMHDR const*>(lparam)); return FALSE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: return on_colour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(dialog, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, g_brush_white.get());
        return with_result(dialog, 1);
    }
    case WM_SIZE: layout_selection_dialog(dialog, *state); return TRUE;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = {selection_minimum_width(state->dpi), selection_minimum_height(state->dpi)};
        return TRUE;
    }
    case WM_DPICHANGED: on_dpi_changed(dialog, *state, wparam, *reinterpret_cast<RECT const*>(lparam)); return TRUE;
    case WM_DRAWITEM:
        draw_owner_button(*reinterpret_cast<DRAWITEMSTRUCT const*>(lparam), state->font.get());
        return TRUE;
    case WM_DESTROY: {
        // The list shares its image lists: the check boxes' own goes with the dialog.
        HWND list = item(dialog, id_selection_list);
        if (HIMAGELIST boxes = ListView_GetImageList(list, LVSIL_STATE)) {
            ListView_SetImageList(list, nullptr, LVSIL_STATE);
            ImageList_Destroy(boxes);
        }
        KillTimer(dialog, search_timer);
        if (g_selection_dialog == dialog) {
            g_selection_dialog = nullptr;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// The copy-ROM check box, painted in the window's own look.
void paint_check_box(HWND button, HDC target) {
    RECT client;
    GetClientRect(button, &client);
    BufferedPaint buffer(target, client);
    HDC dc = buffer.dc();
    FillRect(dc, &client, g_brush_white.get());
    int const dpi = dialog_dpi(button);
    auto s = [dpi](int units) { return scale(units, dpi); };
    int const cy = (client.top + client.bottom) / 2;
    // A square of 18 scaled units, centred on the height; the label below begins nine units after
    // its right edge at 21.
    RECT box{s(3), cy - s(9), s(21), cy + s(9)};
    bool const enabled = IsWindowEnabled(button) != FALSE;
    bool const checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
    bool const pressed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    bool const cues_hidden = (SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
    if (enabled && GetFocus() == button && !cues_hidden) {
        RECT ring = box;
        InflateRect(&ring, s(2), s(2));
        fill_round_rect(dc, ring, palette::focus_ring, palette::accent_border, 6, dpi);
    }
    Colour fill = palette::field;
    Colour border = palette::field_border;
    // A checked box takes the accent colours, an unchecked one is tinted by pressing or hovering,
    // and a disabled one keeps the field colours whether checked or not.
    if (enabled && checked) {
        fill = border = pressed ? palette::primary_pressed : palette::accent;
    } else if (enabled) {
        fill = blend(palette::field, palette::selection, pressed ? 1.0 : hover_now(button));
    }
    fill_round_rect(dc, box, fill, border, 5, dpi);
    if (checked) {
        draw_glyph(dc, 10, static_cast<float>(box.left + box.right) / 2.0f,
                   static_cast<float>(box.top + box.bottom) / 2.0f, dpi, enabled ? palette::white : palette::muted);
    }
    wchar_t text[64] = {};
    int const length = GetWindowTextW(button, text, 64);
    auto font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
    RECT label{s(21) + s(9), client.top, client.right, client.bottom};
    draw_text(dc, std::wstring_view(text, static_cast<std::size_t>(length > 0 ? length : 0)), label,
              font != nullptr ? font : g_font_normal.get(), enabled ? palette::ink : palette::muted,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

// Replaces the painting of the copy check box but leaves its behaviour, such as clicks and the
// check state, to the standard button.
LRESULT CALLBACK dialog_button_subclass_proc(HWND button, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    return no_throw(
        [&]() -> LRESULT {
            if (message == WM_ERASEBKGND) {
                return 1;
            }
            if (message == WM_PAINT) {
                guarded_paint(button, [&](HDC dc, RECT const&) { paint_check_box(button, dc); });
                return 0;
            }
            track_hover(button, message);
            LRESULT result = DefSubclassProc(button, message, w, l);
            // The standard procedure may draw the button itself on these messages, so the dialog's
            // own look is painted again afterwards.
            switch (message) {
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
            case WM_ENABLE:
            case BM_SETCHECK:
            case BM_SETSTATE:
            case WM_UPDATEUISTATE: InvalidateRect(button, nullptr, FALSE); break;
            default: break;
            }
            return result;
        },
        [&] { return DefSubclassProc(button, message, w, l); });
}

// The in-memory template: a resizable modal frame with no controls, 540 × 360 dialog units.
struct DialogTemplate {
    alignas(4) WORD words[16] = {};
    DialogTemplate() {
        DLGTEMPLATE header{};
        header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME;
        header.dwExtendedStyle = WS_EX_CONTROLPARENT;
        header.cx = 540;
        header.cy = 360;
        std::memcpy(words, &header, sizeof(header));
        // Menu, class and title follow as empty words; no font.
    }
    DLGTEMPLATE const* get() const { return reinterpret_cast<DLGTEMPLATE const*>(words); }
};
// The header's 18 bytes and 6 for the three words make 24 of the 32 available.
static_assert(sizeof(DLGTEMPLATE) + 3 * sizeof(WORD) <= sizeof(DialogTemplate::words));

// Blocks until the dialog has ended, while its loop goes on dispatching the main window's
// messages; that is how selection_end can reach on_package_selection during a dialog.
INT_PTR run_dialog(SelectionDialogState& state) {
    if (faults::refuse_selection_dialog) {
        return -1;
    }
    DialogTemplate const dialog_template;
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog_template.get(), g_main_window,
                                   package_selection_dialog_proc, reinterpret_cast<LPARAM>(&state));
}

} // namespace

// Lets no exception out into Windows. A thrown error is written into the request as text and the
// dialog closes with IDCANCEL; as this is not -1, on_package_selection does not replace the
// recorded text with its general one.
INT_PTR CALLBACK package_selection_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return handle(dialog, message, wparam, lparam);
    } catch (std::exception const& error) {
        // During WM_INITDIALOG the pointer may not be stored yet, so it is taken from lparam.
        SelectionDialogState* state =
            message == WM_INITDIALOG ? reinterpret_cast<SelectionDialogState*>(lparam) : state_of(dialog);
        if (state != nullptr && state->request != nullptr) {
            try {
                state->request->error = exception_text(error);
            } catch (...) {
                state->request->error = "无法打开游戏选择窗口";
            }
        }
    } catch (...) {
    }
    EndDialog(dialog, IDCANCEL);
    return TRUE;
}

void on_package_selection(WPARAM kind, LPARAM raw) {
    if (kind == selection_end) {
        if (g_selection_dialog != nullptr) {
            EndDialog(g_selection_dialog, IDCANCEL);
        }
        return;
    }
    // The message hands over a heap-allocated shared pointer, which from here on is freed on every
    // path.
    std::unique_ptr<Holder> holder(reinterpret_cast<Holder*>(raw));
    if (!holder || !*holder) {
        return;
    }
    // Declared before finish, so it is destroyed after it: the request still lives when
    // finish_selection runs, even if the task lets go of its own share.
    Holder const request = *holder;
    // The task's wait ends in every case, also when something here fails.
    struct Finish {
        tasks::PackageSelectionRequest& request;
        ~Finish() { tasks::finish_selection(request); }
    } finish{*request};
    // A cancelled task gets its answer without a dialog, from the destructor of finish.
    if (g_cancel_requested.load()) {
        return;
    }
    SelectionDialogState state;
    state.request = request.get();
    g_open_request = request.get();
    INT_PTR const ended = run_dialog(state);
    // Dropped meanwhile (the window is being destroyed): the task has its answer already.
    bool const dropped = g_open_request != request.get();
    g_open_request = nullptr;
    g_selection_dialog = nullptr;
    // After a drop the task may be reading the request already, so no error is written to it then.
    if (ended == -1 && !dropped) {
        request->error = "无法打开游戏选择窗口";
    }
    destroy_selection_dialog(state);
}

// Answers the waiting requests when the window goes: first that of the open dialog, then those
// still in the queue. For the open one finish_selection is called again when on_package_selection
// returns, so it must bear being called twice.
void drop_package_selections() {
    if (g_open_request != nullptr) {
        tasks::finish_selection(*g_open_request);
        g_open_request = nullptr;
    }
    MSG message;
    // A null window is excluded because PeekMessage would then take messages of every window of
    // the thread.
    while (g_main_window != nullptr && PeekMessageW(&message, g_main_window, WM_APP + app_package_selection,
                                                    WM_APP + app_package_selection, PM_REMOVE)) {
        if (message.wParam != selection_request) {
            continue;
        }
        std::unique_ptr<Holder> holder(reinterpret_cast<Holder*>(message.lParam));
        if (holder && *holder) {
            tasks::finish_selection(**holder);
        }
    }
}

} // namespace vorn::ui
