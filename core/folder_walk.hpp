#pragma once

// How the walks below a folder look at its entries: the library walk that finds platform folders,
// the scan of a folder for ROM files and the search of a Pegasus collection for its games. A link
// or reparse point is never followed, media, save and dot folders are never entered, entries come
// in the order of their names in UTF-16 code units (as Windows compares names ordinally, so "B"
// before "a"), and a walk goes at most 12 levels below the folder it starts from.

#include <filesystem>
#include <string>
#include <vector>

namespace vorn {

// The deepest level a walk examines; the folder it starts from is level 0.
inline constexpr int walk_depth_limit = 12;

// "SCAN_LIMIT" when `depth` lies beyond `walk_depth_limit`.
void check_walk_depth(int depth);

// Whether a walk enters a folder of this name (UTF-8): not empty, not beginning with ".", and none
// of "save", "saves", "media", "gamelists", "downloaded_media" (compared exactly).
bool is_walked_folder_name(std::string const& name);

// Which entries `walked_entries` takes.
enum class WalkedKinds { files, folders, both };

struct WalkedEntry {
    std::filesystem::path path;
    bool folder = false; // else a regular file
};

// The direct entries of `folder` that a walk takes, in name order: regular files, and folders
// with a name a walk enters (both by their kind with links followed), but never an entry that is
// itself a symbolic link or whose attributes mark a reparse point (attributes that cannot be read
// mark none). A listing failure throws the standard file-system error.
std::vector<WalkedEntry> walked_entries(std::filesystem::path const& folder, WalkedKinds kinds);

// The extension of a file name as the scans compare it: from its last "." (none when that is its
// first byte), dot included, with A-Z lowered and every other byte kept.
std::string lowered_extension(std::filesystem::path const& name);

} // namespace vorn
