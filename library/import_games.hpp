#pragma once

// The game import engine: turns a list of games into new or updated `[[games]]` entries of one
// platform and brings the files they need (ROM, the files its disc lists name, cover, video) into
// the platform folder through the staged import, saving files and configuration together.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "core/document.hpp"
#include "library/import_files.hpp"

namespace vorn {

// The counts and notes of an import.
struct MergeReport {
    std::uint64_t added = 0;
    std::uint64_t replaced = 0;
    std::uint64_t skipped = 0;
    std::uint64_t missing_sources = 0; // skipped for a missing ROM or dependency (also in `skipped`)
    std::uint64_t missing_media = 0;   // covers and videos named but missing
    std::vector<std::string> notes;
};

// One game to import.
struct ImportSource {
    // The folder that the game's `file`, dependencies and media texts are relative to.
    std::filesystem::path root;
    // The game's table: at least `name` and `file`; edited and moved from by the engine.
    toml::table table;
    // Explicit cover and video texts, relative to `cover_source` / `video_source` when set, else
    // to `root`; empty when the source names none.
    std::string cover;
    std::string video;
    // The top-level `launch` of the platform the game comes from.
    std::string launch;
    // The ROM already lies inside the target platform folder: nothing is copied.
    bool in_place = false;
    // A single ROM file picked by the user rather than a package game.
    bool loose_rom = false;
    std::filesystem::path cover_source;
    std::filesystem::path video_source;
};

// Imports `sources` into `document` and saves. In package mode a game whose `file` is a folder or
// whose ROM or a dependency is missing, and a missing cover or video, become notes. Without
// `copy_roms` ROM files are registered but not copied. With `always_save_foreign` a platform not
// yet saved as a configuration is saved even when no game changed. On failure `document` and the
// platform folder are as they were (see `commit_import` for a failure after the save).
MergeReport import_games(Document& document, std::vector<ImportSource>& sources, bool package_mode,
                         TextCallback const& text_progress, std::atomic<bool> const* cancel,
                         ConflictCallback const& chooser, ProgressCallback const& progress,
                         std::function<void()> const& source_check, bool copy_roms, PayloadChanges* changes,
                         bool always_save_foreign);

// Adds each of `files` as a new game (or, answering replace, over the registered game of the same
// file name) and saves. A file inside the platform folder is registered where it lies.
MergeReport add_rom_files(Document& document, std::vector<std::filesystem::path> const& files,
                          TextCallback const& text_progress, std::atomic<bool> const* cancel,
                          ConflictCallback const& chooser, ProgressCallback const& progress, PayloadChanges* changes);

} // namespace vorn
