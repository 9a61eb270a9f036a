/*
 * Applies changes to platforms and games, choosing on each call between the local library
 * operation and the device library's by whether `session` is empty. A body that edits documents
 * works on its own by-value copies and moves them into `result` only after the operation returned,
 * so a raised error leaves `result.documents` empty. On the handheld route a storage is opened for
 * the one operation and released when its scope ends. Finding missing ROMs and removing them are
 * two tasks: the second scans again and acts only on what both passes agree on. The platform
 * reorder alone turns a failure into `result.error` itself.
 */
#include "tasks/platform_tasks.hpp"

#include <algorithm>
#include <iterator>

#include "core/edit.hpp"
#include "core/order.hpp"
#include "core/text.hpp"
#include "device/open.hpp"
#include "device/temp_folder.hpp"
#include "library/deletion.hpp"
#include "library/discovery.hpp"
#include "library/platforms.hpp"
#include "library/transfer.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

fs::path make_temp_platform_folder() {
    fs::path const folder = device::new_temp_path("Morvesk-platform-");
    // Missing parent folders are made too, and a folder that already exists is accepted, so being
    // new rests on the path's name alone.
    fs::create_directories(folder);
    return folder;
}

void remove_temp_platform_folder(fs::path const& path) noexcept {
    device::remove_quietly(path);
}

std::string platform_sort_text(std::size_t index) {
    // Counts from one: index 0 gives "000001" and index 9 gives "000010". The zeros keep text
    // order equal to number order, where plain "10" would sort before "9".
    return zero_pad(index + 1, 6);
}

std::vector<std::uint64_t> still_missing(std::vector<std::uint64_t> const& scanned,
                                         std::vector<std::uint64_t> const& listed) {
    std::vector<std::uint64_t> both;
    // Needs both lists ascending, otherwise the result is meaningless. With `scanned` {1, 4, 7}
    // and `listed` {4, 5, 7} the result is {4, 7}: 5 is no longer missing, and 1 was not in the
    // list.
    std::ranges::set_intersection(scanned, listed, std::back_inserter(both));
    return both;
}

std::vector<std::uint64_t> find_missing_rom_games(Document const& document, SessionPtr const& session) {
    if (!session) {
        return missing_rom_games(document);
    }
    std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
    return session->library.missing_rom_games(*storage, document);
}

void create_platform_task(fs::path const& library_root, std::string const& name, SessionPtr const& session,
                          TaskResult& result) {
    if (!session) {
        result.documents.push_back(create_platform(library_root, name));
    } else {
        // The platform is made complete on the local disk first, then put on the handheld.
        device::TempFolderGuard const staging(make_temp_platform_folder());
        // `staged.root` is handed to the device library below, so `staging` has to stay in scope
        // until that call returns. The document that goes into the result is the one the device
        // library returns, not `staged`.
        Document const staged = create_platform(staging.path(), name);
        std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
        result.documents.push_back(session->library.create_platform(*storage, staged.root, nullptr, {}));
    }
    result.message = "平台已创建";
}

void delete_game_task(Document document, std::uint64_t game, SessionPtr const& session, TaskResult& result) {
    if (session) {
        std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
        session->library.delete_selected_games(*storage, document, game);
    } else {
        delete_game(document, game);
    }
    // This is the position the deleted game had. With five games, deleting index 1 reports 1, now
    // the position of the game that followed; deleting index 4 reports 4 while only four games
    // remain, so the index can lie one past the end.
    result.game_index = static_cast<int>(game);
    result.message = "游戏及专属文件已删除";
    result.documents.push_back(std::move(document));
}

void delete_platform_task(Document document, fs::path const& library_root, SessionPtr const& session,
                          TaskResult& result) {
    // Comes before anything is deleted: when this save raises, the task ends with the platform
    // still in place.
    if (document.dirty) {
        save_platform_document(document, session);
    }
    if (session) {
        std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
        session->library.delete_platform(*storage, document);
    } else {
        delete_platform(library_root, document);
    }
    // The deleted platform's document is not handed back; the result carries the whole list as it
    // is read after the deletion, and `result.root` stays empty.
    result.documents = discover_or_empty(library_root, {});
    result.message = "平台及全部文件已永久删除";
}

void move_game_task(Document document, std::uint64_t game, std::uint64_t position, SessionPtr const& session,
                    TaskResult& result) {
    // The document is a parameter rather than a capture, so the handheld route can pass the edit
    // on as a callable while the local route applies it at once.
    auto move = [&](Document& moved) { move_game(moved, game, position); };
    if (session) {
        commit_platform_change(*session, document, move);
    } else {
        move(document);
    }
    result.game_index = static_cast<int>(game);
    result.message = "游戏位置已调整并自动保存";
    result.documents.push_back(std::move(document));
}

void transfer_game_task(std::vector<Document> documents, std::size_t platform, std::uint64_t game, std::size_t target,
                        SessionPtr const& session, TaskContext const& context, TaskResult& result) {
    // Both are references into `documents`, so the edits to source and target land in the list
    // that is handed back whole. `at` raises for an index outside the list, before anything is
    // touched.
    Document& source = documents.at(platform);
    Document& destination = documents.at(target);
    // Has to be read before the transfer, which adds to the target: with 12 games at indexes 0 to
    // 11, the moved game becomes index 12.
    result.game_index = static_cast<int>(game_count(destination));
    TextCallback text_progress = [&context](std::string const& text) { context.report_status(text); };
    ProgressCallback progress = [&context](ImportProgress const& report) { context.report_progress(report); };
    if (session) {
        std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
        session->library.transfer_game(*storage, source, game, destination, text_progress, progress);
    } else {
        transfer_game(source, game, destination, text_progress, progress);
    }
    result.root = destination.root;
    result.documents = std::move(documents);
    result.message = "游戏已移动到目标平台，已保存并清理源 ROM 及专属文件";
}

void reorder_platforms_task(std::vector<Document> documents, fs::path const& library_root, fs::path const& moved_root,
                            int game, SessionPtr const& session, TaskContext const& context, TaskResult& result) {
    result.root = moved_root;
    result.game_index = game;
    try {
        // All sort texts are set before the first save, so an error while editing leaves nothing
        // written. An error while saving can leave the earlier platforms saved and the later ones
        // not, which is why the catch block reads the library again.
        for (std::size_t i = 0; i < documents.size(); ++i) {
            // Index -1 addresses the platform's own fields instead of a game's.
            edit_game(documents[i], -1, {{"sort", platform_sort_text(i)}});
        }
        for (Document& document : documents) {
            // The flag decides, not a comparison of sort texts, so a document that arrived with
            // unsaved edits is written here too.
            if (document.dirty) {
                save_platform_document(document, session);
            }
        }
        result.documents = std::move(documents);
        result.message = "平台位置已调整并自动保存";
    } catch (std::exception const& error) {
        std::string const failure = context.failure_text(error);
        result.documents.clear();
        try {
            result.documents = discover_or_empty(library_root, {});
        } catch (std::exception const& reread) {
            // Neither text may be lost: the reorder's own failure first, then why the list could
            // not be read again (the window keeps the list it shows).
            result.error = "平台排序未全部完成：" + failure + "\n重新读取游戏库失败：" + context.failure_text(reread);
            return;
        }
        result.error = "平台排序未全部完成，已重新读取游戏库：" + failure;
    }
}

void scan_missing_roms_task(Document document, SessionPtr const& session, TaskResult& result) {
    result.missing_games = find_missing_rom_games(document, session);
    result.documents.push_back(std::move(document));
}

void remove_missing_roms_task(Document document, std::vector<std::uint64_t> const& listed, SessionPtr const& session,
                              TaskResult& result) {
    // Files can change between the listing and the confirmation, so the scan is repeated: a ROM
    // put back meanwhile keeps its game.
    std::vector<std::uint64_t> const confirmed = still_missing(find_missing_rom_games(document, session), listed);
    // All positions go over in one call because they refer to the document as scanned: once game 4
    // is gone, the former game 7 sits at 6. With nothing confirmed the document returns unedited
    // and the message counts 0.
    if (!confirmed.empty()) {
        if (session) {
            std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
            session->library.remove_missing_rom_games(*storage, document, confirmed);
        } else {
            remove_missing_rom_games(document, confirmed);
        }
    }
    result.message = "已移除 " + std::to_string(confirmed.size()) + " 款缺失 ROM 的游戏，并清理专属媒体";
    result.documents.push_back(std::move(document));
}

std::function<void(fs::path const&)> device_cover_loader(SessionPtr const& session, fs::path const& platform_root,
                                                         std::string const& cover) {
    // The returned function is empty here and raises when called, so a caller has to test it
    // first.
    if (!session || cover.empty()) {
        return {};
    }
    // Worked out on the path text alone, so the cover need not exist in the mirror. With library
    // root `/m`, platform root `/m/gba` and cover `art/a.png`, the result is `gba/art/a.png`.
    std::string const device_path =
        generic_utf8((platform_root / utf8_path(cover)).lexically_relative(session->library.root));
    return [session, device_path](fs::path const& local) {
        std::unique_ptr<device::Storage> storage = device::open_device_storage(*session);
        storage->download(device_path, local);
    };
}

} // namespace vorn::tasks
