#pragma once

// Decisions of the edit fields' subclass: which keys it takes over and how far the text area is
// inset from the drawn frame.

#include "ui/geometry.hpp"

namespace vorn::ui {

enum class EditKeyAction {
    pass,         // the edit handles the key itself
    save_now,     // post `id_save_now` and swallow the key
    select_all,   // select the whole text and swallow the key
    clear_search, // post `id_clear_search` and swallow the key
};

struct EditKey {
    int id = 0;                  // the edit's control id
    bool in_main_window = false; // the edit is a child of the main window
    bool multiline = false;
    unsigned virtual_key = 0;
    bool ctrl = false;
    bool composing = false; // an IME composition is open in the edit
};

EditKeyAction edit_key_action(EditKey const& key);

// Whether WM_GETDLGCODE asks for the key, so that dialog navigation leaves it to the edit.
bool edit_wants_key(EditKey const& key);

struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// How far the client rectangle moves in from the window rectangle: 5 units on each side (25 on the
// left of the search box, for its magnifier); a single-line edit centres its line vertically.
Insets edit_insets(bool search_box, bool multiline, int window_height_px, int text_height_px, int dpi);

// `client` shrunk by `insets` without any edge passing the opposite one.
Rect inset_rect(Rect client, Insets const& insets);

} // namespace vorn::ui
