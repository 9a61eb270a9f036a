/*
 * Shows the popup menus of the lists and of the library, and carries out the library commands. A
 * choice from a list menu is posted back to the main window as WM_COMMAND and runs there like a
 * button; the library menu deals with pending edits and then acts directly. The pickers hand back
 * local paths, an encoded location for a library folder outside the file system, or a path in the
 * mirror for a file on the bound handheld. Whether g_session is set decides between the handheld's
 * way and the local folder's.
 */
#include "ui/win/menus.hpp"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "core/error.hpp"
#include "core/text.hpp"
#include "device/hresult.hpp"
#include "device/location.hpp"
#include "device/session.hpp"
#include "device/win/com_ptr.hpp"
#include "device/win/shell_names.hpp"
#include "device/win/shell_storage.hpp"
#include "ui/control_ids.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/dialogs.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/status_jobs.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace faults {
// These hooks are empty by default. One that is set answers in place of its menu or dialog, which
// is then not shown.
std::function<int(HMENU menu, POINT at)> track_menu;
std::function<std::vector<std::filesystem::path>(std::wstring const& title, bool multiple, FileKind kind)> choose_files;
std::function<std::optional<std::wstring>()> choose_library_folder;
} // namespace faults

namespace fs = std::filesystem;
using device::check_hresult;
template <typename T>
using ShellPtr = device::ComPtr<T>;

// An item with id 0 becomes a separator and its text is ignored, which keeps 0 free to mean that
// nothing was chosen. AppendMenuW copies the text, so the widened string may go after each round.
// The returned object owns the menu.
OwnedMenu build_popup_menu(std::vector<MenuItem> const& items) {
    OwnedMenu menu(CreatePopupMenu());
    if (!menu) {
        throw Error("MENU", "无法创建菜单");
    }
    for (MenuItem const& item : items) {
        if (item.id == 0) {
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::wstring const text = widen_utf8(item.text);
        AppendMenuW(menu.get(), MF_STRING | (item.greyed ? MF_GRAYED : MF_ENABLED), static_cast<UINT_PTR>(item.id),
                    text.c_str());
    }
    return menu;
}

// TrackPopupMenu returns the chosen id only with TPM_RETURNCMD among the flags, as both callers
// here pass it; 0 means that the menu was closed without a choice.
int track_popup_menu(HMENU menu, POINT at, UINT flags) {
    if (faults::track_menu) {
        return faults::track_menu(menu, at);
    }
    return static_cast<int>(TrackPopupMenu(menu, flags, at.x, at.y, 0, g_main_window, nullptr));
}

void show_list_menu(bool platform_menu, POINT at) {
    vorn::Document const* platform = selected_platform();
    if (g_task_running || platform == nullptr) {
        return;
    }
    std::vector<MenuItem> items;
    if (platform_menu) {
        // The last value tells whether the platform's folder is the library root itself.
        items = platform_menu_items({g_selected_platform, static_cast<int>(platform_count()), game_count(*platform),
                                     platform->root.native() == g_library_root.native()});
    } else {
        // The two move entries take their state from the buttons, so menu and buttons cannot
        // disagree and the rule for moving stays in one place.
        items = game_menu_items({game_is_selected(), IsWindowEnabled(control(id_game_up)) != FALSE,
                                 IsWindowEnabled(control(id_game_down)) != FALSE});
    }
    OwnedMenu menu = build_popup_menu(items);
    int const chosen = track_popup_menu(menu.get(), at, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON);
    menu.reset();
    if (chosen != 0) {
        // Posted, not called: the menu and the handler that opened it are finished before the
        // command runs, and the command passes the checks of on_command.
        PostMessageW(g_main_window, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
    }
}

void show_action_menu(int button_id, bool platform_menu) {
    RECT button{};
    GetWindowRect(control(button_id), &button);
    // GetWindowRect gives screen coordinates, as the menu needs them; it opens below the button
    // with a small scaled gap, left edges in line.
    show_list_menu(platform_menu, POINT{button.left, button.bottom + scale(4, g_dpi)});
}

namespace {

void reopen_library() {
    // For a handheld g_library_root names only the mirror, so the location is encoded again from
    // the session's id list.
    if (g_session) {
        open_device_library(device::encode_location(g_session->id_list));
    } else {
        open_folder(g_library_root);
    }
}

void explore_library() {
    if (g_session) {
        // With a count of 0 the id list names the item itself, which the Shell selects in the
        // window of its parent folder.
        check_hresult(
            SHOpenFolderAndSelectItems(reinterpret_cast<PCIDLIST_ABSOLUTE>(g_session->id_list.data()), 0, nullptr, 0),
            "无法在资源管理器中打开掌机目录");
        return;
    }
    ShellExecuteW(g_main_window, L"open", g_library_root.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The folder picker of the Shell; none when the user cancels.
std::optional<std::wstring> pick_library_folder() {
    ShellPtr<IFileOpenDialog> dialog;
    check_hresult(
        CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.put_void()),
        "无法打开目录选择窗口");
    FILEOPENDIALOGOPTIONS options = 0;
    check_hresult(dialog->GetOptions(&options), "无法读取目录选择选项");
    // A portable device's folder lies outside the file system.
    options =
        (options & ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FORCEFILESYSTEM)) | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST;
    check_hresult(dialog->SetOptions(options), "无法设置目录选择选项");
    dialog->SetTitle(L"绑定 Morvesk 游戏库（选择包含各平台的总目录）");
    ShellPtr<IShellItem> computer;
    // The dialog starts at the computer folder, where portable devices are listed beside the
    // drives. If that folder cannot be had, the Shell's own choice of start folder serves.
    if (SUCCEEDED(SHGetKnownFolderItem(FOLDERID_ComputerFolder, KF_FLAG_DEFAULT, nullptr, IID_IShellItem,
                                       computer.put_void()))) {
        dialog->SetFolder(computer.get());
    }
    HRESULT const shown = dialog->Show(g_main_window);
    // Cancelling comes back as a failure code, so it is sorted out before check_hresult would take
    // it for an error.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        return std::nullopt;
    }
    check_hresult(shown, "无法选择游戏库目录");
    ShellPtr<IShellItem> item;
    check_hresult(dialog->GetResult(item.put()), "无法读取选择的目录");
    SFGAOF attributes = 0;
    check_hresult(item->GetAttributes(SFGAO_FILESYSTEM | SFGAO_FOLDER, &attributes), "无法读取目录属性");
    if ((attributes & SFGAO_FOLDER) == 0) {
        throw Error("LIBRARY_FOLDER", "请选择包含各游戏平台的文件夹");
    }
    // A folder in the file system is returned as its path. Another one, such as a portable
    // device's, is returned as an encoded id list, and choose_library_folder tells the two apart
    // by library_location_kind.
    if ((attributes & SFGAO_FILESYSTEM) != 0) {
        return device::shell_display_name(item.get(), SIGDN_FILESYSPATH);
    }
    return device::encode_location(device::id_list_of(item.get()));
}

// The picked item as a local path: its file-system path, else with a bound handheld its place in
// the mirror; none for an item that is neither (skipped).
std::optional<fs::path> picked_path(IShellItem* item, device::ShellStorage* storage) {
    wchar_t* name = nullptr;
    // The Shell allocates the name, so it is freed with CoTaskMemFree after the path has copied
    // it. The call fails for an item without a file-system path, and the device is tried next.
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name != nullptr) {
        fs::path path(name);
        CoTaskMemFree(name);
        return path;
    }
    if (storage == nullptr) {
        return std::nullopt;
    }
    std::optional<fs::path> relative = device::relative_device_path(*storage, item);
    // With a handheld bound, a file in neither place is refused by an exception, not skipped; it
    // leaves choose_files, and the paths gathered so far are dropped with it.
    if (!relative) {
        throw Error("DEVICE_PATH", "请选择电脑上的文件或当前绑定掌机游戏库内的文件");
    }
    // A file at GB/a.gb in the device's library becomes g_library_root/GB/a.gb, so callers handle
    // it like a local path.
    return g_library_root / *relative;
}

} // namespace

void show_library_menu() {
    OwnedMenu menu = build_popup_menu(library_menu_items());
    POINT cursor{};
    GetCursorPos(&cursor);
    int const chosen = track_popup_menu(menu.get(), cursor, TPM_RETURNCMD | TPM_NONOTIFY);
    menu.reset();
    if (chosen == 0) {
        return;
    }
    // Reloading is the one choice that can go on without saving. Only when the edits cannot be
    // committed is the user asked whether to give them up, and No is the default button; any
    // answer but Yes leaves everything as it was.
    if (chosen == library_menu_reload && g_dirty) {
        if (!commit_edits(false)) {
            if (ask_message_box("当前编辑尚未保存。放弃这些编辑并重新读取磁盘中的游戏库？", "重新读取",
                                MB_DEFBUTTON2 | MB_ICONQUESTION | MB_YESNO) != IDYES) {
                return;
            }
            // The edits are given up: without clearing the flag and stopping the timer, an
            // autosave could still act on them.
            g_dirty = false;
            KillTimer(g_main_window, timer_autosave);
        } else if (!commit_edits(true)) {
            return;
        }
        reopen_library();
        return;
    }
    // The other choices stop when the commit fails, since rebinding and unbinding let go of the
    // library that the edits belong to.
    if (!commit_edits(true)) {
        return;
    }
    switch (chosen) {
    case library_menu_rebind: choose_library_folder(); break;
    case library_menu_reload: reopen_library(); break;
    case library_menu_explore: explore_library(); break;
    case library_menu_unbind: unbind_library(); break;
    default: break;
    }
}

void choose_library_folder() {
    std::optional<std::wstring> picked =
        faults::choose_library_folder ? faults::choose_library_folder() : pick_library_folder();
    // A cancelled picker leaves the present library bound.
    if (!picked) {
        return;
    }
    if (library_location_kind(*picked) == LocationKind::handheld) {
        open_device_library(*picked);
    } else {
        open_folder(fs::path(*picked));
    }
}

// An empty result stands both for a cancelled dialog and for one that could not be set up, so
// callers cannot tell the two apart.
std::vector<fs::path> choose_files(std::wstring const& title, bool multiple, FileKind kind) {
    if (faults::choose_files) {
        return faults::choose_files(title, multiple, kind);
    }
    std::vector<fs::path> files;
    ShellPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                dialog.put_void()))) {
        return files;
    }
    std::unique_ptr<device::ShellStorage> storage;
    if (g_session) {
        storage = device::open_storage(*g_session);
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options))) {
        return files;
    }
    options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FORCEFILESYSTEM);
    // With a handheld bound, items outside the file system must stay selectable; without one, only
    // files with a real path are accepted.
    options |= (storage ? 0 : FOS_FORCEFILESYSTEM) | (multiple ? FOS_ALLOWMULTISELECT : 0) | FOS_FILEMUSTEXIST;
    if (FAILED(dialog->SetOptions(options))) {
        return files;
    }
    dialog->SetTitle(title.c_str());
    FileFilter const first = file_kind_filter(kind);
    // The filter entries hold bare pointers into these strings, so the arrays must live until
    // SetFileTypes has returned.
    std::wstring const names[] = {widen_utf8(first.name), widen_utf8(all_files_filter.name)};
    std::wstring const patterns[] = {widen_utf8(first.patterns), widen_utf8(all_files_filter.patterns)};
    COMDLG_FILTERSPEC const filters[] = {{names[0].c_str(), patterns[0].c_str()},
                                         {names[1].c_str(), patterns[1].c_str()}};
    dialog->SetFileTypes(2, filters);
    // File types are counted from 1, so this preselects the filter of the wanted kind and not the
    // one for all files.
    dialog->SetFileTypeIndex(1);
    // The dialog starts in the selected platform's folder, on the device when a handheld is bound.
    // A local folder that cannot be opened is passed over and the dialog still appears.
    if (std::optional<fs::path> root = selected_platform_root()) {
        if (storage) {
            fs::path const relative = root->lexically_relative(g_library_root);
            dialog->SetFolder(storage->resolve(relative == "." ? std::string() : generic_utf8(relative)).get());
        } else {
            ShellPtr<IShellItem> folder;
            if (SUCCEEDED(SHCreateItemFromParsingName(root->c_str(), nullptr, IID_IShellItem, folder.put_void()))) {
                dialog->SetFolder(folder.get());
            }
        }
    }
    if (FAILED(dialog->Show(g_main_window))) {
        return files;
    }
    ShellPtr<IShellItemArray> results;
    DWORD count = 0;
    if (FAILED(dialog->GetResults(results.put())) || FAILED(results->GetCount(&count))) {
        return files;
    }
    for (DWORD i = 0; i < count; ++i) {
        ShellPtr<IShellItem> item;
        // An item that cannot be fetched is skipped, so fewer paths than count may come back.
        if (SUCCEEDED(results->GetItemAt(i, item.put()))) {
            if (std::optional<fs::path> path = picked_path(item.get(), storage.get())) {
                files.push_back(std::move(*path));
            }
        }
    }
    return files;
}

void unbind_library() {
    // Forgetting the stored root comes first; after it the users of the library are told to let
    // go, then the library data is cleared, and the display is refreshed last from the empty
    // state.
    remember_library_root(L"");
    g_preview.image.reset();
    g_preview.key.clear();
    g_preview.loading = false;
    reset_cover_loader();
    // The running file-status check ends too: it holds the handheld as well, and its results would
    // name games of the library that goes.
    submit_status_job(nullptr, nullptr, -1);
    g_library_root.clear();
    // The last owner of the handheld removes its mirror.
    g_session.reset();
    g_platforms.clear();
    g_status_tables.clear();
    // Both indices return to -1 together with the emptied list, so selected_platform finds nothing
    // when the calls below look for a selection.
    g_selected_game = -1;
    g_selected_platform = -1;
    refresh_platform_list({}, -1, true, false);
    layout_main_window(false);
    update_command_states();
}

} // namespace vorn::ui
