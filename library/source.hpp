#pragma once

// The choice of reader for a folder picked as an import source: a library or platform of any
// format the walk reads, an ES-DE installation (a ROMs root and a data folder with "gamelists"),
// or one system's ROM folder inside such a ROMs root. A source is only read: nothing on disk is
// created or changed, and a source folder that still holds an unfinished operation is refused.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/document.hpp"

namespace vorn {

// The package platforms in `folder`. `progress` goes unchanged to the reader chosen.
std::vector<Document> discover_source(std::filesystem::path const& folder,
                                      std::function<void(std::string const&)> const& progress);

// One document per system of an ES-DE installation: `roms` holds one ROM folder per system,
// `data` is the data folder (or its "gamelists", or one system's gamelist folder), `media` the
// "downloaded_media" folder, empty to look for it beside the gamelists. `progress` receives each
// system's canonical gamelist folder before it is converted. Never empty ("ESDE_LAYOUT").
std::vector<Document> import_esde_library(std::filesystem::path const& roms, std::filesystem::path const& data,
                                          std::filesystem::path const& media,
                                          std::function<void(std::string const&)> const& progress);

} // namespace vorn
