#pragma once

// The program's own look for the standard controls: owner-drawn buttons, framed edit fields,
// painted combo boxes, static texts over their parent's colour, and the busy-input filter.

#include <windows.h>

#include <string>

#include "ui/palette.hpp"

namespace vorn::ui {

inline constexpr UINT_PTR subclass_edit_frame = 1;
inline constexpr UINT_PTR subclass_button_hover = 2;
inline constexpr UINT_PTR subclass_background = 3;
inline constexpr UINT_PTR subclass_busy_input = 4;
inline constexpr UINT_PTR subclass_combo = 6;

LRESULT CALLBACK button_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK background_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK busy_input_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK edit_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK combo_subclass_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// Sets "VornHot" and starts the hover fade on entering, clears them on leaving.
void track_hover(HWND window, UINT message);
void animate_hover(HWND window, bool hovered);

// The hover value of a button or combo box now (0 … 1).
float hover_now(HWND window);

void draw_owner_button(DRAWITEMSTRUCT const& item, HFONT font = nullptr);

void init_edit_field(HWND edit);

// Whether the edit frame subclass is installed on the window.
bool has_field_frame(HWND window);
void draw_field_frame(HDC dc, RECT const& rect, Colour fill, Colour border, bool focused, int dpi);

void paint_combo_box(HWND combo, HDC dc, RECT const& rect);
void draw_combo_item(DRAWITEMSTRUCT const& item);
std::wstring combo_item_text(HWND combo, int index);

// The main window's answer to WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC and WM_CTLCOLORLISTBOX.
LRESULT child_colours(UINT message, HDC dc, HWND child);

} // namespace vorn::ui
