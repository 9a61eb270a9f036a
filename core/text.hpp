#pragma once

// Text primitives of the core: paths as UTF-8, the strict UTF-8 rule, bounded reading of text
// files, and the TOML helpers (parsing with source positions, writing whole tables, quoting).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace vorn {

// The most bytes a configuration or list text may have (32 MiB).
inline constexpr std::size_t text_limit = 33554432;

// How deep a parsed configuration may nest: the parts of a table header and of a dotted key and
// every array and inline table opened in a value each count one level.
inline constexpr std::size_t nesting_limit = 256;

// `p` as UTF-8 with every "\" replaced by "/".
std::string generic_utf8(std::filesystem::path const& p);

// The path whose text is the UTF-8 text `utf8` (on Windows converted to UTF-16).
std::filesystem::path utf8_path(std::string_view utf8);

// Well-formed UTF-8 without NUL bytes: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_strict_utf8(std::string_view text) noexcept;

// The whole file, exactly as stored (a byte order mark is kept); at most 32 MiB of strict UTF-8.
std::string read_text_file(std::filesystem::path const& file);

// Parses a configuration text (one leading byte order mark removed) with source positions.
// "TOML_SYNTAX" also for a text nested deeper than `nesting_limit`, before the parser sees it.
toml::table parse_config_text(std::string_view text);

// The whole table in toml++'s default TOML layout, ending in one line feed.
std::string format_config_text(toml::table const& table);

// Writes a configuration game by game: `finish` gives what `format_config_text` gives for the
// top-level table with a `games` array of every game added, in order, while each game's table can
// be dropped as soon as it is added. Writing a converted library of many games so needs no tree
// of all of them, and no time to take such a tree apart again.
class GamesTextWriter {
public:
    // `expected_bytes`: about how long the games' text will be (room is made for it at once).
    explicit GamesTextWriter(std::size_t expected_bytes = 0);

    // False, and nothing written, when the game holds a text that makes the formatter write the
    // whole configuration with escapes: the caller then builds the whole table instead.
    bool add(toml::table&& game);
    std::size_t size() const { return count_; }
    // The text for `top` (which holds no `games` key) with the games added so far; nothing when
    // `top` holds a text that needs escapes.
    std::optional<std::string> finish(toml::table top);

private:
    toml::table holder_; // a games array that holds the game being written
    std::ostringstream games_;
    std::size_t count_ = 0;
};

// A TOML basic string literal of `text`, quotes included.
std::string toml_quote(std::string_view text);

// The string under `key` (compared byte for byte), or empty when it is missing or not a string.
std::string string_field(toml::table const& table, std::string_view key);

// `c` with A-Z mapped to a-z and every other byte unchanged: for extensions, keywords and names
// that formats compare ignoring ASCII case only.
constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with `ascii_lower` applied to every byte.
std::string ascii_lowered(std::string_view text);

} // namespace vorn
