#pragma once

// Giving a game a new ROM file while everything else it records stays: name, id, list position,
// description, launch command and other keys, and its cover and video, which stay attached even
// where only the default media layout found them. A ROM inside the platform folder is used where it
// lies; any other is copied with the files its disc lists name into a fresh "games/ROM-" + UUID
// folder through the staged import. After the save, the old ROM and what its lists name are
// deleted where no other game uses them and nothing changed them since planning.

#include <atomic>
#include <filesystem>

#include "core/document.hpp"
#include "library/import_files.hpp"

namespace vorn {

// Replaces the ROM of the game at `index` by `file` (an absolute path). On success `doc` is the
// saved document; on a failure before the save it is unchanged. `text_progress` and `progress`
// may be empty, `cancel` and `changes` null; `changes` receives what was written and, in byte
// order, each old file deleted.
void replace_rom(Document& doc, unsigned long long index, std::filesystem::path const& file,
                 TextCallback const& text_progress, std::atomic<bool> const* cancel, ProgressCallback const& progress,
                 PayloadChanges* changes);

} // namespace vorn
