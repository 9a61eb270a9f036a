/*
 * Orders, moves, removes and extracts the games of a configuration while keeping its text and
 * parsed table in step. Display order comes from the "sort" fields, so a move rewrites those
 * fields and leaves the tables where they stand. Removal and extraction share one path:
 * `selected_text` cuts the sections of unwanted games out of the text, the result is parsed and
 * validated again, and `check_selection` compares it with the old table. The cutting relies on the
 * table's source positions, so the table must come from a parse of exactly the text beside it.
 */
#include "core/order.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <string_view>

#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/save.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"

namespace vorn {

namespace {

// The view points into the table's own string, so it must not outlive the table or a change to it.
// A missing or non-string "sort" gives an empty key.
std::string_view sort_key(toml::node const& game) {
    if (toml::table const* table = game.as_table()) {
        if (toml::node const* node = table->get("sort")) {
            if (auto const* value = node->as_string()) {
                return value->get();
            }
        }
    }
    return {};
}

toml::array const* games_array(toml::table const& table) {
    toml::node const* games = table.get("games");
    return games != nullptr ? games->as_array() : nullptr;
}

bool any_inline_game(Document const& document) {
    if (toml::array const* games = games_array(document.table)) {
        for (toml::node const& game : *games) {
            toml::table const* table = game.as_table();
            if (table != nullptr && table->is_inline()) {
                return true;
            }
        }
    }
    return false;
}

// The indices as a set; `message` when one is at or past `count` or given twice.
std::set<std::uint64_t> index_set(std::vector<std::uint64_t> const& indices, std::size_t count, char const* message) {
    std::set<std::uint64_t> result;
    for (std::uint64_t index : indices) {
        // With a count of 3, both {0, 3} and {1, 1} are refused. The set also sorts the indices,
        // so the order in which they were given has no effect.
        if (index >= count || !result.insert(index).second) {
            throw Error("SELECTION_INVALID", message);
        }
    }
    return result;
}

// The views compare by value through all nested content; where a node stood in the text does not
// matter.
bool same_node(toml::node const& a, toml::node const& b) {
    return toml::node_view<toml::node const>(a) == toml::node_view<toml::node const>(b);
}

} // namespace

// Guards the text cutting: the new table must hold exactly the kept games and the other top-level
// values unchanged. `keep` ascends, so its n-th index belongs to the n-th new game: for {0, 2},
// new game 1 must equal old game 2.
void check_selection(toml::table const& before, toml::table const& after, std::set<std::uint64_t> const& keep) {
    toml::array const* old_games = games_array(before);
    toml::array const* new_games = games_array(after);
    // Equal game counts keep `i` in range below. Equal key counts mean that finding every old key
    // in the new table also rules out an added one.
    bool sound = new_games != nullptr && new_games->size() == keep.size() && after.size() == before.size();
    if (sound) {
        std::size_t i = 0;
        for (std::uint64_t index : keep) {
            if (old_games == nullptr || index >= old_games->size() ||
                !same_node(*old_games->get(static_cast<std::size_t>(index)), *new_games->get(i++))) {
                sound = false;
                break;
            }
        }
    }
    if (sound) {
        for (auto const& [key, value] : before) {
            if (key.str() == "games") {
                continue;
            }
            toml::node const* now = after.get(key.str());
            if (now == nullptr || !same_node(value, *now)) {
                sound = false;
                break;
            }
        }
    }
    if (!sound) {
        throw Error("EDIT_RANGE", "配置位置无效");
    }
}

namespace {

// Records where each table written with a header begins, and which game owns it (-1: none).
class HeaderMap {
public:
    // Keeps a reference to the text, which must outlive the map. The line starts are computed once
    // and serve all position lookups.
    HeaderMap(std::string const& text) : text_(text), starts_(line_starts(text)) {}

    // Passes the owner down, so a subtable such as [games.extra] is kept or dropped together with
    // its game.
    void visit(toml::node const& node, std::int32_t owner) {
        if (toml::array const* array = node.as_array()) {
            for (toml::node const& element : *array) {
                visit(element, owner);
            }
        } else if (toml::table const* table = node.as_table()) {
            // An inline table has no header; its text lies inside the section that contains it.
            if (table->is_inline()) {
                return;
            }
            std::uint64_t offset = text_offset(text_, table->source().begin, starts_);
            // A table made by a dotted key such as `a.b = 1` begins at the key, not at a bracket,
            // and starts no section of its own.
            if (offset < text_.size() && text_[offset] == '[') {
                headers_[offset] = owner;
            }
            for (auto const& [key, value] : *table) {
                visit(value, owner);
            }
        }
    }

    std::map<std::uint64_t, std::int32_t> const& headers() const { return headers_; }

private:
    std::string const& text_;
    std::vector<std::uint64_t> starts_;
    std::map<std::uint64_t, std::int32_t> headers_;
};

} // namespace

std::vector<std::uint64_t> display_order(Document const& document) {
    toml::array const* games = games_array(document.table);
    if (games == nullptr || games->empty()) {
        return {};
    }
    // Each key beside its game's index, so that sorting compares neighbours in memory instead of
    // reaching through the indices. Ordering by (key, index) gives what a stable sort by key
    // gives, and a configuration is mostly stored in display order already: one pass tells.
    struct Keyed {
        std::string_view key;
        std::uint64_t index;
    };
    // Games without a key go last. The keys "000002", "" and "000001" give the order 2, 0, 1. The
    // index as final tie-break leaves no two entries equal, so the unstable `std::sort` has a
    // single possible result.
    auto before = [](Keyed const& a, Keyed const& b) {
        if (a.key.empty() != b.key.empty()) {
            return b.key.empty();
        }
        if (int const order = a.key.compare(b.key); order != 0) {
            return order < 0;
        }
        return a.index < b.index;
    };
    std::size_t const count = games->size();
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    // The games' tables lie all over the heap, and finding a key in one is a chain of loads: the
    // table a few games ahead is asked for early, so that fetching it overlaps the lookups before.
    // Each key is compared with the one before while both are at hand.
    constexpr std::size_t ahead = 8;
    bool in_order = true;
    for (std::size_t i = 0; i < count; ++i) {
        // The bound keeps `get` inside the array; the prefetch is a hint and does not affect the
        // result.
        if (i + ahead < count) {
            char const* next = reinterpret_cast<char const*>(games->get(i + ahead));
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
        }
        keyed.push_back({sort_key(*games->get(i)), i});
        // Comparing neighbours is enough, because the ordering is transitive.
        in_order = in_order && (i == 0 || !before(keyed[i], keyed[i - 1]));
    }
    std::vector<std::uint64_t> order(count);
    if (in_order) {
        std::iota(order.begin(), order.end(), std::uint64_t{0});
        return order;
    }
    std::sort(keyed.begin(), keyed.end(), before);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = keyed[i].index;
    }
    return order;
}

// Equal widths make text order follow number order: "000009" sorts before "000010", while a bare
// "9" would sort after "10". A number wider than `width` is kept whole.
std::string zero_pad(std::uint64_t number, std::size_t width) {
    std::string digits = std::to_string(number);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

// `game` is an index into the configuration, `position` a place in display order. With the order
// 2, 0, 1, moving game 1 to position 0 gives 1, 2, 0, and these games get the keys "000001",
// "000002" and "000003".
void move_game(Document& document, std::uint64_t game, std::uint64_t position) {
    std::vector<std::uint64_t> order = display_order(document);
    if (game >= order.size() || position >= order.size()) {
        throw Error("SELECTION_INVALID", "游戏位置无效");
    }
    auto at = std::find(order.begin(), order.end(), game);
    auto from = static_cast<std::uint64_t>(at - order.begin());
    if (from == position) {
        return;
    }
    order.erase(at);
    // `position` counts in the list without the moved game. It is at most the shortened length, so
    // the last place becomes an insertion at the end.
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(position), game);

    // Editing and saving work on a copy, so an exception from either leaves the caller's document
    // as it was.
    Document copy(document);
    EditSet edits;
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::string wanted = zero_pad(i + 1, 6);
        // Keys that already have the right number are left out, which limits the edit to the games
        // whose place or numbering changes.
        if (string_field(*game_table(copy, order[i]), "sort") != wanted) {
            edits[static_cast<std::int32_t>(order[i])] = FieldChanges{{"sort", std::move(wanted)}};
        }
    }
    edit_games(copy, edits);
    save_document(copy);
    document = std::move(copy);
}

// Changes the document in memory and marks it dirty, without saving as `move_game` does. Of four
// games, removing {3, 1} keeps {0, 2}.
void remove_games(Document& document, std::vector<std::uint64_t> const& indices) {
    if (indices.empty()) {
        return;
    }
    if (any_inline_game(document)) {
        throw Error("EDIT_INLINE", "删除游戏请使用 [[games]] 排版");
    }
    std::size_t const count = game_count(document);
    std::set<std::uint64_t> const removed = index_set(indices, count, "删除选择无效");
    std::set<std::uint64_t> keep;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!removed.contains(i)) {
            keep.insert(keep.end(), i);
        }
    }
    std::string text = selected_text(document, keep);
    // Parsing and both checks run on local values; the document is assigned after they pass, so a
    // throw from them leaves it untouched.
    toml::table table = parse_config_text(text);
    validate_config(table);
    check_selection(document.table, table, keep);
    document.text = std::move(text);
    document.table = std::move(table);
    document.dirty = true;
}

// Returns the text with just the games in `keep`, preserving the bytes of what stays wherever the
// layout allows cutting.
std::string selected_text(Document const& document, std::set<std::uint64_t> const& keep) {
    std::size_t const count = game_count(document);
    if (keep.size() == count) {
        return document.text;
    }
    std::string const& text = document.text;
    bool regenerate = false;
    HeaderMap map(text);
    for (auto const& [key, value] : document.table) {
        // Headers outside the games get owner -1 and are kept whatever the selection.
        if (key.str() != "games") {
            map.visit(value, -1);
        }
    }
    for (std::size_t i = 0; i < count && !regenerate; ++i) {
        toml::table const* game = game_table(document, i);
        if (game == nullptr || game->is_inline()) {
            regenerate = true;
        } else {
            map.visit(*game, static_cast<std::int32_t>(i));
        }
    }
    // An inline game has no section to cut, so the whole text is written anew from the values.
    // Comments and the original layout are lost on this path.
    if (regenerate) {
        toml::table table = document.table;
        toml::array kept;
        for (std::uint64_t index : keep) {
            kept.push_back(*game_table(document, static_cast<std::size_t>(index)));
        }
        table.insert_or_assign("games", std::move(kept));
        return format_config_text(table);
    }

    auto const& headers = map.headers();
    std::string result;
    result.reserve(text.size());
    // Text ahead of the first header, such as top-level keys, belongs to no game and is copied
    // whole.
    std::uint64_t first = headers.empty() ? text.size() : headers.begin()->first;
    result.append(text, 0, first);
    // A section runs from its header to the next one, so a comment above a header goes with the
    // section before it. With game 0 at 20, game 1 at 60, another table at 100 and a length of
    // 130, keeping game 1 copies 0-20, 60-100 and 100-130.
    for (auto section = headers.begin(); section != headers.end(); ++section) {
        auto next = std::next(section);
        std::uint64_t end = next == headers.end() ? text.size() : next->first;
        std::int32_t owner = section->second;
        // The sign is tested first, since -1 must not reach the unsigned cast.
        if (owner < 0 || keep.contains(static_cast<std::uint64_t>(owner))) {
            result.append(text, section->first, end - section->first);
        }
    }
    // Appended at the end, the key would belong to the last remaining table, because a TOML key
    // falls under the header above it.
    if (keep.empty()) {
        // The configuration keeps its (now empty) games array; a top-level key goes after the byte
        // order marks that the parse skips.
        result.insert(skipped_marks(result), "games = []\n");
    }
    return result;
}

// Builds a separate document and leaves `package` unchanged. The games keep their order in the
// configuration, whatever the order of `indices`.
Document select_games(Document const& package, std::vector<std::uint64_t> const& indices) {
    validate_config(package.table);
    std::set<std::uint64_t> const selection = index_set(indices, game_count(package), "导入选择无效");
    Document result;
    result.root = package.root;
    result.source_path = package.source_path;
    result.loaded_text = package.loaded_text;
    result.format = package.format;
    result.warnings = package.warnings;
    for (std::uint64_t index : selection) {
        std::string const file = string_field(*game_table(package, static_cast<std::size_t>(index)), "file");
        for (char const* kind : {"cover", "video"}) {
            // The sources are keyed by file and kind, for example "a.zip", a newline and "cover",
            // not by index, so they stay valid when the selected games are renumbered.
            auto source = package.media_sources.find(file + "\n" + kind);
            if (source != package.media_sources.end()) {
                result.media_sources.insert(*source);
            }
        }
    }
    result.text = selected_text(package, selection);
    result.table = parse_config_text(result.text);
    validate_config(result.table);
    check_selection(package.table, result.table, selection);
    // Selecting all games returns the same text, so the result is then dirty only if the package
    // was.
    result.dirty = result.text != package.text || package.dirty;
    return result;
}

} // namespace vorn
