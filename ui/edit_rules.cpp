/*
 * Maps key presses in edit fields to actions and computes the inset of their text area.
 * edit_wants_key builds on edit_key_action, so outside a composition the keys claimed are exactly
 * those acted on.
 */
#include "ui/edit_rules.hpp"

#include <algorithm>

#include "ui/control_ids.hpp"

namespace vorn::ui {

namespace {
constexpr unsigned vk_return = 0x0D;
constexpr unsigned vk_escape = 0x1B;
constexpr unsigned vk_a = 'A';
} // namespace

EditKeyAction edit_key_action(EditKey const& key) {
    if (key.composing) {
        return EditKeyAction::pass;
    }
    if (key.virtual_key == vk_return && !key.multiline && key.in_main_window && key.id >= first_field_id &&
        key.id <= last_field_id) {
        return EditKeyAction::save_now;
    }
    if (key.virtual_key == vk_a && key.ctrl) {
        return EditKeyAction::select_all;
    }
    if (key.virtual_key == vk_escape && key.in_main_window && key.id == id_search) {
        return EditKeyAction::clear_search;
    }
    return EditKeyAction::pass;
}

bool edit_wants_key(EditKey const& key) {
    // edit_key_action passes these keys during a composition, yet they must still be claimed, or
    // dialog navigation could take them from the input method.
    if (key.composing) {
        return key.virtual_key == vk_return || key.virtual_key == vk_escape;
    }
    return edit_key_action(key) != EditKeyAction::pass;
}

Insets edit_insets(bool search_box, bool multiline, int window_height_px, int text_height_px, int dpi) {
    Insets in;
    in.left = scale(search_box ? 25 : 5, dpi);
    in.right = scale(5, dpi);
    if (multiline) {
        in.top = scale(5, dpi);
        in.bottom = scale(5, dpi);
    } else {
        // A 30 pixel window with 16 pixel text gets a top inset of 7; taller text gets 0.
        in.top = std::max(0, (window_height_px - text_height_px) / 2);
        in.bottom = scale(3, dpi);
    }
    return in;
}

Rect inset_rect(Rect r, Insets const& in) {
    r.left = std::min(r.left + in.left, r.right);
    // Compares with the left edge already moved: a span of 0 to 10 with insets 8 and 5 collapses
    // to 8 to 8 instead of inverting.
    r.right = std::max(r.right - in.right, r.left);
    r.top = std::min(r.top + in.top, r.bottom);
    r.bottom = std::max(r.bottom - in.bottom, r.top);
    return r;
}

} // namespace vorn::ui
