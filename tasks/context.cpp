/*
 * Lets a task body report and stop through callbacks that may be empty, in which case a report
 * does nothing.
 */
#include "tasks/context.hpp"

#include "core/error.hpp"

namespace vorn::tasks {

void TaskContext::stop_if_cancelled() const {
    check_cancelled(cancel);
}

void TaskContext::report_text(std::string const& text) const {
    // Runs first, so a flag set while a test holds the task here already stops this report.
    if (before_cancel_test) {
        before_cancel_test();
    }
    stop_if_cancelled();
    if (status) {
        status(text);
    }
}

std::string TaskContext::failure_text(std::exception const& error) const {
    return describe ? describe(error) : std::string(error.what());
}

void TaskContext::report_progress(ImportProgress const& report) const {
    if (progress) {
        progress(report, {});
    }
}

void TaskContext::report_status(std::string_view text) const {
    if (status) {
        status(text);
    }
}

} // namespace vorn::tasks
