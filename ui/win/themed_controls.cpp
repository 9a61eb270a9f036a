#include "ui/win/themed_controls.hpp"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <set>

#include "ui/control_ids.hpp"
#include "ui/control_style.hpp"
#include "ui/edit_rules.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace {

constexpr wchar_t hot_property[] = L"VornHot";
constexpr wchar_t field_hot_property[] = L"VornFieldHot";
constexpr wchar_t composing_property[] = L"VornComposing";

bool has_property(HWND window, wchar_t const* name) {
    return GetPropW(window, name) != nullptr;
}

void set_property(HWND window, wchar_t const* name) {
    SetPropW(window, name, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
}

int window_dpi(HWND window) {
    UINT dpi = GetDpiForWindow(window);
    return dpi == 0 ? g_dpi : static_cast<int>(dpi);
}

bool is_main_child(HWND window) {
    return g_main_window != nullptr && GetParent(window) == g_main_window;
}

HBRUSH brush_for(Colour c) {
    if (c == palette::white) {
        return g_brush_white.get();
    }
    if (c == palette::panel) {
        return g_brush_panel.get();
    }
    if (c == palette::column) {
        return g_brush_column.get();
    }
    if (c == palette::header) {
        return g_brush_header.get();
    }
    return g_brush_field.get();
}

// A subclass procedure that lets no exception reach the caller's frame: a failure gets default
// processing.
template <typename Body>
LRESULT guarded(HWND window, UINT message, WPARAM w, LPARAM l, Body&& body) {
    return no_throw(std::forward<Body>(body), [&] { return DefSubclassProc(window, message, w, l); });
}

} // namespace

// The edits that carry the frame subclass.
std::set<HWND>& framed_edits() {
    static std::set<HWND> edits;
    return edits;
}

bool has_field_frame(HWND window) {
    return framed_edits().count(window) != 0;
}

// Buttons ------------------------------------------------------------------------------------

void track_hover(HWND window, UINT message) {
    switch (message) {
    case WM_NCDESTROY: RemovePropW(window, hot_property); break;
    case WM_MOUSELEAVE:
        RemovePropW(window, hot_property);
        animate_hover(window, false);
        break;
    case WM_MOUSEMOVE:
        if (!has_property(window, hot_property)) {
            set_property(window, hot_property);
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            animate_hover(window, true);
        }
        break;
    default: break;
    }
}

void animate_hover(HWND window, bool hovered) {
    if (g_animations_enabled) {
        auto found = g_hover_fades.find(window);
        HoverFade fade = retarget_hover(found == g_hover_fades.end() ? nullptr : &found->second, hovered, now_ms());
        bool started = found == g_hover_fades.end() || found->second.to != fade.to;
        g_hover_fades[window] = fade;
        if (started) {
            start_animation_timer();
        }
    }
    InvalidateRect(window, nullptr, FALSE);
}

float hover_now(HWND window) {
    auto found = g_hover_fades.find(window);
    if (found != g_hover_fades.end()) {
        return hover_value(found->second, now_ms());
    }
    return has_property(window, hot_property) ? 1.0f : 0.0f;
}

LRESULT CALLBACK button_subclass_proc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    return guarded(window, message, w, l, [&]() -> LRESULT {
        if (message == WM_ERASEBKGND) {
            return 1;
        }
        track_hover(window, message);
        return DefSubclassProc(window, message, w, l);
    });
}

void draw_owner_button(DRAWITEMSTRUCT const& item, HFONT font) {
    int id = static_cast<int>(item.CtlID);
    int dpi = window_dpi(item.hwndItem);
    BufferedPaint buffer(item.hDC, item.rcItem);
    HDC dc = buffer.dc();
    ActiveState active{g_anomaly_filter, g_cover_wall_shown, g_platform_settings_shown, g_platform_launch_tab,
                       g_detail_tab};
    ButtonState state;
    state.id = id;
    state.disabled = (item.itemState & ODS_DISABLED) != 0;
    state.pressed = (item.itemState & ODS_SELECTED) != 0;
    state.focused = (item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0 && !state.disabled;
    state.active = is_active_button(id, active);
    state.hover = hover_now(item.hwndItem);
    ButtonLook look = button_look(state);

    fill_rect(dc, item.rcItem, look.base);
    RECT inner = item.rcItem;
    InflateRect(&inner, -1, -1);
    // A glyph and its text keep the place they have at rest: the ring lies in their margins and
    // takes no room from the text (a label that fits at rest is never cut while focused).
    RECT const content_area = inner;
    if (look.focus_ring) {
        fill_round_rect(dc, inner, palette::focus_ring, palette::accent_border, 8, dpi);
        int ring = scale(2, dpi);
        InflateRect(&inner, -ring, -ring);
    }
    if (look.body) {
        fill_round_rect(dc, inner, look.fill, look.border, 7, dpi);
    }

    ButtonGlyph glyph = button_glyph(id);
    float middle = static_cast<float>(inner.top + inner.bottom) / 2.0f;
    if (glyph.place == GlyphPlace::only) {
        draw_glyph(dc, glyph.glyph, static_cast<float>(inner.left + inner.right) / 2.0f, middle, dpi, look.text);
        return;
    }
    wchar_t text[129] = {};
    int length = GetWindowTextW(item.hwndItem, text, 129);
    HFONT used = font != nullptr ? font : look.strong_font ? g_font_strong.get() : g_font_normal.get();
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS;
    if (glyph.place == GlyphPlace::none) {
        draw_text(dc, std::wstring_view(text, static_cast<std::size_t>(std::max(length, 0))), inner, used, look.text,
                  flags);
        return;
    }
    SIZE extent{};
    {
        Selected selected(dc, used);
        GetTextExtentPoint32W(dc, text, std::max(length, 0), &extent);
    }
    ButtonContent content = button_content(content_area.left, content_area.right, extent.cx, glyph.place, dpi);
    draw_glyph(dc, glyph.glyph, static_cast<float>(content.glyph_x), middle, dpi, look.text);
    RECT text_rect{content.text_left, inner.top, content.text_right, inner.bottom};
    draw_text(dc, std::wstring_view(text, static_cast<std::size_t>(std::max(length, 0))), text_rect, used, look.text,
              flags);
}

// Static texts and list boxes ------------------------------------------------------------------

LRESULT CALLBACK background_subclass_proc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    return guarded(window, message, w, l, [&]() -> LRESULT {
        if (message == WM_ERASEBKGND) {
            return 1;
        }
        if (message != WM_PAINT) {
            return DefSubclassProc(window, message, w, l);
        }
        guarded_paint(window, [&](HDC dc, RECT const&) {
            RECT client;
            GetClientRect(window, &client);
            BufferedPaint buffer(dc, client);
            bool list = GetDlgCtrlID(window) == id_platform_list;
            auto brush = reinterpret_cast<HBRUSH>(
                SendMessageW(GetParent(window), list ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC,
                             reinterpret_cast<WPARAM>(buffer.dc()), reinterpret_cast<LPARAM>(window)));
            if (brush != nullptr) {
                FillRect(buffer.dc(), &client, brush);
            }
            DefSubclassProc(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(buffer.dc()), PRF_CLIENT | PRF_ERASEBKGND);
        });
        return 0;
    });
}

LRESULT CALLBACK busy_input_subclass_proc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    return guarded(window, message, w, l, [&]() -> LRESULT {
        if (g_task_quiet && is_busy_input_message(message)) {
            return 0;
        }
        return DefSubclassProc(window, message, w, l);
    });
}

// Edit fields --------------------------------------------------------------------------------

void init_edit_field(HWND edit) {
    int margin = scale(5, window_dpi(edit));
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
    if (!has_field_frame(edit)) {
        SetWindowTheme(edit, L"", L"");
        if (SetWindowSubclass(edit, edit_subclass_proc, subclass_edit_frame, 0)) {
            framed_edits().insert(edit);
        }
    }
}

void draw_field_frame(HDC dc, RECT const& rect, Colour fill, Colour border, bool focused, int dpi) {
    fill_rect(dc, rect, palette::white);
    fill_round_rect(dc, rect, focused ? palette::focus_ring : fill, border, 8, dpi);
    if (focused) {
        RECT inset = rect;
        int step = scale(2, dpi);
        InflateRect(&inset, -step, -step);
        fill_round_rect(dc, inset, fill, fill, 6, dpi);
    }
}

namespace {

bool is_multiline(HWND edit) {
    return (GetWindowLongPtrW(edit, GWL_STYLE) & ES_MULTILINE) != 0;
}

bool is_search_box(HWND edit) {
    return is_main_child(edit) && GetDlgCtrlID(edit) == id_search;
}

int font_text_height(HWND edit) {
    WindowDc dc(edit);
    auto font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
    Selected selected(dc.get(), font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    return metrics.tmHeight;
}

LRESULT edit_calc_size(HWND edit, WPARAM w, LPARAM l) {
    RECT* client = w != FALSE ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0] : reinterpret_cast<RECT*>(l);
    // The window's new height: during a resize the present window rectangle is still the old one.
    int window_height = client->bottom - client->top;
    LRESULT result = DefSubclassProc(edit, WM_NCCALCSIZE, w, l);
    Insets insets =
        edit_insets(is_search_box(edit), is_multiline(edit), window_height, font_text_height(edit), window_dpi(edit));
    Rect shrunk = inset_rect(Rect{client->left, client->top, client->right, client->bottom}, insets);
    *client = RECT{shrunk.left, shrunk.top, shrunk.right, shrunk.bottom};
    return w != FALSE ? (result & ~static_cast<LRESULT>(WVR_VALIDRECTS)) : result;
}

void edit_paint_frame(HWND edit) {
    RECT window;
    GetWindowRect(edit, &window);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    if (width <= 0 || height <= 0) {
        return;
    }
    // The client rectangle within the window.
    RECT client;
    GetClientRect(edit, &client);
    MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    LONG_PTR style = GetWindowLongPtrW(edit, GWL_STYLE);
    RECT scroll_bar{};
    bool has_scroll = (style & WS_VSCROLL) != 0;
    if (has_scroll) {
        int bar = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(window_dpi(edit)));
        scroll_bar =
            RECT{client.right, client.top, std::min(client.right + bar, static_cast<LONG>(width)), client.bottom};
    }

    bool focused = GetFocus() == edit;
    bool enabled = IsWindowEnabled(edit) != FALSE;
    Colour border = !enabled                                 ? palette::line
                    : focused                                ? palette::accent_border
                    : has_property(edit, field_hot_property) ? palette::hover_border
                                                             : palette::field_border;
    WindowDc target(edit, true);
    OwnedDc memory(CreateCompatibleDC(target.get()));
    OwnedBitmap bitmap(CreateCompatibleBitmap(target.get(), width, height));
    if (!memory || !bitmap) {
        return;
    }
    Selected selected(memory.get(), bitmap.get());
    int dpi = window_dpi(edit);
    RECT whole{0, 0, width, height};
    draw_field_frame(memory.get(), whole, palette::field, border, focused && enabled, dpi);
    if (is_search_box(edit)) {
        draw_glyph(memory.get(), 7, static_cast<float>(scale(15, dpi)), static_cast<float>(height) / 2.0f, dpi,
                   focused ? palette::accent : palette::muted);
    }
    // Only the bands around the client area, never over the scroll bar.
    int right_edge = has_scroll ? scroll_bar.right : client.right;
    RECT bands[] = {
        {0, 0, width, client.top},
        {0, client.bottom, width, height},
        {0, client.top, client.left, client.bottom},
        {right_edge, client.top, width, client.bottom},
    };
    for (RECT const& band : bands) {
        if (band.right > band.left && band.bottom > band.top) {
            BitBlt(target.get(), band.left, band.top, band.right - band.left, band.bottom - band.top, memory.get(),
                   band.left, band.top, SRCCOPY);
        }
    }
}

void redraw_frame(HWND edit) {
    RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_INVALIDATE);
}

void track_leave(HWND edit, bool non_client) {
    TRACKMOUSEEVENT track{sizeof(track), static_cast<DWORD>(TME_LEAVE | (non_client ? TME_NONCLIENT : 0)), edit, 0};
    TrackMouseEvent(&track);
}

EditKey key_of(HWND edit, unsigned virtual_key) {
    EditKey key;
    key.id = GetDlgCtrlID(edit);
    key.in_main_window = is_main_child(edit);
    key.multiline = is_multiline(edit);
    key.virtual_key = virtual_key;
    key.ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    key.composing = has_property(edit, composing_property);
    return key;
}

// The key a character message stands for, when it is one that the subclass takes over.
unsigned key_of_character(WPARAM character) {
    switch (character) {
    case L'\r': return VK_RETURN;
    case 0x1B: return VK_ESCAPE;
    case 0x01: return 'A';
    default: return 0;
    }
}

bool act_on_key(HWND edit, EditKeyAction action) {
    switch (action) {
    case EditKeyAction::save_now: PostMessageW(g_main_window, WM_COMMAND, id_save_now, 0); return true;
    case EditKeyAction::select_all: SendMessageW(edit, EM_SETSEL, 0, -1); return true;
    case EditKeyAction::clear_search: PostMessageW(g_main_window, WM_COMMAND, id_clear_search, 0); return true;
    case EditKeyAction::pass: return false;
    }
    return false;
}

LRESULT edit_message(HWND edit, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_NCCALCSIZE: return edit_calc_size(edit, w, l);
    case WM_NCPAINT:
        if ((GetWindowLongPtrW(edit, GWL_STYLE) & WS_VSCROLL) != 0) {
            DefSubclassProc(edit, message, w, l);
        }
        edit_paint_frame(edit);
        return 0;
    case WM_NCHITTEST: {
        LRESULT hit = DefSubclassProc(edit, message, w, l);
        RECT window;
        GetWindowRect(edit, &window);
        POINT point{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        return hit == HTNOWHERE && PtInRect(&window, point) ? HTBORDER : hit;
    }
    case WM_NCLBUTTONDOWN:
        if (w == HTBORDER && IsWindowEnabled(edit)) {
            SetFocus(edit);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        track_leave(edit, message == WM_NCMOUSEMOVE);
        if (!has_property(edit, field_hot_property)) {
            set_property(edit, field_hot_property);
            redraw_frame(edit);
        }
        break;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE: {
        POINT cursor;
        GetCursorPos(&cursor);
        RECT window;
        GetWindowRect(edit, &window);
        if (!PtInRect(&window, cursor) && has_property(edit, field_hot_property)) {
            RemovePropW(edit, field_hot_property);
            redraw_frame(edit);
        }
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: {
        if (message == WM_ENABLE && w == FALSE) {
            RemovePropW(edit, field_hot_property);
        }
        LRESULT result = DefSubclassProc(edit, message, w, l);
        redraw_frame(edit);
        return result;
    }
    case WM_SETFONT:
    case WM_DPICHANGED_AFTERPARENT: {
        LRESULT result = DefSubclassProc(edit, message, w, l);
        SetWindowPos(edit, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return result;
    }
    case WM_NCDESTROY:
        RemovePropW(edit, composing_property);
        RemovePropW(edit, field_hot_property);
        framed_edits().erase(edit);
        break;
    case WM_KEYDOWN:
        if (act_on_key(edit, edit_key_action(key_of(edit, static_cast<unsigned>(w))))) {
            return 0;
        }
        break;
    case WM_CHAR: {
        unsigned key = key_of_character(w);
        if (key != 0 && edit_key_action(key_of(edit, key)) != EditKeyAction::pass) {
            return 0; // its key press already acted
        }
        break;
    }
    case WM_GETDLGCODE: {
        LRESULT code = DefSubclassProc(edit, message, w, l);
        auto const* msg = reinterpret_cast<MSG const*>(l);
        if (msg != nullptr && msg->message == WM_KEYDOWN &&
            edit_wants_key(key_of(edit, static_cast<unsigned>(msg->wParam)))) {
            code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_IME_STARTCOMPOSITION: set_property(edit, composing_property); break;
    case WM_IME_ENDCOMPOSITION:
        RemovePropW(edit, composing_property);
        if (is_main_child(edit)) {
            if (g_dirty) {
                SetTimer(g_main_window, timer_autosave, 800, nullptr);
            }
            if (GetDlgCtrlID(edit) == id_search) {
                SetTimer(g_main_window, timer_search, 180, nullptr);
            }
        }
        break;
    default: break;
    }
    return DefSubclassProc(edit, message, w, l);
}

} // namespace

LRESULT CALLBACK edit_subclass_proc(HWND edit, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    return guarded(edit, message, w, l, [&] { return edit_message(edit, message, w, l); });
}

// Combo boxes --------------------------------------------------------------------------------

std::wstring combo_item_text(HWND combo, int index) {
    if (index < 0) {
        return {};
    }
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length < 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    LRESULT copied =
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR || copied < 0 ? 0 : static_cast<std::size_t>(copied));
    return text;
}

void paint_combo_box(HWND combo, HDC dc, RECT const& rect) {
    int dpi = window_dpi(combo);
    bool enabled = IsWindowEnabled(combo) != FALSE;
    bool dropped = SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
    ComboLook look = combo_look(enabled, dropped, GetFocus() == combo, hover_now(combo));
    draw_field_frame(dc, rect, look.fill, look.border, look.accent, dpi);
    auto font = reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0));
    std::wstring text = combo_item_text(combo, static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
    RECT text_rect{rect.left + scale(11, dpi), rect.top, rect.right - scale(32, dpi), rect.bottom};
    draw_text(dc, text, text_rect, font != nullptr ? font : g_font_normal.get(), look.text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    draw_glyph(dc, 6, static_cast<float>(rect.right - scale(15, dpi)),
               static_cast<float>(rect.top + rect.bottom) / 2.0f, dpi, look.glyph);
}

void draw_combo_item(DRAWITEMSTRUCT const& item) {
    if ((item.itemState & ODS_COMBOBOXEDIT) != 0) {
        InvalidateRect(item.hwndItem, nullptr, FALSE);
        return;
    }
    int dpi = window_dpi(item.hwndItem);
    fill_rect(item.hDC, item.rcItem, palette::white);
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT inset = item.rcItem;
    InflateRect(&inset, -scale(3, dpi), -1);
    if (selected) {
        fill_round_rect(item.hDC, inset, palette::selection, palette::selection, 6, dpi);
    }
    auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    RECT text_rect{item.rcItem.left + scale(11, dpi), item.rcItem.top, inset.right - scale(10, dpi),
                   item.rcItem.bottom};
    draw_text(item.hDC, combo_item_text(item.hwndItem, static_cast<int>(item.itemID)), text_rect,
              font != nullptr ? font : g_font_normal.get(), selected ? palette::accent : palette::ink,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

LRESULT CALLBACK combo_subclass_proc(HWND combo, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    return guarded(combo, message, w, l, [&]() -> LRESULT {
        switch (message) {
        case WM_PAINT:
            guarded_paint(combo, [&](HDC dc, RECT const&) {
                RECT client;
                GetClientRect(combo, &client);
                BufferedPaint buffer(dc, client);
                paint_combo_box(combo, buffer.dc(), client);
            });
            return 0;
        case WM_PRINTCLIENT: {
            RECT client;
            GetClientRect(combo, &client);
            paint_combo_box(combo, reinterpret_cast<HDC>(w), client);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        default: break;
        }
        track_hover(combo, message);
        LRESULT result = DefSubclassProc(combo, message, w, l);
        switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEWHEEL:
        case CB_SETCURSEL:
        case CB_SHOWDROPDOWN: InvalidateRect(combo, nullptr, FALSE); break;
        default: break;
        }
        return result;
    });
}

// Colours of the children --------------------------------------------------------------------

LRESULT child_colours(UINT message, HDC dc, HWND child) {
    ColourRequest request = message == WM_CTLCOLOREDIT      ? ColourRequest::edit
                            : message == WM_CTLCOLORLISTBOX ? ColourRequest::list_box
                                                            : ColourRequest::static_control;
    ChildInfo info;
    info.id = GetDlgCtrlID(child);
    info.status_line = child == g_status_label;
    info.field_frame = has_field_frame(child);
    info.disabled_edit = (request == ColourRequest::edit || info.field_frame) && !IsWindowEnabled(child);
    Colour background = child_background(request, info);
    Colour text = child_text_colour(request, info, SaveLineState{g_save_failed, g_task_running, g_dirty});
    SetBkColor(dc, colorref(background));
    SetTextColor(dc, colorref(text));
    return reinterpret_cast<LRESULT>(brush_for(background));
}

} // namespace vorn::ui
