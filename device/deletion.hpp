#pragma once

// Deleting games on the handheld and finding those whose ROM it does not hold (members of
// vorn::device::Library, device/library.hpp). A deletion reads the platform from the handheld
// into a scratch mirror in a "Morvesk-delete-" + UUID folder beside the mirror, lets the local
// planners decide there which files and media folders go, saves the configuration without the
// games (in the mirror, then on the handheld) and only then deletes files: a failure leaves at
// worst unreferenced files behind, never a configuration that names deleted ones. A planned file
// whose full identity text changed since the plan is kept and reported.

#include <filesystem>
#include <string_view>

#include "device/library.hpp"

namespace vorn::device {

// A new work folder path beside the mirror (in the folder that holds `library.root`): `prefix` and
// a new lower-case UUID. Only the path is made.
std::filesystem::path new_work_folder_beside(Library const& library, std::string_view prefix);

} // namespace vorn::device
