#pragma once

// Moving a game from one platform folder to another of the same library: its ROM, the files its
// disc lists name, its cover and its video are copied into a new folder of the target, the record
// is appended to the target's configuration with its paths rewritten, and only when every copy
// has been compared with its source, before and after the target is saved, is the game deleted
// from the source with the files that belong to it alone.

#include <cstdint>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "library/import_files.hpp"

namespace vorn {

// The plan of moving one game, which the device library also carries out on a handheld.
struct TransferPlan {
    // A copy of the target document with the moved game appended; not saved.
    Document target;
    // The game's files in the source platform as recorded, in byte order.
    std::vector<std::string> files;
    // The new game folder in the target platform: "games/" + the game's safe name, or that name
    // followed by " (n)"; without a trailing "/".
    std::string folder;
};

// Checks everything and works out the move without changing either document or anything on disk.
TransferPlan plan_game_transfer(Document const& source, unsigned long long index, Document const& target);

// Moves the game at `index` of `source` into `target`. On success both are the saved documents.
// Either callback may be empty. Once the target is saved, any failure is "TRANSFER_INCOMPLETE".
void transfer_game(Document& source, unsigned long long index, Document& target, TextCallback const& progress,
                   ProgressCallback const& import_progress);

} // namespace vorn
