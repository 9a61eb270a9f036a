#include "device/payload.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "device/commit.hpp"
#include "device/library.hpp"
#include "library/media_files.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

// Whether two elements of local paths name one thing, compared as the computer's file system
// compares names: on Windows without regard to case.
bool same_element(fs::path const& a, fs::path const& b) {
#ifdef _WIN32
    return same_name_ignore_case(generic_utf8(a), generic_utf8(b));
#else
    return a == b;
#endif
}

// `path` relative to `base` when it lies below it (not when it is `base`), both canonical;
// compared element by element.
std::optional<fs::path> relative_below(fs::path const& path, fs::path const& base) {
    auto element = path.begin();
    for (fs::path const& part : base) {
        if (part.empty()) {
            continue; // a trailing separator
        }
        if (element == path.end() || !same_element(*element, part)) {
            return std::nullopt;
        }
        ++element;
    }
    fs::path rest;
    for (; element != path.end(); ++element) {
        if (!element->empty()) {
            rest /= *element;
        }
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    return rest;
}

// The local form of a device path below `base`.
fs::path local_of(fs::path const& base, std::string const& device_path) {
    return device_path.empty() ? base : base / utf8_path(device_path);
}

// Whether the mirror holds a file's bytes rather than an empty placeholder.
bool has_content(std::string const& device_path) {
    return is_metadata_file_name(split_device_path(device_path).name) || is_disc_list(device_path);
}

// The progress record of one edit, updated in place and passed on when there is a callback.
struct Progress {
    ProgressCallback const& callback;
    ImportProgress record{};

    void report(std::int32_t stage, std::string const& item) {
        record.stage = stage;
        record.item = item;
        if (callback) {
            callback(record);
        }
    }
};

// The resolver of one edit's inputs. Nothing of it reaches the mirror or the library's maps; its
// folder copies live in the edit's second work folder.
class Resolver {
public:
    Resolver(Storage& storage, Library const& scratch, std::string platform, fs::path platform_root, fs::path copy_root,
             fs::path library_root, fs::path work, std::atomic<bool> const* cancel, ProgressCallback const& progress)
        : storage_(storage), scratch_(scratch), platform_(std::move(platform)),
          platform_root_(fs::canonical(platform_root)), copy_root_(std::move(copy_root)),
          library_root_(fs::canonical(library_root)), work_(std::move(work)), cancel_(cancel), progress_(progress) {}

    fs::path resolve(fs::path const& input, Library::Input kind) {
        // What is no regular file reached without a link stays as chosen, for the edit to refuse in
        // its own words; the rest is compared in canonical form, so that another spelling of a
        // mirror path (a link on the way, on Windows another case or a short name) is still taken
        // for the mirror's file and never for a file of the computer.
        if (examine_picked_file(input) != PickedFile::regular) {
            return input;
        }
        fs::path const chosen = fs::canonical(input);
        bool const dependencies = kind != Library::Input::single_file;
        bool const media = kind == Library::Input::new_game;

        if (std::optional<fs::path> const inside = relative_below(chosen, platform_root_)) {
            // The platform's own file in the scratch copy. New games and covers or videos use it
            // where it lies: the configuration only names it, so its bytes stay on the handheld.
            // A ROM replacement is given the bytes, where the scratch copy holds a placeholder,
            // of the file and of what it brings along.
            // Either way the path is the scratch copy's own spelling, so that the edit finds the file
            // inside the platform (and uses it there) however the user's path spelled it.
            std::string relative = generic_utf8(*inside);
            if (std::optional<ScratchFile> const file = file_in_platform(relative)) {
                relative = file->spelled;
            }
            if (kind == Library::Input::game_file) {
                fetch_placeholder(relative);
                for (std::string const& path : new_game_payload(copy_root_, relative, false)) {
                    fetch_placeholder(path);
                }
            }
            return copy_root_ / utf8_path(relative);
        }

        std::optional<fs::path> const in_library = relative_below(chosen, library_root_);
        if (!in_library) {
            return input;
        }
        std::string const folder = generic_utf8(in_library->parent_path());
        std::string const name = generic_utf8(in_library->filename());
        fs::path const local = folder_copy(folder, dependencies);
        if (dependencies) {
            for (std::string const& path : new_game_payload(local, name, media)) {
                if (!is_disc_list(path)) {
                    fetch_device_file(folder, local, path);
                }
            }
        } else {
            fetch_device_file(folder, local, name);
        }
        return local / utf8_path(name);
    }

private:
    struct FolderCopy {
        fs::path local; // the local folder of the handheld folder
        bool read = false;
    };

    // A file of the platform as the scratch reading left it.
    struct ScratchFile {
        std::string spelled; // its platform-relative path as the handheld spells it
        bool placeholder = false;
    };

    // The platform file at the platform-relative `relative`; none when the scratch reading found no
    // such file.
    std::optional<ScratchFile> file_in_platform(std::string const& relative) const {
        std::string const path = device_path_join(platform_, relative);
        auto found = scratch_.entries.find(path);
#ifdef _WIN32
        if (found == scratch_.entries.end()) {
            found = std::find_if(scratch_.entries.begin(), scratch_.entries.end(),
                                 [&](auto const& entry) { return same_name_ignore_case(entry.first, path); });
        }
#endif
        if (found == scratch_.entries.end() || found->second) {
            return std::nullopt;
        }
        return ScratchFile{found->first.substr(platform_.empty() ? 0 : platform_.size() + 1),
                           !has_content(found->first)};
    }

    void fetch_placeholder(std::string const& relative) {
        if (std::optional<ScratchFile> const file = file_in_platform(relative); file && file->placeholder) {
            fetch_device_file(platform_, copy_root_, file->spelled);
        }
    }

    // The local folder that holds the copy of the handheld folder `folder`, made on first request
    // and read from the handheld on the first request that needs its disc lists.
    fs::path folder_copy(std::string const& folder, bool read) {
        auto found = folders_.find(folder);
        if (found == folders_.end()) {
            found = folders_.emplace(folder, FolderCopy{new_copy(folder)}).first;
        }
        FolderCopy& copy = found->second;
        if (read && !copy.read) {
            // A copy made for single files holds their downloads, and a reading needs an empty
            // place: it goes into a new copy, which takes those files over locally. The paths
            // already handed out stay valid.
            std::vector<fs::path> taken;
            for (fs::path const& file : downloaded_) {
                if (std::optional<fs::path> const below = relative_below(file, copy.local)) {
                    taken.push_back(*below);
                }
            }
            fs::path const earlier = copy.local;
            fs::path const base = work_ / new_uuid();
            copy.local = local_of(base, folder);
            fs::create_directories(copy.local);
            Library reader;
            reader.root = base;
            reader.read_tree(storage_, folder, [this](std::string const&) { check_cancelled(cancel_); });
            copy.read = true;
            for (fs::path const& file : taken) {
                fs::path const target = copy.local / file;
                fs::create_directories(target.parent_path());
                fs::remove(target);
                fs::copy_file(earlier / file, target);
                downloaded_.insert(target);
            }
        }
        return copy.local;
    }

    fs::path new_copy(std::string const& folder) {
        fs::path const local = local_of(work_ / new_uuid(), folder);
        fs::create_directories(local);
        return local;
    }

    // Downloads the file at `relative` below the handheld folder `folder` into its local folder
    // `local`, over the placeholder there; once per edit.
    void fetch_device_file(std::string const& folder, fs::path const& local, std::string const& relative) {
        std::string const path = device_path_join(folder, relative);
        fs::path const file = local / utf8_path(relative);
        if (!downloaded_.insert(file).second) {
            return;
        }
        check_cancelled(cancel_);
        if (progress_) {
            ImportProgress report;
            report.stage = ImportProgress::copying;
            report.item = path;
            progress_(report);
        }
        fs::create_directories(file.parent_path());
        fs::remove(file);
        storage_.download(path, file);
    }

    Storage& storage_;
    Library const& scratch_;
    std::string const platform_;
    fs::path const platform_root_;
    fs::path const copy_root_;
    fs::path const library_root_;
    fs::path const work_;
    std::atomic<bool> const* const cancel_;
    ProgressCallback const& progress_;
    std::map<std::string, FolderCopy> folders_;
    std::set<fs::path> downloaded_;
};

// The publication of an edit's written files up to the commit: uploads beside their targets,
// verified, then renamed into place; undone last record first.
class Publication {
public:
    Publication(Storage& storage, Library const& scratch, std::string const& platform, fs::path const& copy_root,
                std::map<std::string, std::string> const& recorded, std::atomic<bool> const* cancel, Progress& report)
        : storage_(storage), scratch_(scratch), platform_(platform), copy_root_(copy_root), recorded_(recorded),
          cancel_(cancel), report_(report) {}

    std::vector<PublishRecord> const& records() const { return records_; }
    std::vector<std::string> const& created() const { return created_; }

    // Uploads and verifies the written file at the platform-relative `path`, making the folders on
    // its way.
    void stage(std::string const& path) {
        std::string const target = device_path_join(platform_, path);
        SplitPath const split = split_device_path(target);
        make_folders(split.parent);

        std::optional<Storage::Entry> const found = find_device_entry(storage_, target);
        auto const read = scratch_.entries.find(target);
        bool const existed = read != scratch_.entries.end();
        if (existed ? !found || found->directory || found->name != split.name || read->second : found.has_value()) {
            throw Error("DEVICE_CONFLICT", "掌机上的目标文件已变化：" + target);
        }
        std::string identity;
        if (auto const known = recorded_.find(target); known != recorded_.end()) {
            identity = known->second;
        } else if (existed) {
            identity = storage_.identity(target);
        }
        fs::path const local = resolve_in_root(copy_root_, path, true);
        std::string const uuid = new_uuid();
        std::string const extension = generic_utf8(utf8_path(split.name).extension());
        records_.push_back(PublishRecord{
            target, device_path_join(split.parent, "morvesk-file-upload-" + uuid + extension),
            device_path_join(split.parent, "morvesk-file-previous-" + uuid + extension), identity, local, existed});
        PublishRecord const& record = records_.back();
        require_target_unchanged(storage_, record.target, record.existed, record.recorded_identity);

        report_.report(ImportProgress::copying, target);
        check_cancelled(cancel_);
        storage_.upload(record.local, record.upload);
        report_.report(ImportProgress::verifying, target);
        check_cancelled(cancel_);
        if (!storage_.verify(record.upload, record.local)) {
            throw Error("DEVICE_VERIFY", "掌机文件校验失败：" + target);
        }
        ++report_.record.files_done;
    }

    // Moves each old target aside and renames each upload into its place.
    void swap_in() {
        for (PublishRecord& record : records_) {
            report_.report(ImportProgress::writing, record.target);
            check_cancelled(cancel_);
            require_target_unchanged(storage_, record.target, record.existed, record.recorded_identity);
            if (record.existed) {
                record.moved_aside = true;
                storage_.rename(record.target, split_device_path(record.previous).name);
            }
            record.published = true;
            storage_.rename(record.upload, split_device_path(record.target).name);
        }
    }

    // Takes back what was done, last record first; false when something could not be taken back.
    bool undo() const {
        bool complete = true;
        for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
            try {
                if (record->published && find_device_entry(storage_, record->target)) {
                    // Only this call's own copy goes: with the upload still beside it, or other bytes
                    // in it, the target is someone else's and everything of this record stays.
                    if (find_device_entry(storage_, record->upload) ||
                        !storage_.verify(record->target, record->local)) {
                        complete = false;
                        continue;
                    }
                    storage_.remove_file(record->target);
                }
                if (record->moved_aside && find_device_entry(storage_, record->previous)) {
                    storage_.rename(record->previous, split_device_path(record->target).name);
                }
                if (find_device_entry(storage_, record->upload)) {
                    storage_.remove_file(record->upload);
                }
            } catch (std::exception const&) {
                complete = false;
            }
        }
        for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
            try {
                (void)storage_.remove_empty_directory(*folder);
            } catch (std::exception const&) {
                complete = false;
            }
        }
        return complete;
    }

private:
    // The folders of `parent`, from the top: those of the platform and those read with it must
    // still be there as they were; the others are made.
    void make_folders(std::string const& parent) {
        std::size_t from = 0;
        while (from < parent.size()) {
            std::size_t const slash = std::min(parent.find('/', from), parent.size());
            std::string const folder = parent.substr(0, slash);
            std::string const segment = parent.substr(from, slash - from);
            from = slash + 1;
            if (std::optional<Storage::Entry> const found = find_device_entry(storage_, folder)) {
                if (!found->directory || found->name != segment) {
                    throw Error("DEVICE_CONFLICT", "掌机上的目标目录已变化：" + folder);
                }
                continue;
            }
            if (folder.size() <= platform_.size() || scratch_.entries.contains(folder)) {
                throw Error("DEVICE_CONFLICT", "掌机上的原目录已被移除：" + folder);
            }
            storage_.create_directory(folder);
            created_.push_back(folder);
        }
    }

    Storage& storage_;
    Library const& scratch_;
    std::string const& platform_;
    fs::path const& copy_root_;
    std::map<std::string, std::string> const& recorded_;
    std::atomic<bool> const* const cancel_;
    Progress& report_;
    std::vector<PublishRecord> records_;
    std::vector<std::string> created_;
};

// The lines naming each work copy of the publication that is still on the handheld (or that may be,
// when the handheld cannot tell): every old file kept under its previous-copy name with the name it
// had, and every upload that did not take its target's name.
std::string kept_copies(Storage& storage, std::vector<PublishRecord> const& records) {
    auto const there = [&storage](std::string const& path) {
        try {
            return find_device_entry(storage, path).has_value();
        } catch (std::exception const&) {
            return true;
        }
    };
    std::string lines;
    for (PublishRecord const& record : records) {
        if (record.moved_aside && there(record.previous)) {
            lines += "\n原文件 " + record.target + " 的备份：" + record.previous;
        }
        if (there(record.upload)) {
            lines += "\n" + record.target + " 的新文件（未改为此名）：" + record.upload;
        }
    }
    return lines;
}

Error recovery_error(std::string const& inner, std::string const& platform) {
    return Error("DEVICE_RECOVERY", inner + "\n请重新读取掌机游戏库并检查 " +
                                        (platform.empty() ? "当前库目录" : platform) +
                                        "。未确认的临时文件及原文件备份仍可用于恢复。");
}

// Copies the bytes of a local file to a mirror file, as they are (a disc list need not be UTF-8).
void copy_to_mirror(fs::path const& from, fs::path const& mirrored) {
    fs::copy_file(from, mirrored, fs::copy_options::overwrite_existing);
}

// Brings the committed edit into the mirror and its maps: the configuration, what the handheld
// held when read and the mirror lacks, the folders made and the published files. Goes on past a
// failure and returns the first; a configuration that could not be written loses its remembered
// text, so that the next commit refuses until the library is read again.
std::exception_ptr mirror_edit(Library& library, Library const& scratch, Publication const& publication,
                               std::string const& config_path, std::string const& new_text) {
    std::exception_ptr first;
    auto step = [&first](auto&& action) {
        try {
            action();
        } catch (std::exception const&) {
            if (!first) {
                first = std::current_exception();
            }
        }
    };
    step([&] {
        try {
            write_cache_file(local_of(library.root, config_path), new_text);
        } catch (std::exception const&) {
            library.texts.erase(config_path);
            throw;
        }
    });
    step([&] {
        for (auto const& [path, folder] : scratch.entries) {
            fs::path const mirrored = local_of(library.root, path);
            if (!entry_present(mirrored)) {
                fs::path const scratched = local_of(scratch.root, path);
                if (folder) {
                    fs::create_directories(mirrored);
                } else if (entry_present(scratched)) {
                    fs::create_directories(mirrored.parent_path());
                    if (has_content(path)) {
                        copy_to_mirror(scratched, mirrored);
                    } else {
                        write_cache_file(mirrored, {});
                    }
                } else {
                    continue; // removed by the edit
                }
            }
            library.entries[path] = folder;
        }
        for (std::string const& folder : publication.created()) {
            fs::create_directories(local_of(library.root, folder));
            library.entries[folder] = true;
        }
        for (PublishRecord const& record : publication.records()) {
            fs::path const mirrored = local_of(library.root, record.target);
            fs::create_directories(mirrored.parent_path());
            if (has_content(record.target)) {
                copy_to_mirror(record.local, mirrored);
            } else {
                write_cache_file(mirrored, {});
            }
            library.entries[record.target] = false;
        }
    });
    return first;
}

// Deletes the old copies, then each removed file while the configuration is the new one and the
// file is as recorded; the first failure stops it and is returned.
std::optional<Error> clean_up(Storage& storage, Library& library, std::vector<PublishRecord> const& records,
                              std::map<std::string, std::string> const& removed, std::string const& config_path,
                              std::string const& new_text) {
    for (PublishRecord const& record : records) {
        if (!record.moved_aside) {
            continue;
        }
        try {
            storage.remove_file(record.previous);
        } catch (std::exception const& failure) {
            return Error("DEVICE_CLEANUP",
                         "已保存到掌机。原文件备份未清理：" + record.previous + "\n" + failure.what());
        }
    }
    for (auto const& [path, identity] : removed) {
        try {
            if (read_device_config(storage, config_path) != new_text) {
                throw Error("DEVICE_CONFLICT", "配置在清理前已变化");
            }
            if (find_device_entry(storage, path)) {
                if (storage.identity(path) != identity) {
                    throw Error("DEVICE_CONFLICT", "旧文件已被其他程序修改");
                }
                storage.remove_file(path);
            }
            library.entries.erase(path);
            std::error_code ignored;
            fs::remove(local_of(library.root, path), ignored);
        } catch (std::exception const& failure) {
            return Error("DEVICE_DELETE", "新 ROM 已保存，旧文件清理未完成：" + path + "\n" + failure.what());
        }
    }
    return std::nullopt;
}

} // namespace

void Library::edit_payloads(Storage& storage, Document& document, PayloadEdit const& edit,
                            std::atomic<bool> const* cancel, ProgressCallback const& progress, bool* committed) {
    auto const passed_commit = [committed] {
        if (committed != nullptr) {
            *committed = true;
        }
    };
    // The platform's place in the mirror.
    fs::path const relative = document.root.lexically_relative(root);
    if (relative.empty() || relative.has_root_path() || *relative.begin() == "..") {
        throw Error("DEVICE_PATH", "平台不在当前掌机游戏库内");
    }
    std::string const platform = relative == fs::path(".") ? std::string() : generic_utf8(relative);
    if (!platform.empty()) {
        check_package_path(platform);
    }
    std::string const config_path = device_path_join(platform, config_file_name);

    std::optional<std::string> const before = read_device_config(storage, config_path);
    require_config_unchanged(storage, config_path, before);

    // The scratch copy: the platform as the handheld holds it now, and a copy of the document on it.
    TempFolderGuard const work(new_work_folder());
    fs::create_directories(work.path());
    Library scratch;
    scratch.root = fs::canonical(work.path());
    Document copy(document);
    fs::path const copy_root = local_of(scratch.root, platform);
    fs::create_directories(copy_root);
    copy.root = fs::canonical(copy_root);
    if (!document.source_path.empty()) {
        copy.source_path = copy.root / document.source_path.lexically_relative(document.root);
    }
    scratch.read_tree(storage, platform, [cancel](std::string const&) { check_cancelled(cancel); });

    TempFolderGuard const inputs(new_work_folder());
    fs::create_directories(inputs.path());
    Resolver resolver(storage, scratch, platform, document.root, copy.root, root, inputs.path(), cancel, progress);
    std::map<std::string, std::string> recorded;
    PayloadChanges changes;
    IdentityRecorder const recorder = [&](fs::path const& local) {
        fs::path const inside = local.lexically_relative(copy.root);
        if (inside.empty() || inside.has_root_path() || *inside.begin() == "..") {
            return;
        }
        std::string const path = device_path_join(platform, generic_utf8(inside));
        auto const found = scratch.entries.find(path);
        if (found != scratch.entries.end() && !found->second && !recorded.contains(path)) {
            recorded.emplace(path, storage.identity(path));
        }
    };
    edit(
        copy, changes, [&](fs::path const& input, Input kind) { return resolver.resolve(input, kind); }, recorder);
    check_cancelled(cancel);

    if (changes.written.empty() && changes.removed.empty() && copy.text == document.text &&
        copy.format == document.format) {
        return;
    }
    // What reaches the handheld is the scratch copy's configuration file, and the document adopts
    // the copy afterwards: the two must be one text.
    if (copy.dirty || !config_file_equals(copy, copy.loaded_text)) {
        throw Error("DEVICE_CONFLICT", "编辑结果尚未保存，未写入掌机");
    }
    std::string const new_text = read_text_file(copy.root / config_file_name);

    // The removed files as they are now, to be deleted only while they stay so.
    std::map<std::string, std::string> removed;
    for (std::string const& path : changes.removed) {
        std::string const device_path = device_path_join(platform, path);
        std::optional<Storage::Entry> const found = find_device_entry(storage, device_path);
        if (!found || found->directory) {
            continue;
        }
        std::string const spelled = device_path_join(split_device_path(device_path).parent, found->name);
        if (!removed.contains(spelled)) {
            auto const known = recorded.find(spelled);
            removed.emplace(spelled, known != recorded.end() ? known->second : storage.identity(spelled));
        }
    }

    // Publication, up to the commit undone on failure.
    Progress report{progress};
    report.record.files_total = changes.written.size();
    Publication publication(storage, scratch, platform, copy.root, recorded, cancel, report);
    bool committing = false;
    std::optional<std::string> remembered; // the configuration's text in `texts` before the commit
    std::optional<Error> commit_left;      // the commit's failure after its configuration took its place
    try {
        for (std::string const& path : changes.written) {
            publication.stage(path);
        }
        require_config_unchanged(storage, config_path, read_device_config(storage, config_path));
        publication.swap_in();
        report.report(ImportProgress::saving, std::string());
        check_cancelled(cancel);
        committing = true;
        if (auto const known = texts.find(config_path); known != texts.end()) {
            remembered = known->second;
        }
        commit_config(storage, config_path, new_text);
        passed_commit();
    } catch (std::exception const& failure) {
        std::exception_ptr const raised = std::current_exception();
        auto const* coded = dynamic_cast<Error const*>(&failure);
        if (committing && dynamic_cast<PlacedConflict const*>(&failure) != nullptr) {
            // The configuration in place is this edit's with another program's change, and it names
            // the published files: they stay, and so does every old copy. The commit forgot the
            // configuration's text, so that the next commit refuses until the library is read again.
            passed_commit();
            throw Error("DEVICE_CONFLICT", failure.what() + kept_copies(storage, publication.records()));
        }
        if (committing && (coded == nullptr || coded->code != "DEVICE_CONFLICT")) {
            // A commit that failed after its first write: what the handheld holds now decides.
            std::optional<std::string> now;
            bool readable = true;
            try {
                now = read_device_config(storage, config_path);
            } catch (std::exception const&) {
                readable = false;
            }
            if (readable && now == new_text) {
                // The new configuration is in place: the edit is done but for what the commit left,
                // and the mirror and the document must follow, or the next save would put the old
                // text back over the published files.
                texts[config_path] = new_text;
                entries[config_path] = false;
                commit_left = Error("DEVICE_CLEANUP", failure.what());
                passed_commit();
            } else if (!readable || before == new_text || now != before) {
                // Nothing is undone, and the mirror keeps the old text: a text the commit
                // remembered meanwhile is forgotten, so that the next commit refuses until the
                // library is read again instead of putting the old text back over the edit.
                if (texts.contains(config_path) && texts.at(config_path) != remembered) {
                    texts.erase(config_path);
                }
                throw recovery_error(failure.what() + kept_copies(storage, publication.records()), platform);
            }
        }
        if (!commit_left) {
            if (!publication.undo()) {
                throw recovery_error(failure.what() + kept_copies(storage, publication.records()), platform);
            }
            std::rethrow_exception(raised);
        }
    }

    // The mirror and the document, then the clean-up on the handheld. A failure of the mirror is
    // raised after the rest is done.
    std::exception_ptr const local_failure = mirror_edit(*this, scratch, publication, config_path, new_text);
    copy.root = document.root;
    copy.source_path = document.root / config_file_name;
    document = std::move(copy);
    std::optional<Error> const cleanup_failure =
        clean_up(storage, *this, publication.records(), removed, config_path, new_text);

    // What is left is reported together: the commit's leftover, then the clean-up's, then the
    // mirror's failure.
    if (commit_left || cleanup_failure) {
        Error const& first = commit_left ? *commit_left : *cleanup_failure;
        std::string message = first.what();
        if (commit_left && cleanup_failure) {
            message += std::string("\n") + cleanup_failure->what();
        }
        if (local_failure) {
            try {
                std::rethrow_exception(local_failure);
            } catch (std::exception const& failure) {
                message += std::string("\n") + failure.what();
            }
        }
        throw Error(first.code, message);
    }
    if (local_failure) {
        std::rethrow_exception(local_failure);
    }
    report.report(ImportProgress::done, std::string());
}

} // namespace vorn::device
