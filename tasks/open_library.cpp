#include "tasks/open_library.hpp"

#include "library/discovery.hpp"

namespace vorn::tasks {

void open_library_folder(std::filesystem::path const& folder, TaskContext const& context, TaskResult& result) {
    result.root = std::filesystem::canonical(folder);
    result.documents =
        discover_or_empty(result.root, [&context](std::string const& text) { context.report_text(text); });
}

} // namespace vorn::tasks
