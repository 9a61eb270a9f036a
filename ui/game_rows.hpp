#pragma once

// The model behind the platform list and the game views: one table of rows per platform folder,
// the visible rows narrowed by the search text and the anomaly filter, the selection between
// game indices and visible rows, the type-ahead search, the edits that bring the platform list in
// line with the platforms, and the accent bar of the platform list.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/document.hpp"

namespace vorn::ui {

// What the views show of one game. Texts the list shows are UTF-16 on Windows.
struct GameRow {
    std::wstring name;
    std::wstring file;
    // `name`, one blank, `file`: what the search box looks in.
    std::wstring search_text;
    // 1-based rank in display order.
    std::uint64_t position = 0;
    std::wstring position_text;
    // The status word; empty while unknown.
    std::wstring status;
    std::string cover;
    std::filesystem::path cover_path;
    std::string video;
};

struct StatusTable {
    // Row i belongs to game i of the document.
    std::vector<GameRow> rows;
    // Every game in display order.
    std::vector<std::uint64_t> order;
    std::uint64_t unknown_count = 0;
    std::vector<std::string> aspect_covers;
    float tile_aspect = 0;
    bool aspect_pending = false;
};

// Tables by platform folder, compared exactly.
using StatusTables = std::map<std::filesystem::path, StatusTable>;

// UTF-8 to the wide text the views show (UTF-16 on Windows). Invalid bytes become U+FFFD.
std::wstring widen_row_text(std::string_view utf8);

void set_row_texts(GameRow& row, toml::table const& game);

// False, changing nothing, when `cover` is the row's cover already.
bool set_row_cover(GameRow& row, std::filesystem::path const& platform_root, std::string const& cover);

void apply_display_order(StatusTable& table, vorn::Document const& document);

// A fresh table of a platform: every row made from its game, all statuses unknown.
StatusTable make_status_table(vorn::Document const& document);

// Whether `needle` occurs anywhere in `haystack` (the user's locale decides, ignoring case).
using TextContains = std::function<bool(std::wstring_view haystack, std::wstring_view needle)>;

// The visible rows: the games of `table.order` that pass the search text and, when it is on, the
// anomaly filter (a known status other than "就绪"). The old game stays listed when the selection
// is kept (`reset_selection` false).
std::vector<std::uint64_t> filter_rows(StatusTable const& table, std::wstring_view search, bool anomaly_filter,
                                       std::int64_t old_game, bool reset_selection, TextContains const& contains);

// The visible row of a game, -1 when it is hidden or out of range (`rows` ascend in position).
int row_of_game(std::vector<std::uint64_t> const& rows, StatusTable const* table, std::int64_t game);

struct RowSelection {
    int row = -1;
    std::int64_t game = -1;
};

// The row to select after the rows were rebuilt, and the selected game.
RowSelection select_after_rebuild(std::vector<std::uint64_t> const& rows, StatusTable const* table,
                                  std::int64_t old_game, bool reset_selection);

// Whether `a` and `b`, of equal length, are equal ignoring case (ordinal).
using EqualIgnoringCase = std::function<bool(std::wstring_view a, std::wstring_view b)>;

// Type-ahead: the first row from `start` down (wrapping to row 0 when `wrap`) whose name begins
// with `text`; -1 when none does or there is nothing to search.
int find_row_by_prefix(std::vector<std::uint64_t> const& rows, StatusTable const* table, std::wstring_view text,
                       int start, bool wrap, EqualIgnoringCase const& equal);

// One step that brings the platform list box in line with the platforms.
struct ListEdit {
    enum Kind { erase, insert } kind;
    int index;
    std::wstring label;
    bool operator==(ListEdit const&) const = default;
};

// Deletes from the end down to the platform count, then keeps every item that already reads its
// platform's label and replaces the others.
std::vector<ListEdit> platform_list_edits(std::vector<std::wstring> const& present,
                                          std::vector<std::wstring> const& labels);

// The accent bar of the platform list: a slide between row positions.
struct PlatformAccent {
    float from = -1;
    float to = -1;
    float drawn = -1;
    std::int64_t start_ms = 0;
    bool running = false;
};

inline constexpr int accent_slide_ms = 155;

double accent_position(PlatformAccent const& accent, std::int64_t now_ms);

// Moves the bar to `selection`: a slide when it moves by at most three rows with animation on,
// else a jump. True when it slides.
bool retarget_accent(PlatformAccent& accent, int selection, std::int64_t now_ms, bool animations);

} // namespace vorn::ui
