#include "device/platforms.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "device/commit.hpp"
#include "library/discovery.hpp"
#include "library/tree.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

// One entry of the local platform folder, by its path relative to that folder.
struct LocalEntry {
    std::string path;
    bool folder = false;
};

// Every entry below `local`, each folder before its contents. A link, a junction or anything but a
// regular file or folder is refused ("PATH_LINK"): the handheld's copy would follow it or could
// not hold it.
std::vector<LocalEntry> local_entries(fs::path const& local) {
    std::vector<LocalEntry> entries;
    std::vector<std::size_t> folders{std::string::npos}; // entries still to list; npos: `local`
    std::vector<os::ListedEntry> listed;
    while (!folders.empty()) {
        std::size_t const at = folders.back();
        folders.pop_back();
        std::string const relative = at == std::string::npos ? std::string() : entries[at].path;
        fs::path const folder = relative.empty() ? local : local / utf8_path(relative);
        listed.clear();
        if (std::error_code error = os::list_directory(folder, listed)) {
            throw fs::filesystem_error("create_platform", folder, error);
        }
        for (os::ListedEntry const& entry : listed) {
            std::string path = device_path_join(relative, entry.name);
            fs::path const location = folder / utf8_path(entry.name);
            bool link = entry.link > 0;
            fs::file_type type = entry.type;
            if (entry.link < 0 || type == fs::file_type::none) {
                std::error_code error;
                link = link || os::is_link(location, error);
                type = fs::symlink_status(location, error).type();
            }
            if (link || (type != fs::file_type::regular && type != fs::file_type::directory)) {
                throw Error("PATH_LINK", "不支持链接：" + path);
            }
            if (type == fs::file_type::directory) {
                folders.push_back(entries.size());
            }
            entries.push_back({std::move(path), type == fs::file_type::directory});
        }
    }
    return entries;
}

// The last component of a folder path, also when it is written with a trailing separator.
std::string folder_name(fs::path const& folder) {
    fs::path const normal = folder.lexically_normal();
    return generic_utf8(normal.has_filename() ? normal.filename() : normal.parent_path().filename());
}

// A failure after the staging folder took the platform's name: the platform is complete on the
// handheld, but this library does not know it as it is there.
Error published_failure(std::exception const& failure, std::string const& name) {
    return Error(std::string(platform_published_code),
                 std::string(failure.what()) + "\n平台 " + name +
                     " 已完整创建到掌机上，但未能读入当前游戏库。请重新读取掌机游戏库后再使用它。");
}

} // namespace

std::string require_platform_in_library(Library const& library, fs::path const& platform) {
    fs::path const relative = platform.lexically_relative(library.root);
    if (relative.empty()) {
        throw Error("DEVICE_PATH", "平台不在当前掌机游戏库内");
    }
    if (relative == ".") {
        return {};
    }
    std::string path = generic_utf8(relative);
    check_package_path(path);
    return path;
}

Document Library::create_platform(Storage& storage, fs::path const& local, std::atomic<bool> const* cancel,
                                  ProgressCallback const& progress) {
    std::string const name = folder_name(local);
    check_device_file_name(name);
    std::vector<Storage::Entry> const top = storage.list(std::string());
    for (Storage::Entry const& entry : top) {
        if (!entry.directory && is_metadata_file_name(entry.name)) {
            throw Error("PLATFORM_NESTED", "请绑定现有平台之外的游戏库目录");
        }
    }
    if (match_entry(top, name, name)) {
        throw Error("TARGET_EXISTS", "同名平台目录已存在：" + name);
    }
    // Links and special files are refused before anything is put on the handheld.
    std::vector<LocalEntry> const walked = local_entries(local);
    std::string const staging = ".morvesk-platform-" + new_uuid();
    check_cancelled(cancel);

    ImportProgress record;
    auto report = [&](std::int32_t stage, std::string const& item) {
        record.stage = stage;
        record.item = item;
        if (progress) {
            progress(record);
        }
    };
    bool publishing = false;
    try {
        storage.create_directory(staging);
        std::vector<std::string> files;
        for (LocalEntry const& entry : walked) {
            check_cancelled(cancel);
            if (entry.folder) {
                storage.create_directory(device_path_join(staging, entry.path));
            } else {
                files.push_back(entry.path);
            }
        }
        record.files_total = files.size();
        for (std::string const& file : files) {
            check_cancelled(cancel);
            std::string const target = device_path_join(staging, file);
            fs::path const source = local / utf8_path(file);
            report(ImportProgress::copying, file);
            storage.upload(source, target);
            report(ImportProgress::verifying, file);
            if (!storage.verify(target, source)) {
                throw Error("DEVICE_VERIFY", "掌机文件校验失败：" + file);
            }
            ++record.files_done;
        }
        check_cancelled(cancel);
        if (find_device_entry(storage, name)) {
            throw Error("TARGET_EXISTS", "导入期间同名平台目录已被创建：" + name);
        }
        publishing = true;
        storage.rename(staging, name);
    } catch (std::exception const& first) {
        bool removed = false;
        try {
            if (find_device_entry(storage, staging)) {
                storage.remove_tree(staging);
                removed = true;
            }
        } catch (std::exception const&) {
            publishing = true; // the staging folder's state is unknown
        }
        if (removed || !publishing) {
            throw;
        }
        throw Error("DEVICE_RECOVERY", std::string(first.what()) + "\n请重新读取掌机并检查 " + name + " 和 " + staging);
    }

    // The handheld holds the whole platform under its name from here on: nothing is taken back.
    try {
        report(ImportProgress::done, std::string());
        fs::path const mirror = root / utf8_path(name);
        entries[name] = true;
        fs::create_directories(mirror);
        read_tree(storage, name, {});
        return load_platform(mirror);
    } catch (std::exception const& failure) {
        throw published_failure(failure, name);
    }
}

void Library::delete_platform(Storage& storage, Document const& platform) {
    std::string const path = generic_utf8(platform.root.lexically_relative(root));
    if (path.empty() || path == ".") {
        throw Error("PLATFORM_ROOT", "不能删除游戏库根目录，请绑定包含各平台的上级目录");
    }
    check_package_path(path);
    if (ascii_lowered(path).starts_with(".morvesk") || platform.dirty) {
        throw Error("DEVICE_PATH", "不能删除工作目录或未保存的平台");
    }
    std::string const config = device_path_join(path, config_file_name);
    require_config_unchanged(storage, config, read_device_config(storage, config));
    storage.remove_tree(path);
    vorn::remove_tree(root / utf8_path(path));
    entries.erase(path);
    forget_below(entries, path);
    forget_below(texts, path);
    forget_below(pending_cleanup, path);
}

} // namespace vorn::device
