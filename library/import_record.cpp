#include "library/import_record.hpp"

#include <charconv>
#include <functional>
#include <system_error>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view folder_prefix = ".morvesk-import-";
constexpr char part_name[] = "manifest.part";
constexpr char manifest_name[] = "manifest.toml";
constexpr char committed_name[] = "COMMITTED";

[[noreturn]] void not_a_record() {
    throw Error("RECOVERY_REQUIRED", "导入记录无效");
}

[[noreturn]] void fail(char const* what, fs::path const& path, std::error_code error) {
    throw fs::filesystem_error(what, path, error);
}

std::string identity_text(FileIdentity const& identity) {
    return std::to_string(identity.size) + ":" + std::to_string(identity.volume_serial) + ":" +
           std::to_string(identity.file_index) + ":" + std::to_string(identity.last_write);
}

FileIdentity parse_identity(std::string_view text) {
    std::uint64_t parts[4] = {};
    char const* at = text.data();
    char const* const end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        auto [next, error] = std::from_chars(at, end, parts[i]);
        if (error != std::errc() || (i < 3 ? next == end || *next != ':' : next != end)) {
            not_a_record();
        }
        at = next + 1;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

std::string const* string_of(toml::table const& table, std::string_view key, bool required) {
    toml::node const* node = table.get(key);
    if (node == nullptr) {
        if (required) {
            not_a_record();
        }
        return nullptr;
    }
    toml::value<std::string> const* text = node->as_string();
    if (text == nullptr) {
        not_a_record();
    }
    return &text->get();
}

// A package path that no record may name: the configuration, the foreign metadata and the work
// names stay out of reach whatever a manifest says.
std::string const& checked_path(std::string const& path) {
    check_package_path(path);
    if (is_reserved_path(path_key(path))) {
        not_a_record();
    }
    return path;
}

// A name directly inside the staging folder.
std::string const& checked_name(std::string const& name) {
    check_package_path(name);
    if (name.find('/') != std::string::npos) {
        not_a_record();
    }
    return name;
}

// Deletes a staging folder. When `file` holds the record at `held`, a manifest is renamed
// COMMITTED first, every other entry goes, then the record through its handle, then the folder.
// The first failure ends it; the handle is let go in every case.
void delete_staging(fs::path const& staging, os::File& file, fs::path held) noexcept {
    try {
        if (file.is_open() && held.filename() == manifest_name) {
            fs::path const committed = staging / committed_name;
            if (os::rename_held_file(file, held, committed)) {
                file.close();
                return;
            }
            held = committed;
        }
        std::vector<os::ListedEntry> entries;
        if (os::list_directory(staging, entries)) {
            file.close();
            return;
        }
        std::string const held_name = file.is_open() ? generic_utf8(held.filename()) : std::string();
        for (os::ListedEntry const& entry : entries) {
            if (entry.name != held_name) {
                remove_tree(staging / utf8_path(entry.name));
            }
        }
        if (file.is_open() && os::remove_held_file(file, held)) {
            file.close();
            return;
        }
        (void)os::remove_empty_directory(staging);
    } catch (...) {
        // Finished by the next load.
    }
    file.close();
}

// What lies at a location: nothing, a regular file with its identity, or something else.
struct Found {
    bool missing = false;
    bool regular = false;
    FileIdentity identity;
};

Found found_at(fs::path const& location) {
    Found found;
    os::FileInfo info;
    if (std::error_code error = os::entry_info(location, info)) {
        found.missing = os::is_not_found(error);
        return found;
    }
    found.regular = !info.directory && !info.reparse;
    found.identity = {info.size, info.volume_serial, info.file_index, info.last_write};
    return found;
}

bool has(Found const& found, FileIdentity const& identity) {
    return found.regular && found.identity == identity;
}

// The digest of the platform's configuration as it is now: empty when there is none, "?" when it
// cannot be read as one.
std::string configuration_digest(fs::path const& platform) {
    fs::path const config = platform / config_file_name;
    Found const found = found_at(config);
    if (found.missing) {
        return {};
    }
    if (!found.regular || found.identity.size > text_limit) {
        return "?";
    }
    try {
        return file_sha256(config, nullptr, {});
    } catch (std::exception const&) {
        return "?";
    }
}

// One step that undoes a copy, planned before any is taken.
struct UndoStep {
    enum { restore, put_back, remove } kind;
    fs::path target;
    fs::path backup;
    FileIdentity identity; // what a removed target must still be
};

// The steps that bring every copy back to its state before the import, as a rollback would; false
// when a copy is in a state that no rule accounts for (nothing is planned then).
bool plan_undo(fs::path const& platform, fs::path const& staging, ImportRecordContents const& record,
               std::vector<UndoStep>& steps) {
    for (auto it = record.copies.rbegin(); it != record.copies.rend(); ++it) {
        ImportRecordCopy const& copy = *it;
        fs::path target;
        try {
            target = resolve_in_root(platform, copy.target, false);
        } catch (std::exception const&) {
            return false;
        }
        Found const now = found_at(target);
        if (!now.missing && !now.regular) {
            return false;
        }
        if (copy.backup.empty()) {
            if (now.missing) {
                continue; // a new file never swapped in
            }
            if (!has(now, copy.staged_identity)) {
                return false;
            }
            steps.push_back({UndoStep::remove, target, {}, copy.staged_identity});
            continue;
        }
        if (has(now, copy.old_identity)) {
            continue; // never replaced (or only linked to its backup)
        }
        fs::path const backup = staging / utf8_path(copy.backup);
        if (!has(found_at(backup), copy.old_identity)) {
            return false;
        }
        if (now.missing) {
            steps.push_back({UndoStep::put_back, target, backup, {}});
        } else if (has(now, copy.staged_identity)) {
            steps.push_back({UndoStep::restore, target, backup, {}});
        } else {
            return false;
        }
    }
    return true;
}

void take(UndoStep const& step, fs::path const& staging) {
    switch (step.kind) {
    case UndoStep::restore:
        if (std::error_code error = os::replace_file(step.target, step.backup)) {
            fail("replace", step.target, error);
        }
        break;
    case UndoStep::put_back:
        if (std::error_code error = os::move_no_replace(step.backup, step.target)) {
            fail("move", step.backup, error);
        }
        break;
    case UndoStep::remove:
        if (remove_if_unchanged(step.target, step.identity) == Removal::changed) {
            throw Error("IMPORT_RECOVERY", "文件被其他程序修改，已保留替换前的备份，请检查：" + generic_utf8(staging));
        }
        break;
    }
}

// The staging folders of the platform: named with the prefix and a lower-case UUID, no link.
std::vector<fs::path> staging_folders(fs::path const& platform) {
    std::vector<os::ListedEntry> entries;
    if (std::error_code error = os::list_directory(platform, entries)) {
        fail("list", platform, error);
    }
    std::vector<fs::path> folders;
    for (os::ListedEntry const& entry : entries) {
        std::string_view const name = entry.name;
        if (entry.link == 1 || !name.starts_with(folder_prefix) || !is_lower_uuid(name.substr(folder_prefix.size()))) {
            continue;
        }
        fs::path const folder = platform / utf8_path(name);
        os::FileInfo info;
        if (!os::entry_info(folder, info) && info.directory && !info.reparse) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// Recovers one staging folder, or with `act` false only tells whether it would change anything.
bool recover_import(fs::path const& platform, fs::path const& staging, bool act) {
    os::File held;
    // 1: now held here, 0: not there, -1: held by a running import (or unusable).
    auto hold = [&](char const* name) {
        std::error_code const error = os::open_held_file(staging / name, held);
        return !error ? 1 : os::is_not_found(error) ? 0 : -1;
    };
    int const committed = hold(committed_name);
    if (committed != 0) {
        if (committed > 0 && act) {
            delete_staging(staging, held, staging / committed_name);
        }
        return committed > 0;
    }
    int const manifest = hold(manifest_name);
    if (manifest < 0) {
        return false;
    }
    if (manifest > 0) {
        ImportRecordContents record;
        try {
            std::string bytes;
            if (os::read_all(held, bytes)) {
                return false;
            }
            record = parse_import_record(bytes);
        } catch (std::exception const&) {
            return false;
        }
        std::string const now = configuration_digest(platform);
        if (now == record.after && record.after != record.before) {
            if (act) {
                delete_staging(staging, held, staging / manifest_name);
            }
            return true;
        }
        std::vector<UndoStep> steps;
        if (now != record.before || !plan_undo(platform, staging, record, steps)) {
            return false;
        }
        if (!act) {
            return true;
        }
        for (UndoStep const& step : steps) {
            take(step, staging);
        }
        for (auto it = record.folders.rbegin(); it != record.folders.rend(); ++it) {
            try {
                (void)os::remove_empty_directory(resolve_in_root(platform, *it, false));
            } catch (std::exception const&) {
                // a folder that is no longer empty, or no longer a folder, stays
            }
        }
        delete_staging(staging, held, staging / manifest_name);
        return true;
    }
    // No manifest: cut short while copying, before anything was swapped in; unless backups lie
    // here, left by an import that kept no record.
    int const part = hold(part_name);
    if (part < 0) {
        return false;
    }
    std::vector<os::ListedEntry> entries;
    if (os::list_directory(staging, entries)) {
        return false;
    }
    for (os::ListedEntry const& entry : entries) {
        if (entry.name.ends_with(".backup")) {
            return false;
        }
    }
    if (act) {
        delete_staging(staging, held, staging / part_name);
    }
    return true;
}

} // namespace

std::string import_record_text(ImportRecordContents const& contents) {
    std::string text = "# The record of an import into this folder; loading the platform finishes it.\n";
    if (!contents.before.empty()) {
        text += "before = " + toml_quote(contents.before) + "\n";
    }
    text += "after = " + toml_quote(contents.after) + "\nfolders = [";
    for (std::size_t i = 0; i < contents.folders.size(); ++i) {
        text += (i > 0 ? ", " : "") + toml_quote(contents.folders[i]);
    }
    text += "]\n";
    for (ImportRecordCopy const& copy : contents.copies) {
        text += "\n[[copies]]\ntarget = " + toml_quote(copy.target) + "\nstaged = " + toml_quote(copy.staged) +
                "\nstaged_identity = " + toml_quote(identity_text(copy.staged_identity)) + "\n";
        if (!copy.backup.empty()) {
            text += "backup = " + toml_quote(copy.backup) +
                    "\nold_identity = " + toml_quote(identity_text(copy.old_identity)) + "\n";
        }
    }
    return text;
}

ImportRecordContents parse_import_record(std::string_view text) {
    toml::table const table = parse_config_text(text);
    ImportRecordContents contents;
    if (std::string const* before = string_of(table, "before", false)) {
        contents.before = *before;
    }
    contents.after = *string_of(table, "after", true);
    if (contents.after.empty()) {
        not_a_record();
    }
    toml::array const* folders = table["folders"].as_array();
    toml::array const* copies = table["copies"].as_array();
    if (folders == nullptr || copies == nullptr) {
        not_a_record();
    }
    for (toml::node const& folder : *folders) {
        toml::value<std::string> const* path = folder.as_string();
        if (path == nullptr) {
            not_a_record();
        }
        contents.folders.push_back(checked_path(path->get()));
    }
    for (toml::node const& node : *copies) {
        toml::table const* entry = node.as_table();
        if (entry == nullptr) {
            not_a_record();
        }
        ImportRecordCopy& copy = contents.copies.emplace_back();
        copy.target = checked_path(*string_of(*entry, "target", true));
        copy.staged = checked_name(*string_of(*entry, "staged", true));
        copy.staged_identity = parse_identity(*string_of(*entry, "staged_identity", true));
        if (std::string const* backup = string_of(*entry, "backup", false)) {
            copy.backup = checked_name(*backup);
            copy.old_identity = parse_identity(*string_of(*entry, "old_identity", true));
        }
    }
    return contents;
}

void ImportRecord::open(fs::path const& staging) {
    staging_ = staging;
    held_ = staging / part_name;
    if (std::error_code error = os::create_held_file(held_, file_)) {
        fail("create", held_, error);
    }
}

void ImportRecord::write(ImportRecordContents const& contents) {
    // A manifest that did not reach the device under its name is no manifest: the copy is
    // flushed before the rename, and the folder after it.
    if (std::error_code error = os::write_all(file_, import_record_text(contents))) {
        fail("write", held_, error);
    }
    if (std::error_code error = os::flush(file_)) {
        fail("flush", held_, error);
    }
    fs::path const manifest = staging_ / manifest_name;
    if (std::error_code error = os::rename_held_file(file_, held_, manifest)) {
        fail("rename", held_, error);
    }
    held_ = manifest;
    if (std::error_code error = os::flush_folder(staging_)) {
        fail("flush_folder", staging_, error);
    }
}

void ImportRecord::finish() noexcept {
    delete_staging(staging_, file_, held_);
}

void recover_imports(fs::path const& platform) {
    for (fs::path const& staging : staging_folders(platform)) {
        recover_import(platform, staging, true);
    }
}

bool has_unfinished_imports(fs::path const& platform) {
    for (fs::path const& staging : staging_folders(platform)) {
        if (recover_import(platform, staging, false)) {
            return true;
        }
    }
    return false;
}

} // namespace vorn
