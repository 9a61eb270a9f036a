/*
 * Moves one game between two platforms on the handheld by planning in a scratch library, copying
 * on the device, verifying, committing the target's configuration and then deleting from the
 * source. `transfer_game` drives the steps, and the free functions before it are the checks it
 * repeats between them. Each check reads the handheld again, because another program can change it
 * while files are being copied. Two flags in `transfer_game` decide what a failure undoes: before
 * the commit the copies are removed, after it they stay and the caller's target document takes the
 * new state.
 */
#include "device/transfer.hpp"

#include <optional>
#include <system_error>

#include "core/save.hpp"
#include "core/text.hpp"
#include "device/commit.hpp"
#include "device/deletion.hpp"
#include "device/platforms.hpp"
#include "library/transfer.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void configuration_changed() {
    throw Error("DEVICE_CONFLICT", "掌机上的配置已变化，请先保存或重新读取游戏库后再移动");
}

// Whether `path` is `base` or lies inside it, told from the paths alone.
bool same_or_inside(fs::path const& path, fs::path const& base) {
    // An empty result means the paths have no relation, as with different roots. With base "a/b",
    // the path "a/b/c" gives "c" and "a/b" itself gives ".", both inside; "a/c" gives "../c",
    // which is outside.
    fs::path const relative = path.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

fs::path folder_of(fs::path const& root, std::string const& path) {
    // An empty platform path stands for the bound folder itself. Joining an empty path would add a
    // trailing separator and so change how the result compares with other paths.
    return path.empty() ? root : root / utf8_path(path);
}

} // namespace

void require_configs_unchanged_for_move(Storage& storage, Document const& platform, std::string const& path) {
    // Decided from memory first, so an unsaved document or one of another format is refused
    // without reading the device.
    if (platform.dirty || platform.format != "Morvesk") {
        configuration_changed();
    }
    // A configuration that is absent from the handheld counts as changed, just like one with other
    // text.
    std::optional<std::string> const current = read_device_config(storage, device_path_join(path, config_file_name));
    if (!current || *current != platform.loaded_text) {
        configuration_changed();
    }
}

void check_disc_list_unchanged(Storage& storage, MoveCopies const& move) {
    require_configs_unchanged_for_move(storage, *move.source, move.source_path);
    for (std::string const& file : move.files) {
        if (is_disc_list(file) && storage.read(device_path_join(move.source_path, file), text_limit) !=
                                      read_text_file(move.scratch / utf8_path(file))) {
            throw Error("DEVICE_CONFLICT", "移动期间光盘清单已变化，来源文件已保留：" + file);
        }
    }
}

void prepare_move_target(Storage& storage, std::string const& path) {
    // Only the parent is walked; the last component is left to the caller. For "gba/New/a.bin" the
    // parent is "gba/New": the first pass takes "gba" and sets `start` to 4, the second takes
    // "New" and sets it to 8, past the length of 7, which ends the loop. An empty parent skips the
    // loop.
    std::string const parent = split_device_path(path).parent;
    std::string current;
    for (std::size_t start = 0; !parent.empty() && start <= parent.size();) {
        // `find` gives npos for the last component, and `min` turns that into the end of the
        // string.
        std::size_t const slash = std::min(parent.find('/', start), parent.size());
        std::string const component = parent.substr(start, slash - start);
        start = slash + 1;
        std::string const lowered = ascii_lowered(component);
        std::optional<Storage::Entry> found;
        for (Storage::Entry& entry : storage.list(current)) {
            // Matched without regard to ASCII case so that a folder spelled "GBA" is found for
            // "gba" and refused below, instead of being taken for missing and created a second
            // time.
            if (ascii_lowered(entry.name) == lowered) {
                found = std::move(entry);
                break;
            }
        }
        std::string next = device_path_join(current, component);
        if (!found) {
            storage.create_directory(next);
        } else if (!found->directory || found->name != component) {
            throw Error("DEVICE_CONFLICT", "移动目标目录已变化：" + next);
        }
        current = std::move(next);
    }
}

void verify_move_copy(Storage& storage, MoveCopies const& move,
                      std::function<void(std::string const&)> const& verifying) {
    for (std::string const& file : move.files) {
        if (verifying) {
            verifying(file);
        }
        if (!storage.same_content(device_path_join(move.source_path, file),
                                  device_path_join(move.target_folder, file))) {
            throw Error("DEVICE_VERIFY", "移动副本校验失败，来源文件已保留：" + file);
        }
    }
    // Comparing copy with source can't reveal a disc list that changed before it was copied, since
    // both then hold the new bytes. The scratch copy still holds the text the plan was made from.
    check_disc_list_unchanged(storage, move);
}

void Library::transfer_game(Storage& storage, Document& source, std::uint64_t index, Document& target,
                            TextProgress const& progress, ProgressCallback const& import_progress) {
    std::string const source_path = require_platform_in_library(*this, source.root);
    std::string const target_path = require_platform_in_library(*this, target.root);
    require_configs_unchanged_for_move(storage, source, source_path);
    require_configs_unchanged_for_move(storage, target, target_path);

    // The scratch files are read again by the later checks and by the mirror writes, so this guard
    // is declared outside the `try` and lives until the move ends.
    TempFolderGuard const work(new_work_folder_beside(*this, "Morvesk-move-"));
    Library scratch;
    scratch.root = work.path();
    // The planner works on copies whose paths point into the scratch folder; the caller's
    // documents stay as they are until the commit.
    Document source_copy(source);
    source_copy.root = folder_of(work.path(), source_path);
    source_copy.source_path = source_copy.root / config_file_name;
    Document target_copy(target);
    target_copy.root = folder_of(work.path(), target_path);
    target_copy.source_path = target_copy.root / config_file_name;
    // Told from the paths before either is read: a target inside the source would otherwise meet
    // its own scratch folder while the source is read.
    if (same_or_inside(target_copy.root, source_copy.root) || same_or_inside(source_copy.root, target_copy.root)) {
        throw Error("TRANSFER_OVERLAP", "请选择另一个独立的平台目录");
    }
    fs::create_directories(source_copy.root);
    fs::create_directories(target_copy.root);
    scratch.read_tree(storage, source_path, progress);
    scratch.read_tree(storage, target_path, progress);
    TransferPlan plan = plan_game_transfer(source_copy, index, target_copy);

    ImportProgress record;
    // Counted here because `plan.files` is moved away further down.
    record.files_total = plan.files.size();
    record.games_total = 1;
    auto report = [&](std::int32_t stage, std::string const& item) {
        record.stage = stage;
        record.item = item;
        if (import_progress) {
            import_progress(record);
        }
        if (progress) {
            progress(item);
        }
    };
    auto const verifying = [&](std::string const& file) { report(ImportProgress::verifying, file); };
    Document fresh(std::move(plan.target));
    // The planned target still carries scratch paths; it gets the real ones back before it is
    // saved.
    fresh.root = target.root;
    fresh.source_path = target.source_path;
    fs::path const target_config = target.root / config_file_name;
    // Read before anything is written, so that the failure path can put this text back.
    std::string const remembered = read_text_file(target_config);
    // Initializers in braces run from left to right, so `plan.folder` is read before `plan.files`
    // is moved out. `source` is held by pointer, so later checks see the document's current
    // `loaded_text`.
    MoveCopies const move{&source, source_path, source_copy.root, device_path_join(target_path, plan.folder),
                          std::move(plan.files)};
    auto const target_unchanged = [&] { require_configs_unchanged_for_move(storage, target, target_path); };
    auto const handheld_holds = [&](std::string const& text) { return holds_config(target, text); };

    // Finished copies in plan order: `copies[i]` belongs to `move.files[i]`, which the mirror step
    // relies on, and the rollback removes just these.
    std::vector<std::string> copies;
    std::string fresh_text;
    // `committed` means the copies must be kept; `adopted` means `target` already holds `fresh`,
    // which has then been moved from.
    bool committed = false;
    bool adopted = false;
    try {
        check_disc_list_unchanged(storage, move);
        target_unchanged();
        // This creates the folders above the game folder, and the next call creates the game
        // folder itself.
        prepare_move_target(storage, move.target_folder);
        storage.create_directory(move.target_folder);
        for (std::string const& file : move.files) {
            report(ImportProgress::copying, file);
            std::string copy = device_path_join(move.target_folder, file);
            // A moved file may lie in a subfolder, so its parents are prepared one by one as well.
            prepare_move_target(storage, copy);
            storage.copy(device_path_join(source_path, file), copy);
            copies.push_back(std::move(copy));
            ++record.files_done;
        }
        verify_move_copy(storage, move, verifying);
        // Copying and comparing can take long, so the target's configuration is read once more
        // right before it is replaced.
        target_unchanged();
        report(ImportProgress::saving, std::string());
        save_document(fresh);
        // Taken after the save, since this is the text the handheld is later compared with to tell
        // whether the commit took place.
        fresh_text = fresh.loaded_text;
        for (std::size_t i = 0; i < copies.size(); ++i) {
            std::string const& copy = copies[i];
            // Registers each folder between the platform and the file. With target "gba" and copy
            // "gba/New/a.bin" the search starts at 4, finds the slash at 7 and records "gba/New"
            // as a folder (`true`); files are recorded as `false`.
            for (std::size_t slash = copy.find('/', target_path.empty() ? 0 : target_path.size() + 1);
                 slash != std::string::npos; slash = copy.find('/', slash + 1)) {
                entries[copy.substr(0, slash)] = true;
            }
            fs::path const local = root / utf8_path(copy);
            fs::create_directories(local.parent_path());
            std::string const& file = move.files[i];
            // Only disc lists are mirrored with their text, taken from the scratch copy.
            write_cache_file(local, is_disc_list(file) ? read_text_file(source_copy.root / utf8_path(file)) : "");
            entries[copy] = false;
        }
        // Set before the save, because an exception that isn't an `Error` bypasses the inner
        // handler and leaves open whether the configuration was placed; the copies must then stay.
        committed = true;
        try {
            save_config(storage, fresh);
        } catch (Error const& refused) {
            // Every failure before the commit's first write leaves the handheld as it was: the
            // copies are then nobody's and go like those of a failure before the commit. A
            // configuration that took its place and was then changed by another program names them:
            // they stay.
            if (refused.code != "DEVICE_SAVE" && dynamic_cast<PlacedConflict const*>(&refused) == nullptr &&
                !handheld_holds(fresh_text)) {
                committed = false;
            }
            // Goes on to the outer handler, which removes the copies or keeps them according to
            // `committed`.
            throw;
        }
        // Adopted at once, so that a failure while the source is cleaned up still leaves the
        // caller with the target that names the game.
        target = std::move(fresh);
        adopted = true;
        verify_move_copy(storage, move, verifying);
        target_unchanged();
        // The same checks go along as a callback, so `delete_games` can repeat them during its own
        // work.
        delete_games(storage, source, {index}, false, move.files, [&] {
            verify_move_copy(storage, move, verifying);
            target_unchanged();
        });
        record.games_done = 1;
        report(ImportProgress::done, std::string());
    } catch (std::exception const& cause) {
        // Covers a save that raised although the new configuration is on the handheld: the
        // caller's document must then match it.
        if (committed && !adopted && handheld_holds(fresh_text)) {
            target = std::move(fresh);
        }
        try {
            // If `target` took the new state, its `loaded_text` matches the saved file and nothing
            // is written. Otherwise the local save is undone with the remembered text. A failure
            // here is swallowed so that the rollback still runs and the first cause is reported.
            if (read_text_file(target_config) != target.loaded_text) {
                write_cache_file(target_config, remembered);
            }
        } catch (std::exception const&) {
        }
        if (!committed) {
            for (std::string const& copy : copies) {
                try {
                    storage.remove_file(copy);
                } catch (std::exception const&) {
                    continue; // still on the handheld, so still in the mirror
                }
                // Reached only when the device file is gone. Both removals also tolerate a copy
                // that never got into the mirror, as after a failure during copying.
                entries.erase(copy);
                std::error_code ignored;
                fs::remove(root / utf8_path(copy), ignored);
            }
        }
        // Every standard exception from the `try` ends here under one code, with its own text
        // appended. Failures before it, such as an overlap, keep their own code.
        throw Error(
            "TRANSFER_INCOMPLETE",
            "掌机移动未全部完成，请重新读取并检查两个平台。\n来源仅在目标文件校验和配置保存后清理；请检查目标目录：" +
                move.target_folder + "\n" + cause.what());
    }
}

} // namespace vorn::device
