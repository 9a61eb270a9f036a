#pragma once

// Pegasus frontend metadata ("metadata.pegasus.txt" or "metadata.txt") converted into a platform
// document. Two layers: `parse_pegasus` knows only the line grammar (keys, aliases, continuation
// lines) and yields the collection block and the game blocks; `import_pegasus` maps those blocks
// onto the configuration schema, finds covers and videos under "media/", and keeps every key that
// has no place in the schema as a string under a key beginning "x_pegasus_".

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "core/document.hpp"
#include "core/error.hpp"

namespace vorn {

// The text lines given for one occurrence of a key, trimmed (a description line may begin with a
// line feed, which makes it a hard line break).
using PegasusValue = std::vector<std::string>;

// Canonical keys (lower-cased, aliases resolved) in byte order, each with its values in file order.
using PegasusBlock = std::map<std::string, std::vector<PegasusValue>>;

struct PegasusMetadata {
    PegasusBlock collection;
    std::vector<PegasusBlock> games; // in the order of their "game" lines
};

// folder/"metadata.pegasus.txt" when that exists, else folder/"metadata.txt" when that exists, else
// an empty path. Probing failures other than "not found" pass through.
std::filesystem::path find_pegasus_metadata(std::filesystem::path const& folder);

// The blocks of a metadata text (a leading byte order mark ignored). Throws "PEGASUS_SYNTAX" with
// the line for a line it cannot read, and "PEGASUS_COLLECTION" for a second collection.
PegasusMetadata parse_pegasus(std::string_view text);

// The platform document described by `text`, the content of the metadata file of `folder`:
// format "Pegasus", dirty, with `loaded_text` = `text`. The game blocks come first; then, when
// the collection selects files by extension or by name, every selected file below the folder
// that no game block names becomes a game of its own. Reads only: the folder's "media/" tree,
// and the rest of the folder as a walk sees it when the collection selects files.
Document import_pegasus(std::filesystem::path const& folder, std::string text);

// "PEGASUS_SYNTAX" for line `line`, naming the current game when there is one.
Error pegasus_error(std::size_t line, std::string const& game, std::string const& detail);

// "&#x20;" and backslash-underscore become spaces and, with `newline`, backslash-n a line feed;
// one pass from left to right.
std::string unescape_pegasus(std::string_view text, bool newline);

// The text of one value: lines joined with single spaces, "." as a paragraph break, each line
// unescaped (backslash-n as a line break only with `newline`).
std::string join_pegasus_lines(PegasusValue const& value, bool newline);

// Every non-empty line of every value of `key`, unescaped, one item each.
std::vector<std::string> pegasus_list_value(PegasusBlock const& block, std::string const& key);

// The text of `key`: list items joined with line feeds for list keys, the values joined with line
// feeds for "x-" keys, otherwise the one text all values agree on ("PEGASUS_SYNTAX" when they
// differ); empty when the key is absent. Backslash-n is a line break in the texts of every key
// but "launch" and "workdir".
std::string pegasus_field_text(PegasusBlock const& block, std::string const& key);

// Adds to `target` one string per key of `block` not among `known`, under "x_pegasus_" + the key
// with every byte other than an ASCII letter or digit replaced by "_" (made unique when taken).
void pegasus_extra_key(toml::table& target, PegasusBlock const& block, std::set<std::string> const& known);

} // namespace vorn
