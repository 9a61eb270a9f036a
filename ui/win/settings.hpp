#pragma once

// The two settings under the current user's "Software\Morvesk": the view mode and the library
// location.

#include <optional>
#include <string>

namespace vorn::ui {

// The key the settings live under; tests point it elsewhere.
extern std::wstring g_settings_key;

// `CoverWall` is 1; false when it is missing, unreadable or not a DWORD.
bool read_cover_wall_setting();

// Writes `CoverWall`; a failure is ignored.
void write_cover_wall_setting(bool cover_wall);

// `LibraryRoot` when it can be read and is at most 0x80000 bytes; its text ends at the first NUL.
std::optional<std::wstring> read_library_root_setting();

// Writes `LibraryRoot`; raises "SETTINGS" when the key cannot be opened or the value not written.
void remember_library_root(std::wstring const& location);

} // namespace vorn::ui
