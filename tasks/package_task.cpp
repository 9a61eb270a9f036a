#include "tasks/package_task.hpp"

#include <exception>
#include <optional>

#include "core/error.hpp"
#include "core/text.hpp"
#include "device/open.hpp"
#include "device/platforms.hpp"
#include "device/temp_folder.hpp"
#include "library/discovery.hpp"
#include "library/package.hpp"
#include "library/source.hpp"
#include "tasks/payload_tasks.hpp"
#include "tasks/platform_tasks.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

namespace {

// One package platform brought into the library.
class PlatformStep {
public:
    PlatformStep(PackageImport& input, TaskContext const& context, Document const& package, bool copy_roms,
                 std::string label)
        : input_(input), context_(context), package_(package), copy_roms_(copy_roms), label_(std::move(label)) {}

    // Merges into the platform at `match` or imports as a new one; the index of the platform
    // imported into or created, none when nothing was made.
    std::optional<std::size_t> run(std::optional<std::size_t> match) {
        if (!match) {
            Document created = input_.session ? new_on_handheld() : new_local();
            if (created.root.empty()) {
                return std::nullopt;
            }
            input_.platforms.push_back(std::move(created));
            return input_.platforms.size() - 1;
        }
        // The payload edit's pattern: in place, or on the handheld's scratch copy that the
        // device library then publishes.
        TaskContext labelled = context_;
        labelled.progress = [this](ImportProgress const& progress, std::string_view) {
            if (context_.progress) {
                context_.progress(progress, label_);
            }
        };
        edit_platform_payloads(
            input_.platforms[*match],
            [this](Document& target, PayloadChanges* changes, device::Library::InputResolver const&,
                   ConflictCallback const& chooser, ProgressCallback const& progress) {
                report_ = merge_package(target, package_, {}, context_.cancel, chooser, progress, copy_roms_, changes);
            },
            input_.session, labelled, &merge_committed_);
        return match;
    }

    MergeReport const& report() const { return report_; }

    // Whether the merge's configuration reached the handheld: a failure after that leaves the
    // merged games there.
    bool merge_committed() const { return merge_committed_; }

private:
    // Every stage, with the platform's label.
    ProgressCallback label_progress() const {
        return [this](ImportProgress const& progress) {
            if (context_.progress) {
                context_.progress(progress, label_);
            }
        };
    }

    // The same without the end of a step that is not the platform's end.
    ProgressCallback without_done() const {
        return [this](ImportProgress const& progress) {
            if (progress.stage != ImportProgress::done && context_.progress) {
                context_.progress(progress, label_);
            }
        };
    }

    Document new_local() {
        return import_platform(input_.library_root, package_, report_, {}, context_.cancel, context_.collision,
                               label_progress(), copy_roms_);
    }

    // Built complete in a temporary folder of this computer, then created on the handheld.
    Document new_on_handheld() {
        device::Session& session = *input_.session;
        device::TempFolderGuard const staging(make_temp_platform_folder());
        fs::path const shown = handheld_display_path(session, session.library.root);
        ConflictCallback ask;
        if (context_.collision) {
            ask = [&](ImportConflict const& conflict) {
                ImportConflict copy = conflict;
                copy.target = shown / conflict.target.lexically_relative(staging.path());
                return context_.collision(copy);
            };
        }
        Document const staged =
            import_platform(staging.path(), package_, report_, {}, context_.cancel, ask, without_done(), copy_roms_);
        if (staged.root.empty()) {
            return {};
        }
        std::unique_ptr<device::Storage> storage = device::open_device_storage(session);
        return session.library.create_platform(*storage, staged.root, context_.cancel, label_progress());
    }

    PackageImport& input_;
    TaskContext const& context_;
    Document const& package_;
    bool copy_roms_;
    std::string label_;
    MergeReport report_;
    bool merge_committed_ = false;
};

bool is_cancellation(std::exception const& error) {
    auto const* coded = dynamic_cast<Error const*>(&error);
    return coded != nullptr && coded->code == "CANCELLED";
}

} // namespace

void import_package_task(PackageImport input, SelectionBridge const& selection, TaskContext const& context,
                         TaskResult& result) {
    ImportTotals totals;
    std::size_t done = 0;
    std::size_t count = 0;
    bool copy_roms = true;
    ImportStop stop = ImportStop::in_platform; // where a failure left the platform it came in
    std::string made_note;                     // what the text says of that platform, after the failure
    try {
        fs::path const package = check_package_overlap(input.package_folder, input.library_root);
        std::vector<Document> found =
            discover_source(package, [&context](std::string const& text) { context.report_text(text); });
        context.report_status("请选择要导入的游戏");
        ChosenGames chosen =
            ask_package_selection(std::move(found), selection.post, context.cancel, selection.end_dialog);
        copy_roms = chosen.copy_roms;
        count = chosen.platforms.size();
        for (; done < count; ++done) {
            Document const& package_platform = chosen.platforms[done];
            std::string const name = string_field(package_platform.table, "platform");
            PlatformStep step(input, context, package_platform, copy_roms, platform_label(done + 1, count, name));
            context.stop_if_cancelled();
            std::optional<std::size_t> index;
            std::exception_ptr made_but_failed;
            std::optional<std::size_t> match;
            try {
                match = find_same_name_platform(input.platforms, name);
                index = step.run(match);
            } catch (std::exception const& error) {
                // A new platform that reached the handheld whole is imported, whatever failed after;
                // so is a merge whose configuration the handheld took (its own failure says what
                // was left: a clean-up, the mirror, another program's change).
                auto const* coded = dynamic_cast<Error const*>(&error);
                bool const published = coded != nullptr && coded->code == device::platform_published_code;
                if (!published && !step.merge_committed()) {
                    // Left as the failure describes, for the user to recover: nothing is cleaned.
                    // (A new local platform's work folder goes with whatever it held.)
                    if (coded != nullptr &&
                        (coded->code == "DEVICE_RECOVERY" || (coded->code == "IMPORT_RECOVERY" && match))) {
                        stop = ImportStop::left_for_recovery;
                    }
                    throw;
                }
                if (!published) {
                    made_note = "\n平台 " + string_field(input.platforms[*match].table, "platform") +
                                " 的所选游戏已合并保存到掌机上。";
                }
                made_but_failed = std::current_exception();
            }
            MergeReport const& report = step.report();
            totals.added += report.added;
            totals.replaced += report.replaced;
            totals.skipped += report.skipped;
            for (std::string const& note : report.notes) {
                result.notices.push_back(name + " · " + note);
            }
            if (made_but_failed) {
                ++done;
                stop = ImportStop::after_platform;
                std::rethrow_exception(made_but_failed);
            }
            if (index) {
                result.root = input.platforms[*index].root;
            }
        }
        result.documents = std::move(input.platforms);
        result.message = "导入完成 · " + import_summary_text(totals.added, totals.replaced, totals.skipped);
        result.notice = rom_not_copied_notice(copy_roms, totals.added, totals.replaced, input.library_name);
    } catch (std::exception const& error) {
        result.documents.clear();
        result.message.clear();
        result.notice.clear();
        if (is_cancellation(error) && done == 0) {
            result.error = cancelled_text;
            return;
        }
        result.error =
            import_failure_text(context.failure_text(error) + made_note, done, totals,
                                rom_not_copied_notice(copy_roms, totals.added, totals.replaced, input.library_name),
                                stop, count - done - (stop == ImportStop::left_for_recovery ? 1 : 0));
        try {
            result.documents = discover_or_empty(input.library_root, {});
        } catch (std::exception const&) {
            // The window reads the library again itself.
        }
    }
}

} // namespace vorn::tasks
