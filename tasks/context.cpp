#include "tasks/context.hpp"

#include "core/error.hpp"

namespace vorn::tasks {

void TaskContext::stop_if_cancelled() const {
    check_cancelled(cancel);
}

void TaskContext::report_text(std::string const& text) const {
    if (before_cancel_test) {
        before_cancel_test();
    }
    stop_if_cancelled();
    if (status) {
        status(text);
    }
}

} // namespace vorn::tasks
