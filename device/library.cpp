#include "device/library.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "core/dependencies.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

// The extension of a file name as the path type defines it: from its last "."; a name whose only
// "." is its first character has none.
std::string_view extension_of(std::string_view name) {
    std::size_t const dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

// A previous or backup copy of a configuration, as an interrupted save leaves one.
bool is_saved_copy(std::string_view name) {
    return (name.starts_with("morvesk-backup-") && extension_of(name) == ".toml") ||
           (name.starts_with("morvesk-previous-") && extension_of(name) == ".tmp");
}

constexpr std::string_view previous_prefix = "morvesk-file-previous-";
constexpr std::string_view upload_prefix = "morvesk-file-upload-";
constexpr std::string_view staging_prefix = ".morvesk-platform-";

// Names the mirror never holds: they stay on the handheld untouched.
bool is_skipped(std::string_view name, std::string_view lowered) {
    return lowered == ".morvesk" || name.starts_with(staging_prefix) || name.starts_with(upload_prefix) ||
           name.starts_with(previous_prefix);
}

// What a skipped entry that an interrupted change left behind means for the user, or nothing.
//
// An old file that a payload edit moved aside keeps only its extension: its name is not recorded
// anywhere. The upload of the same edit has the same UUID and extension; while it is still there,
// the new file never took the old name, which may now be free. Once it is gone, the new file may
// hold the old name under a configuration that still describes the old file, or the edit finished
// and only the clean-up of the old copy was left.
std::optional<std::string> leftover_warning(std::string const& folder, Storage::Entry const& entry,
                                            std::vector<Storage::Entry> const& listed) {
    std::string const path = device_path_join(folder, entry.name);
    if (entry.directory && entry.name.starts_with(staging_prefix)) {
        return "掌机上留有中断的平台创建留下的临时目录：" + path +
               "\n它是未完成的平台副本，不属于游戏库，读取时已跳过，不会自动删除。"
               "确认没有正在进行的平台创建或导入、其中也没有需要的文件后，可在掌机上手动删除它。";
    }
    if (entry.directory || !entry.name.starts_with(previous_prefix)) {
        return std::nullopt;
    }
    std::string_view const rest = std::string_view(entry.name).substr(previous_prefix.size());
    std::string_view const extension = extension_of(entry.name);
    std::string const upload_name = std::string(upload_prefix) + std::string(rest);
    bool const upload_beside = std::any_of(listed.begin(), listed.end(), [&](Storage::Entry const& other) {
        return !other.directory && other.name == upload_name;
    });
    std::string const kind =
        extension.empty() ? std::string("没有扩展名的某个文件") : "扩展名为 " + std::string(extension) + " 的某个文件";
    std::string text = "掌机上留有未恢复的原文件备份：" + path +
                       "\n它是一次中断的写入移到一旁的原文件。原文件名没有记录，是 " +
                       (folder.empty() ? std::string("当前库目录") : folder) + " 中" + kind + "。";
    if (upload_beside) {
        text += "那次写入的新文件还在 " + device_path_join(folder, upload_name) +
                "，没有改为原文件名：原文件名下可能没有文件（对应游戏会显示为缺失），也可能是其他程序放入的文件。"
                "要放回原文件：先确认原文件名下没有需要保留的文件，再将此备份改回原来的文件名，然后才清理缺失 ROM "
                "的游戏；不需要的新文件随后可删除。";
    } else {
        text += "原文件名下现在可能已是那次写入的新内容，而掌机上的配置可能仍按原文件记录（也可能那次写入已保存完成，"
                "只剩此备份未清理）。要放回原文件：先将原文件名下的文件改名移开（它可能是新内容），"
                "再将此备份改回原来的文件名。";
    }
    return text;
}

} // namespace

bool is_metadata_file_name(std::string_view name) {
    std::string const lowered = ascii_lowered(name);
    return lowered == config_file_name || lowered == "metadata.pegasus.txt" || lowered == "metadata.txt" ||
           lowered == "gamelist.xml";
}

bool is_disc_list(std::string_view path) {
    return disc_list_kind(split_device_path(path).name) != DiscListKind::none;
}

void check_device_file_name(std::string_view name) {
    check_package_path(name);
    if (!is_windows_file_name(name)) {
        throw Error("DEVICE_NAME", "掌机上有 Windows 无法表示的文件名：" + std::string(name));
    }
}

void write_cache_file(fs::path const& local, std::string_view bytes) {
    std::ofstream file(local, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw Error("DEVICE_CACHE", "无法写入掌机游戏库的临时资料");
    }
}

std::optional<Storage::Entry> find_device_entry(Storage& storage, std::string const& path) {
    SplitPath const split = split_device_path(path);
    return match_entry(storage.list(split.parent), split.name, path);
}

fs::path new_work_folder() {
    return new_temp_path("Morvesk-work-");
}

void Library::open(Storage& storage, TextProgress const& progress) {
    fs::create_directories(root);
    root = fs::canonical(root);
    if (!fs::is_empty(root)) {
        throw Error("DEVICE_CACHE", "掌机资料需要一个新的临时目录");
    }
    read_tree(storage, std::string(), progress);
}

void Library::read_tree(Storage& storage, std::string const& start, TextProgress const& progress) {
    std::vector<std::string> folders{start};
    std::set<std::string> seen;
    while (!folders.empty()) {
        std::string const folder = std::move(folders.back());
        folders.pop_back();
        std::vector<Storage::Entry> const listed = storage.list(folder);

        bool has_config = false;
        for (Storage::Entry const& entry : listed) {
            has_config = has_config || (!entry.directory && ascii_lowered(entry.name) == config_file_name);
        }
        if (!has_config) {
            for (Storage::Entry const& entry : listed) {
                if (!entry.directory && is_saved_copy(entry.name)) {
                    throw Error("DEVICE_RECOVERY", "此平台缺少 morvesk.toml，但存在此前保存的备份：" +
                                                       device_path_join(folder, entry.name) +
                                                       "\n可能是保存期间连接中断。请先将需要的备份恢复为 "
                                                       "morvesk.toml，再重新绑定，避免丢失游戏资料。");
                }
            }
        }

        seen.clear();
        for (Storage::Entry const& entry : listed) {
            check_device_file_name(entry.name);
            std::string const lowered = ascii_lowered(entry.name);
            if (!seen.insert(lowered).second) {
                throw Error("DEVICE_NAME",
                            "掌机上有 Windows 无法区分的同名文件：" + device_path_join(folder, entry.name));
            }
            if (is_skipped(entry.name, lowered)) {
                if (std::optional<std::string> warning = leftover_warning(folder, entry, listed)) {
                    warnings.push_back(std::move(*warning));
                }
                continue;
            }
            std::string const path = device_path_join(folder, entry.name);
            if (progress) {
                progress(path);
            }
            fs::path const local = root / utf8_path(path);
            // Links are not followed: a dangling one is something in the way as well.
            if (entry_present(local)) {
                throw Error("DEVICE_NAME", "掌机上有当前电脑无法区分的同名文件：" + path);
            }
            entries[path] = entry.directory;
            if (entry.directory) {
                fs::create_directory(local);
                folders.push_back(path);
            } else if (is_metadata_file_name(entry.name) || is_disc_list(path)) {
                std::string bytes = storage.read(path, text_limit);
                write_cache_file(local, bytes);
                if (is_metadata_file_name(entry.name)) {
                    texts[device_path_join(folder, lowered)] = std::move(bytes);
                }
            } else {
                write_cache_file(local, {});
            }
        }
    }
}

} // namespace vorn::device
