#pragma once

// Disc lists and the files a game depends on. A game's `file` may name a ".cue" sheet, a ".gdi"
// track list or an ".m3u" playlist, which name further files and possibly further lists. The
// collection reads them recursively, each file once, within firm limits on depth and count, and
// refuses cycles, links and references that leave the platform folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/document.hpp"

namespace vorn {

enum class DiscListKind { none, cue, gdi, m3u };

// The list kind of a file name by its extension, compared in ASCII lower case.
DiscListKind disc_list_kind(std::string_view file_name);

// Reads the text of a list (a leading byte order mark dropped, lines split at line feeds, trimmed,
// empty lines skipped) and hands each file reference to `reference`, in line order. Throws
// "DEPENDENCY_SYNTAX" for text that breaks the grammar of `kind`, at the point where it is found.
void read_disc_list(DiscListKind kind, std::string_view text, std::function<void(std::string const&)> const& reference);

// The game's file and every file its lists name, each once (compared by path key), every list after
// the files it names and the game's file last. With `keep_missing`, a file of which nothing exists
// is listed instead of failing (and `*missing_list` set when it is a list).
std::vector<std::string> collect_dependencies(std::filesystem::path const& root, std::string const& file,
                                              bool keep_missing, bool* missing_list);

// collect_dependencies without keeping missing files.
std::vector<std::string> collect_dependencies_default(std::filesystem::path const& root, std::string const& file);

// Every file of the game at `index`: its dependencies, cover and video (explicit or default).
std::set<std::string> game_files(Document const& document, std::uint64_t index, bool keep_missing, bool* missing_list);

} // namespace vorn
