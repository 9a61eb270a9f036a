/*
 * Decides from the number of paths and the first name alone whether a drop can become a cover; the
 * file itself is not opened.
 */
#include "ui/drop_rules.hpp"

namespace vorn::ui {

bool is_cover_image_name(std::wstring_view name) {
    std::size_t dot = name.find_last_of(L'.');
    std::size_t separator = name.find_last_of(L"\\/");
    // A dot before the last separator belongs to a folder: a.b\cover has its dot at 1 and its
    // separator at 3, hence no extension.
    if (dot == std::wstring_view::npos || (separator != std::wstring_view::npos && separator > dot)) {
        return false;
    }
    std::wstring extension(name.substr(dot));
    for (wchar_t& c : extension) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    for (wchar_t const* allowed : {L".png", L".jpg", L".jpeg", L".bmp", L".gif", L".webp"}) {
        if (extension == allowed) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> cover_drop_refusal(std::size_t path_count, std::wstring_view first_path) {
    if (path_count != 1) {
        return std::string("请一次拖入一张封面图片。");
    }
    if (!is_cover_image_name(first_path)) {
        return std::string("封面区域仅接受 PNG、JPEG、BMP、GIF 或 WebP 图片。");
    }
    return std::nullopt;
}

} // namespace vorn::ui
