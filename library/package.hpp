#pragma once

// Bringing a package platform (a folder read as an import source) into the library: merged into
// an existing platform, or built as a new platform in a hidden work folder of the library and
// moved into place with one rename, so that a failed import leaves nothing half-made.

#include <atomic>
#include <filesystem>

#include "core/document.hpp"
#include "library/import_files.hpp"
#include "library/import_games.hpp"

namespace vorn {

// Merges the package's games into `target` (copying ROMs only with `copy_roms`) and saves it.
// "IMPORT_OVERLAP" when the two folders contain one another.
MergeReport merge_package(Document& target, Document const& package, TextCallback const& progress_text,
                          std::atomic<bool> const* cancel, ConflictCallback const& chooser,
                          ProgressCallback const& progress, bool copy_roms, PayloadChanges* changes);

// Imports the package as a new platform folder directly under `library`, named after its
// `platform` value. Returns the new platform, or an empty document (empty `root`) when the package
// had games and none of them was imported. `report` is filled as soon as the merge finished.
Document import_platform(std::filesystem::path const& library, Document const& package, MergeReport& report,
                         TextCallback const& progress_text, std::atomic<bool> const* cancel,
                         ConflictCallback const& chooser, ProgressCallback const& progress, bool copy_roms);

// Throws when the package's source files changed, or (ES-DE) became links, since it was read.
void check_esde_source(Document const& package);

// "PATH_LINK" when `folder` or a folder above it (below the drive or share root) is a link.
void require_esde_folder_not_link(std::filesystem::path const& folder);

} // namespace vorn
