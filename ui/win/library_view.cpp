#include "ui/win/library_view.hpp"

namespace vorn::ui {

std::size_t platform_count() {
    return 0;
}

std::string selected_platform_name() {
    return {};
}

std::size_t selected_platform_game_count() {
    return 0;
}

std::optional<std::filesystem::path> selected_platform_root() {
    return std::nullopt;
}

bool rows_empty() {
    return true;
}

} // namespace vorn::ui
