#pragma once

// The texts the main window keeps in step with its state: title, save indicator, game count,
// library summary, and the line ends of status texts. All texts are UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::ui {

// "Dalvane", then " · " and the library's name when one is bound (the handheld's display name and
// " · USB" for a handheld, else the last component of the root), then " · 待保存" while edits wait.
std::string main_window_title(bool library_bound, std::string_view root_name,
                              std::optional<std::string> const& handheld_name, bool dirty);

struct SaveState {
    bool task_quiet = false;
    bool task_running = false;
    bool save_failed = false;
    bool dirty = false;
    bool handheld_bound = false;
};

std::string save_indicator_text(SaveState const& state);

// The status line after detail edits were committed and saved: onto the handheld while one is
// bound, else into the library folder.
std::string autosaved_text(bool handheld_bound);

// "N 款游戏", or "shown / total 款游戏" while the list is narrowed, with " · 检查文件中" while
// statuses are still unknown.
std::string game_count_text(std::size_t total, std::size_t shown, std::size_t unknown_count);

// The status line between tasks; `game_count` counts the selected platform's games.
std::string library_summary_text(bool library_bound, bool platform_selected, std::size_t platform_count,
                                 std::size_t game_count);

// A carriage return before every line feed that does not already follow one.
std::string with_carriage_returns(std::string_view text);

// Every CR LF pair turned into LF: a multi-line field's text as the program keeps it.
std::string without_carriage_returns(std::string_view text);

} // namespace vorn::ui
