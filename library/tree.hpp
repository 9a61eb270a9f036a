#pragma once

// Folder trees as the library operations touch them: existence as recovery tests it, deletion
// that never follows a link out of the tree, and creation of missing parent folders. Every change
// goes through the OS seam, one call per entry, so that a sweep can cut the power at each step.

#include <filesystem>

namespace vorn {

// Whether the file system reports an entry of any kind at `path`, links followed (an entry that
// cannot be examined counts as present).
bool entry_exists(std::filesystem::path const& path);

// Deletes `path` with everything below it. A symbolic link, junction or other reparse point is
// removed as the link itself: its target and whatever lies there stay untouched. Every folder is
// walked through a handle that follows no link, so a folder that another program swaps for a
// link meanwhile can only make the deletion fail. A missing `path` is nothing to do. The first
// failure throws std::filesystem::filesystem_error; what was deleted before stays deleted.
void remove_tree(std::filesystem::path const& path);

// Whether anything but a real folder lies at or below `path`: a file, a link or any other entry.
// Links are not followed; empty folders do not count; a missing `path` holds nothing.
bool tree_holds_file(std::filesystem::path const& path);

// Creates `folder` and each missing folder between `base` (which exists) and it.
// Failures throw std::filesystem::filesystem_error.
void create_folders(std::filesystem::path const& base, std::filesystem::path const& folder);

} // namespace vorn
