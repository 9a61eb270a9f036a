#pragma once

// Opening a library: the starters of its task, from a local folder and from a saved handheld
// location, and the dispatcher of a location from the command line or `LibraryRoot`.

#include <filesystem>
#include <functional>
#include <string>

namespace vorn::ui {

// Starts the opening task; an empty path does nothing.
void open_folder(std::filesystem::path const& folder);

// Starts the opening of the handheld folder of a saved location ("mtp-id:" or the older "mtp:").
void open_device_library(std::wstring const& location);

// A location from the command line or `LibraryRoot`: a saved handheld location opens with
// `open_device_library`, anything else as a folder.
void open_library_path(std::wstring const& location);

namespace faults {
// Test hook, empty in the program: called on the task thread by every progress report of an
// opening, before the cancel flag is tested.
extern std::function<void()> in_open_progress;
} // namespace faults

} // namespace vorn::ui
