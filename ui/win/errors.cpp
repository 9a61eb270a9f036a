/*
 * Turns exceptions into UTF-8 text and shows text in a warning box. File errors get their code, a
 * message for it and the paths involved; other exceptions give just their what().
 */
#include "ui/win/errors.hpp"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "core/text.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace {

// Empty when the code has no message or the text does not convert, which makes exception_text fall
// back. Inserts are ignored because no arguments are passed for placeholders such as %1.
std::string system_message(DWORD code) {
    wchar_t buffer[2048];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                  2048, nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) {
        --length;
    }
    try {
        return narrow_utf16(std::wstring_view(buffer, length));
    } catch (std::exception const&) {
        return {};
    }
}

} // namespace

std::string exception_text(std::exception const& error) {
    if (auto const* fs = dynamic_cast<std::filesystem::filesystem_error const*>(&error)) {
        int value = fs->code().value();
        std::string detail;
        // Only values of the system category are Windows error codes that FormatMessageW can look
        // up.
        if (fs->code().category() == std::system_category()) {
            detail = system_message(static_cast<DWORD>(value));
        }
        if (detail.empty()) {
            detail = system_text_to_utf8(fs->code().message());
        }
        std::string text = "文件操作失败（" + std::to_string(value) + "）：" + detail;
        for (auto const* path : {&fs->path1(), &fs->path2()}) {
            if (!path->empty()) {
                text += '\n';
                text += generic_utf8(*path);
            }
        }
        return text;
    }
    return system_text_to_utf8(error.what());
}

void show_error_box(std::string_view text) {
    std::wstring wide;
    try {
        wide = widen_utf8(text);
    } catch (std::exception const&) {
        // A failed conversion still has to end in a box, so a fixed text stands in.
        wide = L"文字编码无效";
    }
    MessageBoxW(g_main_window, wide.c_str(), L"Dalvane", MB_OK | MB_ICONWARNING);
}

} // namespace vorn::ui
