/*
 * Imports a whole package, either into an existing platform or as a new one. merge_package
 * validates both sides, refuses overlapping folders, turns each game into an ImportSource and
 * leaves the copying and saving to import_games. import_platform builds the platform in a work
 * folder inside the library, runs merge_package on it there, and moves the result to its final
 * name as the last step that can fail the import. check_esde_source guards against a source that
 * changed since it was loaded; it runs before the games are gathered and is also handed to
 * import_games as a callback.
 */
#include "library/package.hpp"

#include <exception>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/order.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "library/platforms.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Asks both ways round, since either folder could contain the other.
bool overlap(fs::path const& a, fs::path const& b) {
    return is_within(a, b) || is_within(b, a);
}

// Swallows every failure, so that cleaning up neither replaces the exception being handled nor
// turns a finished import into a failed one.
void remove_quietly(fs::path const& folder) {
    try {
        remove_tree(folder);
    } catch (...) {
    }
}

// The checks of require_esde_folder_not_link; a folder in `checked` (one that an earlier folder of
// the same check passed through) is not asked about again.
void require_not_link(fs::path const& folder, std::set<fs::path>* checked) {
    // Walks from the root down and asks about each component, because a link anywhere on the way
    // redirects everything below it.
    fs::path current = folder.root_path();
    fs::path rest = folder.relative_path();
#ifdef _WIN32
    // On a network share the walk starts below the share root, so the server and share names are
    // not asked about as folders. The view points into the path held by folder, which outlives it.
    std::wstring_view const share = unc_share_root(folder.native());
    if (!share.empty()) {
        current = fs::path(std::wstring(share)) / "";
        rest = fs::path(folder.native().substr(share.size())).relative_path();
    }
#endif
    for (fs::path const& component : rest) {
        // A trailing separator yields an empty last component. Appending it would ask about the
        // same folder again under a different spelling.
        if (component.empty()) {
            continue;
        }
        current /= component;
        // Only the question is skipped, not the rest of the path: after "/media/nes/covers",
        // checking "/media/nes/videos" asks about "videos" alone.
        if (checked != nullptr && !checked->insert(current).second) {
            continue;
        }
        std::error_code error;
        bool const link = os::is_link(current, error);
        // A folder whose state cannot be found out stops the check instead of counting as no link.
        if (error) {
            throw fs::filesystem_error("require_esde_folder_not_link", current, error);
        }
        if (link) {
            throw Error("PATH_LINK", "ES-DE 来源目录已变为链接：" + generic_utf8(current));
        }
    }
}

} // namespace

void require_esde_folder_not_link(fs::path const& folder) {
    require_not_link(folder, nullptr);
}

void check_esde_source(Document const& package) {
    if (package.format == "ES-DE") {
        // Every game names its media folders, and most games share them: each folder on the way
        // is asked about once per check.
        std::set<fs::path> checked;
        require_not_link(package.root, &checked);
        require_not_link(package.source_path.parent_path(), &checked);
        std::error_code error;
        bool const link = os::is_link(package.source_path, error);
        if (error) {
            throw fs::filesystem_error("check_esde_source", package.source_path, error);
        }
        if (link) {
            throw Error("PATH_LINK", "ES-DE 来源 XML 已变为链接");
        }
        for (auto const& [key, folder] : package.media_sources) {
            require_not_link(folder, &checked);
        }
    }
    // Applies to every format, while the link checks above are for ES-DE only. The whole text is
    // compared, so a change of one character is enough; a package without a source path has
    // nothing to compare.
    if (!package.source_path.empty() && read_text_file(package.source_path) != package.loaded_text) {
        throw Error("SOURCE_CHANGED", "来源配置已改变，请重新选择导入目录");
    }
}

MergeReport merge_package(Document& target, Document const& package, TextCallback const& progress_text,
                          std::atomic<bool> const* cancel, ConflictCallback const& chooser,
                          ProgressCallback const& progress, bool copy_roms, PayloadChanges* changes) {
    validate_config(target.table);
    validate_config(package.table);
    // Made canonical before the comparison, so that a link or ".." in either path cannot hide that
    // one folder contains the other.
    fs::path const target_root = fs::canonical(target.root);
    fs::path const package_root = fs::canonical(package.root);
    if (overlap(target_root, package_root)) {
        throw Error("IMPORT_OVERLAP", "来源包与目标平台不能互相包含");
    }
    check_esde_source(package);

    std::string const launch = string_field(package.table, "launch");
    // The games of a package share a few media folders: each is made canonical once.
    std::map<fs::path, fs::path> canonical_media;
    std::vector<ImportSource> records;
    // The records follow the package's display order, not the order of its game tables.
    for (std::uint64_t const index : display_order(package)) {
        toml::table const& game = *game_table(package, static_cast<std::size_t>(index));
        ImportSource record;
        record.root = package.root;
        record.table = game;
        record.cover = string_field(game, "cover");
        record.video = string_field(game, "video");
        record.launch = launch;
        std::string const file = string_field(game, "file");
        for (bool const video : {false, true}) {
            // The key joins the game's file and the kind with a line break, as in "Pong.nes", line
            // break, "cover". Without an entry the record keeps only the path text from the game
            // table.
            auto const found = package.media_sources.find(file + "\n" + (video ? "video" : "cover"));
            if (found == package.media_sources.end()) {
                continue;
            }
            // weakly_canonical also accepts a folder that does not exist. The canonical form
            // serves the overlap check only; the record receives the path as the package gives it.
            auto known = canonical_media.find(found->second);
            if (known == canonical_media.end()) {
                known = canonical_media.emplace(found->second, fs::weakly_canonical(found->second)).first;
            }
            if (overlap(known->second, target_root)) {
                throw Error("IMPORT_OVERLAP", "来源媒体与目标平台不能互相包含");
            }
            (video ? record.video_source : record.cover_source) = found->second;
        }
        records.push_back(std::move(record));
    }
    MergeReport report = import_games(
        target, records, true, progress_text, cancel, chooser, progress, [&] { check_esde_source(package); }, copy_roms,
        changes, true);
    // The warnings from loading the package follow the notes of the import itself.
    report.notes.insert(report.notes.end(), package.warnings.begin(), package.warnings.end());
    return report;
}

Document import_platform(fs::path const& library, Document const& package, MergeReport& report,
                         TextCallback const& progress_text, std::atomic<bool> const* cancel,
                         ConflictCallback const& chooser, ProgressCallback const& progress, bool copy_roms) {
    fs::path const root = fs::canonical(library);
    fs::path const work = resolve_in_root(root, ".morvesk-platform-import-" + new_uuid(), false);
    // Stands before the try block on purpose: if the name is already taken, the cleanup below must
    // not delete a folder that this call did not create.
    if (std::error_code error = os::create_directory(work)) {
        if (entry_present(work)) {
            throw Error("IO_WRITE", "无法创建平台导入临时目录");
        }
        throw fs::filesystem_error("import_platform", work, error);
    }
    try {
        Document platform = create_platform(work, string_field(package.table, "platform"));
        fs::path const built = platform.root;
        // The final name is the one create_platform chose. Checking it now saves copying all files
        // only to fail at the end; it is checked again before the move.
        fs::path const final_folder = resolve_in_root(root, generic_utf8(built.filename()), false);
        if (entry_present(final_folder)) {
            throw Error("TARGET_EXISTS", "同名平台目录已存在但未匹配到平台，请检查游戏库中的平台名称");
        }

        // The table is parsed from the new text so that the two agree, and the configuration is
        // saved before merge_package starts on the platform.
        platform.text = selected_text(package, {});
        platform.table = parse_config_text(platform.text);
        platform.dirty = true;
        edit_game(platform, -1, {{"sort", ""}});
        save_document(platform);

        // Stays empty without a chooser, so merge_package sees that there is none.
        ConflictCallback wrapped_chooser;
        if (chooser) {
            wrapped_chooser = [&](ImportConflict const& conflict) {
                ImportConflict moved = conflict;
                // Shows the user the place where the file will end up: a target "roms/a.nes" below
                // the work copy is shown as "roms/a.nes" below the final folder.
                moved.target = final_folder / conflict.target.lexically_relative(built);
                return chooser(moved);
            };
        }
        // Keeps the latest report unaltered, so that the closing report can repeat its values. A
        // "done" from the merge is passed on as "saving", because the move is still to come.
        ImportProgress last;
        ProgressCallback const wrapped_progress = [&](ImportProgress const& record) {
            last = record;
            if (progress) {
                ImportProgress passed = record;
                if (passed.stage == ImportProgress::done) {
                    passed.stage = ImportProgress::saving;
                }
                progress(passed);
            }
        };
        // The caller's report is filled from here on, even if the move later fails.
        report = merge_package(platform, package, progress_text, cancel, wrapped_chooser, wrapped_progress, copy_roms,
                               nullptr);
        MergeReport const merged = report;

        // The package had games but none was taken over, so no platform is made and an empty
        // Document is returned. A package that has no games at all still becomes a platform.
        if (game_count(package) != 0 && game_count(platform) == 0) {
            remove_tree(work);
            if (progress) {
                last.stage = ImportProgress::done;
                progress(last);
            }
            return Document();
        }
        // The last point at which this function heeds a cancel; after the move the import counts
        // as done.
        check_cancelled(cancel);
        if (entry_present(final_folder)) {
            throw Error("TARGET_EXISTS", "导入期间同名平台目录已被创建");
        }
        // Never over anything: a folder of that name that appeared meanwhile, even an empty one,
        // stays as it is and the import fails.
        if (std::error_code error = os::move_no_replace(built, final_folder)) {
            // Tells a name taken since the check above from other failures of the move, which keep
            // their error code.
            if (entry_present(final_folder)) {
                throw Error("TARGET_EXISTS", "导入期间同名平台目录已被创建");
            }
            throw fs::filesystem_error("import_platform", built, final_folder, error);
        }
        // Both paths still point into the work folder, which is about to be deleted.
        platform.root = final_folder;
        platform.source_path = final_folder / config_file_name;
        report = merged;
        remove_quietly(work);
        if (progress) {
            last.stage = ImportProgress::done;
            progress(last);
        }
        return platform;
    } catch (...) {
        // Up to the move the new platform lies wholly inside the work folder, so deleting that
        // leaves no half-built platform in the library.
        remove_quietly(work);
        throw;
    }
}

} // namespace vorn
