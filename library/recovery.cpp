#include "library/recovery.hpp"

#include <set>
#include <string_view>

#include "core/document.hpp"
#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr char trash_folder[] = ".morvesk/trash";
constexpr char delete_folder[] = ".morvesk/delete";

// A lower-case UUID with dashes: 8-4-4-4-12 hexadecimal digits.
bool is_record_name(std::string_view name) {
    if (name.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The record folders under `kind` (".morvesk/trash" or ".morvesk/delete") of the platform, in
// listing order, each joined without following links. Entries that are no folder, or are links,
// are passed over; any other entry must carry a record name.
std::vector<fs::path> list_records(fs::path const& platform, char const* kind, char const* invalid_code,
                                   char const* invalid_message) {
    std::vector<fs::path> records;
    fs::path const folder = platform / utf8_path(kind);
    std::error_code probe;
    if (!fs::is_directory(folder, probe)) {
        return records;
    }
    std::vector<std::string> names;
    for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
        std::error_code error;
        if (!entry.is_directory(error)) {
            continue;
        }
        // An entry whose attributes cannot be read counts as no reparse point.
        if (os::is_link(entry.path(), error) || entry.is_symlink(error)) {
            continue;
        }
        std::string name = generic_utf8(entry.path().filename());
        if (!is_record_name(name)) {
            throw Error(invalid_code, invalid_message);
        }
        names.push_back(std::move(name));
    }
    for (std::string const& name : names) {
        records.push_back(resolve_in_root(platform, std::string(kind) + "/" + name, false));
    }
    return records;
}

enum class Match { after, before, neither };

// Compares the platform's configuration with the record's two copies, the after copy first. Both
// copies are read before the comparison; a missing one fails with "FILE_MISSING".
Match compare_configuration(fs::path const& platform, fs::path const& record, char const* before_name,
                            char const* after_name) {
    std::string const before = read_text_file(resolve_in_root(record, before_name, true));
    std::string const after = read_text_file(resolve_in_root(record, after_name, true));
    Document current;
    current.root = platform;
    if (config_file_equals(current, after)) {
        return Match::after;
    }
    if (config_file_equals(current, before)) {
        return Match::before;
    }
    return Match::neither;
}

void write_marker(fs::path const& marker) {
    write_new_file(marker, "");
}

void remove_file_or_throw(fs::path const& file) {
    if (std::error_code error = os::remove_file(file)) {
        throw fs::filesystem_error("remove", file, error);
    }
}

// The restore copies of a trash record that no restore is using any more; failures are ignored.
void drop_stale_restore_copies(fs::path const& record) {
    for (char const* name : {"restore-before.toml", "restore-after.toml"}) {
        fs::path const copy = record / name;
        if (entry_exists(copy)) {
            (void)os::remove_file(copy);
        }
    }
}

// Moves each listed file of a trash record between its live location in the platform and its
// stored location under the record's "files", path by path, so that an interruption leaves the
// earlier paths moved and the next load skips them.
void move_listed_files(fs::path const& platform, fs::path const& record, bool to_stored) {
    for (std::string const& path : read_operation_manifest(record)) {
        fs::path const live = resolve_in_root(platform, path, false);
        fs::path const stored = resolve_in_root(record, "files/" + path, false);
        fs::path const& target = to_stored ? stored : live;
        fs::path const& origin = to_stored ? live : stored;
        bool const target_exists = entry_exists(target);
        bool const origin_exists = entry_exists(origin);
        if (target_exists && origin_exists) {
            throw Error("RECOVERY_CONFLICT", "两处都有文件，已保留副本：" + path);
        }
        if (!target_exists && !origin_exists) {
            throw Error("RECOVERY_REQUIRED", "恢复文件缺失：" + path);
        }
        if (origin_exists) {
            create_folders(to_stored ? record : platform, target.parent_path());
            if (std::error_code error = os::move_no_replace(origin, target)) {
                throw fs::filesystem_error("move", origin, target, error);
            }
        }
    }
}

void recover_trash_record(fs::path const& platform, fs::path const& record) {
    if (entry_exists(record / "RESTORED") || entry_exists(record / "ROLLED_BACK")) {
        return;
    }
    bool const restoring = entry_exists(record / "RESTORING");
    bool const committed = entry_exists(record / "COMMITTED");
    bool const manifest = entry_exists(record / "manifest.toml");
    std::string const kept = "配置有外部变化，回收副本已保留：" + generic_utf8(record);
    if (!restoring) {
        if (committed || !manifest) {
            drop_stale_restore_copies(record);
            return;
        }
        Match const match = compare_configuration(platform, record, "before.toml", "after.toml");
        drop_stale_restore_copies(record);
        if (match == Match::after) {
            move_listed_files(platform, record, true);
            write_marker(record / "COMMITTED");
        } else if (match == Match::before) {
            move_listed_files(platform, record, false);
            write_marker(record / "ROLLED_BACK");
        } else {
            throw Error("RECOVERY_REQUIRED", kept);
        }
        return;
    }
    if (!manifest) {
        return;
    }
    Match const match = compare_configuration(platform, record, "restore-before.toml", "restore-after.toml");
    if (match == Match::after) {
        move_listed_files(platform, record, false);
        write_marker(record / "RESTORED");
    } else if (match == Match::before) {
        move_listed_files(platform, record, true);
        // The marker goes first: without it the leftover copies are stale and the next load drops
        // them, while a marker without its copies could never be recovered.
        remove_file_or_throw(record / "RESTORING");
        remove_file_or_throw(record / "restore-before.toml");
        remove_file_or_throw(record / "restore-after.toml");
    } else {
        throw Error("RECOVERY_REQUIRED", kept);
    }
}

// Removes a rolled-back delete record: its "files" (by now only empty folders) first, then the
// manifest, then the rest. A cut part-way thus never leaves a "files" folder in a record without
// manifest, which the next load could not tell from staged files that lost their list.
void remove_rolled_back_record(fs::path const& record) {
    remove_tree(resolve_in_root(record, "files", false));
    fs::path const manifest = resolve_in_root(record, "manifest.toml", false);
    if (entry_exists(manifest)) {
        remove_file_or_throw(manifest);
    }
    remove_tree(record);
}

void roll_back_delete_record(fs::path const& platform, fs::path const& record) {
    struct Listed {
        std::string path;
        fs::path live;
        fs::path stored;
    };
    std::vector<Listed> listed;
    for (std::string& path : read_operation_manifest(record)) {
        fs::path live = resolve_in_root(platform, path, false);
        fs::path stored = resolve_in_root(record, "files/" + path, false);
        listed.push_back({std::move(path), std::move(live), std::move(stored)});
    }
    for (Listed const& item : listed) {
        bool const live_exists = entry_exists(item.live);
        if (live_exists && entry_exists(item.stored)) {
            throw Error("RECOVERY_CONFLICT", "恢复位置已被占用，删除暂存文件已保留：" + item.path);
        }
        std::error_code ignored;
        if (!live_exists && !fs::is_regular_file(item.stored, ignored)) {
            throw Error("RECOVERY_REQUIRED", "删除暂存文件缺失：" + item.path);
        }
    }
    for (Listed const& item : listed) {
        if (!entry_exists(item.stored)) {
            continue;
        }
        create_folders(platform, item.live.parent_path());
        if (std::error_code error = os::move_no_replace(item.stored, item.live)) {
            throw fs::filesystem_error("move", item.stored, item.live, error);
        }
    }
    // Whatever the manifest does not list stays with the record for the user to look at.
    if (tree_holds_file(resolve_in_root(record, "files", false))) {
        throw Error("RECOVERY_REQUIRED", "删除暂存记录不完整，请检查：" + generic_utf8(record));
    }
    remove_rolled_back_record(record);
}

void recover_delete_record(fs::path const& platform, fs::path const& record) {
    if (entry_exists(resolve_in_root(record, "COMMITTED", false))) {
        finish_operation_record(record);
        return;
    }
    if (!entry_exists(resolve_in_root(record, "manifest.toml", false))) {
        fs::path const files = resolve_in_root(record, "files", false);
        std::error_code error;
        if (!entry_exists(files) || (fs::is_directory(files, error) && fs::is_empty(files, error) && !error)) {
            remove_tree(record);
            return;
        }
        throw Error("RECOVERY_REQUIRED", "删除暂存记录不完整，请检查：" + generic_utf8(record));
    }
    switch (compare_configuration(platform, record, "before.toml", "after.toml")) {
    case Match::after: finish_operation_record(record); break;
    case Match::before: roll_back_delete_record(platform, record); break;
    case Match::neither:
        throw Error("RECOVERY_REQUIRED", "配置有外部变化，删除暂存文件已保留：" + generic_utf8(record));
    }
}

// Whether recovery would act on a trash record (see the table in recover_trash_record).
bool trash_record_unfinished(fs::path const& record) {
    if (entry_exists(record / "RESTORED") || entry_exists(record / "ROLLED_BACK")) {
        return false;
    }
    bool const manifest = entry_exists(record / "manifest.toml");
    if (entry_exists(record / "RESTORING")) {
        return manifest;
    }
    if (entry_exists(record / "COMMITTED") || !manifest) {
        return entry_exists(record / "restore-before.toml") || entry_exists(record / "restore-after.toml");
    }
    return true;
}

} // namespace

std::vector<std::string> read_operation_manifest(fs::path const& record) {
    toml::table const table = parse_config_text(read_text_file(resolve_in_root(record, "manifest.toml", true)));
    toml::array const* files = table["files"].as_array();
    if (files == nullptr) {
        throw Error("RECOVERY_REQUIRED", "操作记录缺少文件清单");
    }
    std::vector<std::string> paths;
    std::set<std::string> keys;
    for (toml::node const& element : *files) {
        toml::value<std::string> const* text = element.as_string();
        if (text == nullptr) {
            throw Error("RECOVERY_REQUIRED", "操作记录路径无效");
        }
        std::string const& path = text->get();
        check_package_path(path);
        std::string key = path_key(path);
        if (is_reserved_path(key) || !keys.insert(std::move(key)).second) {
            throw Error("RECOVERY_REQUIRED", "操作记录路径重复或受保护");
        }
        paths.push_back(path);
    }
    return paths;
}

void finish_operation_record(fs::path const& record) {
    fs::path const committed = resolve_in_root(record, "COMMITTED", false);
    if (!entry_exists(committed)) {
        write_marker(committed);
    }
    remove_tree(resolve_in_root(record, "files", false));
    std::vector<fs::path> rest;
    for (fs::directory_entry const& entry : fs::directory_iterator(record)) {
        if (entry.path().filename() != "COMMITTED") {
            rest.push_back(entry.path());
        }
    }
    for (fs::path const& entry : rest) {
        remove_tree(entry);
    }
    remove_file_or_throw(committed);
    if (std::error_code error = os::remove_empty_directory(record)) {
        throw fs::filesystem_error("remove", record, error);
    }
}

void recover_operations(fs::path const& platform) {
    for (fs::path const& record : list_records(platform, trash_folder, "TRASH_INVALID", "回收记录无效")) {
        recover_trash_record(platform, record);
    }
    fs::path const deletes = platform / utf8_path(delete_folder);
    std::vector<fs::path> const records = list_records(platform, delete_folder, "DELETE_INVALID", "删除操作记录无效");
    for (fs::path const& record : records) {
        recover_delete_record(platform, record);
    }
    std::error_code error;
    if (fs::is_directory(deletes, error) && fs::is_empty(deletes, error) && !error) {
        if (std::error_code removed = os::remove_empty_directory(deletes)) {
            throw fs::filesystem_error("remove", deletes, removed);
        }
    }
}

bool has_unfinished_operations(fs::path const& platform) {
    for (fs::path const& record : list_records(platform, trash_folder, "TRASH_INVALID", "回收记录无效")) {
        if (trash_record_unfinished(record)) {
            return true;
        }
    }
    return !list_records(platform, delete_folder, "DELETE_INVALID", "删除操作记录无效").empty();
}

} // namespace vorn
