#pragma once

// Text-preserving edits of a configuration. Every edit becomes a few byte-range replacements of the
// stored text; the spliced text is parsed and validated before it replaces the document's text and
// tree, so everything an edit does not touch stays byte for byte as it was.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "core/document.hpp"

namespace vorn {

// TOML key (a bare key, written as it stands) -> new text of its value. An empty text removes an
// optional key; `name`, `file` and `platform` are written as an empty string instead.
using FieldChanges = std::map<std::string, std::string>;

// Game index (position in `games`, 0-based; -1 for the platform's top level) -> its changes.
using EditSet = std::map<std::int32_t, FieldChanges>;

// One replacement of the bytes [begin, end) of a text; begin == end inserts.
struct TextPatch {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::string text;
};

// The byte offset of every line: entry 0 is the start of the text, and each line feed at byte k
// adds k + 1.
std::vector<std::uint64_t> line_starts(std::string_view text);

// The bytes at the start of a configuration text that its parse skips: the byte order mark that
// parse_config_text removes and the one more that the TOML parser itself passes over.
std::size_t skipped_marks(std::string_view text) noexcept;

// The byte offset of a parser position (1-based line; 1-based column in code points) in `text`.
// With an empty `starts` the lines are found by scanning. Columns of line 1 count from after the
// byte order marks the parse skipped. "EDIT_RANGE" for a line the text does not have.
std::uint64_t text_offset(std::string_view text, toml::source_position position,
                          std::vector<std::uint64_t> const& starts);

// Stable sort by `begin`, largest first.
void sort_text_patches(std::vector<TextPatch>& patches);

// Applies every entry of `edits` to the document's text in one pass. Throws "EDIT_INLINE",
// "EDIT_RANGE", the parse and schema errors of the new text, and std::out_of_range for a game
// index at or past the game count; on failure the document is unchanged. True when the text
// changed; the text it replaced then goes to `previous_text` if one is given, so that a caller can
// take the edit back without having copied the whole text before.
bool edit_games(Document& document, EditSet const& edits, std::string* previous_text = nullptr);

// edit_games with the single entry (index, changes).
void edit_game(Document& document, std::int32_t index, FieldChanges const& changes);

// Appends one `[[games]]` section per table at the end of the text; a table without `id` gets a new
// one. "EDIT_INLINE" when the games are written as an inline array with elements.
void append_games(Document& document, std::vector<toml::table> const& games);

// Gives each new table its `sort` text, continuing the platform's numbering where it can and
// renumbering every game with six digits where it cannot, then appends them. When the append
// fails, a renumbering already applied stays in the document.
void append_new_games(Document& document, std::vector<toml::table>& games);

} // namespace vorn
