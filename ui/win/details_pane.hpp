#pragma once

// The details pane: the fields of the selected game and platform, committing and autosaving their
// edits, its pages and tabs, the launch controls, its texts and tooltips, and copying a file's
// full path.

#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "ui/detail_rules.hpp"

namespace vorn::ui {

// Field id -> text as last loaded or committed.
extern FieldTexts g_committed_texts;
// Mode of the shown launch page: 0 no command of its own, 1 a catalogue choice, 2 custom.
extern int g_launch_mode;
// Field id (201, 203, 204) -> the tooltip text last set.
extern std::map<int, std::wstring> g_path_tips;

// The control's text as UTF-8 with LF line ends.
std::string field_text(int id);

// Fills the pane from the selected platform's document.
void load_detail_fields();

// Writes the pane's changes into the document and saves it; false when the caller must not go on
// (the edits stay in the fields). `show_box` shows a failure in the warning box too.
bool commit_edits(bool show_box);

// Command 101 and Ctrl+S: commits and saves every platform that waits; false on a failure.
bool save_now();

// Command 138: the fields go back to the document.
void undo_edits();

void select_detail_tab(int tab, bool platform_page);
void sync_launch_controls();
void apply_launch_choice(int control_id);
void update_detail_texts();
void show_media_labels();
void update_path_tooltips();

// Copies the full path of the file of field 201, 203 or 204; raises "CLIPBOARD" when the clipboard
// cannot take it.
void copy_full_path(int field_id);

// An editable field changed: the autosave timer starts again.
void on_detail_edit_started();

// Timer 1.
void on_autosave_timer();

// WM_APP+3: the platform list after a commit that renamed the platform or found the filter due.
void on_platforms_changed();

// The pane's commands: 101, 122, 128-130, 137, 138, 145. True when `id` is one of them.
bool on_detail_command(int id);

// NM_DBLCLK and NM_CLICK (on `item`) of the game list.
void on_game_list_double_click();
void on_game_list_click(int item);

// WM_CONTEXTMENU from a read-only file field: the copy-path menu. False when the request is not
// for one of them.
bool on_file_field_context_menu(HWND source, LPARAM point);

// The window goes: what the pane remembered of its controls is let go.
void forget_detail_state();

namespace faults {
// Test hook, empty in the program: runs in a commit right after the edits were saved; an
// exception from it stands for a failure of the steps that follow.
extern std::function<void()> after_commit_saved;
} // namespace faults

} // namespace vorn::ui
