#pragma once

// The schema of `morvesk.toml`. Top level: `format_version` (integer 1, optional), `platform`
// (required), `sort`, `launch`, and the required array `games` of at most 100000 tables, each with
// `name` and `file` required and `sort`, `description`, `cover`, `video`, `launch`, `id` optional.
// Other keys are allowed and kept. Every failure is the first violation, as a coded error.

#include <cstddef>

#include <toml++/toml.h>

namespace vorn {

// The most games a platform may hold.
inline constexpr std::size_t game_limit = 100000;

// "GAME_LIMIT" when `count` games are more than a platform may hold.
void check_game_count(std::size_t count);

// Checks one text field of `table`: "FIELD_REQUIRED" when missing and `required`, "FIELD_TYPE"
// when not a string, "FIELD_VALUE" when blank and `non_empty` or holding a control byte and
// `no_control`.
void check_text_field(toml::table const& table, char const* key, bool required, bool non_empty, bool no_control);

// Throws the first schema violation of a configuration table; only reads it.
void validate_config(toml::table const& table);

} // namespace vorn
