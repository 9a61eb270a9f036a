#pragma once

// The import report after a package import, and after any failed task that left notes: a plain
// message box without notes; with notes, a task dialog listing them in its expandable area and a
// report file in the library that the dialog can open.

#include "tasks/runner.hpp"

namespace vorn::ui {

// User-interface thread. A report file that cannot be written is left out without a word.
void show_import_report(tasks::TaskResult const& result);

} // namespace vorn::ui
