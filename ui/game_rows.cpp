/*
 * Builds the table behind the game list and derives the visible rows and the selection from it.
 * make_status_table fills the rows by game index, apply_display_order numbers them by display
 * position, and filter_rows emits game indices in that order. row_of_game relies on the ascending
 * positions for its binary search, so a row list made before a reorder must be rebuilt before it
 * is searched. The remaining functions plan the edits that update the platform list and move its
 * accent, starting a new slide from wherever the last one stands.
 */
#include "ui/game_rows.hpp"

#include <algorithm>
#include <cmath>

#include "core/order.hpp"
#include "core/text.hpp"
#include "ui/animation_math.hpp"

namespace vorn::ui {

std::wstring widen_row_text(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        unsigned char b = byte(i);
        char32_t c = 0xFFFD;
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 1) {
            c = b;
        } else if (n > 1 && i + n <= s.size()) {
            // The mask keeps the payload bits of the lead byte: for three bytes, 0x7F >> 3 is
            // 0x0F.
            c = b & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k) {
                if ((byte(i + k) & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    // Only the bytes before the offending one are consumed, so that one is decoded
                    // afresh: E4 41 42 becomes U+FFFD, A, B.
                    n = k;
                    break;
                }
                c = (c << 6) | (byte(i + k) & 0x3F);
            }
        } else {
            // A bad lead byte or a sequence cut off by the end still advances one byte, which
            // keeps the loop moving.
            n = 1;
        }
        i += n;
        if constexpr (sizeof(wchar_t) == 2) {
            // Where wchar_t has 16 bits, higher code points need a surrogate pair: U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
            if (c >= 0x10000) {
                c -= 0x10000;
                out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
                out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

void set_row_texts(GameRow& row, toml::table const& game) {
    row.name = widen_row_text(string_field(game, "name"));
    row.file = widen_row_text(string_field(game, "file"));
    row.search_text = row.name + L' ' + row.file;
}

bool set_row_cover(GameRow& row, std::filesystem::path const& platform_root, std::string const& cover) {
    // The unchanged case returns early, so true tells the caller that the cover path was replaced.
    if (cover == row.cover) {
        return false;
    }
    row.cover = cover;
    row.cover_path = cover.empty() ? std::filesystem::path() : platform_root / utf8_path(cover);
    return true;
}

void apply_display_order(StatusTable& table, vorn::Document const& document) {
    table.order = display_order(document);
    std::uint64_t k = 0;
    for (std::uint64_t game : table.order) {
        // Counts entries past the rows too, so a position is the 1-based place in the full order:
        // order {2, 0} gives row 2 position 1 and row 0 position 2.
        ++k;
        if (game < table.rows.size()) {
            GameRow& row = table.rows[game];
            row.position = k;
            row.position_text = std::to_wstring(k);
        }
    }
}

StatusTable make_status_table(vorn::Document const& document) {
    StatusTable table;
    std::size_t count = game_count(document);
    table.rows.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        toml::table const& game = *game_table(document, i);
        GameRow& row = table.rows[i];
        set_row_texts(row, game);
        set_row_cover(row, document.root, string_field(game, "cover"));
        row.video = string_field(game, "video");
    }
    // Needs the rows in place, since indices beyond them get no position.
    apply_display_order(table, document);
    table.unknown_count = count;
    return table;
}

std::vector<std::uint64_t> filter_rows(StatusTable const& table, std::wstring_view search, bool anomaly_filter,
                                       std::int64_t old_game, bool reset_selection, TextContains const& contains) {
    if (search.empty() && !anomaly_filter) {
        return table.order;
    }
    std::vector<std::uint64_t> rows;
    for (std::uint64_t game : table.order) {
        // The current game stays listed even if it fails the search or the filter, unless the
        // selection is being reset.
        if (!reset_selection && old_game >= 0 && game == static_cast<std::uint64_t>(old_game)) {
            rows.push_back(game);
            continue;
        }
        if (game >= table.rows.size()) {
            continue;
        }
        GameRow const& row = table.rows[game];
        // An empty status is not yet known, so it does not count as an anomaly.
        if (anomaly_filter && (row.status.empty() || row.status == L"就绪")) {
            continue;
        }
        if (!search.empty() && !contains(row.search_text, search)) {
            continue;
        }
        rows.push_back(game);
    }
    return rows;
}

int row_of_game(std::vector<std::uint64_t> const& rows, StatusTable const* table, std::int64_t game) {
    if (table == nullptr || game < 0 || static_cast<std::uint64_t>(game) >= table->rows.size()) {
        return -1;
    }
    std::uint64_t position = table->rows[static_cast<std::size_t>(game)].position;
    auto it = std::lower_bound(rows.begin(), rows.end(), position, [&](std::uint64_t g, std::uint64_t p) {
        return g < table->rows.size() ? table->rows[g].position < p : false;
    });
    // The search stops at the first row not positioned before the game; if that is a different
    // game, the wanted one was filtered out.
    if (it == rows.end() || *it != static_cast<std::uint64_t>(game)) {
        return -1;
    }
    return static_cast<int>(it - rows.begin());
}

RowSelection select_after_rebuild(std::vector<std::uint64_t> const& rows, StatusTable const* table,
                                  std::int64_t old_game, bool reset_selection) {
    RowSelection s;
    s.row = row_of_game(rows, table, old_game);
    // Without a reset the game is kept even when it has no row. With one, the first row replaces a
    // missing game, and an empty list gives -1 for both.
    if (!reset_selection) {
        s.game = old_game;
        return s;
    }
    if (s.row == -1 && !rows.empty()) {
        s.row = 0;
    }
    s.game = s.row >= 0 ? static_cast<std::int64_t>(rows[static_cast<std::size_t>(s.row)]) : -1;
    return s;
}

int find_row_by_prefix(std::vector<std::uint64_t> const& rows, StatusTable const* table, std::wstring_view text,
                       int start, bool wrap, EqualIgnoringCase const& equal) {
    if (table == nullptr || rows.empty() || text.empty()) {
        return -1;
    }
    std::size_t n = rows.size();
    std::size_t row = static_cast<std::size_t>(std::max(start, 0));
    // Counting probes visits each row at most once: five rows from start 3 with wrap are tried as
    // 3, 4, 0, 1, 2.
    for (std::size_t probed = 0; probed < n; ++probed, ++row) {
        if (row >= n) {
            if (!wrap) {
                return -1;
            }
            row = 0;
        }
        std::uint64_t game = rows[row];
        if (game >= table->rows.size()) {
            continue;
        }
        std::wstring const& name = table->rows[game].name;
        if (name.size() >= text.size() && equal(std::wstring_view(name).substr(0, text.size()), text)) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

std::vector<ListEdit> platform_list_edits(std::vector<std::wstring> const& present,
                                          std::vector<std::wstring> const& labels) {
    std::vector<ListEdit> edits;
    std::size_t count = present.size();
    // The surplus goes from the end, so earlier indices stay valid while the edits are applied in
    // order. Turning {A, B, C} into {A, X} gives erase 2, erase 1, insert X at 1.
    while (count > labels.size()) {
        --count;
        edits.push_back({ListEdit::erase, static_cast<int>(count), {}});
    }
    for (std::size_t j = 0; j < labels.size(); ++j) {
        if (j < count && present[j] == labels[j]) {
            continue;
        }
        if (j < count) {
            edits.push_back({ListEdit::erase, static_cast<int>(j), {}});
        }
        edits.push_back({ListEdit::insert, static_cast<int>(j), labels[j]});
    }
    return edits;
}

double accent_position(PlatformAccent const& a, std::int64_t now_ms) {
    if (!a.running) {
        return a.to;
    }
    return ease_out_cubic(a.from, a.to, static_cast<double>(now_ms - a.start_ms), accent_slide_ms);
}

bool retarget_accent(PlatformAccent& a, int selection, std::int64_t now_ms, bool animations) {
    // Read before any field changes, so a retarget during a slide continues from the current
    // position.
    double c = accent_position(a, now_ms);
    // Slides only between real rows at most 3 apart: 2 to 5 slides, 2 to 6 jumps. A selection of
    // -1 also jumps, and the next one then jumps from there.
    if (selection >= 0 && c >= 0 && animations && std::abs(c - selection) <= 3) {
        a.from = static_cast<float>(c);
        a.to = static_cast<float>(selection);
        a.start_ms = now_ms;
        a.running = true;
        return true;
    }
    a.from = a.to = a.drawn = static_cast<float>(selection);
    a.running = false;
    return false;
}

} // namespace vorn::ui
