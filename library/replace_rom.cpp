/*
 * Points one game record at another ROM and then clears away what the old ROM leaves behind. The
 * picked file, its dependencies, the target folder and the identities of the old files are all
 * settled before commit_import writes the edited copy of the document. Old files are removed only
 * after that save, so a failure can leave surplus files but not a record whose ROM was already
 * deleted. The deletion plan and the media lookup use the unedited document, because the edited
 * one no longer names the old ROM.
 */
#include "library/replace_rom.hpp"

#include <map>
#include <set>
#include <system_error>

#include "core/dependencies.hpp"
#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/identity.hpp"
#include "core/media.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "library/deletion.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Whether any game records a file, cover or video whose key is exactly "games".
bool games_is_recorded(Document const& doc) {
    // An outside ROM needs a folder called games, which cannot exist where a record claims that
    // very path as a file. A record such as "games/a.nes" is no obstacle.
    for (std::size_t i = 0; i < game_count(doc); ++i) {
        toml::table const& game = *game_table(doc, i);
        for (char const* key : {"file", "cover", "video"}) {
            std::string const text = string_field(game, key);
            if (!text.empty() && path_key(text) == "games") {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void replace_rom(Document& doc, unsigned long long index, fs::path const& file, TextCallback const& text_progress,
                 std::atomic<bool> const* cancel, ProgressCallback const& progress, PayloadChanges* changes) {
    if (index >= game_count(doc)) {
        throw Error("SELECTION_INVALID", "游戏选择无效");
    }
    check_cancelled(cancel);
    switch (examine_picked_file(file)) {
    case PickedFile::link: throw Error("PATH_LINK", "不能使用链接文件作为 ROM");
    case PickedFile::other: throw Error("FILE_MISSING", "请选择 ROM 文件");
    case PickedFile::regular: break;
    }

    // Where the new ROM is, and what the configuration will call it.
    fs::path const chosen = fs::canonical(file);
    fs::path const root = fs::canonical(doc.root);
    // The comparison is purely textual, hence the two canonical paths. With root /p/nes,
    // /p/nes/a.nes gives "a.nes" and /p/b.nes gives "../b.nes", which counts as outside.
    fs::path const relative = chosen.lexically_relative(root);
    bool const in_place = !relative.empty() && *relative.begin() != "..";
    fs::path const source_folder = in_place ? root : chosen.parent_path();
    std::string const rom_text = generic_utf8(in_place ? relative : chosen.filename());
    std::vector<std::string> const payload = collect_dependencies(source_folder, rom_text, false, nullptr);
    for (std::string const& entry : payload) {
        if (is_reserved_or_save(path_key(entry))) {
            throw Error("PATH_RESERVED", "不能使用配置、工作文件或存档作为 ROM：" + entry);
        }
    }

    // The target folder is new, so a conflict means something else took the place meanwhile; there
    // is no choice to offer.
    ConflictCallback const occupied = [](ImportConflict const&) -> ConflictChoice {
        throw Error("IMPORT_COLLISION", "新 ROM 的目标位置已被占用，请重试");
    };
    ImportFiles files(doc.root, cancel, occupied, progress);
    std::string new_rom = rom_text;
    if (!in_place) {
        if (games_is_recorded(doc)) {
            throw Error("IMPORT_COLLISION", "平台已将 games 登记为文件，请先调整该路径");
        }
        std::string const folder = disk_spelling(files, "games/ROM-" + new_uuid());
        if (entry_present(resolve_in_root(doc.root, folder, false))) {
            throw Error("IMPORT_COLLISION", "新 ROM 的目标目录已存在，请重试");
        }
        // Entries keep their relative paths below the new folder, so a list naming "tracks/1.bin"
        // still finds it there.
        for (std::string const& entry : payload) {
            std::string target = folder + "/" + entry;
            files.add(resolve_in_root(source_folder, entry, true), target, 0, false);
        }
        new_rom = folder + "/" + rom_text;
    }

    // The edit: the new file, and the media as they are found now, made explicit.
    Document edited(doc);
    FieldChanges fields{{"file", new_rom}};
    // Keys the cleanup must spare. A ROM used in place may share files with the old one, as when
    // a.m3u gives way to the a.cue it lists.
    std::set<std::string> keep;
    if (in_place) {
        for (std::string const& entry : payload) {
            keep.insert(path_key(entry));
        }
    }
    for (bool video : {false, true}) {
        // A default cover can hang on the old ROM's stem; writing its path into the record keeps
        // it attached under the new file name.
        std::string medium = media_path(doc, index, video);
        if (!medium.empty()) {
            keep.insert(path_key(medium));
            fields[video ? "video" : "cover"] = std::move(medium);
        }
    }
    edit_game(edited, static_cast<std::int32_t>(index), fields);

    // The old files to delete after the save, as they are now.
    std::map<std::string, FileIdentity> old_files;
    for (std::string const& path : plan_game_deletion(doc, index)) {
        fs::path const location = resolve_in_root(doc.root, path, false);
        std::string const key = path_key(path);
        if (keep.contains(key) || !entry_present(location) || is_save_file(key)) {
            continue;
        }
        os::FileInfo info;
        if (std::error_code error = os::entry_info(location, info)) {
            throw fs::filesystem_error("replace_rom", location, error);
        }
        if (info.links > 1) {
            throw Error("PATH_LINK", "不能清理硬链接 ROM");
        }
        // Taken before the save, so that a file altered during the import is recognised and kept.
        old_files[path] = file_identity(location);
    }

    commit_import(doc, edited, files, text_progress, cancel, {}, changes);

    for (auto const& [path, identity] : old_files) {
        try {
            // Checked again for each file, since a configuration rewritten meanwhile may use the
            // old file.
            if (!config_file_equals(doc, doc.loaded_text)) {
                throw Error("CONFLICT", "配置已被其他程序修改");
            }
            fs::path const location = resolve_in_root(doc.root, path, true);
            switch (remove_if_unchanged(location, identity)) {
            case Removal::changed: throw Error("FILE_CHANGED", "旧文件已被其他程序修改");
            case Removal::gone: throw Error("IO_DELETE", "旧文件未删除");
            case Removal::removed: break;
            }
            if (changes != nullptr) {
                // Added only after a successful removal, so the list stays true if a later file
                // fails.
                changes->removed.push_back(path);
            }
        } catch (std::exception const& failure) {
            throw Error("IO_DELETE", "新 ROM 已保存，但旧 ROM 清理未完成，请重新读取并检查：" +
                                         generic_utf8(doc.root / utf8_path(path)) + "\n" + failure.what());
        }
    }
    if (progress) {
        files.report(ImportProgress::done, "");
    }
}

} // namespace vorn
