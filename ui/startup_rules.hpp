#pragma once

// Decisions of the program's start-up and message loop: the input that a quiet task swallows,
// where a saved library location is opened, and the size of the main window.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ui {

// Keyboard, button-down, double-click, context-menu, IME and editing requests: the messages that
// are dropped while games or platforms are being reordered.
bool is_busy_input_message(unsigned message);

enum class LocationKind {
    nothing,  // an empty location opens nothing
    handheld, // "mtp-id:" or the older "mtp:"
    folder,
};

// Which opener a library location goes to; prefixes are compared case-sensitively at position 0.
LocationKind library_location_kind(std::wstring_view location);

// The library to open at start-up: the first argument when the command line has one (even an
// empty one, which opens nothing), else the remembered `LibraryRoot`. `arguments` holds the split
// command line (program first); `remembered` is consulted only without an argument.
template <typename ReadRemembered>
std::optional<std::wstring> startup_library_location(std::vector<std::wstring> const* arguments,
                                                     ReadRemembered&& remembered) {
    std::wstring location;
    if (arguments != nullptr && arguments->size() > 1) {
        location = (*arguments)[1];
    } else {
        std::optional<std::wstring> stored = remembered();
        if (!stored) {
            return std::nullopt;
        }
        location = *stored;
    }
    if (library_location_kind(location) == LocationKind::nothing) {
        return std::nullopt;
    }
    return location;
}

// The largest `LibraryRoot` that is read, in bytes with its terminator.
inline constexpr unsigned long library_root_size_limit = 0x80000;

// The text of a `LibraryRoot` value read into a buffer of UTF-16 units: everything before the
// first NUL.
std::wstring text_before_nul(std::wstring_view buffer);

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(Size const&) const = default;
};

// 1320 × 860 at 96 dpi scaled to `dpi`, each no larger than the work area less 20 pixels.
Size main_window_size(int work_width, int work_height, int dpi);

// The smallest size to which the user can drag the window at `dpi`.
Size minimum_window_size(int dpi);

} // namespace vorn::ui
