#pragma once

// The starters of the commands: each checks the window state, commits the pending detail edits
// (`commit_edits` of the details pane), asks the user where the command is destructive, copies
// what its task needs and hands the task to `run_task`. A starter whose preconditions fail does
// nothing and says nothing; an error it raises (a picker's, a text conversion's) reaches the
// window procedure's warning box.

#include <filesystem>
#include <vector>

#include "tasks/runner.hpp"

namespace vorn::ui {

void set_media_file(std::filesystem::path const& file, bool video);
void add_game_files(std::vector<std::filesystem::path> const& files);
void choose_game_files();
void choose_media_file(bool video);
void replace_selected_rom();
void delete_selected_platform();
void move_selected_game(int step);
void move_selected_platform(int step);
void transfer_selected_game();
void new_platform();
void delete_selected_game();
void scan_missing_rom_games();

// After a scan that succeeded: asks whether to remove the games it found and starts the removal.
void confirm_remove_missing_rom_games(tasks::TaskResult const& result);

// The rows of WM_COMMAND that start commands, menus and pickers; false for any other id.
bool dispatch_command(int id);

} // namespace vorn::ui
