#pragma once

// The bodies of the commands that bring files into a platform: setting a game's cover or video,
// adding games from ROM files and replacing a game's ROM. Each runs its import operation on the
// task's copy of the platform document: directly in the platform folder of a local library, or,
// with a bound handheld, on a scratch copy that the device library prepares and then publishes.
// Collisions go to the context's question, progress to its reporter, and the cancel flag is the
// context's.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "device/library.hpp"
#include "library/import_files.hpp"
#include "tasks/context.hpp"
#include "tasks/handheld.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {

// The core call of a payload command: it edits the document it is given, filling the changes
// record when there is one, reads every chosen file through the mapping, asks collisions through
// the chooser and reports its progress.
using PayloadEditCall =
    std::function<void(Document& document, PayloadChanges* changes, device::Library::InputResolver const& map,
                       ConflictCallback const& chooser, ProgressCallback const& progress)>;

// Runs `edit` on `document`: without a handheld directly (chosen files as they are, the context's
// question); with one on a scratch copy that the device library reads from the handheld and then
// publishes, chosen files fetched by its input resolver, collisions asked with the file's place on
// the handheld, and the edit's own report of the end held back for the device library's. With a
// handheld, `committed` (when given) is set once its configuration holds the edit, so that a
// failure after that point is known to leave the edit there (`device::Library::edit_payloads`).
void edit_platform_payloads(Document& document, PayloadEditCall const& edit, SessionPtr const& session,
                            TaskContext const& context, bool* committed = nullptr);

// "新增 " + added + " 款 · 替换 " + replaced + " 款 · 跳过 " + skipped + " 款".
std::string import_summary_text(std::uint64_t added, std::uint64_t replaced, std::uint64_t skipped);

// A new cover (`video` false) or video of the game: the edited document, the game's index.
void set_media_task(Document document, std::uint64_t game, std::filesystem::path const& file, bool video,
                    SessionPtr const& session, TaskContext const& context, TaskResult& result);

// New games from ROM files, in the order given: the edited document, its former number of games
// when any was added (the first added game) or -1, the counts and the import's notes.
void add_games_task(Document document, std::vector<std::filesystem::path> const& files, SessionPtr const& session,
                    TaskContext const& context, TaskResult& result);

// A new ROM for the game, everything else it records kept: the edited document, the game's index.
void replace_rom_task(Document document, std::uint64_t game, std::filesystem::path const& file,
                      SessionPtr const& session, TaskContext const& context, TaskResult& result);

} // namespace vorn::tasks
