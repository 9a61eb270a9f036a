#include "ui/win/open_library.hpp"

#include "core/error.hpp"
#include "library/discovery.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/progress_panel.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace faults {
std::function<void()> in_open_progress;
} // namespace faults

void open_folder(std::filesystem::path const& folder) {
    if (folder.empty()) {
        return;
    }
    run_task(100, [folder](TaskResult& result) {
        auto progress = [](std::string const& text) {
            if (faults::in_open_progress) {
                faults::in_open_progress();
            }
            if (g_cancel_requested.load()) {
                throw vorn::Error("CANCELLED", "已取消");
            }
            post_status_text(text);
        };
        result.root = std::filesystem::canonical(folder);
        result.documents = discover_or_empty(result.root, progress);
    });
}

void open_library_path(std::wstring const& location) {
    if (library_location_kind(location) == LocationKind::folder) {
        open_folder(std::filesystem::path(location));
    }
}

} // namespace vorn::ui
