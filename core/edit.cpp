/*
 * Turns field changes and new games into a new configuration text and rebuilds the tree from it.
 * entry_patches compares changes with the tree, converts parser positions to byte offsets through
 * text_offset and collects patches; edit_games sorts and splices them. All patches refer to the
 * same old text, so the document must not change between collecting and splicing. Edits and
 * appends both end in adopt_text, which replaces text and tree together, so that the tree's
 * positions fit the text at the next edit.
 */
#include "core/edit.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "core/error.hpp"
#include "core/media.hpp"
#include "core/order.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"

namespace vorn {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

[[noreturn]] void bad_range() {
    throw Error("EDIT_RANGE", "配置位置无效");
}

bool is_required(std::string const& key) {
    return key == "name" || key == "file" || key == "platform";
}

// The node's source region as byte offsets of `text`.
std::uint64_t begin_of(std::string_view text, toml::source_region const& region,
                       std::vector<std::uint64_t> const& starts) {
    return text_offset(text, region.begin, starts);
}

std::uint64_t end_of(std::string_view text, toml::source_region const& region,
                     std::vector<std::uint64_t> const& starts) {
    return text_offset(text, region.end, starts);
}

// The region of the first key of `table` whose text is `key`.
toml::source_region key_region(toml::table const& table, std::string const& key) {
    // Iterates because the position wanted is that of the key object, whereas a lookup by name
    // gives the value node.
    for (auto const& [k, value] : table) {
        if (k.str() == key) {
            return k.source();
        }
    }
    bad_range();
}

// Parses and validates `text`; only then makes it the document's text and tree. The text it
// replaces goes to `previous` when one is given.
void adopt_text(Document& document, std::string text, std::string* previous = nullptr) {
    // Both calls may throw. The document has not been touched yet, which is why a failed edit
    // leaves it unchanged.
    toml::table table = parse_config_text(text);
    validate_config(table);
    // After the swap, text holds the replaced text, which can then move to previous without a
    // copy.
    document.text.swap(text);
    document.table = std::move(table);
    document.dirty = true;
    if (previous != nullptr) {
        *previous = std::move(text);
    }
}

toml::array const* games_array(Document const& document) {
    toml::node const* games = document.table.get("games");
    return games != nullptr ? games->as_array() : nullptr;
}

// The patches of one entry of an edit set, added to `patches`.
void entry_patches(Document const& document, std::int32_t index, FieldChanges const& changes,
                   std::vector<std::uint64_t> const& starts, std::vector<TextPatch>& patches) {
    std::string const& text = document.text;
    toml::table const& target = index < 0 ? document.table : *game_table(document, static_cast<std::size_t>(index));
    FieldChanges copy = changes;

    // A game that shows default media under its present name keeps them after a rename, as
    // explicit keys.
    if (index >= 0) {
        auto name = copy.find("name");
        if (name != copy.end() && string_field(target, "name") != name->second) {
            // media_path is asked while the document still has the old name. An explicit key in
            // the game or a non-empty one in the changes wins; a given empty text for an absent
            // key counts as not given.
            for (bool video : {false, true}) {
                std::string const key = video ? "video" : "cover";
                auto given = copy.find(key);
                if (target.contains(key) || (given != copy.end() && !given->second.empty())) {
                    continue;
                }
                std::string found = media_path(document, static_cast<std::size_t>(index), video);
                if (!found.empty()) {
                    copy[key] = std::move(found);
                }
            }
        }
    }

    // An entry whose values all match must leave no patch; without this test it would still gain
    // an id. An absent key with an empty text counts as no change.
    bool changed = false;
    for (auto const& [key, value] : copy) {
        if (target.contains(key) ? string_field(target, key) != value : !value.empty()) {
            changed = true;
            break;
        }
    }
    if (!changed) {
        return;
    }
    if (index >= 0 && !target.contains("id")) {
        copy["id"] = new_uuid();
    }

    std::string pending;
    for (auto const& [key, value] : copy) {
        toml::node const* node = target.get(key);
        bool const required = is_required(key);
        if (node != nullptr) {
            if (string_field(target, key) == value) {
                continue;
            }
            if (required || !value.empty()) {
                patches.push_back(
                    {begin_of(text, node->source(), starts), end_of(text, node->source(), starts), toml_quote(value)});
            } else {
                // Cutting a key out of an inline table would leave its comma behind. Replacing a
                // value works in either layout.
                if (target.is_inline()) {
                    throw Error("EDIT_INLINE", "内联 TOML 的删字段请改用 [[games]] 排版");
                }
                // The cut runs from the key to the end of its value, so the line end and a
                // trailing comment stay.
                patches.push_back(
                    {begin_of(text, key_region(target, key), starts), end_of(text, node->source(), starts), {}});
            }
        } else if (required || !value.empty()) {
            pending += key;
            pending += " = ";
            pending += toml_quote(value);
            pending += '\n';
        }
    }
    if (pending.empty()) {
        return;
    }
    if (target.is_inline()) {
        throw Error("EDIT_INLINE", "内联 TOML 的新增字段请改用 [[games]] 排版");
    }
    std::uint64_t point;
    if (index < 0) {
        // Top-level keys go first, after the byte order marks that the parse skips: a key written
        // ahead of a mark would leave the mark inside the text.
        point = skipped_marks(text);
    } else {
        // New keys go right under the header line, since at the end of the section they could fall
        // into a sub-table of the game. Searching for the line feed keeps a comment behind the
        // header whole.
        std::uint64_t header = begin_of(text, target.source(), starts);
        std::size_t line_feed = header < text.size() ? text.find('\n', header) : std::string::npos;
        point = line_feed == std::string::npos ? text.size() : line_feed + 1;
    }
    patches.push_back({point, point, std::move(pending)});
}

// The decimal value of a text of ASCII digits, or -1 when it is not one.
std::int64_t digits_value(std::string_view text) {
    // Overflow is not checked, so callers must bound the length; append_new_games passes at most
    // eight characters.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The view points into the document's tree and is invalid once adopt_text replaces it. A missing
// or non-string value gives an empty view.
std::string_view sort_view(toml::table const& game) {
    if (auto const* node = game.get("sort")) {
        if (auto const* value = node->as_string()) {
            return value->get();
        }
    }
    return {};
}

} // namespace

std::vector<std::uint64_t> line_starts(std::string_view text) {
    std::vector<std::uint64_t> starts;
    starts.reserve(text.size() / 32 + 1);
    starts.push_back(0);
    char const* data = text.data();
    std::size_t at = 0;
    while (at < text.size()) {
        // For "a\nbc\n" the result is 0, 2, 5: a final line feed adds a start equal to the text
        // size.
        auto const* found = static_cast<char const*>(std::memchr(data + at, '\n', text.size() - at));
        if (found == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(found - data) + 1;
        starts.push_back(at);
    }
    return starts;
}

std::size_t skipped_marks(std::string_view text) noexcept {
    std::size_t skipped = 0;
    if (text.size() >= 3 && text.starts_with(byte_order_mark)) {
        skipped = 3;
        if (text.substr(3).starts_with(byte_order_mark)) {
            skipped = 6;
        }
    }
    return skipped;
}

std::uint64_t text_offset(std::string_view text, toml::source_position position,
                          std::vector<std::uint64_t> const& starts) {
    if (position.line == 0) {
        bad_range();
    }
    std::uint64_t offset = 0;
    // Empty means "scan", not "no lines": line_starts returns at least the entry 0, even for an
    // empty text.
    if (!starts.empty()) {
        if (position.line > starts.size()) {
            bad_range();
        }
        offset = starts[position.line - 1];
    } else {
        for (std::uint32_t line = 1; line < position.line; ++line) {
            if (offset > text.size()) {
                bad_range();
            }
            std::size_t line_feed = text.find('\n', offset);
            if (line_feed == std::string_view::npos) {
                bad_range();
            }
            offset = line_feed + 1;
        }
    }
    if (offset == 0) {
        offset = skipped_marks(text);
    }
    if (offset > text.size()) {
        bad_range();
    }
    // Each step passes one code point: a byte, then the continuation bytes of the form 10xxxxxx.
    // In "é = 1" column 2 is byte 2, since é takes two bytes. A column past the end stops at the
    // text size.
    for (std::uint32_t column = 1; column < position.column && offset < text.size(); ++column) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
            ++offset;
        }
    }
    return offset;
}

void sort_text_patches(std::vector<TextPatch>& patches) {
    // Stability matters when a game's first key is removed while another is added. entry_patches
    // pushes the removal, say (10, 25), before the insertion (10, 10); edit_games walks backwards
    // and so applies the insertion first. In the other order previous would be 25 and the
    // insertion would fail as a bad range.
    std::stable_sort(patches.begin(), patches.end(),
                     [](TextPatch const& a, TextPatch const& b) { return a.begin > b.begin; });
}

bool edit_games(Document& document, EditSet const& edits, std::string* previous_text) {
    std::vector<std::uint64_t> starts;
    // Beyond four entries, one shared line index replaces the scan from the start of the text that
    // each lookup would make.
    if (edits.size() > 4) {
        starts = line_starts(document.text);
    }
    std::vector<TextPatch> patches;
    for (auto const& [index, changes] : edits) {
        entry_patches(document, index, changes, starts, patches);
    }
    if (patches.empty()) {
        return false;
    }
    sort_text_patches(patches);

    std::string const& old = document.text;
    std::string text;
    text.reserve(old.size());
    std::uint64_t previous = 0;
    // The patches are sorted largest first, so the reverse walk goes up through the old text.
    // previous is the end of the bytes already consumed, and a patch that begins before it
    // overlaps its predecessor.
    for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
        if (patch->begin < previous || patch->end < patch->begin || patch->end > old.size()) {
            bad_range();
        }
        text.append(old, previous, patch->begin - previous);
        text += patch->text;
        previous = patch->end;
    }
    text.append(old, previous);
    adopt_text(document, std::move(text), previous_text);
    return true;
}

void edit_game(Document& document, std::int32_t index, FieldChanges const& changes) {
    edit_games(document, EditSet{{index, changes}});
}

void append_games(Document& document, std::vector<toml::table> const& games) {
    if (games.empty()) {
        return;
    }
    toml::array const* existing = games_array(document);
    if (existing != nullptr) {
        for (toml::node const& game : *existing) {
            toml::table const* table = game.as_table();
            // TOML does not let a [[games]] section extend an array written inline with elements.
            if (table != nullptr && table->is_inline()) {
                throw Error("EDIT_INLINE", "新增游戏请使用 [[games]] 排版");
            }
        }
    }
    std::string text = document.text;
    if (existing != nullptr && existing->empty()) {
        // An empty array can only have been written inline ("games = []"): it goes, its line end
        // stays, and the sections below take its place.
        std::vector<std::uint64_t> const none;
        // text is still an exact copy of document.text here, so the tree's positions fit it. Both
        // offsets must be taken before the erase.
        std::uint64_t begin = begin_of(text, key_region(document.table, "games"), none);
        std::uint64_t end = end_of(text, existing->source(), none);
        if (end < begin) {
            bad_range();
        }
        text.erase(begin, end - begin);
    }
    toml::array copies;
    copies.reserve(games.size());
    for (toml::table const& game : games) {
        toml::table copy = game;
        if (!copy.contains("id")) {
            copy.insert("id", new_uuid());
        }
        copies.push_back(std::move(copy));
    }
    toml::table sections;
    sections.insert("games", std::move(copies));
    // The old text may end without a line feed, and the new section header must not join its last
    // line.
    text += '\n';
    text += format_config_text(sections);
    adopt_text(document, std::move(text));
}

void append_new_games(Document& document, std::vector<toml::table>& games) {
    if (games.empty()) {
        return;
    }
    std::vector<std::uint64_t> const order = display_order(document);
    std::uint64_t const added = games.size();
    std::size_t width = 6;
    std::uint64_t highest = 0;
    bool renumber = false;
    if (!order.empty()) {
        // The first displayed game sets the width that every sort text must have. A missing sort
        // gives width 0 and so leads to renumbering.
        width = sort_view(*game_table(document, order.front())).size();
        bool continued = width >= 1 && width <= 8;
        std::unordered_set<std::string_view> seen;
        seen.reserve(order.size());
        for (std::size_t i = 0; continued && i < order.size(); ++i) {
            std::string_view key = sort_view(*game_table(document, i));
            std::int64_t value = key.size() == width ? digits_value(key) : -1;
            // Numbering continues only from distinct, all-digit texts of one width: after 000002
            // and 000005 the new games get 000006, 000007 and so on.
            if (value < 0 || !seen.insert(key).second) {
                continued = false;
                break;
            }
            highest = std::max(highest, static_cast<std::uint64_t>(value));
        }
        // highest + added is the last number to be given. With width 2, highest 98 and two new
        // games it is 100, which does not fit, so all games are renumbered.
        if (continued && zero_pad(highest + added, 0).size() > width) {
            continued = false;
        }
        if (!continued) {
            renumber = true;
            width = 6;
        }
    }
    if (renumber) {
        EditSet edits;
        for (std::size_t i = 0; i < order.size(); ++i) {
            // order[i] is the index of the game shown at place i: for the order 2, 0, 1 game 2
            // gets 000001 and game 0 gets 000002.
            edits[static_cast<std::int32_t>(order[i])] = FieldChanges{{"sort", zero_pad(i + 1, 6)}};
        }
        // This replaces the tree, so the views in seen must be gone by now; order holds plain
        // indices and stays valid. A game whose number changes also gains an id if it had none.
        edit_games(document, edits);
        highest = order.size();
    }
    for (std::uint64_t i = 0; i < added; ++i) {
        // Overwrites a sort already present, in the caller's own tables. For a platform without
        // games, highest is 0 and the first new game gets 000001.
        games[i].insert_or_assign("sort", zero_pad(highest + i + 1, width));
    }
    append_games(document, games);
}

} // namespace vorn
