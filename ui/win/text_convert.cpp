#include "ui/win/text_convert.hpp"

#include <limits>

#include "core/error.hpp"
#include "core/text.hpp"

namespace vorn::ui {

namespace {
[[noreturn]] void invalid_text() {
    throw Error("UTF8", "文字编码无效");
}

int checked_length(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        invalid_text();
    }
    return static_cast<int>(size);
}
} // namespace

std::wstring widen_utf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    int length = checked_length(text.size());
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) {
        invalid_text();
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units) != units) {
        invalid_text();
    }
    return wide;
}

std::string narrow_utf16(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    int length = checked_length(text.size());
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        invalid_text();
    }
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, narrow.data(), bytes, nullptr,
                            nullptr) != bytes) {
        invalid_text();
    }
    return narrow;
}

std::string window_text_utf8(HWND window) {
    int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied > length ? length : copied));
    return narrow_utf16(text);
}

std::string system_text_to_utf8(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    bool utf8 = true;
    // A NUL byte is valid UTF-8 although the core's rule for file texts refuses it.
    for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t nul = bytes.find('\0', start);
        std::string_view piece =
            bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start);
        if (!is_strict_utf8(piece)) {
            utf8 = false;
            break;
        }
        if (nul == std::string_view::npos) {
            break;
        }
        start = nul + 1;
    }
    if (utf8) {
        return std::string(bytes);
    }
    int length = checked_length(bytes.size());
    int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (units <= 0) {
        return "无法读取错误详情";
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), units) != units) {
        return "无法读取错误详情";
    }
    return narrow_utf16(wide);
}

bool set_text_if_changed(HWND window, std::wstring_view text) {
    int present = GetWindowTextLengthW(window);
    if (present >= 0 && static_cast<std::size_t>(present) == text.size()) {
        std::wstring current(text.size() + 1, L'\0');
        int copied = GetWindowTextW(window, current.data(), present + 1);
        current.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
        if (current == text) {
            return false;
        }
    }
    std::wstring terminated(text);
    SetWindowTextW(window, terminated.c_str());
    return true;
}

} // namespace vorn::ui
