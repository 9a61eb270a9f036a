#pragma once

// The body of opening a library from a local folder.

#include <filesystem>

#include "tasks/context.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {

// `result.root` := the canonical form of `folder` (a missing folder fails there with the
// file-system error); `result.documents` := the platforms found under it, none when nothing is
// found. Every visited folder is a text report of `context`, which also stops the task once
// cancellation was asked.
void open_library_folder(std::filesystem::path const& folder, TaskContext const& context, TaskResult& result);

} // namespace vorn::tasks
