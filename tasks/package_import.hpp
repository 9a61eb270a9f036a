#pragma once

// Importing a game package: a folder read as an import source whose platforms are merged into the
// library platforms of the same name or imported as new ones, after the user chose their games.
// The choice is asked of the window through a `PackageSelectionRequest`; everything else here is
// plain C++ over the documents, run on the task thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document.hpp"

namespace vorn::tasks {

// Refuses a package folder that is the library root, holds it or lies inside it: "IMPORT_OVERLAP"
// "来源不能包含当前游戏库，请选择独立的游戏包". Path elements are compared ignoring case, as
// Windows opens them, so that another spelling of the root cannot slip through. Returns the
// package folder's canonical form (the file-system error when it no longer exists).
std::filesystem::path check_package_overlap(std::filesystem::path const& package_folder,
                                            std::filesystem::path const& library_root);

// The index of the platform in `platforms` whose `platform` value equals `name` ignoring case
// (ordinal, as Windows compares names); none when there is none. Every platform is compared: a
// second match fails "IMPORT_AMBIGUOUS".
std::optional<std::size_t> find_same_name_platform(std::vector<Document> const& platforms, std::string_view name);

// The running totals of an import.
struct ImportTotals {
    std::uint64_t added = 0;
    std::uint64_t replaced = 0;
    std::uint64_t skipped = 0;
};

// "平台 " + position (from 1) + " / " + count + " · " + name.
std::string platform_label(std::size_t position, std::size_t count, std::string_view name);

// The instruction to copy the ROM files by hand, ending with "游戏库：" and `library_name`
// (UTF-8); empty when ROMs were copied or nothing was added or replaced.
std::string rom_not_copied_notice(bool copy_roms, std::uint64_t added, std::uint64_t replaced,
                                  std::string_view library_name);

// Where a failed import stopped: inside a platform, whose copy of this run is removed again;
// after the platform that failed had reached the library whole (it is among those done); or inside
// a platform whose files were left for recovery as the failure itself describes (not among those
// done, and nothing of it is cleaned up).
enum class ImportStop { in_platform, after_platform, left_for_recovery };

// The error text of a failed import: what failed, then on a new line how many platforms were
// finished with the totals so far and what becomes of the rest, then (after an empty line) the
// manual-copy notice when there is one. After a platform that was finished, only the `left`
// platforms not begun are named, as left to import once the library is read again; after one left
// for recovery, the text says it was not cleaned up and names the `left` platforms not begun.
std::string import_failure_text(std::string_view failure, std::size_t done, ImportTotals const& totals,
                                std::string_view notice, ImportStop stop = ImportStop::in_platform,
                                std::size_t left = 0);

// The question to the window: which games of the package to import and whether to copy their
// ROMs. Shared by the task and the window; `done` is written under `mutex` only, the answer
// fields before it, and the task reads them only once it has seen `done`.
struct PackageSelectionRequest {
    // The package's platforms, in discovery order.
    std::vector<Document> platforms;
    // Per platform, the chosen games as indices into its games, in its display order; sized to
    // the platform count when the user imports.
    std::vector<std::vector<std::uint64_t>> selected;
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool accepted = false;
    bool copy_roms = true;
    // Why the question failed ("无法打开游戏选择窗口", or what failed in the dialog); UTF-8.
    std::string error;
};

// What the user chose: one document per package platform that kept at least one game, holding only
// those games, in package order.
struct ChosenGames {
    std::vector<Document> platforms;
    bool copy_roms = true;
};

// Hands a new heap holder of a second reference to the window (WM_APP+5 in the program). True
// when the window took it; false leaves the holder with the caller.
using SelectionPoster = std::function<bool(std::shared_ptr<PackageSelectionRequest>* holder)>;

// Sets `done` and wakes the task: the window's last word on a request, in every case.
void finish_selection(PackageSelectionRequest& request);

// Waits for the window's answer, looking at `cancel` every 100 ms. Once cancellation is asked the
// answer no longer counts; the task then asks the window to end a dialog it shows (`end_dialog`,
// again at every look until it ended) and still waits for `done`, so that the task's result never
// arrives while the dialog runs. Fails "UI_SELECTION" with the request's error text,
// "CANCELLED" when the user did not import or cancellation was asked.
ChosenGames await_package_selection(PackageSelectionRequest& request, std::atomic<bool> const* cancel,
                                    std::function<void()> const& end_dialog);

// Task thread: asks the window which of the package's `platforms` games to import and waits for the
// answer as above. "CANCELLED" "已取消" when the question cannot be posted.
ChosenGames ask_package_selection(std::vector<Document> platforms, SelectionPoster const& post,
                                  std::atomic<bool> const* cancel, std::function<void()> const& end_dialog);

} // namespace vorn::tasks
