#pragma once

// Creating and deleting whole platform folders on the handheld (members of vorn::device::Library,
// device/library.hpp), and the rule that turns a platform folder of the mirror into its path on
// the handheld. A new platform is built complete on the local disk first, copied into a hidden
// ".morvesk-platform-" + UUID folder at the top of the bound folder, read back file by file and
// only then renamed to its name: the rename is the point of no return, and a failure before it
// removes the staging folder again (or, when that cannot be done or the rename's outcome is
// unknown, is reported as "DEVICE_RECOVERY" naming both folders). A failure after the rename (the
// mirror's reading, the loading) takes nothing back and is reported as `platform_published_code`.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "device/library.hpp"

namespace vorn::device {

// The code of a creation that failed after the platform reached the handheld whole under its name:
// the platform is there and counts as made; the library must be read again to show it as it is.
// The message is the failure's own, then the platform's name and that hint.
inline constexpr std::string_view platform_published_code = "DEVICE_PUBLISHED";

// The path on the handheld of `platform`, a folder of the library's mirror: its place relative to
// `root`, "/" separated; the empty text for the bound folder itself. "DEVICE_PATH"
// "平台不在当前掌机游戏库内" when the two share no root; the package path check's failures for a
// folder outside the mirror.
std::string require_platform_in_library(Library const& library, std::filesystem::path const& platform);

// Erases from `map` every key below the device folder `folder` (those beginning `folder` + "/").
template <typename Value>
void forget_below(std::map<std::string, Value>& map, std::string const& folder) {
    std::string const prefix = folder + "/";
    auto it = map.lower_bound(prefix);
    while (it != map.end() && it->first.starts_with(prefix)) {
        it = map.erase(it);
    }
}

} // namespace vorn::device
