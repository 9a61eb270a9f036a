#pragma once

// The menus and pickers through which commands are reached: the context menus of the platform list
// and of the game list or cover wall (also under the two action buttons), the library menu, the
// picker that binds a library folder (local or on a handheld) and the file picker. A menu never
// starts a command itself: it posts the chosen command to the main window, which dispatches it like
// a button. Tests may answer the menus and pickers instead of a user.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/menus.hpp"
#include "ui/win/handles.hpp"

namespace vorn::ui {

// A popup menu of the items, greyed ones greyed; texts strictly converted from UTF-8.
OwnedMenu build_popup_menu(std::vector<MenuItem> const& items);

// Tracks a popup menu owned by the main window at a screen point with `flags` (which include
// TPM_RETURNCMD); the chosen item's id, 0 for none.
int track_popup_menu(HMENU menu, POINT at, UINT flags);

// The platform list's menu (`platform_menu`) or the game menu at a screen point; nothing while a
// task runs or without a selected platform.
void show_list_menu(bool platform_menu, POINT at);

// The same menu under the action button 123 (platform) or 124 (game).
void show_action_menu(int button_id, bool platform_menu);

// Command 111.
void show_library_menu();

// Binds another library: a file-system folder opens as a local library, any other Shell folder
// through its saved handheld location.
void choose_library_folder();

// The files the user picks, as local paths (a file of the bound handheld as its place in the
// mirror); empty when the picker is cancelled or cannot be made.
std::vector<std::filesystem::path> choose_files(std::wstring const& title, bool multiple, FileKind kind);

// Forgets the bound library: the remembered location first (its failure leaves everything bound),
// then the views, the handheld and the platforms.
void unbind_library();

namespace faults {
// Test hooks, empty in the program: each answers in place of the user.
extern std::function<int(HMENU menu, POINT at)> track_menu;
extern std::function<std::vector<std::filesystem::path>(std::wstring const& title, bool multiple, FileKind kind)>
    choose_files;
// A folder path or a saved handheld location; none for a cancelled picker.
extern std::function<std::optional<std::wstring>()> choose_library_folder;
} // namespace faults

} // namespace vorn::ui
