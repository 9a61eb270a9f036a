#pragma once

// What the window reads of the bound library's platforms and of the selected platform's rows.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/document.hpp"

namespace vorn::ui {

std::size_t platform_count();

// The selected platform's document; null when no platform is selected (or the selection does not
// name one of `g_platforms`).
vorn::Document const* selected_platform();

// The selected platform's `platform` text (UTF-8), empty when none is selected.
std::string selected_platform_name();

// Number of games of the selected platform (0 when none is selected).
std::size_t selected_platform_game_count();

// The selected platform's folder, when a platform is selected.
std::optional<std::filesystem::path> selected_platform_root();

// The selected game's table, when a platform and one of its games are selected.
toml::table const* selected_game_table();

// Whether the game list has no rows to show. Rows are built from the platform's games by the game
// list; until it has built any, there are none.
bool rows_empty();

} // namespace vorn::ui
