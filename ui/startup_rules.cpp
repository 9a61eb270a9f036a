/*
 * Classifies window messages and library locations, cuts text at its first NUL and sizes the main
 * window. The functions share no state and decide from their arguments alone.
 */
#include "ui/startup_rules.hpp"

#include <algorithm>

#include "ui/geometry.hpp"

namespace vorn::ui {

bool is_busy_input_message(unsigned message) {
    // The range includes key releases, whereas the mouse cases below list only presses and
    // double-clicks: button-up, movement and wheel messages pass.
    if (message >= 0x0100 && message <= 0x0109) { // WM_KEYDOWN … WM_UNICHAR
        return true;
    }
    if (message >= 0x010D && message <= 0x010F) { // IME composition start, end, update
        return true;
    }
    switch (message) {
    case 0x007B: // WM_CONTEXTMENU
    case 0x00C2: // EM_REPLACESEL
    case 0x0201: // WM_LBUTTONDOWN
    case 0x0203: // WM_LBUTTONDBLCLK
    case 0x0204: // WM_RBUTTONDOWN
    case 0x0206: // WM_RBUTTONDBLCLK
    case 0x0207: // WM_MBUTTONDOWN
    case 0x0209: // WM_MBUTTONDBLCLK
    case 0x020B: // WM_XBUTTONDOWN
    case 0x020D: // WM_XBUTTONDBLCLK
    case 0x0300: // WM_CUT
    case 0x0302: // WM_PASTE
    case 0x0303: // WM_CLEAR
    case 0x0304: // WM_UNDO
        return true;
    default: return false;
    }
}

LocationKind library_location_kind(std::wstring_view location) {
    if (location.empty()) {
        return LocationKind::nothing;
    }
    if (location.starts_with(L"mtp-id:") || location.starts_with(L"mtp:")) {
        return LocationKind::handheld;
    }
    return LocationKind::folder;
}

std::wstring text_before_nul(std::wstring_view buffer) {
    // Without a NUL, `find` returns `npos` and the whole buffer is kept.
    return std::wstring(buffer.substr(0, buffer.find(L'\0')));
}

Size main_window_size(int work_width, int work_height, int dpi) {
    // At 144 dpi 1320 × 860 becomes 1980 × 1290; a work area of 1920 × 1040 cuts that to 1900 ×
    // 1020.
    return Size{std::min(mul_div(1320, dpi, 96), work_width - 20), std::min(mul_div(860, dpi, 96), work_height - 20)};
}

Size minimum_window_size(int dpi) {
    return Size{mul_div(1040, dpi, 96), mul_div(680, dpi, 96)};
}

} // namespace vorn::ui
