/*
 * Moves one game between two platform folders by copying first and deleting last.
 * plan_game_transfer does the checks and builds the new target document in memory; transfer_game
 * hands the planned files to ImportFiles, saves through commit_import and calls delete_game on the
 * source only after comparing the placed copies again. Both configuration files are compared
 * repeatedly with the text their documents were loaded from, so a change made on disk meanwhile
 * stops the move. The order matters: until the deletion starts, the source still has its record
 * and files.
 */
#include "library/transfer.hpp"

#include <map>
#include <set>
#include <system_error>

#include "core/dependencies.hpp"
#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/identity.hpp"
#include "core/media.hpp"
#include "core/order.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "library/deletion.hpp"
#include "library/platform_files.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// The highest number tried: candidates run from the bare name through " (2)" up to " (9999)".
constexpr std::uint64_t folder_candidates = 9999;

std::string last_segment(std::string const& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void require_source_unchanged(Document const& source) {
    if (!config_file_equals(source, source.loaded_text)) {
        throw Error("CONFLICT", "来源配置已变化，请重新读取后再移动");
    }
}

// Called after commit_import, so it relies on target.loaded_text being the text just saved, not
// the text from before the move.
void require_target_unchanged(Document const& target) {
    if (!config_file_equals(target, target.loaded_text)) {
        throw Error("CONFLICT", "目标配置已变化");
    }
}

// The keys of every `file`, `cover` and `video` the target records, in one ordered set, so that
// "recorded at or below a folder" is one lookup per candidate name.
std::set<std::string> recorded_keys(Document const& target) {
    std::set<std::string> keys;
    for (std::size_t i = 0; i < game_count(target); ++i) {
        toml::table const& game = *game_table(target, i);
        for (char const* key : {"file", "cover", "video"}) {
            std::string const text = string_field(game, key);
            if (!text.empty()) {
                keys.insert(path_key(text));
            }
        }
    }
    return keys;
}

// Works on the sorted order of the keys: the first key not less than "games/foo/" is either inside
// that folder or proves that none is. With "games/foo/a.bin" recorded the answer is true; with
// only "games/foo (2)/a.bin" it is false.
bool recorded_at_or_below(std::set<std::string> const& keys, std::string const& folder_key) {
    if (keys.contains(folder_key)) {
        return true;
    }
    // Without the slash, "games/foobar" would count as lying inside "games/foo".
    std::string const inside = folder_key + "/";
    auto next = keys.lower_bound(inside);
    return next != keys.end() && next->starts_with(inside);
}

// A name must be free both in the target's records and on disk, since a recorded path may have no
// file and a folder on disk may have no record. If "games/Foo" is taken, "games/Foo (2)" is tried
// next.
std::string choose_folder(Document const& target, std::string const& name) {
    std::set<std::string> const keys = recorded_keys(target);
    ConflictCallback const no_questions;
    ProgressCallback const no_progress;
    // Used for nothing but the spellings, so that each folder is listed once over all candidates.
    ImportFiles spelling(target.root, nullptr, no_questions, no_progress);
    std::string const base = "games/" + safe_file_name(name);
    for (std::uint64_t n = 1; n <= folder_candidates; ++n) {
        std::string const candidate = disk_spelling(spelling, n == 1 ? base : base + " (" + std::to_string(n) + ")");
        if (!recorded_at_or_below(keys, path_key(candidate)) &&
            !entry_present(resolve_in_root(target.root, candidate, false))) {
            return candidate;
        }
    }
    throw Error("IMPORT_COLLISION", "同名游戏目录过多，请调整游戏名称");
}

// SHA-256 of the source and of a copy, with the source checked unchanged around the reading.
std::string source_digest(PlannedCopy const& copy) {
    FileSnapshot const snapshot{copy.source, copy.source_identity};
    snapshot.verify();
    std::string digest = file_sha256(copy.source, nullptr, {});
    snapshot.verify();
    return digest;
}

} // namespace

TransferPlan plan_game_transfer(Document const& source, unsigned long long index, Document const& target) {
    std::size_t const count = game_count(source);
    if (index >= count) {
        throw Error("SELECTION_INVALID", "游戏选择无效");
    }
    // Canonical paths make two spellings of one folder, for instance through a link, compare
    // equal. Nesting is refused in both directions.
    fs::path const source_root = fs::canonical(source.root);
    fs::path const target_root = fs::canonical(target.root);
    if (source_root == target_root || is_within(source_root, target_root) || is_within(target_root, source_root)) {
        throw Error("TRANSFER_OVERLAP", "请选择另一个独立的平台目录");
    }
    if (source.dirty || target.dirty || source.format != "Morvesk" || target.format != "Morvesk") {
        throw Error("CONFLICT", "请先保存两个平台，再移动游戏");
    }
    if (!config_file_equals(source, source.loaded_text)) {
        throw Error("CONFLICT", "来源配置已变化，请重新读取后再移动");
    }
    if (!config_file_equals(target, target.loaded_text)) {
        throw Error("CONFLICT", "目标配置已变化，请重新读取后再移动");
    }
    toml::table const& game = *game_table(source, static_cast<std::size_t>(index));
    std::string const id = string_field(game, "id");
    // A game without an ID cannot be recognised as a duplicate and passes this check.
    if (!id.empty()) {
        for (std::size_t i = 0; i < game_count(target); ++i) {
            if (string_field(*game_table(target, i), "id") == id) {
                throw Error("TRANSFER_DUPLICATE", "目标平台已有相同 ID 的游戏，请先检查是否已移动");
            }
        }
    }
    // Every candidate folder lies below "games", and choose_folder looks only at and below a
    // candidate, so a record that makes "games" itself a file has to be caught here.
    if (recorded_keys(target).contains("games")) {
        throw Error("IMPORT_COLLISION", "目标平台已将 games 登记为文件，请先调整该路径");
    }

    std::set<std::string> const game_files_set = game_files(source, index, false, nullptr);
    // The move is refused while any other game of the source has a missing or unreadable file.
    PlatformFiles others(source.root);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != index) {
            (void)others.game_files(source, i, false, nullptr);
        }
    }
    for (std::string const& path : game_files_set) {
        std::string const key = path_key(path);
        if (is_reserved_path(key) || key.starts_with("save/") || key.starts_with("saves/") ||
            has_save_extension(last_segment(path))) {
            throw Error("PATH_RESERVED", "不能移动管理文件或存档：" + path);
        }
        fs::path const location = resolve_in_root(source.root, path, true);
        os::FileInfo info;
        if (std::error_code error = os::entry_info(location, info)) {
            throw fs::filesystem_error("plan_game_transfer", location, error);
        }
        // A link count of two or more means that the same data has another name somewhere on the
        // disk.
        if (info.links >= 2) {
            throw Error("PATH_LINK", "不能移动硬链接文件");
        }
    }

    std::string folder = choose_folder(target, string_field(game, "name"));
    // The old relative path is kept whole below the new folder: "roms/foo.bin" becomes
    // "games/Foo/roms/foo.bin". transfer_game builds the copy destinations with the same prefix,
    // so the two must change together.
    toml::table moved = game;
    moved.insert_or_assign("file", folder + "/" + string_field(game, "file"));
    for (bool video : {false, true}) {
        std::string const medium = media_path(source, index, video);
        if (!medium.empty()) {
            // The key is written even if the record had none, as the path comes from media_path
            // and not from the record.
            moved.insert_or_assign(video ? "video" : "cover", folder + "/" + medium);
        }
    }
    // The folder is moved into the plan last, after the record's paths have been built from it.
    // The target is copied, so appending leaves the caller's document alone.
    TransferPlan plan{Document(target), {game_files_set.begin(), game_files_set.end()}, std::move(folder)};
    std::vector<toml::table> added{std::move(moved)};
    append_new_games(plan.target, added);

    // The source text must allow the removal before any file is copied.
    Document removal(source);
    // The edited copy is thrown away; all that counts is whether remove_games throws.
    remove_games(removal, {index});
    return plan;
}

void transfer_game(Document& source, unsigned long long index, Document& target, TextCallback const& progress,
                   ProgressCallback const& import_progress) {
    TransferPlan plan = plan_game_transfer(source, index, target);
    // Throwing instead of returning a choice ends the transfer at the first conflict, so nothing
    // is overwritten or renamed.
    ConflictCallback const occupied = [](ImportConflict const&) -> ConflictChoice {
        throw Error("IMPORT_COLLISION", "移动目标已被占用，请重新读取后重试");
    };
    ImportFiles files(target.root, nullptr, occupied, import_progress);
    for (std::string const& file : plan.files) {
        std::string path = plan.folder + "/" + file;
        files.add(resolve_in_root(source.root, file, true), path, 0, false);
    }

    // Every staged copy is compared with its source before the target configuration can record
    // it; the source digests are kept for the comparison after the save, the sources being checked
    // unchanged each time they are needed.
    std::map<std::string, std::string> digests;
    auto const source_check = [&] {
        require_source_unchanged(source);
        // A filled map means that the copies were already compared, so a repeated call checks the
        // configuration text alone and does not hash large files again.
        if (!digests.empty()) {
            return;
        }
        for (auto const& [key, copy] : files.planned) {
            std::string digest = source_digest(copy);
            if (file_sha256(copy.staged, nullptr, {}) != digest) {
                throw Error("VERIFY_FAILED", "移动副本校验失败，来源文件已保留");
            }
            digests.emplace(key, std::move(digest));
        }
    };
    // This stands outside the try block below, so a failure here reaches the caller under its own
    // error code, with delete_game not yet run.
    commit_import(target, plan.target, files, progress, nullptr, source_check, nullptr);

    try {
        require_source_unchanged(source);
        require_target_unchanged(target);
        for (auto const& [key, copy] : files.planned) {
            if (import_progress) {
                files.report(ImportProgress::verifying, generic_utf8(copy.target.filename()));
            }
            FileSnapshot const snapshot{copy.source, copy.source_identity};
            snapshot.verify();
            // The digest from the staging check is reused, or computed and stored if there is
            // none. The reference stays valid because inserting into a std::map does not move its
            // elements.
            std::string const& digest = digests.contains(key) ? digests.at(key) : digests[key] = source_digest(copy);
            // The earlier comparison read the staged file; this one reads the copy in its final
            // place.
            if (file_sha256(copy.target, nullptr, {}) != digest) {
                throw Error("VERIFY_FAILED", "移动副本校验失败，来源文件已保留");
            }
            snapshot.verify();
            // Equal content is not enough: the file must be the very one that was staged, not
            // another put at the same path. This depends on the identity surviving the step from
            // staging to target.
            if (file_identity(copy.target) != copy.staged_identity) {
                throw Error("CONFLICT", "目标文件已变化");
            }
        }
        // Hashing can take long, so both configurations are checked once more right before the
        // deletion.
        require_source_unchanged(source);
        require_target_unchanged(target);
        delete_game(source, index);
    } catch (std::exception const& failure) {
        // The original failure survives only as text appended to this message; callers see the
        // single code.
        throw Error("TRANSFER_INCOMPLETE",
                    std::string("目标平台已保存；来源移除或清理未完成，请重新读取并检查两个平台。\n") + failure.what());
    }
    if (import_progress) {
        files.report(ImportProgress::done, "");
    }
}

} // namespace vorn
