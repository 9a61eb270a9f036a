#include "library/import_files.hpp"

#include <exception>
#include <fstream>
#include <system_error>
#include <utility>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "library/discovery.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t chunk_size = 262144;

std::string file_name_utf8(fs::path const& path) {
    return generic_utf8(path.filename());
}

// The platform-relative "/" text of `path` under `root`, computed lexically.
std::string relative_text(fs::path const& path, fs::path const& root) {
    return generic_utf8(path.lexically_relative(root));
}

bool exists_quietly(fs::path const& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::string text_sha256(std::string const& text) {
    Sha256 digest;
    digest.update(text.data(), text.size());
    return digest.finish_hex();
}

bool identity_is(fs::path const& path, FileIdentity const& expected) {
    try {
        return file_identity(path) == expected;
    } catch (...) {
        return false;
    }
}

void require_regular_with(fs::path const& path, FileIdentity const& identity, char const* message,
                          fs::path const& named) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)) || !identity_is(path, identity)) {
        throw Error("IMPORT_COLLISION", message + generic_utf8(named));
    }
}

void require_source_unchanged(PlannedCopy const& copy) {
    FileSnapshot{copy.source, copy.source_identity}.verify();
    if (file_identity(copy.source) != copy.source_identity) {
        throw Error("SOURCE_CHANGED", "检查后来源文件已改变：" + generic_utf8(copy.source));
    }
}

} // namespace

ImportFiles::ImportFiles(fs::path root_folder, std::atomic<bool> const* cancel_flag, ConflictCallback conflict_callback,
                         ProgressCallback progress_callback)
    : root(std::move(root_folder)), cancel(cancel_flag), chooser(std::move(conflict_callback)),
      on_progress(std::move(progress_callback)) {}

ConflictChoice ask_collision_choice(ConflictCallback const& chooser, fs::path const& source, fs::path const& target,
                                    int kind, fs::path const& earlier_source) {
    if (!chooser) {
        throw Error("IMPORT_COLLISION", "同名文件需要选择跳过或替换：" + generic_utf8(target));
    }
    ImportConflict conflict;
    conflict.source = source;
    conflict.target = target;
    conflict.kind = kind;
    conflict.earlier_source = earlier_source;
    ConflictChoice const answer = chooser(conflict);
    // Only the two valid answers go on; anything else, a programming error in the asker, must not
    // count as consent to overwrite the user's file.
    if (answer != ConflictChoice::skip && answer != ConflictChoice::replace) {
        throw Error("CANCELLED", "已取消");
    }
    return answer;
}

bool ImportFiles::add(fs::path const& source, std::string& target, int kind, bool ask_always) {
    check_package_path(target);
    // On every build, so that no import brings in a name that Windows could make through a long
    // path but then never open, rename or delete by it.
    check_windows_file_names(target);
    std::string const key = path_key(target);
    if (is_reserved_path(key)) {
        throw Error("PATH_RESERVED", "不能覆盖配置或工作文件：" + target);
    }
    // The spelling's last step is resolve_in_root(root, target, false): its result is the full
    // target path.
    fs::path full;
    fs::file_type known = fs::file_type::none;
    target = disk_spelling(root, cancel, spellings, listed_folders, target, &full, &known);

    fs::path earlier;
    if (auto found = planned.find(key); found != planned.end()) {
        if (found->second.source == source) {
            return true;
        }
        earlier = found->second.source;
    }
    // No component is a link, so the status is what the link checks saw of the entry, if they
    // told it.
    fs::file_status const status = known != fs::file_type::none ? fs::file_status(known) : fs::status(full);
    bool const exists = status.type() != fs::file_type::not_found;
    if (exists && !fs::is_regular_file(status)) {
        throw Error("IMPORT_COLLISION", "目标不是普通文件：" + generic_utf8(full));
    }
    if (exists || !earlier.empty() || ask_always) {
        if (ask_collision_choice(chooser, source, full, kind, earlier) == ConflictChoice::skip) {
            return false;
        }
    }

    PlannedCopy copy;
    copy.source = source;
    copy.target = full;
    copy.source_identity = file_identity(source);
    copy.target_existed = exists;
    if (exists) {
        copy.target_identity = file_identity(full);
    }
    planned.insert_or_assign(key, std::move(copy));

    spellings[key] = target;
    for (std::size_t slash = target.rfind('/'); slash != std::string::npos && slash > 0;
         slash = target.rfind('/', slash - 1)) {
        std::string const folder = target.substr(0, slash);
        spellings.try_emplace(path_key(folder), folder);
    }
    return true;
}

void ImportFiles::report(int stage, std::string const& item) {
    progress.stage = stage;
    progress.item = item;
    if (on_progress) {
        on_progress(progress);
    }
}

void ImportFiles::commit(TextCallback const& text_progress, std::function<void()> const& source_check) {
    progress.files_total = planned.size();
    for (auto const& [key, copy] : planned) {
        progress.bytes_total += copy.source_identity.size;
    }
    if (planned.empty()) {
        return;
    }
    fs::path const folder = root / utf8_path(".morvesk-import-" + new_uuid());
    if (std::error_code error = os::create_directory(folder)) {
        if (exists_quietly(folder)) {
            throw Error("IO_WRITE", "无法创建导入临时目录");
        }
        throw fs::filesystem_error("create_directory", folder, error);
    }
    staging = folder;
    // Held from now on, so that no load takes the folder for one an interrupted import left.
    record.open(staging);

    IoBuffer buffer(chunk_size);
    for (auto& [key, copy] : planned) {
        check_cancelled(cancel);
        if (text_progress) {
            text_progress("复制到游戏库 " + file_name_utf8(copy.target));
        }
        copy_to_staging(copy, buffer);
    }
    // Every staged copy reaches the device before anything is swapped in: once the configuration
    // is saved the staging folder with the backups goes, and only these copies are left. Flushed
    // together after all of them are written, so that the device takes their writes in one go
    // rather than one file at a time.
    for (auto const& [key, copy] : planned) {
        if (os::flush_file(copy.staged)) {
            throw Error("IO_WRITE", "复制文件未完整写入：" + generic_utf8(copy.staged));
        }
    }
    if (source_check) {
        source_check();
    }
    write_record();
    for (auto& [key, copy] : planned) {
        swap_in(copy);
    }
    // New files were moved in without flushing their folders one by one (a power cut before this
    // point only loses copies that the old configuration does not name). Now the entries reach
    // the device, the new ones first, before anything relies on them.
    std::set<fs::path> folders;
    for (fs::path const& folder : created_folders) {
        folders.insert(folder.parent_path());
    }
    for (auto const& [key, copy] : planned) {
        folders.insert(copy.target.parent_path());
    }
    folders.erase(staging);
    for (fs::path const& folder : folders) {
        if (std::error_code error = os::flush_folder(folder)) {
            throw fs::filesystem_error("flush_folder", folder, error);
        }
    }
    if (std::error_code error = os::flush_folder(staging)) {
        throw fs::filesystem_error("flush_folder", staging, error);
    }
}

void ImportFiles::copy_to_staging(PlannedCopy& copy, IoBuffer& buffer) {
    copy.staged = staging / utf8_path(new_uuid());
    report(ImportProgress::copying, file_name_utf8(copy.target));
    check_cancelled(cancel);
    require_source_unchanged(copy);

    std::ifstream in(copy.source, std::ios::binary);
    if (!in) {
        throw Error("IO_READ", "无法读取：" + generic_utf8(copy.source));
    }
    os::File out;
    if (os::create_new_file(copy.staged, out)) {
        throw Error("IO_WRITE", "无法创建：" + generic_utf8(copy.staged));
    }
    std::uint64_t copied = 0;
    while (in) {
        check_cancelled(cancel);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::size_t const count = static_cast<std::size_t>(in.gcount());
        if (count > 0) {
            if (os::write_all(out, std::string_view(buffer.data(), count))) {
                throw Error("IO_WRITE", "写入失败：" + generic_utf8(copy.staged));
            }
            progress.bytes_done += count;
            if (on_progress) {
                on_progress(progress);
            }
            check_cancelled(cancel);
        }
        copied += count;
    }
    if (!in.eof()) {
        throw Error("IO_READ", "读取失败：" + generic_utf8(copy.source));
    }
    // Written and closed here; `commit` flushes all staged copies once the last one is written.
    out.close();
    std::error_code size_error;
    std::uintmax_t const on_disk = fs::file_size(copy.staged, size_error);
    if (size_error || on_disk != copied) {
        throw Error("IO_WRITE", "复制文件未完整写入：" + generic_utf8(copy.staged));
    }
    if (copied != copy.source_identity.size || !identity_is(copy.source, copy.source_identity)) {
        throw Error("SOURCE_CHANGED", "复制期间来源文件已改变：" + generic_utf8(copy.source));
    }
    FileSnapshot{copy.source, copy.source_identity}.verify();
    copy.staged_identity = file_identity(copy.staged);
    ++progress.files_done;
    if (on_progress) {
        on_progress(progress);
    }
}

void ImportFiles::write_record() {
    // Before the first file is swapped in, the record names everything the swap phase will change:
    // each copy with its staged copy and its backup, and the folders it will create.
    ImportRecordContents contents;
    contents.before = configuration_before;
    contents.after = configuration_after;
    std::set<fs::path> seen;
    for (auto& [key, copy] : planned) {
        fs::path running = root;
        for (fs::path const& component : copy.target.parent_path().lexically_relative(root)) {
            if (component == ".") {
                continue;
            }
            running /= component;
            if (!seen.insert(running).second || entry_present(running)) {
                continue;
            }
            contents.folders.push_back(relative_text(running, root));
        }
        ImportRecordCopy& listed = contents.copies.emplace_back();
        listed.target = relative_text(copy.target, root);
        listed.staged = file_name_utf8(copy.staged);
        listed.staged_identity = copy.staged_identity;
        if (copy.target_existed) {
            copy.backup = staging / utf8_path(new_uuid() + ".backup");
            listed.backup = file_name_utf8(copy.backup);
            listed.old_identity = copy.target_identity;
        }
    }
    record.write(contents);
}

void ImportFiles::swap_in(PlannedCopy& copy) {
    check_cancelled(cancel);
    fs::path running = root;
    for (fs::path const& component : copy.target.parent_path().lexically_relative(root)) {
        if (component == ".") {
            continue;
        }
        running /= component;
        fs::file_type known = fs::file_type::none;
        resolve_in_root(root, relative_text(running, root), false, known);
        std::error_code error;
        fs::file_status const status =
            known != fs::file_type::none ? fs::file_status(known) : fs::symlink_status(running, error);
        if (status.type() == fs::file_type::not_found) {
            if (std::error_code created = os::create_directory(running)) {
                throw fs::filesystem_error("create_directory", running, created);
            }
            created_folders.push_back(running);
        } else if (!fs::is_directory(status)) {
            throw fs::filesystem_error("create_directory", running, std::make_error_code(std::errc::not_a_directory));
        }
    }
    resolve_in_root(root, relative_text(copy.target, root), false);
    std::string const item = file_name_utf8(copy.target);

    if (copy.target_existed) {
        report(ImportProgress::checking, item);
        check_cancelled(cancel);
        require_import_target_unchanged(copy);

        report(ImportProgress::backing_up, item);
        check_cancelled(cancel);
        require_import_target_unchanged(copy);
        require_staged_unchanged(copy);
        copy.backup_identity = copy.target_identity; // the backup's name is in the record

        report(ImportProgress::writing, item);
        check_cancelled(cancel);
        require_import_target_unchanged(copy);
        require_staged_unchanged(copy);

        // One replace-file call that keeps the replaced file as the backup: at no moment is there
        // nothing at the target.
        if (std::error_code error = os::replace_file(copy.target, copy.staged, copy.backup)) {
            if (exists_quietly(copy.backup)) {
                copy.backup_made = true;
                try {
                    copy.backup_identity = file_identity(copy.backup);
                } catch (Error const&) {
                }
            }
            if (exists_quietly(copy.target) && identity_is(copy.target, copy.staged_identity)) {
                copy.swapped = true;
            }
            throw Error("IO_WRITE", "无法替换文件：" + generic_utf8(copy.target));
        }
        copy.swapped = true;
        copy.backup_made = true;
        copy.backup_identity = file_identity(copy.backup);
    } else {
        report(ImportProgress::writing, item);
        check_cancelled(cancel);
        require_staged_unchanged(copy);
        if (os::move_no_replace_batched(copy.staged, copy.target)) {
            throw Error("IMPORT_COLLISION", "导入目标已存在或无法写入，不会覆盖：" + generic_utf8(copy.target));
        }
        copy.swapped = true;
    }
    copy.staged_identity = file_identity(copy.target);
}

void require_import_target_unchanged(PlannedCopy const& copy) {
    require_regular_with(copy.target, copy.target_identity, "目标文件已被其他程序修改：", copy.target);
}

void require_staged_unchanged(PlannedCopy const& copy) {
    if (!identity_is(copy.staged, copy.staged_identity)) {
        throw Error("IMPORT_COLLISION", "导入临时文件已改变，请重新导入：" + generic_utf8(copy.target));
    }
}

void move_new_file(fs::path const& from, fs::path const& to) {
    if (os::move_no_replace(from, to)) {
        throw Error("IMPORT_COLLISION", "导入目标已存在或无法写入，不会覆盖：" + generic_utf8(to));
    }
}

bool ImportFiles::rollback() {
    bool restored = true;
    for (auto it = planned.rbegin(); it != planned.rend(); ++it) {
        PlannedCopy& copy = it->second;
        try {
            if (copy.swapped) {
                std::error_code error;
                if (!fs::is_regular_file(fs::symlink_status(copy.target, error)) ||
                    !identity_is(copy.target, copy.staged_identity)) {
                    restored = false;
                    continue;
                }
                if (!copy.backup_made) {
                    if (os::remove_file(copy.target)) {
                        restored = false;
                    }
                    continue;
                }
                if (!identity_is(copy.backup, copy.backup_identity) || os::replace_file(copy.target, copy.backup)) {
                    restored = false;
                }
            } else if (copy.backup_made) {
                if (exists_quietly(copy.target) || !identity_is(copy.backup, copy.backup_identity)) {
                    restored = false;
                    continue;
                }
                move_new_file(copy.backup, copy.target);
            }
        } catch (...) {
            restored = false;
        }
    }
    for (auto it = created_folders.rbegin(); it != created_folders.rend(); ++it) {
        try {
            (void)os::remove_empty_directory(*it);
        } catch (...) {
        }
    }
    return restored;
}

void ImportFiles::remove_staging() {
    if (staging.empty()) {
        return;
    }
    if (record.is_open()) {
        record.finish();
        return;
    }
    try {
        remove_tree(staging);
    } catch (...) {
    }
}

void commit_import(Document& document, Document& edited, ImportFiles& files, TextCallback const& text_progress,
                   std::atomic<bool> const* cancel, std::function<void()> const& source_check,
                   PayloadChanges* changes) {
    // Every planned copy is checked below the same platform folder: it is made canonical once.
    CanonicalRootScope const roots;
    if (changes) {
        for (auto const& [key, copy] : files.planned) {
            changes->written.push_back(relative_text(copy.target, document.root));
        }
    }
    // What the staging folder's record compares the configuration with after an interruption.
    files.configuration_before = document.format == "Morvesk" ? text_sha256(document.loaded_text) : std::string();
    files.configuration_after = text_sha256(edited.text);
    bool saving = false;
    try {
        files.commit(text_progress, source_check);
        check_cancelled(cancel);
        if (source_check) {
            source_check();
        }
        files.report(ImportProgress::saving, "");
        check_cancelled(files.cancel);
        if (edited.format == "Morvesk" && edited.text == document.loaded_text) {
            fs::path const config = resolve_in_root(document.root, config_file_name, true);
            if (read_text_file(config) != document.loaded_text) {
                throw Error("CONFLICT", "配置已被其他程序修改，请重新打开目录");
            }
            edited.dirty = false;
        } else {
            saving = true;
            save_document(edited);
            saving = false;
        }
        document = std::move(edited);
    } catch (...) {
        std::exception_ptr const failure = std::current_exception();
        if (saving) {
            // When the new configuration may be in place, nothing is undone: the files it names
            // stay, and so does the staging folder with the backups. Only when it is known to be
            // in place is the document loaded again.
            bool reached_disk = true;
            try {
                reached_disk = config_file_equals(edited, edited.text);
                if (reached_disk) {
                    document = load_platform(document.root);
                }
            } catch (...) {
            }
            if (reached_disk) {
                // The next load finds the new configuration and finishes the record.
                files.record.release();
                std::rethrow_exception(failure);
            }
        }
        if (!files.rollback()) {
            // Kept as it is: the next load leaves it alone too unless every copy fits a rule.
            files.record.release();
            throw Error("IMPORT_RECOVERY",
                        "文件被其他程序修改，已保留替换前的备份，请检查：" + generic_utf8(files.staging));
        }
        files.remove_staging();
        std::rethrow_exception(failure);
    }
    files.remove_staging();
}

} // namespace vorn
