#pragma once

// What a task body is given besides the inputs its starter copied: the cancel flag, the progress
// reporter and the collision question. A body reads nothing of the window; the starter fills the
// context with the window's bridges, a test with its own.

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "library/import_files.hpp"

namespace vorn::tasks {

struct TaskContext {
    // Set when the user cancels or closes the window; null for a task that cannot be cancelled.
    // Operations that take a cancel flag are given this one.
    std::atomic<bool> const* cancel = nullptr;
    // A plain status text for the status line; may be empty.
    std::function<void(std::string_view)> status;
    // A file operation's progress and the label its line starts with (often empty); may be empty.
    std::function<void(ImportProgress const&, std::string_view label)> progress;
    // The question about a name collision of a file-importing command (skip, replace or cancel);
    // empty for the commands that never ask.
    ConflictCallback collision;
    // Runs at every text report before the cancel test; lets a test hold the task there.
    std::function<void()> before_cancel_test;
    // The text of a failure as the window shows it; `what()` when empty.
    std::function<std::string(std::exception const&)> describe;

    // "CANCELLED" "已取消" once cancellation was asked.
    void stop_if_cancelled() const;

    // The text progress that the library readers are given: stops the task once cancellation was
    // asked, else shows the text on the status line.
    void report_text(std::string const& text) const;

    // `describe` of the failure, else its `what()`.
    std::string failure_text(std::exception const& error) const;

    // A file operation's progress with an empty label; nothing without a reporter.
    void report_progress(ImportProgress const& progress) const;

    // The plain status text; nothing without a reporter.
    void report_status(std::string_view text) const;
};

} // namespace vorn::tasks
