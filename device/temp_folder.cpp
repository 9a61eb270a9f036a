#include "device/temp_folder.hpp"

#include "core/uuid.hpp"
#include "library/tree.hpp"

namespace vorn::device {

std::filesystem::path new_temp_path(std::string_view prefix) {
    return std::filesystem::temp_directory_path() / (std::string(prefix) + new_uuid());
}

void remove_quietly(std::filesystem::path const& path) noexcept {
    try {
        vorn::remove_tree(path);
    } catch (...) {
        // A file held open elsewhere stays behind.
    }
}

} // namespace vorn::device
