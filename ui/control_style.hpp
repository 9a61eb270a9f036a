#pragma once

// How the themed controls look: the colours of owner-drawn buttons by state, their glyphs and
// the placement of glyph and text, the colours of combo boxes and of static, edit and list box
// children.

#include "ui/palette.hpp"

namespace vorn::ui {

bool is_primary_button(int id);
bool is_flat_button(int id);
Colour button_base_colour(int id);

// What decides whether a button shows as active.
struct ActiveState {
    bool anomaly_filter = false;
    bool cover_wall_shown = false;
    bool platform_settings_shown = false;
    bool platform_launch_tab = false;
    int detail_tab = 0;
};

bool is_active_button(int id, ActiveState const& state);

struct ButtonState {
    int id = 0;
    bool disabled = false;
    bool pressed = false;
    bool focused = false; // has the focus and shows it
    bool active = false;
    float hover = 0;
};

struct ButtonLook {
    Colour base;
    Colour fill;
    Colour border;
    Colour text;
    bool strong_font = false; // unless the caller gives a font
    bool focus_ring = false;  // a focus ring around the body
    bool body = true;         // a rounded body is drawn
};

ButtonLook button_look(ButtonState const& state);

enum class GlyphPlace { none, only, before, after };

struct ButtonGlyph {
    int glyph = 0;
    GlyphPlace place = GlyphPlace::none;
};

ButtonGlyph button_glyph(int id);

// Where a glyph and its text go inside a button's inner rectangle (pixels).
struct ButtonContent {
    int glyph_x = 0; // centre
    int text_left = 0;
    int text_right = 0;
};

ButtonContent button_content(int inner_left, int inner_right, int text_width, GlyphPlace place, int dpi);

struct ComboLook {
    bool accent = false;
    Colour fill;
    Colour border;
    Colour text;
    Colour glyph;
};

ComboLook combo_look(bool enabled, bool dropped, bool focused, float hover);

// The three WM_CTLCOLOR* questions of the main window.
enum class ColourRequest { edit, static_control, list_box };

struct ChildInfo {
    int id = 0;
    bool status_line = false;
    bool field_frame = false;   // the control carries the edit frame subclass
    bool disabled_edit = false; // a disabled edit-like control
};

Colour child_background(ColourRequest request, ChildInfo const& child);

struct SaveLineState {
    bool save_failed = false;
    bool task_running = false;
    bool dirty = false;
};

Colour child_text_colour(ColourRequest request, ChildInfo const& child, SaveLineState const& save);

} // namespace vorn::ui
