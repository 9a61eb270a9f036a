#pragma once

// Command 112, importing a game package: the starter picks the package folder and runs the import
// task, whose game selection comes back to the window as WM_APP+5.

#include <filesystem>
#include <functional>
#include <optional>

namespace vorn::ui {

// The starter: with a library bound and the pending detail edits committed, picks the package
// folder and starts the task; stops silently when the picker is cancelled or fails.
void import_package();

namespace faults {
// Test hook, empty in the program: answers in place of the folder picker (none: cancelled).
extern std::function<std::optional<std::filesystem::path>()> choose_package_folder;
} // namespace faults

} // namespace vorn::ui
