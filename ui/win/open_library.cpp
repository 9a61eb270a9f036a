#include "ui/win/open_library.hpp"

#include "tasks/open_library.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/tasks.hpp"

namespace vorn::ui {

namespace faults {
std::function<void()> in_open_progress;
} // namespace faults

void open_folder(std::filesystem::path const& folder) {
    if (folder.empty()) {
        return;
    }
    tasks::TaskContext context = window_task_context();
    context.before_cancel_test = [] {
        if (faults::in_open_progress) {
            faults::in_open_progress();
        }
    };
    run_task(tasks::Command::open_library,
             [folder, context](tasks::TaskResult& result) { tasks::open_library_folder(folder, context, result); });
}

void open_library_path(std::wstring const& location) {
    if (library_location_kind(location) == LocationKind::folder) {
        open_folder(std::filesystem::path(location));
    }
}

} // namespace vorn::ui
