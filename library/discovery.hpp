#pragma once

// Opening a library: finding its platform folders (up to 12 levels below the library folder) and
// loading each into a document from its configuration, its Pegasus metadata, its ES-DE gamelist or
// a scan for ROM files, after finishing the interrupted operations recorded in it.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/document.hpp"

namespace vorn {

// How a load treats the operation records of a platform folder.
enum class Records {
    // Finish or roll back every interrupted operation first (opening a library).
    recover,
    // Read only: change nothing, and fail with "RECOVERY_REQUIRED" when a folder holds an
    // operation that recovery would still act on (reading a folder chosen as an import source).
    refuse,
};

// The platforms under `library`, or `library` itself as the only platform, listed in
// `platform_sort_less` order. `progress`, when set, receives the canonical path of every folder
// the walk visits, before it is examined. "SCAN_LIMIT" below depth 12, "NO_GAMES" when nothing is
// found, and whatever loading any folder throws (no partial list).
std::vector<Document> discover(std::filesystem::path const& library,
                               std::function<void(std::string const&)> const& progress,
                               Records records = Records::recover);

// `discover`, except that "NO_GAMES" yields an empty list.
std::vector<Document> discover_or_empty(std::filesystem::path const& library,
                                        std::function<void(std::string const&)> const& progress);

// The platform in `folder` (made canonical), after its operation records were dealt with.
Document load_platform(std::filesystem::path const& folder, Records records = Records::recover);

// Platforms with a top-level `sort` text come first, in byte order of that text.
bool platform_sort_less(Document const& a, Document const& b);

// Whether `folder` holds a platform's own files: an entry `morvesk.toml`, Pegasus metadata or an
// entry "gamelist.xml" (of any kind, links followed).
bool is_platform_folder(std::filesystem::path const& folder);

// The 32 lower-case extensions (with their dot) that the ROM scan takes as games.
std::set<std::string> const& rom_extensions();

} // namespace vorn
