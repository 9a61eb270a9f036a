/*
 * Runs edits of a platform's games and files so that one edit body serves both a local library and
 * a handheld. Each task wraps its library call in a lambda and passes it to
 * edit_platform_payloads, which runs it on the document itself or, with a session, on a scratch
 * copy managed by the device library. Paths, conflicts and progress are translated in between. The
 * tasks fill the result only after the edit returns, so a throw leaves it without a document.
 */
#include "tasks/payload_tasks.hpp"

#include "device/open.hpp"
#include "library/import_games.hpp"
#include "library/media_files.hpp"
#include "library/replace_rom.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

namespace {

// Keeps a reference to the context, so the callback must not outlive it.
ProgressCallback progress_of(TaskContext const& context) {
    return [&context](ImportProgress const& report) { context.report_progress(report); };
}

} // namespace

void edit_platform_payloads(Document& document, PayloadEditCall const& edit, SessionPtr const& session,
                            TaskContext const& context, bool* committed) {
    ProgressCallback const progress = progress_of(context);
    if (!session) {
        // Locally the edit gets no change record (null) and a resolver that returns each path
        // unchanged. `committed` is not written on this path.
        edit(
            document, nullptr, [](fs::path const& file, device::Library::Input) { return file; }, context.collision,
            progress);
        return;
    }
    std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
    // Taken from the document's own root before the edit, as the base for the paths shown in
    // conflict questions.
    fs::path const display_root = handheld_display_path(*session, document.root);
    session->library.edit_payloads(
        *storage, document,
        [&](Document& scratch, PayloadChanges& changes, device::Library::InputResolver const& map,
            device::Library::IdentityRecorder const& record) {
            // Stays empty when the context has no collision handler, so the edit can tell that
            // nobody can be asked, just as in the local case.
            ConflictCallback chooser;
            if (context.collision) {
                // The scratch root is captured by value, so targets are made relative to the root
                // the edit started with, even if the edit changes the scratch document.
                chooser = [&, scratch_root = scratch.root](ImportConflict const& conflict) {
                    // Gets the real scratch path, before the translation below and before the user
                    // is asked.
                    record(conflict.target);
                    ImportConflict shown = conflict;
                    // A target scratch/media/a.png is shown as display_root/media/a.png, so the
                    // user sees the handheld's location rather than a temporary one. Only the copy
                    // is changed.
                    shown.target = display_root / conflict.target.lexically_relative(scratch_root);
                    return context.collision(shown);
                };
            }
            // The device library reports the end itself, once the handheld holds the edit.
            ProgressCallback const forward = [&progress](ImportProgress const& report) {
                // Only the edit's own reports are filtered. The device library is given `progress`
                // itself, so its final report still arrives.
                if (report.stage != ImportProgress::done) {
                    progress(report);
                }
            };
            edit(scratch, &changes, map, chooser, forward);
        },
        context.cancel, progress, committed);
}

std::string import_summary_text(std::uint64_t added, std::uint64_t replaced, std::uint64_t skipped) {
    return "新增 " + std::to_string(added) + " 款 · 替换 " + std::to_string(replaced) + " 款 · 跳过 " +
           std::to_string(skipped) + " 款";
}

void set_media_task(Document document, std::uint64_t game, fs::path const& file, bool video, SessionPtr const& session,
                    TaskContext const& context, TaskResult& result) {
    edit_platform_payloads(
        document,
        [&](Document& edited, PayloadChanges* changes, device::Library::InputResolver const& map,
            ConflictCallback const& chooser, ProgressCallback const& progress) {
            // The file goes through `map` because on a handheld the library's resolver decides
            // which path the edit reads.
            set_media(edited, game, map(file, device::Library::Input::single_file), video, context.cancel, chooser,
                      progress, changes);
        },
        session, context);
    result.documents.push_back(std::move(document));
    result.game_index = static_cast<int>(game);
    result.message = "素材已更新并保存";
}

void add_games_task(Document document, std::vector<fs::path> const& files, SessionPtr const& session,
                    TaskContext const& context, TaskResult& result) {
    // Counted before the edit, since the document may have grown afterwards. With 12 games before
    // and two added, the reported index is 12, the first position after the old games; when
    // nothing was added it is -1.
    std::size_t const before = game_count(document);
    MergeReport report;
    edit_platform_payloads(
        document,
        [&](Document& edited, PayloadChanges* changes, device::Library::InputResolver const& map,
            ConflictCallback const& chooser, ProgressCallback const& progress) {
            // Each file is resolved separately and in the given order, so `mapped` lines up with
            // `files`.
            std::vector<fs::path> mapped;
            mapped.reserve(files.size());
            for (fs::path const& file : files) {
                mapped.push_back(map(file, device::Library::Input::new_game));
            }
            // Stored outside the lambda, as the index, notes and message are built from it once
            // the edit has returned.
            report = add_rom_files(edited, mapped, {}, context.cancel, chooser, progress, changes);
        },
        session, context);
    result.game_index = report.added != 0 ? static_cast<int>(before) : -1;
    result.notices = report.notes;
    result.message = import_summary_text(report.added, report.replaced, report.skipped);
    result.documents.push_back(std::move(document));
}

void replace_rom_task(Document document, std::uint64_t game, fs::path const& file, SessionPtr const& session,
                      TaskContext const& context, TaskResult& result) {
    // Status texts travel apart from the progress reports and reach the context directly, so they
    // are the same for a local and a handheld edit.
    TextCallback const status = [&context](std::string const& text) { context.report_status(text); };
    edit_platform_payloads(
        document,
        [&](Document& edited, PayloadChanges* changes, device::Library::InputResolver const& map,
            ConflictCallback const&, ProgressCallback const& progress) {
            // The conflict callback is left unnamed and is not passed on, so this edit puts no
            // collision question to the user.
            replace_rom(edited, game, map(file, device::Library::Input::game_file), status, context.cancel, progress,
                        changes);
        },
        session, context);
    result.documents.push_back(std::move(document));
    result.game_index = static_cast<int>(game);
    result.message = "ROM 已替换，游戏资料已保留";
}

} // namespace vorn::tasks
