#pragma once

// Deleting games with the files and media folders that belong to them alone, and cleaning up
// games whose ROM is missing. The configuration is always saved without the games first; only
// then is a file deleted, and only when it is still the file that was planned. A file belongs to
// the deleted games only when no remaining game references it in any way, and nothing is deleted
// while another game's disc list cannot be read.
//
// The three planners read only the kinds of entries and the disc lists, so the device library
// runs them on a mirror of placeholder files and carries the plan out on the handheld.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/document.hpp"

namespace vorn {

// The positions, ascending, of the games whose `file` names nothing that exists (a folder counts
// as present). A platform folder that cannot be listed fails with the file-system error.
std::vector<std::uint64_t> missing_rom_games(Document const& doc);

// The recorded paths of the files that belong to the game at `index` alone, in byte order; empty
// while another game's disc list is missing. "SELECTION_INVALID", "PATH_RESERVED".
std::vector<std::string> plan_game_deletion(Document const& doc, std::uint64_t index);

// The covers and videos that belong to the listed games alone, in byte order of their keys; never
// a ROM or a file a disc list names. "SELECTION_INVALID", "PATH_RESERVED" for a reserved or save
// file among them.
std::vector<std::string> plan_missing_rom_cleanup(Document const& doc, std::vector<std::uint64_t> const& indices);

// The media folders that only the listed games use, deepest first (`sort_deepest_first`).
std::vector<std::string> exclusive_files(Document const& doc, std::vector<std::uint64_t> const& indices);

// Removes the games from the configuration and saves it, then deletes `files` (each only when it
// is still the file seen before the save) and the emptied exclusive media folders.
void delete_games(Document& doc, std::vector<std::uint64_t> const& indices, std::vector<std::string> const& files);

// Deletes one game with its exclusive files; a document not yet saved as a configuration, or with
// unsaved changes, is saved first.
void delete_game(Document& doc, std::uint64_t index);

// Removes the listed games with their exclusive covers, videos and media folders. An empty list
// does nothing.
void remove_missing_rom_games(Document& doc, std::vector<std::uint64_t> const& indices);

// Longer strings first; equal lengths in byte order. A folder thus comes after every folder in it.
void sort_deepest_first(std::vector<std::string>& folders);

// The save-file rule on a platform-relative path key: below a folder save or saves at the top of
// the platform folder, or ending in a dot and a save extension (sav, srm, state and any digits,
// ss and at least one digit, rtc, mcr, sra, fla, eep).
bool is_save_file(std::string_view key);

// The move's form of the extension test: whether the extension of `file_name` (as a path gives
// it, so a name that only begins with its dot has none), lower-cased, is a save extension.
bool has_save_extension(std::string const& file_name);

// Whether a path key is reserved or a save file, tested as the cleanup and the move test it.
bool is_reserved_or_save(std::string const& key);

} // namespace vorn
