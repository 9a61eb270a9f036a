/*
 * Fills a TaskResult with an opened library. A local folder is canonicalised and searched
 * directly. A handheld location goes through more steps: it becomes an identifier list, the list
 * yields the folder's names, and the names shape a new session whose library is mirrored to a
 * local folder that is then searched like a local one. The session is handed to the result last,
 * after each step that can throw.
 */
#include "tasks/open_library.hpp"

#include <algorithm>
#include <memory>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "device/open.hpp"
#include "device/session.hpp"
#include "library/discovery.hpp"
#include "tasks/handheld.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

void open_library_folder(fs::path const& folder, TaskContext const& context, TaskResult& result) {
    result.root = fs::canonical(folder);
    result.documents =
        discover_or_empty(result.root, [&context](std::string const& text) { context.report_text(text); });
}

device::IdList saved_location_list(std::wstring const& location, DeviceFolderAccess const& access) {
    // Decoding stays outside the try below, so its failures reach the caller with their own code
    // and text.
    if (location.starts_with(L"mtp-id:")) {
        return device::decode_location(location);
    }
    try {
        // Calling an empty std::function throws std::bad_function_call, which the handler for
        // Error is not written for. The empty text of this error is never seen, since the handler
        // below replaces it.
        if (!access.parsing_name_list) {
            throw Error("DEVICE_LOCATION", "");
        }
        // "mtp:ABC" passes on "ABC". The size test keeps substr from throwing on a location
        // shorter than four characters, which passes on an empty name instead.
        return access.parsing_name_list(location.size() > 4 ? location.substr(4) : std::wstring());
    } catch (Error const&) {
        throw Error("DEVICE_LOCATION", "旧版保存的 USB 目录位置无法恢复，请点击绑定重新选择掌机游戏库");
    }
}

std::optional<fs::path> mirror_folder_name(std::wstring const& display_name) {
    // A separator would turn the name into several components when it is appended to the mirror's
    // parent folder.
    if (display_name.find_first_of(L"/\\") != std::wstring::npos) {
        return std::nullopt;
    }
    try {
        std::string const name = wide_to_utf8(display_name);
        check_package_path(name);
        return utf8_path(name);
    } catch (std::exception const&) {
        // Not UTF-16 that converts, or not a single path component.
        return std::nullopt;
    }
}

void open_device_library_folder(std::wstring const& location, DeviceFolderAccess const& access,
                                TaskContext const& context, TaskResult& result) {
    device::IdList list = saved_location_list(location, access);
    DeviceFolderNames const names = access.folder_names(list);
    // The names are read before this line because the list is moved into the session here.
    auto session = std::make_shared<device::Session>(std::move(list), names.absolute.value_or(names.normal));
    if (std::optional<fs::path> name = mirror_folder_name(names.normal)) {
        // Swaps just the last component of the session's root and has to happen before the library
        // is opened into it. With no usable name, the root the session came with stands.
        session->library.root = session->library.root.parent_path() / *name;
    }
    auto progress = [&context](std::string const& text) { context.report_text("正在读取掌机资料 · " + text); };
    {
        // The storage lives only for this block, so it is released before the search of the local
        // mirror starts.
        std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
        session->library.open(*storage, progress);
    }
    // canonical throws on a path that does not exist, so it follows the open that fills the
    // mirror.
    result.root = fs::canonical(session->library.root);
    result.documents = discover_or_empty(result.root, progress);
    result.warnings = session->library.warnings;
    // Last on purpose: the warnings above are read through this pointer, which is null after the
    // move, and an earlier throw leaves result.session untouched.
    result.session = std::move(session);
}

std::string library_warnings_text(std::vector<std::string> const& warnings) {
    std::string text;
    // With 10 warnings, 8 are listed and the closing line counts 2 more; with 8 or fewer there is
    // no closing line, and with none the text is empty.
    std::size_t const shown = std::min(warnings.size(), shown_warnings);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) {
            text += "\n\n";
        }
        text += warnings[i];
    }
    if (warnings.size() > shown) {
        text += "\n\n另有 " + std::to_string(warnings.size() - shown) +
                " 处同类遗留未列出；处理上面这些后重新读取掌机游戏库，可看到其余的。";
    }
    return text;
}

} // namespace vorn::tasks
