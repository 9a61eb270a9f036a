#pragma once

// Game order, selection and removal in the configuration text. Games are shown in display order:
// those with a `sort` text first, in byte order of it, then the rest in file order. Removing or
// keeping games cuts whole `[[games]]` sections out of the text instead of regenerating it.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "core/document.hpp"

namespace vorn {

// The game indices in display order, each once.
std::vector<std::uint64_t> display_order(Document const& document);

// `number` in decimal, padded on the left with "0" to `width`; a longer number is not cut.
std::string zero_pad(std::uint64_t number, std::size_t width);

// Moves game `game` to display position `position`: every game gets the six-digit `sort` of its
// new position and the configuration is saved. A move to the present position changes and saves
// nothing; a failure leaves the document as it was. "SELECTION_INVALID" for an index or position
// at or past the game count.
void move_game(Document& document, std::uint64_t game, std::uint64_t position);

// Cuts the games at `indices` out of the text with their whole sections. "EDIT_INLINE" for games
// written inline, "SELECTION_INVALID" for an index past the count or given twice, "EDIT_RANGE" when
// the cut would change anything but the removed games.
void remove_games(Document& document, std::vector<std::uint64_t> const& indices);

// The configuration text holding only the games in `keep`, everything else as it stands. Games
// written inline make it regenerate the whole text instead.
std::string selected_text(Document const& document, std::set<std::uint64_t> const& keep);

// Throws "EDIT_RANGE" unless `after` holds exactly the games of `before` at the indices in `keep`,
// unchanged and in order, and every other top-level value of `before` unchanged: the check that a
// cut took nothing but the games it was to remove.
void check_selection(toml::table const& before, toml::table const& after, std::set<std::uint64_t> const& keep);

// A new document of the package's games at `indices` (any order, each once), with their media
// sources. "SELECTION_INVALID" for an index past the count or given twice.
Document select_games(Document const& package, std::vector<std::uint64_t> const& indices);

} // namespace vorn
