#pragma once

// Text at the Windows boundary: strict conversions between UTF-8 (the program's text) and UTF-16,
// and the texts of windows.

#include <windows.h>

#include <string>
#include <string_view>

namespace vorn::ui {

// Strict conversions; invalid input raises "UTF8" "文字编码无效".
std::wstring widen_utf8(std::string_view text);
std::string narrow_utf16(std::wstring_view text);

// The whole text of a window as UTF-8.
std::string window_text_utf8(HWND window);

// Bytes that the system handed over in an unknown encoding: kept when they are UTF-8, else read
// in the ANSI code page.
std::string system_text_to_utf8(std::string_view bytes);

// Sets the text only when it differs from the present one; true when it was set.
bool set_text_if_changed(HWND window, std::wstring_view text);

} // namespace vorn::ui
