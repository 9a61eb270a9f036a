/*
 * Turns each source record into either a new game table or a set of field edits, planning the file
 * copies it needs on the way. Records are handled in order against one shared map from path key to
 * game index, so a later record can collide with an earlier one of the same run. Edits and new
 * tables are only gathered at first; after the last record they are applied to a copy of the
 * document, and that copy is committed together with the planned files. Picked ROM files are first
 * made into such records and then take the same path.
 */
#include "library/import_games.hpp"

#include <map>
#include <set>
#include <utility>

#include "core/dependencies.hpp"
#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/media.hpp"
#include "core/paths.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "library/media_files.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// State of one run. It keeps references to the document and the chooser, so both must outlive it.
// Members are initialized in the order declared: `existing` and `target_launch` read `edited` and
// must stay below it.
struct Engine {
    Document& document;
    bool package_mode;
    ConflictCallback const& chooser;
    bool copy_roms;

    Document edited;
    ImportFiles files;
    std::size_t const existing;
    // Path key of a game to its index. Below `existing` the index is a game of the document; from
    // there on it is `existing` plus the position in `new_games`.
    std::map<std::string, std::size_t> registered;
    // Filled only when ROMs are registered without copying, to tell the chooser which source took
    // the same key earlier in the run.
    std::map<std::string, fs::path> chosen_sources;
    EditSet edits;
    std::vector<toml::table> new_games;
    MediaCache media_cache;
    MergeReport report;
    std::string const target_launch;

    Engine(Document& target, bool package, std::atomic<bool> const* cancel, ConflictCallback const& ask,
           ProgressCallback const& progress, bool copy)
        : document(target), package_mode(package), chooser(ask), copy_roms(copy), edited(target),
          files(target.root, cancel, ask, progress), existing(game_count(edited)),
          target_launch(string_field(edited.table, "launch")) {
        // `emplace` keeps the first entry, so when two games share a path key a replacement goes
        // to the one with the lower index.
        for (std::size_t i = 0; i < existing; ++i) {
            registered.emplace(path_key(string_field(*game_table(edited, i), "file")), i);
        }
    }

    void import(ImportSource& record);
    // Finds, checks and plans the cover (`video` false) or video; the table's key is set when the
    // game is to name it.
    void import_medium(ImportSource& record, toml::table const& original, std::string const& name, bool video,
                       bool registered_game);
};

// A plain return leaves out this game only; an exception ends the whole run before anything is
// committed.
void Engine::import(ImportSource& record) {
    check_cancelled(files.cancel);
    std::string const file = string_field(record.table, "file");
    std::string const name = string_field(record.table, "name");
    files.report(ImportProgress::preparing, name);
    check_cancelled(files.cancel);
    // Counted after the report and before the outcome is known: the third of three games is
    // announced with 2 done, and skipped games count too.
    ++files.progress.games_done;

    if (is_reserved_path(path_key(file))) {
        throw Error("PATH_RESERVED", "请选择 ROM，不要选择配置或工作文件：" + file);
    }
    if (!record.in_place) {
        // The name the game's ROM gets in this platform, copied or not: refused before anything
        // is copied (the copies of its other files are refused as they are planned).
        check_package_path(file);
        check_windows_file_names(file);
    }
    std::vector<std::string> game_files;
    try {
        if (package_mode) {
            fs::file_type type = fs::file_type::none;
            fs::path const rom = resolve_in_root(record.root, file, false, type);
            // A failing `status` gives no directory instead of throwing, so the game simply goes
            // on to the steps below.
            std::error_code error;
            // No component is a link: the status is what the link checks saw, where they told it.
            if (type != fs::file_type::none ? type == fs::file_type::directory
                                            : fs::is_directory(fs::status(rom, error))) {
                ++report.skipped;
                report.notes.push_back(name + "：目录型游戏暂不转换，已跳过：" + file);
                return;
            }
        }
        game_files =
            copy_roms ? collect_dependencies(record.root, file, false, nullptr) : std::vector<std::string>{file};
    } catch (Error const& error) {
        if (!package_mode || error.code != "FILE_MISSING") {
            throw;
        }
        ++report.skipped;
        ++report.missing_sources;
        report.notes.push_back(name + "：缺 ROM 或依赖，已跳过。" + error.what());
        return;
    }

    std::string target = file;
    // Taken before `add` may respell `target`. Passed as `ask_always`, it makes replacing a
    // registered game a question even when its ROM file is gone from the disk.
    bool const was_registered = registered.contains(path_key(target));
    if (record.in_place) {
        if (was_registered) {
            throw Error("DUPLICATE_FILE", "游戏已经登记：" + file);
        }
    } else if (copy_roms) {
        if (!files.add(resolve_in_root(record.root, file, true), target, 0, was_registered)) {
            ++report.skipped;
            return;
        }
    }
    std::string const key = path_key(target);
    // Looked up again under the final spelling. A hit may also be a game queued earlier in this
    // run.
    auto const found = registered.find(key);
    bool const replaces = found != registered.end();

    if (!copy_roms) {
        fs::path const source = resolve_in_root(record.root, file, false);
        // Without a copy, `add` never sees the ROM, so the collision is asked here. Only `skip`
        // needs a test, since a cancel leaves by exception.
        if (replaces) {
            auto const earlier = chosen_sources.find(key);
            fs::path const earlier_source = earlier == chosen_sources.end() ? fs::path() : earlier->second;
            if (ask_collision_choice(chooser, source, resolve_in_root(document.root, target, false), 3,
                                     earlier_source) == ConflictChoice::skip) {
                ++report.skipped;
                return;
            }
        }
        // Stored after the answer, so a skipped source is never shown as the earlier choice.
        chosen_sources[key] = source;
    } else if (!record.in_place) {
        for (std::string const& dependency : game_files) {
            if (dependency == file) {
                continue;
            }
            // Skipping a dependency does not skip the game; it is imported with the file already
            // at that place.
            std::string dependency_target = dependency;
            (void)files.add(resolve_in_root(record.root, dependency, true), dependency_target, 1, false);
        }
    }

    // The media search needs the source's own `file`, `cover` and `video`, which are overwritten
    // or erased in `record.table` from here on.
    toml::table const original = record.table;
    record.table.insert_or_assign("file", target);
    record.table.insert_or_assign("id", new_uuid());
    // A game keeps the launch of the platform it comes from where that differs from the target's.
    // A source platform without one leaves the game without one too: a blank `launch` is no valid
    // value and would fail the whole import; the game then starts with the target's command.
    if (string_field(record.table, "launch").empty() && record.launch != target_launch) {
        if (trim_space(record.launch).empty()) {
            record.table.erase("launch");
        } else {
            record.table.insert_or_assign("launch", record.launch);
        }
    }
    import_medium(record, original, name, false, replaces);
    import_medium(record, original, name, true, replaces);

    if (!replaces) {
        // The index is computed before the push, so it is the position the table is about to get:
        // with 5 existing games and 2 queued, 7 stands for `new_games[2]`.
        registered.emplace(key, existing + new_games.size());
        new_games.push_back(std::move(record.table));
        ++report.added;
    } else if (found->second < existing) {
        FieldChanges changes;
        static constexpr char const* all_keys[] = {"name", "file", "description", "launch", "cover", "video"};
        static constexpr char const* rom_keys[] = {"file", "cover", "video"};
        // A field the record lacks is left out of the edit, so the registered game keeps its
        // value.
        auto take = [&](char const* field) {
            if (record.table.contains(field)) {
                changes[field] = string_field(record.table, field);
            }
        };
        // A picked file brings only a name made from its file name, so the registered game's name,
        // description and launch are kept.
        if (record.loose_rom) {
            for (char const* field : rom_keys) {
                take(field);
            }
        } else {
            for (char const* field : all_keys) {
                take(field);
            }
            // Set even when the record has no launch; the edit then carries an empty text rather
            // than passing over the old one.
            changes["launch"] = string_field(record.table, "launch");
        }
        // Several records may replace the same game: later fields win, and those only an earlier
        // record had remain.
        FieldChanges& merged = edits[static_cast<std::int32_t>(found->second)];
        for (auto& [field, text] : changes) {
            merged[field] = std::move(text);
        }
        ++report.replaced;
    } else {
        // The queued game was already counted as added, so no counter changes. It keeps its own
        // `id` and `sort`.
        toml::table& queued = new_games[found->second - existing];
        for (auto const& [field, value] : record.table) {
            if (field.str() != "sort" && field.str() != "id") {
                queued.insert_or_assign(field.str(), value);
            }
        }
    }
}

void Engine::import_medium(ImportSource& record, toml::table const& original, std::string const& name, bool video,
                           bool registered_game) {
    char const* const key = video ? "video" : "cover";
    // From here the key returns only if a medium is found and accepted. For a registered game a
    // missing key means its old medium stays.
    record.table.erase(key);
    std::string text = video ? record.video : record.cover;
    if (text.empty()) {
        // A key that is present but empty still turns off the default search.
        if (original.contains(key)) {
            text = string_field(original, key);
        } else {
            find_default_media(record.root, string_field(original, "name"), string_field(original, "file"),
                               video ? nullptr : &text, video ? &text : nullptr);
        }
    }
    if (text.empty() && record.loose_rom) {
        text = find_media(media_cache, record.root, string_field(original, "file"), video);
    }
    if (text.empty()) {
        return;
    }
    fs::path const& base = video ? record.video_source : record.cover_source;
    fs::path source;
    try {
        source = resolve_in_root(base.empty() ? record.root : base, text, true);
    } catch (Error const& error) {
        if (!package_mode || error.code != "FILE_MISSING") {
            throw;
        }
        ++report.missing_media;
        report.notes.push_back(name + "：缺" + (video ? "视频" : "封面") + "，继续导入。" + text);
        return;
    }
    if (record.in_place) {
        record.table.insert_or_assign(key, text);
        return;
    }
    // A cover "Box.PNG" becomes "cover.png" in the game's media folder. Games with the same name
    // share that folder, so their media can collide.
    std::string target = "media/" + safe_file_name(name) + "/" + key + ascii_lowered(generic_utf8(source.extension()));
    // On skip a registered game keeps the medium it names, while a new game names the file already
    // at the target.
    if (files.add(source, target, 2, false) || !registered_game) {
        record.table.insert_or_assign(key, target);
    }
}

} // namespace

MergeReport import_games(Document& document, std::vector<ImportSource>& sources, bool package_mode,
                         TextCallback const& text_progress, std::atomic<bool> const* cancel,
                         ConflictCallback const& chooser, ProgressCallback const& progress,
                         std::function<void()> const& source_check, bool copy_roms, PayloadChanges* changes,
                         bool always_save_foreign) {
    // Every game resolves its files below the same few folders: each is made canonical once.
    CanonicalRootScope const roots;
    Engine engine(document, package_mode, cancel, chooser, progress, copy_roms);
    engine.files.progress.games_total = sources.size();
    engine.files.report(ImportProgress::preparing, "");
    check_cancelled(cancel);
    for (ImportSource& record : sources) {
        engine.import(record);
    }
    MergeReport& report = engine.report;
    bool const save_foreign = always_save_foreign && !sources.empty() && engine.edited.format != "Morvesk";
    // A skipped game returns before any copy is planned for it, so nothing planned is lost when
    // the commit is left out.
    if (report.added != 0 || report.replaced != 0 || save_foreign) {
        // Edits address games by their index at the start of the run, so they are applied before
        // the list grows.
        edit_games(engine.edited, engine.edits);
        append_new_games(engine.edited, engine.new_games);
        commit_import(document, engine.edited, engine.files, text_progress, cancel, source_check, changes);
    }
    engine.files.report(ImportProgress::done, "");
    // `report` is a reference into the engine, so without the move the notes would be copied.
    return std::move(report);
}

MergeReport add_rom_files(Document& document, std::vector<fs::path> const& files, TextCallback const& text_progress,
                          std::atomic<bool> const* cancel, ConflictCallback const& chooser,
                          ProgressCallback const& progress, PayloadChanges* changes) {
    CanonicalRootScope const roots;
    std::vector<ImportSource> records;
    std::set<std::string> keys;
    fs::path root;
    std::string const launch = string_field(document.table, "launch");
    for (fs::path const& file : files) {
        check_cancelled(cancel);
        switch (examine_picked_file(file)) {
        case PickedFile::link: throw Error("PATH_LINK", "不能导入链接文件");
        case PickedFile::other: throw Error("FILE_MISSING", "需要选择 ROM 文件：" + generic_utf8(file));
        case PickedFile::regular: break;
        }
        // The file is no link (checked above), and the picked files mostly share a folder.
        fs::path const canonical = canonical_file(file);
        // Keys come from canonical paths, so one file picked under two spellings is still caught.
        if (!keys.insert(path_key(generic_utf8(canonical))).second) {
            throw Error("DUPLICATE_FILE", "重复选择 ROM");
        }
        if (root.empty()) {
            root = canonical_root(document.root);
        }
        fs::path const relative = canonical.lexically_relative(root);
        // The comparison is purely textual, hence both sides are canonical. With root D:/lib,
        // D:/lib/a/x.bin gives a/x.bin and is inside, D:/x.bin gives ../x.bin, and C:/x.bin gives
        // an empty path.
        bool const inside = !relative.empty() && *relative.begin() != "..";
        ImportSource record;
        record.root = inside ? document.root : canonical.parent_path();
        record.table.insert("name", generic_utf8(canonical.stem()));
        record.table.insert("file", inside ? generic_utf8(relative) : generic_utf8(canonical.filename()));
        // Equal to the target's launch, so `import` writes no launch of its own into the game.
        record.launch = launch;
        record.in_place = inside;
        record.loose_rom = true;
        records.push_back(std::move(record));
    }
    // Copying is on for the whole list, but in-place records plan no copies. Their dependencies
    // are still collected, and outside package mode an error there fails the whole call.
    return import_games(document, records, false, text_progress, cancel, chooser, progress, {}, true, changes, false);
}

} // namespace vorn
