#pragma once

// The body of importing a game package: the package folder is read as an import source, the user
// chooses its games through the window, and platform by platform the chosen games are merged into
// the library platform of the same name or imported as a new platform, in a local library or on
// the bound handheld.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "tasks/context.hpp"
#include "tasks/handheld.hpp"
#include "tasks/package_import.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {

// What the starter copies for the import.
struct PackageImport {
    std::filesystem::path package_folder;
    // The library root; for a handheld, the local mirror folder.
    std::filesystem::path library_root;
    // The library as the window names it (UTF-8), for the manual-copy notice.
    std::string library_name;
    // The window's platforms, in its order; merged ones are edited in place, new ones appended.
    std::vector<Document> platforms;
    // The bound handheld; empty for a local library.
    SessionPtr session;
};

// How the body asks the window for the games: the poster of the question and the wish that the
// window end the dialog it shows (both posted to the window in the program).
struct SelectionBridge {
    SelectionPoster post;
    std::function<void()> end_dialog;
};

// Imports the package. Success: `documents` the whole edited platform list, `message` "导入完成 · "
// and the totals, `notice` the manual-copy notice, `root` the folder of the last platform imported
// into or created, `notices` every note prefixed with its package platform's name and " · ".
// Failure (caught here): `error` the failure with the platforms finished and the totals so far
// (the bare "已取消" when cancelled before the first platform finished), `documents` the platforms
// read again from disk, `notices` those of the finished platforms.
void import_package_task(PackageImport input, SelectionBridge const& selection, TaskContext const& context,
                         TaskResult& result);

} // namespace vorn::tasks
