#pragma once

// The bodies of the commands that create, delete, reorder and move platforms and games and clean
// up games whose ROM is missing, and the handheld fetch of a cover. Each body works on what its
// starter copied; without a bound handheld (`session` empty) it calls the local library
// operation, with one it opens a storage of its own and calls the device library's operation,
// which keeps the mirror and the handheld in step. Every failure passes on, except in the platform
// reorder, which reads the platforms again and reports what went wrong.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "tasks/context.hpp"
#include "tasks/handheld.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {

// A new, empty "Morvesk-platform-" + UUID folder in the system temporary folder; raises the
// file-system error of its creation.
std::filesystem::path make_temp_platform_folder();

// Removes the folder with everything in it (links as themselves); never raises.
void remove_temp_platform_folder(std::filesystem::path const& path) noexcept;

// The `sort` text of the platform at list position `index`: index + 1 in six digits.
std::string platform_sort_text(std::size_t index);

// The games of `listed` that `scanned` still finds missing; both ascend, so does the result.
std::vector<std::uint64_t> still_missing(std::vector<std::uint64_t> const& scanned,
                                         std::vector<std::uint64_t> const& listed);

// The positions of the games whose ROM file is missing, ascending.
std::vector<std::uint64_t> find_missing_rom_games(Document const& document, SessionPtr const& session);

// New platform: the new platform's document, "平台已创建".
void create_platform_task(std::filesystem::path const& library_root, std::string const& name, SessionPtr const& session,
                          TaskResult& result);

// Deleting a game with its own files: the edited document, the game's index.
void delete_game_task(Document document, std::uint64_t game, SessionPtr const& session, TaskResult& result);

// Deleting a platform for good (unsaved changes saved first): the platforms read again.
void delete_platform_task(Document document, std::filesystem::path const& library_root, SessionPtr const& session,
                          TaskResult& result);

// Moving a game to a list position: the edited document, the game's index.
void move_game_task(Document document, std::uint64_t game, std::uint64_t position, SessionPtr const& session,
                    TaskResult& result);

// Moving a game to another platform: every document, the target's folder and its former number
// of games (the moved game's new index).
void transfer_game_task(std::vector<Document> documents, std::size_t platform, std::uint64_t game, std::size_t target,
                        SessionPtr const& session, TaskContext const& context, TaskResult& result);

// Writing the `sort` of every platform of `documents`, already in their new order, and saving
// each that changed. A failure is reported in `result.error`, with the platforms read again.
void reorder_platforms_task(std::vector<Document> documents, std::filesystem::path const& library_root,
                            std::filesystem::path const& moved_root, int game, SessionPtr const& session,
                            TaskContext const& context, TaskResult& result);

// Listing the games whose ROM is missing: the document and `result.missing_games`.
void scan_missing_roms_task(Document document, SessionPtr const& session, TaskResult& result);

// Removing the games of `listed` whose ROM is still missing: the edited document.
void remove_missing_roms_task(Document document, std::vector<std::uint64_t> const& listed, SessionPtr const& session,
                              TaskResult& result);

// The fetch of a cover kept on the handheld: called with a local file path, it downloads the cover
// of `cover` (a UTF-8 path relative to `platform_root`) into that file through a storage of its
// own. Empty without a bound handheld or with an empty cover text.
std::function<void(std::filesystem::path const&)>
device_cover_loader(SessionPtr const& session, std::filesystem::path const& platform_root, std::string const& cover);

} // namespace vorn::tasks
