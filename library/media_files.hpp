#pragma once

// A game's cover and video files: searching an import source for the media of a ROM file that
// records none, listing what a ROM file brings along as a new game, and making a chosen file a
// game's cover or video through the staged import.

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "library/import_files.hpp"

namespace vorn {

// Folder path -> the names of its entries ("/" separators, byte order); empty for a path that is
// no folder. Owned by the caller, filled on first use of each folder and never refreshed.
using FolderListings = std::map<std::filesystem::path, std::vector<std::string>>;

// FolderListings with an index by path key for each listed folder, so that a search over a large
// folder does not compare every entry. The import engine keeps one for a whole import.
struct MediaCache {
    FolderListings listings;
    std::map<std::filesystem::path, std::map<std::string, std::string>> keys;
};

// The cover (`video` false) or video of the ROM at the "/" path `rom` below `source_root`, looked
// for by a fixed list of folder and file names, as a path relative to `source_root` in the
// spelling found on disk; empty when nothing is found. File-system errors of a listing pass.
std::string find_media(FolderListings& cache, std::filesystem::path const& source_root, std::string const& rom,
                       bool video);
std::string find_media(MediaCache& cache, std::filesystem::path const& source_root, std::string const& rom, bool video);

// The paths, relative to `folder`, of the ROM `rom`, of every file its disc lists name and, with
// `media`, of the cover and then the video found for a game named after its stem.
std::vector<std::string> new_game_payload(std::filesystem::path const& folder, std::string const& rom, bool media);

// Makes `file` the cover (`video` false) or video of the game at `index` and saves: a file inside
// the platform folder is used in place, any other is copied to "media/" + the game's safe name +
// "/cover" (or "/video") + its extension in lower case. Collisions with an existing or planned
// target go to `chooser` (kind 2). `progress` also receives a final report of stage `done`.
void set_media(Document& document, unsigned long long index, std::filesystem::path const& file, bool video,
               std::atomic<bool> const* cancel, ConflictCallback const& chooser, ProgressCallback const& progress,
               PayloadChanges* changes);

} // namespace vorn
