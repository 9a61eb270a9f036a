/*
 * Decides how the main window's buttons, combo boxes and child controls look, from control ids and
 * plain state values; nothing is painted here. button_look combines the id-based choices (primary,
 * flat, base colour) with the momentary state, while is_active_button derives the active flag from
 * the window's state. Combo boxes and the child colours have rules of their own. Much depends on
 * the order of the tests, where an earlier match hides later ones, and on some control ids being
 * consecutive.
 */
#include "ui/control_style.hpp"

#include <algorithm>

#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"

namespace vorn::ui {

bool is_primary_button(int id) {
    return id == id_bind_library || id == id_save_now || id == id_import_package || id == 1;
}

// Flat buttons show no separate border, and button_look drops their body while they rest, so each
// needs a base colour that matches what lies behind it.
bool is_flat_button(int id) {
    switch (id) {
    case id_new_platform:
    case id_platform_settings:
    case id_platform_menu:
    case id_clear_search:
    case id_all_games:
    case id_anomaly_filter:
    case id_tab_basic:
    case id_tab_media:
    case id_tab_launch:
    case id_list_view:
    case id_cover_wall_view: return true;
    default: return false;
    }
}

Colour button_base_colour(int id) {
    switch (id) {
    case id_new_platform:
    case id_platform_settings:
    case id_platform_menu: return palette::column;
    case id_library_menu:
    case id_import_package:
    case id_tab_basic:
    case id_tab_media:
    case id_tab_launch: return palette::header;
    case id_clear_search:
    case id_list_view:
    case id_cover_wall_view: return palette::field;
    case id_bind_library:
    case id_save_now:
    case id_cancel_task:
    case id_undo_edits: return palette::panel;
    default: return palette::white;
    }
}

bool is_active_button(int id, ActiveState const& s) {
    switch (id) {
    case id_all_games: return !s.anomaly_filter;
    case id_anomaly_filter: return s.anomaly_filter;
    case id_list_view: return !s.cover_wall_shown;
    case id_cover_wall_view: return s.cover_wall_shown;
    case id_tab_basic:
    case id_tab_media:
    case id_tab_launch: {
        // Relies on the three tab ids being consecutive. The platform settings have only the first
        // and last tab, hence the step of 2: 128 or 130. For a game, detail_tab is the offset, so
        // 1 gives 129, the media tab.
        int shown = s.platform_settings_shown ? id_tab_basic + 2 * (s.platform_launch_tab ? 1 : 0)
                                              : id_tab_basic + s.detail_tab;
        return id == shown;
    }
    case id_platform_settings: return s.platform_settings_shown;
    default: return false;
    }
}

namespace {
bool is_tab(int id) {
    return id >= id_tab_basic && id <= id_tab_launch;
}
} // namespace

ButtonLook button_look(ButtonState const& s) {
    bool primary = is_primary_button(s.id);
    bool flat = is_flat_button(s.id);
    ButtonLook look;
    look.base = button_base_colour(s.id);
    look.strong_font = primary || s.active;
    if (primary) {
        look.text = palette::white;
    } else if (s.active || s.id == id_add_games) {
        look.text = palette::accent;
    } else {
        look.text = palette::ink;
    }
    // Disabled outranks pressed, and pressed outranks hover; the muted text here replaces the
    // colour chosen above.
    if (s.disabled) {
        look.fill = flat ? look.base : palette::field;
        look.border = palette::line;
        look.text = palette::muted;
    } else if (s.pressed) {
        look.fill = primary ? palette::primary_pressed : palette::pressed;
        look.border = palette::field_border;
    } else {
        // An active tab keeps its base fill and is marked by accent text and the strong font
        // alone; other active buttons rest on the selection colour.
        Colour rest = primary ? palette::accent : (s.active && !is_tab(s.id)) ? palette::selection : look.base;
        Colour hover = primary ? palette::primary_hover : palette::selection;
        look.fill = blend(rest, hover, s.hover);
        look.border = palette::field_border;
    }
    // Has to follow the state branches, since it overrides the border they set with the final
    // fill.
    if (flat || primary) {
        look.border = look.fill;
    }
    look.focus_ring = s.focused && !s.disabled;
    // The body is left out only for a flat button without focus ring whose fill equals its base. A
    // disabled flat button always meets this, as its fill is the base and it gets no ring.
    look.body = !(flat && !look.focus_ring && look.fill == look.base);
    return look;
}

// Glyph 0 goes with GlyphPlace::none, for buttons that show text only.
ButtonGlyph button_glyph(int id) {
    switch (id) {
    case id_new_platform: return {1, GlyphPlace::only};
    case id_clear_search: return {2, GlyphPlace::only};
    case id_game_menu: return {3, GlyphPlace::only};
    case id_game_up:
    case id_platform_up: return {4, GlyphPlace::only};
    case id_game_down:
    case id_platform_down: return {5, GlyphPlace::only};
    case id_list_view: return {11, GlyphPlace::only};
    case id_cover_wall_view: return {12, GlyphPlace::only};
    case id_bind_library: return {8, GlyphPlace::before};
    case id_save_now: return {10, GlyphPlace::before};
    case id_add_games: return {1, GlyphPlace::before};
    case id_import_package: return {9, GlyphPlace::before};
    case id_library_menu: return {6, GlyphPlace::after};
    default: return {0, GlyphPlace::none};
    }
}

ButtonContent button_content(int inner_left, int inner_right, int text_width, GlyphPlace place, int dpi) {
    int glyph_room = scale(21, dpi);
    // Text gives way first when room is short, down to a width of 0. With scaled values of 21 and
    // 7, an inner width of 100 leaves 65 for text, so a text of 40 keeps its full width.
    int tw = std::min(std::max(0, inner_right - inner_left - glyph_room - 2 * scale(7, dpi)), text_width);
    // Centres glyph room and text as one block. Continuing that example from 0 to 100, b is 19: a
    // leading glyph sits at 26 with text from 40, a trailing one at 72 (scaled 13) with text from
    // 19.
    int b = (inner_left + inner_right - glyph_room - tw) / 2;
    ButtonContent content;
    if (place == GlyphPlace::after) {
        content.glyph_x = b + scale(13, dpi) + tw;
        content.text_left = b;
    } else {
        content.glyph_x = b + scale(7, dpi);
        content.text_left = b + glyph_room;
    }
    content.text_right = content.text_left + tw + 1;
    return content;
}

ComboLook combo_look(bool enabled, bool dropped, bool focused, float hover) {
    ComboLook look;
    look.accent = enabled && (dropped || focused);
    double h = enabled ? hover : 0.0;
    // An open list has a fixed strength of 0.65 whatever the hover; otherwise hover adds up to
    // 0.55.
    double e = dropped ? 0.65 : 0.55 * h;
    // Adding 0.5 before the cast rounds to nearest. Full hover on an enabled, closed box gives 247
    // - 8.25 = 238.75, stored as 239. The factors keep the channels within 0 to 255.
    auto channel = [](double v) { return static_cast<std::uint8_t>(v + 0.5); };
    look.fill = Colour{channel(247 - 15 * e), channel(247 - 7 * e), channel(244 - 13 * e)};
    if (look.accent) {
        look.border = palette::accent_border;
    } else {
        double u = 0.45 * h;
        look.border = Colour{channel(204 - 128 * u), channel(211 - 88 * u), channel(200 - 104 * u)};
    }
    look.text = enabled ? palette::ink : palette::muted;
    look.glyph = look.accent ? palette::accent : palette::muted;
    return look;
}

namespace {
bool is_read_only_field(int id) {
    // The range covers ids 201 to 204, so it takes in id_game_position as well as the three file
    // fields.
    return (id >= id_rom_file && id <= id_video_file) || id == id_platform_position;
}
} // namespace

// The list box request is settled first, whatever the child's other flags. Header children come
// next, then field, panel and finally white.
Colour child_background(ColourRequest request, ChildInfo const& child) {
    if (request == ColourRequest::list_box) {
        return child.id == id_platform_list ? palette::column : palette::white;
    }
    switch (child.id) {
    case id_library_location:
    case id_library_kind:
    case id_details_heading:
    case id_details_kicker:
    case id_save_state:
        // A status line carrying one of these ids falls through to the tests below and ends up as
        // field or panel, not header.
        if (!child.status_line) {
            return palette::header;
        }
        break;
    default: break;
    }
    if (request == ColourRequest::edit || (!child.status_line && is_read_only_field(child.id)) || child.field_frame) {
        return palette::field;
    }
    if (child.status_line || child.id == id_details_hint) {
        return palette::panel;
    }
    return palette::white;
}

Colour child_text_colour(ColourRequest request, ChildInfo const& child, SaveLineState const& save) {
    if (request == ColourRequest::list_box) {
        return palette::ink;
    }
    if (child.status_line) {
        return palette::muted;
    }
    if (child.id == id_save_state) {
        // A failed save outranks a running task or unsaved edits; green appears only when none of
        // the three holds.
        if (save.save_failed) {
            return palette::save_red;
        }
        return save.task_running || save.dirty ? palette::save_amber : palette::save_green;
    }
    // These ids are muted even when the control is enabled; they include the five that
    // is_read_only_field accepts, so both lists should stay in step.
    switch (child.id) {
    case id_library_location:
    case id_details_kicker:
    case id_details_hint:
    case id_platform_default_line:
    case id_game_count:
    case id_rom_file:
    case id_game_position:
    case id_cover_file:
    case id_video_file:
    case id_platform_position: return palette::muted;
    default: break;
    }
    return child.disabled_edit ? palette::muted : palette::ink;
}

} // namespace vorn::ui
