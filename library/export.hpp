#pragma once

// Exporting chosen games of one platform into a new, self-contained platform folder: their ROMs
// with every file their disc lists name, their covers and videos under the default media names,
// and a configuration listing only them. Everything is written into a work folder beside the
// target, flushed to the device, and the target comes into being by one final move that never
// replaces anything, so a failed or cancelled export leaves no partial target.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/document.hpp"

namespace vorn {

// The copies of one export, by the path key of their target; each target key occurs once.
struct ExportPlan {
    struct Copy {
        std::string source; // platform-relative, "/" separators
        std::string target; // relative to the exported folder
    };

    std::map<std::string, Copy> copies;

    // Plans one copy. "PATH_RESERVED" for the configuration or anything under ".morvesk/",
    // "PATH_COLLISION" for a different copy planned for the same target key; the same copy twice
    // is planned once.
    void add(std::string const& source, std::string const& target);
};

// Writes the games at `selection` (in that order, each once) of `doc` into the new folder
// `target`. `doc` and its platform folder are never changed. `progress` may be empty, `cancel` null.
void export_games(Document const& doc, std::filesystem::path const& target, std::vector<std::uint64_t> const& selection,
                  std::function<void(std::string const&)> const& progress, std::atomic<bool> const* cancel);

} // namespace vorn
