/*
 * Holds the checks, the texts and the user's question that a package import is built from. The
 * import task first rules out overlapping folders, then blocks in the selection question until the
 * window answers, and afterwards looks up a library platform for each chosen one. Task and window
 * share one request object: its mutex guards the done flag, and the answer is read only after that
 * flag is seen.
 */
#include "tasks/package_import.hpp"

#include <chrono>

#include "core/error.hpp"
#include "core/order.hpp"
#include "core/os.hpp"
#include "core/text.hpp"
#include "tasks/conflicts.hpp"
#include "tasks/payload_tasks.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

namespace {

// Whether `inner` is `outer` or lies below it, element by element ignoring case.
bool contains_ignoring_case(fs::path const& outer, fs::path const& inner) {
    auto a = outer.begin();
    auto b = inner.begin();
    // Whole elements are compared, so C:\Lib contains c:\lib\GBA but not C:\Library. The end of
    // `inner` is tested before both iterators advance, so `b` never moves past it.
    for (; a != outer.end(); ++a, ++b) {
        if (a->empty() && std::next(a) == outer.end()) {
            return true; // a trailing separator
        }
        if (b == inner.end() || os::compare_ignore_case(generic_utf8(*a), generic_utf8(*b)) != 0) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void cancelled() {
    throw Error("CANCELLED", std::string(cancelled_text));
}

} // namespace

fs::path check_package_overlap(fs::path const& package_folder, fs::path const& library_root) {
    fs::path package = fs::canonical(package_folder);
    std::error_code ignored;
    // Unlike the package folder, the library root may be missing or unresolvable without failing
    // the import; the fallback merely tidies the path's text and resolves no links.
    fs::path library = fs::weakly_canonical(library_root, ignored);
    if (ignored) {
        library = library_root.lexically_normal();
    }
    // Both directions are needed: the first finds a package that holds the library, the second a
    // package inside it. Equal paths satisfy either.
    if (contains_ignoring_case(package, library) || contains_ignoring_case(library, package)) {
        throw Error("IMPORT_OVERLAP", "来源不能包含当前游戏库，请选择独立的游戏包");
    }
    return package;
}

std::optional<std::size_t> find_same_name_platform(std::vector<Document> const& platforms, std::string_view name) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        if (os::compare_ignore_case(string_field(platforms[i].table, "platform"), name) != 0) {
            continue;
        }
        // The loop runs on after a hit so that "GBA" and "gba" in one library raise this error
        // instead of the first silently winning.
        if (match) {
            throw Error("IMPORT_AMBIGUOUS", "库内有多个同名平台，请先在平台设置中调整名称，再重新导入");
        }
        match = i;
    }
    return match;
}

std::string platform_label(std::size_t position, std::size_t count, std::string_view name) {
    return "平台 " + std::to_string(position) + " / " + std::to_string(count) + " · " + std::string(name);
}

std::string rom_not_copied_notice(bool copy_roms, std::uint64_t added, std::uint64_t replaced,
                                  std::string_view library_name) {
    // An import that only skipped games put nothing in the library that would need a ROM, so it
    // gets no notice either.
    if (copy_roms || (added == 0 && replaced == 0)) {
        return {};
    }
    return "本次未复制 ROM 文件。请手动将所选游戏的 ROM 及其依赖文件复制到游戏库中对应的平台目录，保留原有子目录结构，"
           "与 morvesk.toml 中的 file 路径一致，复制完成后才能使用游戏。\n游戏库：" +
           std::string(library_name);
}

std::string import_failure_text(std::string_view failure, std::size_t done, ImportTotals const& totals,
                                std::string_view notice, ImportStop stop, std::size_t left) {
    std::string text = std::string(failure) + "\n已完成 " + std::to_string(done) + " 个平台 · " +
                       import_summary_text(totals.added, totals.replaced, totals.skipped) + "。";
    // `left` is not used in this case. For the others, take five platforms of which the third
    // fails: if it was published, done is 3 and left is 2; if it was left for recovery, done is 2
    // and left is still 2.
    if (stop == ImportStop::in_platform) {
        text += "未完成平台的本次副本会清理，可重新导入。";
    } else if (stop == ImportStop::left_for_recovery) {
        text += "未完成的平台已按上面所述保留，没有清理。";
        if (left != 0) {
            text += "其余 " + std::to_string(left) + " 个平台尚未导入。";
        }
    } else if (left != 0) {
        text += "其余 " + std::to_string(left) + " 个平台尚未导入，重新读取掌机游戏库后可重新导入。";
    }
    if (!notice.empty()) {
        text += "\n\n";
        text += notice;
    }
    return text;
}

void finish_selection(PackageSelectionRequest& request) {
    {
        // The lock ends before the notify, so the woken task can take the mutex at once. The task
        // may see `done` and drop its reference before the notify runs, so the caller must hold
        // its own reference to the request.
        std::lock_guard lock(request.mutex);
        request.done = true;
    }
    request.ready.notify_one();
}

ChosenGames await_package_selection(PackageSelectionRequest& request, std::atomic<bool> const* cancel,
                                    std::function<void()> const& end_dialog) {
    std::unique_lock lock(request.mutex);
    bool given_up = false;
    while (!request.done) {
        // A deadline on the steady clock, as the collision question has it.
        request.ready.wait_until(lock, std::chrono::steady_clock::now() + conflict_wait_slice);
        // A wake-up may be an answer, the end of the time slice or spurious, so `done` alone ends
        // the loop. A null `cancel` means the wait can't be given up.
        if (request.done || cancel == nullptr || !cancel->load()) {
            continue;
        }
        given_up = true;
        if (end_dialog) {
            // The mutex is not recursive, and the window needs it to set `done`; holding it during
            // the call could deadlock. An answer given meanwhile is not missed, because the loop
            // tests `done` again under the lock.
            lock.unlock();
            end_dialog();
            lock.lock();
        }
    }
    // Tested first, so a failed dialog is reported as such even when cancellation was also asked.
    if (!request.error.empty()) {
        throw Error("UI_SELECTION", request.error);
    }
    // The flag is read once more because cancellation may arrive together with the answer, in
    // which case the loop ended without setting `given_up`.
    if (given_up || !request.accepted || (cancel != nullptr && cancel->load())) {
        cancelled();
    }
    ChosenGames chosen;
    chosen.copy_roms = request.copy_roms;
    // Bounded by both sizes, as `selected` may be shorter than `platforms`. Selections {0, 2}, {}
    // and {1} yield two documents, from the first and third platforms.
    for (std::size_t i = 0; i < request.platforms.size() && i < request.selected.size(); ++i) {
        if (!request.selected[i].empty()) {
            chosen.platforms.push_back(select_games(request.platforms[i], request.selected[i]));
        }
    }
    return chosen;
}

ChosenGames ask_package_selection(std::vector<Document> platforms, SelectionPoster const& post,
                                  std::atomic<bool> const* cancel, std::function<void()> const& end_dialog) {
    auto request = std::make_shared<PackageSelectionRequest>();
    // Filled before the request is posted, since the window may read it from that moment on
    // without taking the mutex.
    request->platforms = std::move(platforms);
    hand_to_window(request, post);
    return await_package_selection(*request, cancel, end_dialog);
}

} // namespace vorn::tasks
