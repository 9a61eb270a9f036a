#pragma once

// Opening a library from a local folder: the starter of its task.

#include <filesystem>
#include <functional>
#include <string>

namespace vorn::ui {

// Starts the opening task; an empty path does nothing.
void open_folder(std::filesystem::path const& folder);

// A location from the command line or `LibraryRoot`: a folder opens with `open_folder`; a saved
// handheld location waits for the device library.
void open_library_path(std::wstring const& location);

namespace faults {
// Test hook, empty in the program: called on the task thread by every progress report of an
// opening, before the cancel flag is tested.
extern std::function<void()> in_open_progress;
} // namespace faults

} // namespace vorn::ui
