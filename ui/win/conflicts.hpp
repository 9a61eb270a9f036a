#pragma once

// The collision questions of the file-importing commands on the window's side: the task thread's
// question (WM_APP+4) and the window's answer, asked in a task dialog or, when task dialogs fail,
// a message box.

#include <windows.h>

#include "library/import_files.hpp"
#include "tasks/conflicts.hpp"

namespace vorn::ui {

// The answers the user chose for every later question of a kind; emptied when a task starts.
extern tasks::ConflictAnswers g_conflict_answers;

// Task thread: asks the window and waits; the collision callback of the importing tasks.
ConflictChoice ask_import_conflict(ImportConflict const& conflict);

// WM_APP+4: `holder` is the posted heap holder, owned here from now on.
void on_conflict_question(LPARAM holder);

// WM_DESTROY: every question still queued is answered cancel and its holder freed.
void drop_queued_conflict_questions();

} // namespace vorn::ui
