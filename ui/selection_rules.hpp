#pragma once

// The package game selection dialog's decisions: where its controls go, how wide the list's
// columns are, where the dialog opens, its count line, and when its search filters the list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/geometry.hpp"

namespace vorn::ui {

// The dialog's controls; 1 and 2 are the import and cancel buttons.
enum SelectionControlId : int {
    id_selection_search = 300,
    id_selection_list = 301,
    id_selection_check_all = 302,
    id_selection_clear_all = 303,
    id_selection_count = 304,
    id_selection_heading = 305,
    id_selection_hint = 306,
    id_selection_copy_roms = 307,
};

struct PlacedControl {
    int id = 0;
    Rect rect;
};

// Every control's rectangle for a client area of `width` × `height` pixels at `dpi`.
std::array<PlacedControl, 10> selection_dialog_layout(int width, int height, int dpi);

struct SelectionColumns {
    int game = 0;
    int platform = 0;
    int file = 0;
    bool operator==(SelectionColumns const&) const = default;
};

// The list's three columns for a client width in pixels.
SelectionColumns selection_columns(int width, int dpi);

// The dialog's window rectangle: at most 860 × 600 units and never larger than the work area,
// centred on the main window and then moved into the work area.
Rect selection_dialog_rect(Rect const& owner, Rect const& work_area, int dpi);

// The smallest the dialog can be made: 680 × 420 units.
int selection_minimum_width(int dpi);
int selection_minimum_height(int dpi);

// "已选 S / T 款 · 当前显示 N 款".
std::string selection_count_text(std::uint64_t selected, std::size_t total, std::size_t shown);

// How long the search text must rest before the list is filtered.
inline constexpr unsigned selection_search_pause_ms = 180;

enum class SearchStep {
    wait_again, // an input-method composition is open: the text is not final yet
    filter,     // the text differs from the one the list shows
    keep,       // the list already shows this text's rows
};

// What the search timer does when it fires.
SearchStep selection_search_step(bool composing, std::wstring_view text, std::wstring_view shown);

} // namespace vorn::ui
