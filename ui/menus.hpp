#pragma once

// The popup menus through which commands are reached (the platform list's, the game list's and
// cover wall's, the library menu) with the rules that grey their items, and the filters of the
// file picker. Texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ui {

struct MenuItem {
    // The command posted when the item is chosen; 0 for a separator.
    int id = 0;
    std::string text;
    bool greyed = false;
    bool operator==(MenuItem const&) const = default;
};

struct PlatformMenuInputs {
    // The selected platform's index and the number of platforms.
    int selected = -1;
    int platforms = 0;
    std::size_t games = 0;
    // The platform's folder is the library root (a library bound to a single platform folder).
    bool is_library_root = false;
};

std::vector<MenuItem> platform_menu_items(PlatformMenuInputs const& in);

struct GameMenuInputs {
    bool game_selected = false;
    // Whether the window's controls 114 and 115 are enabled.
    bool up_enabled = false;
    bool down_enabled = false;
};

std::vector<MenuItem> game_menu_items(GameMenuInputs const& in);

// The items of the library menu (command 111).
enum LibraryMenuItem : int {
    library_menu_rebind = 1,
    library_menu_reload = 2,
    library_menu_explore = 3,
    library_menu_unbind = 4,
};

std::vector<MenuItem> library_menu_items();

// What the file picker picks.
enum class FileKind : int { rom = 0, cover = 1, video = 2 };

struct FileFilter {
    std::string_view name;
    std::string_view patterns;
};

// The picker's first filter for the kind; the second is always "所有文件", "*.*".
FileFilter file_kind_filter(FileKind kind);

inline constexpr FileFilter all_files_filter{"所有文件", "*.*"};

} // namespace vorn::ui
