#pragma once

// ES-DE "gamelist.xml" converted into a platform document: every `game` element becomes one game,
// ES-DE's paths become platform-relative paths, a cover and a video are looked for in the media
// folder ("downloaded_media" and its category folders), and everything without a place in the
// schema is kept verbatim under keys beginning "x_esde".

#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include "core/document.hpp"

namespace vorn {

// Converts the gamelist `gamelist` of the platform folder `platform` (which holds the ROMs the
// gamelist names). With an empty `media`, the media folder is looked for inside the platform
// folder; otherwise `media` is the media folder (it may lie outside, and then the document records
// it in `media_sources`). Reads only; format "ES-DE", dirty.
Document import_esde_gamelist(std::filesystem::path const& platform, std::filesystem::path const& gamelist,
                              std::filesystem::path const& media);

// The canonical form of an existing folder that is not itself a link or reparse point
// ("PATH_LINK"); "ESDE_LAYOUT" when it is missing or no folder.
std::filesystem::path check_esde_dir(std::filesystem::path const& dir);

// An ES-DE path ("./sub/a.zip", ".\\sub\\a.zip", or an absolute path into the platform folder) as a
// platform-relative package path. "PATH_OUTSIDE_ROOT" for an absolute path elsewhere or with "..";
// the errors of `check_package_path` and `resolve_in_root` for the rest.
std::string resolve_esde_path(std::filesystem::path const& root, std::string value);

// The text content of an element that holds only text and CDATA ("ESDE_XML" otherwise).
std::string xml_element_text(pugi::xml_node node);

// The node with its tags, attributes and descendants as raw XML text.
std::string xml_node_text(pugi::xml_node node);

} // namespace vorn
