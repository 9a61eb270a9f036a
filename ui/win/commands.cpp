/*
 * Turns command ids into tasks that change the library. A handler first commits pending edits,
 * then reads the selection, asks the user where a choice or a confirmation is needed, and hands
 * run_task a closure. The closures hold documents, paths and the session by value, so a task works
 * on its own copy and not on the window's globals. Dialogs and menus run message loops of their
 * own, which is why several handlers look up the selection again afterwards. Removing games
 * without a ROM takes two tasks: a scan, then a removal started by the function that shows a
 * scan's result and asks.
 */
#include "ui/win/commands.hpp"

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "core/document.hpp"
#include "core/text.hpp"
#include "device/session.hpp"
#include "tasks/payload_tasks.hpp"
#include "tasks/platform_tasks.hpp"
#include "ui/command_states.hpp"
#include "ui/command_texts.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/dialogs.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/menus.hpp"
#include "ui/win/package_import.hpp"
#include "ui/win/prompt.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace fs = std::filesystem;
using tasks::Command;
using tasks::TaskResult;

namespace {

// An index past the last game, or a missing table, gives an empty name; the range test has to come
// before game_table is called.
std::string game_name(vorn::Document const& platform, std::size_t game) {
    toml::table const* table = game < game_count(platform) ? game_table(platform, game) : nullptr;
    return table != nullptr ? string_field(*table, "name") : std::string();
}

std::string platform_name(vorn::Document const& platform) {
    return string_field(platform.table, "platform");
}

// The selected platform's copy and the selected game, when both are selected.
struct GameSelection {
    // Borrowed, not owned: a task must be given a copy of the document, never this pointer.
    vorn::Document const* platform = nullptr;
    // The game's index in the document, which is not its place in the displayed order.
    std::uint64_t game = 0;
};

// The table is tested before the index is cast to unsigned, because a negative g_selected_game
// would become a huge index. Callers can therefore use the returned pair without further checks.
std::optional<GameSelection> selected_game() {
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr || selected_game_table() == nullptr) {
        return std::nullopt;
    }
    return GameSelection{platform, static_cast<std::uint64_t>(g_selected_game)};
}

// A folder of the library as the user knows it: on a handheld the bound folder's name and the
// folder's place on it, else the local path.
std::string shown_folder(fs::path const& folder) {
    return generic_utf8(g_session ? tasks::handheld_display_path(*g_session, folder) : folder);
}

} // namespace

void set_media_file(fs::path const& file, bool video) {
    // The tests run from left to right, so edits are committed only when no task is running and a
    // game is selected. A commit that fails stops the command.
    if (g_task_running || !game_is_selected() || !commit_edits(true)) {
        return;
    }
    // Looked up after the commit, so the copy captured below is made from the platform as it
    // stands with the edits in.
    std::optional<GameSelection> selection = selected_game();
    if (!selection) {
        return;
    }
    // The lambda is mutable because it moves its captured document into the task function; it is
    // therefore good for one run only.
    run_task(video ? Command::set_video : Command::set_cover,
             [document = vorn::Document(*selection->platform), game = selection->game, file, video, session = g_session,
              context = window_task_context()](TaskResult& result) mutable {
                 tasks::set_media_task(std::move(document), game, file, video, session, context, result);
             });
}

// Entry for a list of files that is already known; choose_game_files ends here too. An empty list
// is ignored, so callers need not test for a choice that yielded nothing.
void add_game_files(std::vector<fs::path> const& files) {
    if (g_task_running || selected_platform() == nullptr || files.empty() || !commit_edits(true)) {
        return;
    }
    // The pointer is fetched again because the one tested above dates from before commit_edits.
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr) {
        return;
    }
    run_task(Command::add_games, [document = vorn::Document(*platform), files, session = g_session,
                                  context = window_task_context()](TaskResult& result) mutable {
        tasks::add_games_task(std::move(document), files, session, context, result);
    });
}

// Edits are committed before the file dialog opens, so a failed commit is met before the user has
// picked anything. A running task is not tested here: add_game_files does that once the dialog has
// closed.
void choose_game_files() {
    if (selected_platform() == nullptr || !commit_edits(true)) {
        return;
    }
    add_game_files(choose_files(L"添加 ROM（可多选，也可直接拖入主窗口）", true, FileKind::rom));
}

void choose_media_file(bool video) {
    if (!game_is_selected() || !commit_edits(true)) {
        return;
    }
    std::vector<fs::path> files =
        choose_files(video ? L"选择视频" : L"选择封面", false, video ? FileKind::video : FileKind::cover);
    // Only one file can be chosen, so the first is the whole choice. set_media_file repeats the
    // selection and commit checks, since time has passed in the dialog.
    if (!files.empty()) {
        set_media_file(files.front(), video);
    }
}

void replace_selected_rom() {
    if (g_task_running || !selected_game() || !commit_edits(true)) {
        return;
    }
    std::vector<fs::path> files = choose_files(L"为当前游戏选择新 ROM", false, FileKind::rom);
    // Read after the dialog has closed, so the new ROM goes to the game selected at that moment;
    // with none selected the command ends.
    std::optional<GameSelection> selection = selected_game();
    if (files.empty() || !selection) {
        return;
    }
    // Copied before the question is asked and then moved into the task, so the game named in the
    // message box is looked up in the same document that the task changes.
    vorn::Document document(*selection->platform);
    fs::path const file = files.front();
    if (ask_message_box(replace_rom_question(game_name(document, selection->game), generic_utf8(file)), "替换 ROM",
                        MB_ICONQUESTION | MB_OKCANCEL) != IDOK) {
        return;
    }
    run_task(Command::replace_rom, [document = std::move(document), game = selection->game, file, session = g_session,
                                    context = window_task_context()](TaskResult& result) mutable {
        tasks::replace_rom_task(std::move(document), game, file, session, context, result);
    });
}

void delete_selected_platform() {
    if (selected_platform() == nullptr || !commit_edits(true)) {
        return;
    }
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr) {
        return;
    }
    // The question's name, game count and folder all come from this copy, and the same copy goes
    // to the task, so the user confirms exactly the document that is passed on.
    vorn::Document document(*platform);
    std::string const question =
        delete_platform_question(platform_name(document), game_count(document), shown_folder(document.root));
    // MB_DEFBUTTON2 puts the default on No, so pressing Enter by reflex deletes nothing. Any
    // answer other than Yes ends the command.
    if (ask_message_box(question, "删除平台", MB_DEFBUTTON2 | MB_ICONQUESTION | MB_YESNO) != IDYES) {
        return;
    }
    run_task(Command::delete_platform,
             [document = std::move(document), root = g_library_root, session = g_session](TaskResult& result) mutable {
                 tasks::delete_platform_task(std::move(document), root, session, result);
             });
}

// A step of -1 moves the game up and 1 moves it down, as dispatch_command passes them.
void move_selected_game(int step) {
    if (!game_is_selected() || !commit_edits(true)) {
        return;
    }
    vorn::Document const* platform = selected_platform();
    StatusTable const* table = current_status_table();
    if (platform == nullptr || table == nullptr || g_selected_game < 0 ||
        static_cast<std::size_t>(g_selected_game) >= table->rows.size()) {
        return;
    }
    // Index and position are different things: g_selected_game finds the row, while the row's
    // position is the 1-based place in the list. Moving up takes the position from 50001 to 50000
    // and leaves the game's index as it was, so the task needs both numbers.
    std::uint64_t const position = table->rows[static_cast<std::size_t>(g_selected_game)].position;
    std::optional<std::uint64_t> target = game_move_target(position, step, game_count(*platform));
    // No target means there is nowhere to move to, and no task is started.
    if (!target) {
        return;
    }
    run_task(Command::move_game,
             [document = vorn::Document(*platform), game = static_cast<std::uint64_t>(g_selected_game), to = *target,
              session = g_session](TaskResult& result) mutable {
                 tasks::move_game_task(std::move(document), game, to, session, result);
             });
}

void move_selected_platform(int step) {
    if (selected_platform() == nullptr || !commit_edits(true)) {
        return;
    }
    std::optional<int> target = platform_move_target(g_selected_platform, step, static_cast<int>(platform_count()));
    if (!target) {
        return;
    }
    // The swap is done on a copy of all the documents, so g_platforms keeps its order here. With
    // platforms A, B, C, a selection of 2 and a target of 1, the task receives A, C, B.
    std::vector<vorn::Document> documents(g_platforms.begin(), g_platforms.end());
    std::swap(documents[static_cast<std::size_t>(g_selected_platform)], documents[static_cast<std::size_t>(*target)]);
    // Read from g_platforms, where the selected index still means the moved platform; in the
    // swapped copy that index holds its neighbour. The folder identifies the platform whatever its
    // new place is.
    fs::path const moved = g_platforms[static_cast<std::size_t>(g_selected_platform)].root;
    run_task(Command::move_platform,
             [documents = std::move(documents), root = g_library_root, moved, game = g_selected_game,
              session = g_session, context = window_task_context()](TaskResult& result) mutable {
                 tasks::reorder_platforms_task(std::move(documents), root, moved, game, session, context, result);
             });
}

void transfer_selected_game() {
    // Besides committing the edits, this command requires save_now to succeed before it offers any
    // target.
    if (g_task_running || !game_is_selected() || !commit_edits(true) || !save_now()) {
        return;
    }
    if (platform_count() < 2) {
        ask_message_box(single_platform_transfer_notice, "移动到其他平台", MB_ICONINFORMATION);
        return;
    }
    std::vector<MenuItem> targets;
    for (std::size_t i = 0; i < g_platforms.size(); ++i) {
        if (static_cast<int>(i) == g_selected_platform) {
            continue;
        }
        vorn::Document const& candidate = g_platforms[i];
        // Menu ids are the platform index plus one, because TrackPopupMenu returns 0 when nothing
        // is picked. The selected platform is left out without renumbering: of three platforms
        // with index 1 selected, the menu holds ids 1 and 3.
        targets.push_back({static_cast<int>(i) + 1,
                           transfer_target_label(platform_name(candidate),
                                                 generic_utf8(candidate.root.lexically_relative(g_library_root))),
                           false});
    }
    OwnedMenu menu = build_popup_menu(targets);
    POINT cursor{};
    GetCursorPos(&cursor);
    int const chosen = track_popup_menu(menu.get(), cursor, TPM_RETURNCMD | TPM_NONOTIFY);
    menu.reset();
    // The menu ran its own message loop, so the selection is read afresh and the chosen id is
    // checked against the current number of platforms before it is used as an index.
    std::optional<GameSelection> selection = selected_game();
    if (chosen <= 0 || static_cast<std::size_t>(chosen) > g_platforms.size() || !selection) {
        return;
    }
    std::size_t const target = static_cast<std::size_t>(chosen) - 1;
    std::string const question =
        transfer_question(game_name(*selection->platform, selection->game), platform_name(g_platforms[target]));
    if (ask_message_box(question, "移动到其他平台", MB_ICONQUESTION | MB_OKCANCEL) != IDOK) {
        return;
    }
    // The whole list is copied because the transfer involves two platforms; source and target are
    // passed as indexes into that copy, which keeps the order of g_platforms.
    run_task(Command::transfer_game,
             [documents = std::vector<vorn::Document>(g_platforms.begin(), g_platforms.end()),
              platform = static_cast<std::size_t>(g_selected_platform), game = selection->game, target,
              session = g_session, context = window_task_context()](TaskResult& result) mutable {
                 tasks::transfer_game_task(std::move(documents), platform, game, target, session, context, result);
             });
}

void new_platform() {
    // A new platform needs a library folder to be created in, but no selected platform, so this
    // also works in an empty library.
    if (g_library_root.empty() || !commit_edits(true)) {
        return;
    }
    std::string const name = ask_platform_name();
    if (name.empty()) {
        return;
    }
    // Nothing is moved out of the captures, so this lambda, unlike the others, need not be
    // mutable.
    run_task(Command::new_platform, [root = g_library_root, name, session = g_session](TaskResult& result) {
        tasks::create_platform_task(root, name, session, result);
    });
}

void delete_selected_game() {
    if (!commit_edits(true)) {
        return;
    }
    std::optional<GameSelection> selection = selected_game();
    if (!selection) {
        return;
    }
    if (ask_message_box(delete_game_question(game_name(*selection->platform, selection->game)), "Dalvane",
                        MB_DEFBUTTON2 | MB_ICONQUESTION | MB_YESNO) != IDYES) {
        return;
    }
    run_task(Command::delete_game,
             [document = vorn::Document(*selection->platform), game = selection->game, session = g_session](
                 TaskResult& result) mutable { tasks::delete_game_task(std::move(document), game, session, result); });
}

void scan_missing_rom_games() {
    if (g_task_running || selected_platform() == nullptr || !commit_edits(true)) {
        return;
    }
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr) {
        return;
    }
    run_task(Command::scan_missing_roms,
             [document = vorn::Document(*platform), session = g_session](TaskResult& result) mutable {
                 tasks::scan_missing_roms_task(std::move(document), session, result);
             });
}

void confirm_remove_missing_rom_games(TaskResult const& result) {
    // A result without a document is handled like one without missing games, which also makes the
    // front() below valid.
    if (result.missing_games.empty() || result.documents.empty()) {
        set_status_text(g_status_label, "当前平台没有缺失 ROM 的游戏");
        ask_message_box("当前平台没有缺失 ROM 的游戏。", "批量移除", MB_ICONINFORMATION);
        return;
    }
    // The removal uses the document that came with the scan, not the current selection, because
    // the indexes in missing_games refer to that document's games.
    vorn::Document document(result.documents.front());
    std::vector<MissingRomLine> lines;
    lines.reserve(result.missing_games.size());
    for (std::uint64_t index : result.missing_games) {
        toml::table const* game = index < game_count(document) ? game_table(document, index) : nullptr;
        if (game != nullptr) {
            lines.push_back({string_field(*game, "name"), string_field(*game, "file")});
        }
    }
    std::string const instruction = missing_rom_instruction(platform_name(document), result.missing_games.size());
    std::string const list = missing_rom_list(lines);
    // TASKDIALOGCONFIG stores only pointers to its texts, so the wide strings are named locals
    // that live until the dialog has closed; c_str() of a temporary would be left dangling.
    std::wstring const wide_instruction = widen_utf8(instruction);
    std::wstring const wide_content = widen_utf8(missing_rom_content);
    std::wstring const wide_list = widen_utf8(list);
    // The custom buttons reuse standard ids, so one comparison with IDYES serves both this dialog
    // and the message box below. Closing the dialog with Escape also returns IDCANCEL.
    TASKDIALOG_BUTTON const buttons[] = {{IDYES, L"移除游戏并清理媒体"}, {IDCANCEL, L"取消"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = g_main_window;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = L"批量移除缺失 ROM 的游戏";
    config.pszMainInstruction = wide_instruction.c_str();
    config.pszContent = wide_content.c_str();
    config.pszExpandedInformation = wide_list.c_str();
    config.pszCollapsedControlText = L"查看游戏名单";
    config.pszExpandedControlText = L"收起游戏名单";
    // Must equal the number of entries in the buttons array.
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = IDCANCEL;
    TaskDialogAnswer const answer = show_task_dialog(config);
    int button = answer.button;
    // If the task dialog cannot be shown, a plain message box asks instead. It has no expandable
    // part, so the list of games is appended to its text, and No is its default.
    if (FAILED(answer.result)) {
        button = ask_message_box(std::string(missing_rom_content) + "\n\n" + list, instruction,
                                 MB_DEFBUTTON2 | MB_ICONQUESTION | MB_YESNO);
    }
    if (button != IDYES) {
        set_status_text(g_status_label, "已取消批量移除");
        return;
    }
    // The list of indexes is copied because result is only a reference to the scan's outcome; the
    // task writes to a separate result of its own, removal.
    run_task(Command::remove_missing_roms, [document = std::move(document), listed = result.missing_games,
                                            session = g_session](TaskResult& removal) mutable {
        tasks::remove_missing_roms_task(std::move(document), listed, session, removal);
    });
}

// The return value says whether the id is known, not whether anything happened: a handler that
// stops at its checks still yields true. Only an id without a case gives false.
bool dispatch_command(int id) {
    switch (id) {
    case id_bind_library:
        // The commit stands here because this case has no handler in between; the folder dialog
        // does not open if the edits cannot be committed.
        if (commit_edits(true)) {
            choose_library_folder();
        }
        return true;
    case id_new_platform: new_platform(); return true;
    case id_add_games: choose_game_files(); return true;
    case id_delete_game: delete_selected_game(); return true;
    case id_set_cover: choose_media_file(false); return true;
    case id_set_video: choose_media_file(true); return true;
    case id_library_menu: show_library_menu(); return true;
    case id_import_package: import_package(); return true;
    case id_delete_platform: delete_selected_platform(); return true;
    case id_game_up: move_selected_game(-1); return true;
    case id_game_down: move_selected_game(1); return true;
    case id_transfer_game: transfer_selected_game(); return true;
    case id_platform_up: move_selected_platform(-1); return true;
    case id_platform_down: move_selected_platform(1); return true;
    case id_platform_menu: show_action_menu(id_platform_menu, true); return true;
    case id_game_menu: show_action_menu(id_game_menu, false); return true;
    case id_scan_missing_roms: scan_missing_rom_games(); return true;
    case id_replace_rom: replace_selected_rom(); return true;
    default: return false;
    }
}

} // namespace vorn::ui
