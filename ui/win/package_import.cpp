/*
 * Collects on the user-interface thread what a package import needs and starts its task.
 * import_package checks that no task runs and a library is bound, commits the edits, gets the
 * folder from the Shell or the hook, copies the library's state into the input and calls run_task.
 * The bridge given to the task reaches the window by posted messages alone: one carries a
 * selection request, the other asks the open dialog to end.
 */
#include "ui/win/package_import.hpp"

#include <windows.h>

#include <shobjidl.h>

#include <memory>
#include <vector>

#include "device/win/com_ptr.hpp"
#include "tasks/package_task.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/package_selection.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace faults {
std::function<std::optional<std::filesystem::path>()> choose_package_folder;
} // namespace faults

namespace {

namespace fs = std::filesystem;
template <typename T>
using ShellPtr = device::ComPtr<T>;

// The Shell's folder picker, file-system folders only; none when it is cancelled or fails.
std::optional<fs::path> pick_package_folder() {
    ShellPtr<IFileOpenDialog> dialog;
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.put_void())) ||
        FAILED(dialog->GetOptions(&options)) ||
        FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST))) {
        return std::nullopt;
    }
    dialog->SetTitle(L"选择游戏包目录（天马 / ES-DE；ES-DE 可选择包含 Roms、gamelists、downloaded_media 的总目录）");
    ShellPtr<IShellItem> item;
    wchar_t* name = nullptr;
    // Cancelling also comes back as a failed Show, so it takes the same path as an error.
    if (FAILED(dialog->Show(g_main_window)) || FAILED(dialog->GetResult(item.put())) ||
        FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) {
        return std::nullopt;
    }
    fs::path folder(name);
    CoTaskMemFree(name);
    if (folder.empty()) {
        return std::nullopt;
    }
    return folder;
}

// Task thread: the game selection goes to the window as WM_APP+5, and so does the wish that it end.
tasks::SelectionBridge window_selection_bridge() {
    tasks::SelectionBridge bridge;
    // True means the message is queued and its receiver frees the holder; false means the window
    // has taken nothing, as when it no longer exists.
    bridge.post = [](std::shared_ptr<tasks::PackageSelectionRequest>* holder) {
        HWND const window = task_window();
        return window != nullptr && PostMessageW(window, WM_APP + app_package_selection, selection_request,
                                                 reinterpret_cast<LPARAM>(holder)) != FALSE;
    };
    bridge.end_dialog = [] {
        if (HWND const window = task_window()) {
            PostMessageW(window, WM_APP + app_package_selection, selection_end, 0);
        }
    };
    return bridge;
}

} // namespace

void import_package() {
    // The order matters: edits are committed only when no task runs and a library is bound, and
    // before the platforms are copied below.
    if (g_task_running || g_library_root.empty() || !commit_edits(true)) {
        return;
    }
    std::optional<fs::path> const folder =
        faults::choose_package_folder ? faults::choose_package_folder() : pick_package_folder();
    if (!folder || folder->empty()) {
        return;
    }
    tasks::PackageImport input;
    input.package_folder = *folder;
    input.library_root = g_library_root;
    input.library_name = narrow_utf16(library_display_name());
    // The task gets copies of the platform documents, so later changes to the window's own do not
    // reach it.
    for (vorn::Document const& platform : g_platforms) {
        input.platforms.push_back(platform);
    }
    input.session = g_session;
    run_task(tasks::Command::import_package,
             [input = std::move(input), context = window_task_context()](tasks::TaskResult& result) mutable {
                 // input is moved out of the lambda, hence mutable; the lambda can do its work
                 // only once.
                 tasks::import_package_task(std::move(input), window_selection_bridge(), context, result);
             });
}

} // namespace vorn::ui
