// The Shell's side of the bound handheld: reopening its folder, showing items in Explorer and
// finding a picked item's place in the bound folder.

#include <shlobj.h>

#include <vector>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "device/hresult.hpp"
#include "device/win/shell_names.hpp"
#include "device/win/shell_storage.hpp"

namespace vorn::device {

namespace {

// Only a view into `bytes`: the pointer is valid as long as that list lives and isn't changed.
PCIDLIST_ABSOLUTE as_id_list(IdList const& bytes) {
    return reinterpret_cast<PCIDLIST_ABSOLUTE>(bytes.data());
}

} // namespace

// Rebuilds the root item from the session's saved identifier list and hands its reference over to
// the new storage.
std::unique_ptr<ShellStorage> open_storage(Session const& session) {
    ComPtr<IShellItem> root;
    check_hresult(SHCreateItemFromIDList(as_id_list(session.id_list), __uuidof(IShellItem), root.put_void()),
                  "Windows 无法重新打开所选掌机目录，请在资源管理器中确认目录仍可访问后重新选择游戏库");
    return std::make_unique<ShellStorage>(std::move(root));
}

void reveal_in_explorer(ShellStorage& storage, std::string const& path, bool select) {
    ComPtr<IShellItem> const item = storage.resolve(path);
    IdList const list = id_list_of(item.get());
    if (select) {
        ComPtr<IShellItem> parent;
        check_hresult(item->GetParent(parent.put()), "无法打开掌机文件所在目录");
        IdList const parent_list = id_list_of(parent.get());
        // Points into `list` at its last identifier, which names the item relative to its parent,
        // so `list` has to outlive the call below.
        PCUITEMID_CHILD child = ILFindLastID(as_id_list(list));
        check_hresult(SHOpenFolderAndSelectItems(as_id_list(parent_list), 1, &child, 0),
                      "无法在资源管理器中定位掌机文件");
    } else {
        check_hresult(SHOpenFolderAndSelectItems(as_id_list(list), 0, nullptr, 0), "无法在资源管理器中打开掌机目录");
    }
}

// Climbs from the item to the bound folder by comparing identifier lists, collecting a name at
// each level; an item outside the folder gives no path.
std::optional<std::filesystem::path> relative_device_path(ShellStorage& storage, IShellItem* item) {
    IdList const root_list = id_list_of(storage.resolve("").get());
    IdList current_list = id_list_of(item);
    // FALSE accepts a parent at any depth. Without this test the climb below could miss the root
    // and run on past it.
    if (!ILIsParent(as_id_list(root_list), as_id_list(current_list), FALSE)) {
        return std::nullopt;
    }
    std::vector<std::wstring> names;
    // `item` is borrowed, while the holder takes over a reference and releases it, so one is added
    // for it first.
    item->AddRef();
    ComPtr<IShellItem> current(item);
    while (!ILIsEqual(as_id_list(current_list), as_id_list(root_list))) {
        names.push_back(item_name(current.get()));
        ComPtr<IShellItem> parent;
        check_hresult(current->GetParent(parent.put()), "无法获取掌机文件路径");
        current = std::move(parent);
        // The list must follow `current`, as the loop ends by comparing it with the root's.
        current_list = id_list_of(current.get());
    }
    std::filesystem::path relative;
    // Names were gathered from the item upwards, so they are joined in reverse: "a.bin", "gba"
    // becomes "gba/a.bin".
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        relative /= *name;
    }
    check_package_path(generic_utf8(relative));
    return relative;
}

} // namespace vorn::device
