/*
 * Starts the task that opens a library, from a plain folder or from a saved handheld location.
 * open_library_path sorts a location string by its kind and hands it to one of the two starters,
 * each of which captures copies of its arguments together with a task context and passes them to
 * run_task. The handheld starter also hands over two functions, one turning a parsing name into an
 * identifier list and one naming the folder of such a list.
 */
#include "ui/win/open_library.hpp"

#include <shlobj.h>
#include <shobjidl.h>

#include "core/error.hpp"
#include "device/hresult.hpp"
#include "device/open.hpp"
#include "device/win/com_ptr.hpp"
#include "device/win/shell_names.hpp"
#include "tasks/open_library.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/text_convert.hpp"

namespace vorn::ui {

namespace faults {
std::function<void()> in_open_progress;
} // namespace faults

namespace {

// The lambda reads the hook at each call, not when the context is built, so a hook set or cleared
// later still counts.
tasks::TaskContext opening_context() {
    tasks::TaskContext context = window_task_context();
    context.before_cancel_test = [] {
        if (faults::in_open_progress) {
            faults::in_open_progress();
        }
    };
    return context;
}

// A handheld played by a test (through the storage hook): the last item of its identifier list
// carries the folder's name as UTF-8.
std::wstring stand_in_folder_name(device::IdList const& list) {
    std::string name;
    for (std::size_t at = 0; at + 2 <= list.size();) {
        // Each item starts with its own size, low byte first, which includes these two bytes; a
        // size of 0 ends the list. The bytes 05 00 61 62 63 00 00 give size 5 and the name "abc",
        // then size 0 and the end.
        std::size_t const size = list[at] | static_cast<std::size_t>(list[at + 1]) << 8;
        if (size < 2 || at + size > list.size()) {
            break;
        }
        auto const item = list.begin() + static_cast<std::ptrdiff_t>(at);
        name.assign(item + 2, item + static_cast<std::ptrdiff_t>(size));
        at += size;
    }
    return widen_utf8(name);
}

// The names of the handheld folder of an identifier list.
tasks::DeviceFolderNames shell_folder_names(device::IdList const& list) {
    // With the storage hook set the list need not be one the Shell can open, so the name comes
    // from its bytes.
    if (device::faults::open_storage) {
        std::wstring const name = stand_in_folder_name(list);
        return {name, name};
    }
    device::ComPtr<IShellItem> folder;
    device::check_hresult(
        SHCreateItemFromIDList(reinterpret_cast<PCIDLIST_ABSOLUTE>(list.data()), IID_IShellItem, folder.put_void()),
        "Windows 无法重新打开所选掌机目录，请在资源管理器中确认目录仍可访问后重新选择游戏库");
    tasks::DeviceFolderNames names;
    names.normal = device::shell_display_name(folder.get(), SIGDN_NORMALDISPLAY);
    try {
        names.absolute = device::shell_display_name(folder.get(), SIGDN_DESKTOPABSOLUTEEDITING);
    } catch (Error const&) {
        // The normal display name names the handheld then.
    }
    return names;
}

// The identifier list of a Shell parsing name (the older saved form).
device::IdList parsing_name_list(std::wstring const& parsing_name) {
    device::ComPtr<IShellItem> item;
    device::check_hresult(SHCreateItemFromParsingName(parsing_name.c_str(), nullptr, IID_IShellItem, item.put_void()),
                          "无法解析旧版掌机目录位置");
    return device::id_list_of(item.get());
}

} // namespace

void open_folder(std::filesystem::path const& folder) {
    if (folder.empty()) {
        return;
    }
    run_task(tasks::Command::open_library, [folder, context = opening_context()](tasks::TaskResult& result) {
        tasks::open_library_folder(folder, context, result);
    });
}

void open_device_library(std::wstring const& location) {
    tasks::DeviceFolderAccess access{parsing_name_list, shell_folder_names};
    // The context is built in the capture, so on the calling thread; location is copied because
    // the reference may be gone when the task runs.
    run_task(tasks::Command::open_library, [location, access, context = opening_context()](tasks::TaskResult& result) {
        tasks::open_device_library_folder(location, access, context, result);
    });
}

void open_library_path(std::wstring const& location) {
    switch (library_location_kind(location)) {
    case LocationKind::folder: open_folder(std::filesystem::path(location)); break;
    case LocationKind::handheld: open_device_library(location); break;
    case LocationKind::nothing: break;
    }
}

} // namespace vorn::ui
