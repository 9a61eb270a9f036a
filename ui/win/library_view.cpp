/*
 * Looks up the platform and the game that the two selection indices stand for. The lookups of the
 * selection go through selected_platform, so an index that names nothing yields null, an empty
 * text, zero or no path.
 */
#include "ui/win/library_view.hpp"

#include "core/text.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

std::size_t platform_count() {
    return g_platforms.size();
}

vorn::Document const* selected_platform() {
    // With 3 platforms the indices 0 to 2 pass; -1, the value for no selection, and 3 give null.
    if (g_selected_platform < 0 || static_cast<std::size_t>(g_selected_platform) >= g_platforms.size()) {
        return nullptr;
    }
    // Points into g_platforms, so it must not be kept across a change to that list.
    return &g_platforms[static_cast<std::size_t>(g_selected_platform)];
}

std::string selected_platform_name() {
    vorn::Document const* platform = selected_platform();
    return platform != nullptr ? string_field(platform->table, "platform") : std::string();
}

std::size_t selected_platform_game_count() {
    vorn::Document const* platform = selected_platform();
    return platform != nullptr ? game_count(*platform) : 0;
}

std::optional<std::filesystem::path> selected_platform_root() {
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr) {
        return std::nullopt;
    }
    return platform->root;
}

toml::table const* selected_game_table() {
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr || g_selected_game < 0 ||
        static_cast<std::size_t>(g_selected_game) >= game_count(*platform)) {
        return nullptr;
    }
    return game_table(*platform, static_cast<std::size_t>(g_selected_game));
}

bool rows_empty() {
    return true;
}

} // namespace vorn::ui
