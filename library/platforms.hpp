#pragma once

// Creating a new, empty platform folder in a library, and deleting a platform folder with
// everything in it.

#include <filesystem>
#include <string>

#include "core/document.hpp"

namespace vorn {

// Makes the folder `name` (UTF-8, used unchanged as folder name and `platform` value) in the
// library and saves its first configuration. "PLATFORM_NAME" for a name that is no single Windows
// folder name or that discovery would never list, "PLATFORM_NESTED" when the library is a platform
// folder or lies inside one, "TARGET_EXISTS" when the folder exists.
Document create_platform(std::filesystem::path const& library, std::string const& name);

// Deletes the platform's folder for good. Refuses the library folder itself, a link, a work
// folder and a platform whose configuration is unsaved or was changed on disk. A link inside the
// platform is removed without touching what it points to.
void delete_platform(std::filesystem::path const& library, Document const& platform);

} // namespace vorn
