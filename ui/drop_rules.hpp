#pragma once

// Files dropped onto the cover area of the details pane.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::ui {

// Whether a file of this name can become a cover: ".png", ".jpg", ".jpeg", ".bmp", ".gif" or
// ".webp", the extension compared without regard to case.
bool is_cover_image_name(std::wstring_view file_name);

// The refusal shown for files dropped on the cover area, or none when the drop is taken.
std::optional<std::string> cover_drop_refusal(std::size_t path_count, std::wstring_view first_path);

} // namespace vorn::ui
