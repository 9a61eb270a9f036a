#include "tasks/payload_tasks.hpp"

#include "library/import_games.hpp"
#include "library/media_files.hpp"
#include "library/replace_rom.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

namespace {

ProgressCallback progress_of(TaskContext const& context) {
    return [&context](ImportProgress const& report) { context.report_progress(report); };
}

} // namespace

std::string import_summary_text(std::uint64_t added, std::uint64_t replaced, std::uint64_t skipped) {
    return "新增 " + std::to_string(added) + " 款 · 替换 " + std::to_string(replaced) + " 款 · 跳过 " +
           std::to_string(skipped) + " 款";
}

void set_media_task(Document document, std::uint64_t game, fs::path const& file, bool video, SessionPtr const& session,
                    TaskContext const& context, TaskResult& result) {
    (void)session;
    set_media(document, game, file, video, context.cancel, context.collision, progress_of(context), nullptr);
    result.documents.push_back(std::move(document));
    result.game_index = static_cast<int>(game);
    result.message = "素材已更新并保存";
}

void add_games_task(Document document, std::vector<fs::path> const& files, SessionPtr const& session,
                    TaskContext const& context, TaskResult& result) {
    (void)session;
    std::size_t const before = game_count(document);
    MergeReport const report =
        add_rom_files(document, files, {}, context.cancel, context.collision, progress_of(context), nullptr);
    result.game_index = report.added != 0 ? static_cast<int>(before) : -1;
    result.notices = report.notes;
    result.message = import_summary_text(report.added, report.replaced, report.skipped);
    result.documents.push_back(std::move(document));
}

void replace_rom_task(Document document, std::uint64_t game, fs::path const& file, SessionPtr const& session,
                      TaskContext const& context, TaskResult& result) {
    (void)session;
    TextCallback const status = [&context](std::string const& text) { context.report_status(text); };
    replace_rom(document, game, file, status, context.cancel, progress_of(context), nullptr);
    result.documents.push_back(std::move(document));
    result.game_index = static_cast<int>(game);
    result.message = "ROM 已替换，游戏资料已保留";
}

} // namespace vorn::tasks
