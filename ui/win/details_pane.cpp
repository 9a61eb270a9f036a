/*
 * Moves the settings of the selected platform and game between the configuration documents and the
 * edit fields, and saves what was typed. Loading fills the fields and records their texts as the
 * committed state; typing marks the pane dirty and arms the autosave timer; a commit compares the
 * fields with the committed texts, edits and writes the document, and then refreshes row, labels
 * and title. The page shown is held in globals that the update functions read, so those must be
 * set before the updates run. A commit that fails keeps the typed text in the fields and the pane
 * dirty.
 */
#include "ui/win/details_pane.hpp"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/media.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "device/session.hpp"
#include "launch/catalogue.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/errors.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/menus.hpp"
#include "ui/win/platform_save.hpp"
#include "ui/win/status_jobs.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/themed_controls.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"
#include "ui/window_texts.hpp"

namespace vorn::ui {

// Field texts by control id as of the last load or commit; a commit finds the edits by comparing
// with these.
FieldTexts g_committed_texts;
// Index in the launch mode list: 0 leaves the launch field empty, 1 picks an emulator and core, 2
// is a command typed by hand.
int g_launch_mode = 0;
// The tip last sent for each field, kept so that unchanged tips are not sent again.
std::map<int, std::wstring> g_path_tips;

namespace faults {
// If set, runs once the edits are on disk. What it throws is handled as a failure after the save,
// not as a failed save.
std::function<void()> after_commit_saved;
} // namespace faults

namespace {

// The fields a commit reads from the screen. File names and positions are shown only.
constexpr int editable_fields[] = {id_game_name, id_description, id_game_launch, id_platform_name, id_platform_launch};

// Set while a commit runs. A warning box inside it runs a modal loop in which timer 1 and posted
// commands still arrive; none of them may start a second commit of the same edits meanwhile.
bool g_committing = false;

// `g_updating_lists` for the life of a scope, as the caller had it afterwards.
class UpdatingFields {
public:
    // Remembering the earlier value lets scopes nest: the end of an inner one leaves the flag set
    // for the outer one.
    UpdatingFields() : previous_(g_updating_lists) { g_updating_lists = true; }
    ~UpdatingFields() { g_updating_lists = previous_; }
    UpdatingFields(UpdatingFields const&) = delete;
    UpdatingFields& operator=(UpdatingFields const&) = delete;

private:
    bool previous_;
};

void set_field(int id, std::string const& text) {
    set_status_text(control(id), text);
}

// The pointer leads into g_platforms and is good only until that list changes.
vorn::Document* selected_platform_for_edit() {
    if (g_selected_platform < 0 || static_cast<std::size_t>(g_selected_platform) >= g_platforms.size()) {
        return nullptr;
    }
    return &g_platforms[static_cast<std::size_t>(g_selected_platform)];
}

GameRow const* selected_row() {
    StatusTable const* table = current_status_table();
    // A negative g_selected_game becomes a huge number in the cast, so the bound refuses it as
    // well.
    if (table == nullptr || selected_game_table() == nullptr ||
        static_cast<std::size_t>(g_selected_game) >= table->rows.size()) {
        return nullptr;
    }
    return &table->rows[static_cast<std::size_t>(g_selected_game)];
}

// The platform settings have a launch flag of their own; on the game's pages the launch tab is
// number 2.
bool launch_page_shown() {
    return g_platform_settings_shown ? g_platform_launch_tab : g_detail_tab == 2;
}

// One set of launch controls serves both pages, and this names the text field behind them.
int launch_field() {
    return g_platform_settings_shown ? id_platform_launch : id_game_launch;
}

int combo_selection(int id) {
    LRESULT selection = SendMessageW(control(id), CB_GETCURSEL, 0, 0);
    return selection == CB_ERR ? -1 : static_cast<int>(selection);
}

void select_combo_item(int id, int item) {
    // Leaves a combo box alone that already shows the item.
    if (combo_selection(id) != item) {
        SendMessageW(control(id), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }
}

// The full path of a file of the selected platform as the user sees it: on a bound handheld the
// bound folder's name and the file's place below it, locally the platform folder joined with it.
std::string shown_full_path(vorn::Document const& platform, std::string const& path) {
    if (g_session) {
        return handheld_full_path(narrow_utf16(g_session->display_name), g_library_root, platform.root, path);
    }
    // make_preferred turns forward slashes from the configuration into the backslashes users
    // expect on Windows.
    std::filesystem::path full = platform.root / utf8_path(path);
    return narrow_utf16(full.make_preferred().native());
}

// Puts `text` on the clipboard as Unicode text. The block belongs to the clipboard once it took
// it; on every other path it is freed here, and the clipboard is closed on every path.
void put_on_clipboard(std::wstring const& text) {
    // The terminating null is part of the data: a text of 3 characters takes (3 + 1) × 2 = 8
    // bytes.
    std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    OwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!block) {
        throw Error("CLIPBOARD", "无法分配剪贴板数据");
    }
    void* target = GlobalLock(block.get());
    if (target == nullptr) {
        throw Error("CLIPBOARD", "无法复制文件路径");
    }
    std::memcpy(target, text.c_str(), bytes);
    // The block has to be unlocked before the clipboard receives it.
    GlobalUnlock(block.get());
    if (!OpenClipboard(g_main_window)) {
        throw Error("CLIPBOARD", "剪贴板正在使用，请重试");
    }
    // Declared only after the clipboard was opened, so a failed open is not followed by a close.
    struct Close {
        ~Close() { CloseClipboard(); }
    } close;
    // Emptying makes this window the owner and has to precede the new data; if it fails, nothing
    // is set and the block stays ours.
    if (!EmptyClipboard() || SetClipboardData(CF_UNICODETEXT, block.get()) == nullptr) {
        throw Error("CLIPBOARD", "无法复制文件路径");
    }
    block.release();
}

// Gives the edited document its text before the edit again, after a save that failed.
void restore_text(vorn::Document& document, std::string&& text, bool dirty) {
    // Parsing comes first because it can throw; the document is then still as it was, and the text
    // has not been moved from.
    document.table = parse_config_text(text);
    document.text = std::move(text);
    document.dirty = dirty;
}

// A commit changes nothing of the layout but the two buttons that typing showed: they go as they
// came, without a layout pass and the repaint of the whole window that follows a change of it
// (under Wine that pass is a tenth of an autosave of a large configuration).
void hide_edit_buttons() {
    for (int id : {id_undo_edits, id_save_now}) {
        HWND button = control(id);
        if (button != nullptr && IsWindowVisible(button)) {
            ShowWindow(button, SW_HIDE);
        }
    }
}

// What a commit does once the edits are saved.
void finish_commit(CommitPlan const& plan, bool game_edited) {
    if (faults::after_commit_saved) {
        faults::after_commit_saved();
    }
    vorn::Document const* platform = selected_platform();
    if (platform == nullptr) {
        return;
    }
    // Only a new name changes the row. Other edits skip the row refresh and the new status check.
    if (game_edited && plan.game_renamed) {
        if (StatusTable* table = current_status_table()) {
            auto game = static_cast<std::uint64_t>(g_selected_game);
            refresh_renamed_row(*table, game, *game_table(*platform, game), platform->root);
            ++g_rows_version;
            // This game is checked first.
            submit_status_job(platform, table, g_selected_game);
            int row = row_of_game(g_selected_game);
            invalidate_list_rows(row, row);
        }
        show_media_labels();
    }
    request_preview_cover();
    update_title();
    set_status_text(g_status_label, autosaved_text(g_session != nullptr));
    // The refresh is posted, so it is handled from the message loop and not in the middle of this
    // commit.
    if (commit_posts_refresh(plan.platform_renamed, g_filter_rebuild_pending, current_status_table())) {
        PostMessageW(g_main_window, WM_APP + app_platforms_changed, 0, 0);
    } else {
        hide_edit_buttons();
    }
    update_command_states();
    update_detail_texts();
}

void open_platform_settings(bool launch_tab) {
    // The commit runs while the game's fields are still shown. If it fails, the page stays, with
    // the typed text in view.
    if (selected_platform() == nullptr || !commit_edits(true)) {
        return;
    }
    g_platform_launch_tab = launch_tab;
    // The 0 is not stored for a platform page, so the game's last tab is still known on the way
    // back.
    select_detail_tab(0, true);
    HWND target = control(launch_tab ? id_launch_mode : id_platform_name);
    SetFocus(target);
    if (!launch_tab) {
        SendMessageW(target, EM_SETSEL, 0, -1);
    }
}

void on_tab(int id) {
    // On the platform page anything but the launch tab means the basic one.
    if (g_platform_settings_shown) {
        g_platform_launch_tab = id == id_tab_launch;
        sync_launch_controls();
        update_detail_texts();
        layout_main_window(false);
    } else {
        // Needs consecutive ids that start with the basic tab; the launch tab must come out as 2,
        // the number launch_page_shown tests for.
        select_detail_tab(id - id_tab_basic, false);
    }
}

void focus_game_name(bool select_all) {
    HWND name = control(id_game_name);
    SetFocus(name);
    if (select_all) {
        SendMessageW(name, EM_SETSEL, 0, -1);
    }
}

} // namespace

// Multi-line edits hold line ends as carriage return and line feed. Only the line feed is kept, so
// texts compare equal regardless of that difference.
std::string field_text(int id) {
    return without_carriage_returns(window_text_utf8(control(id)));
}

// Fills the pane from the documents and drops whatever was typed, which is also how undoing works.
void load_detail_fields() {
    {
        // Notifications arrive while the fields are being written; the flag lets their handlers
        // tell these writes from typing.
        UpdatingFields updating;
        vorn::Document const* platform = selected_platform();
        toml::table const* game = selected_game_table();
        // Clears only what will not be filled below: all fields without a platform, those before
        // id_platform_name without a game, none with both. This depends on the game's field ids
        // coming before the platform's.
        int kept_from = platform == nullptr ? last_field_id + 1 : game == nullptr ? id_platform_name : first_field_id;
        for (int id = first_field_id; id < kept_from; ++id) {
            set_field(id, "");
        }
        if (platform != nullptr) {
            set_field(id_platform_name, string_field(platform->table, "platform"));
            set_field(id_platform_launch, string_field(platform->table, "launch"));
            // Positions are shown from 1, so index 0 reads as 1.
            set_field(id_platform_position, std::to_string(g_selected_platform + 1));
        }
        if (game != nullptr) {
            set_field(id_game_name, string_field(*game, "name"));
            set_field(id_rom_file, string_field(*game, "file"));
            set_field(id_description, string_field(*game, "description"));
            set_field(id_game_launch, string_field(*game, "launch"));
            GameRow const* row = selected_row();
            set_text_if_changed(control(id_game_position), row != nullptr ? row->position_text : std::wstring());
            // show_media_labels returns early without a row and would leave the last game's files
            // on show.
            if (row == nullptr) {
                set_field(id_cover_file, "");
                set_field(id_video_file, "");
            }
            show_media_labels();
        }
        g_committed_texts.clear();
        // Read back from the controls, not from the configuration. A control may hold a text
        // slightly differently, and an untouched field must not look edited.
        for (int id = first_field_id; id <= last_field_id; ++id) {
            g_committed_texts[id] = field_text(id);
        }
        g_dirty = false;
        g_save_failed = false;
    }
    sync_launch_controls();
    request_preview_cover();
    update_command_states();
    update_title();
    update_detail_texts();
}

// True means there is nothing left to save, so the caller may leave the page; false means the
// edits are still open or another commit is running. `show_box` adds a modal box to the status
// line.
bool commit_edits(bool show_box) {
    if (g_committing) {
        return false;
    }
    vorn::Document* platform = selected_platform_for_edit();
    if (platform == nullptr || !g_dirty) {
        return true;
    }
    g_committing = true;
    struct Done {
        ~Done() { g_committing = false; }
    } done;

    FieldTexts shown;
    for (int id : editable_fields) {
        shown[id] = field_text(id);
    }
    // Works on texts captured before any change, so the plan does not depend on what the controls
    // show later.
    CommitPlan plan = plan_commit(g_committed_texts, shown);
    bool game = selected_game_table() != nullptr;

    // The edit is made on the platform's own document: an edit that fails leaves it as it was, and
    // a save that fails gets the text before the edit back, so that the document in the list is
    // the one on disk either way. (A copy to work on would parse the whole configuration once more
    // on every autosave.)
    std::string before;
    bool replaced = false;
    bool was_dirty = platform->dirty;
    try {
        EditSet edits;
        if (!plan.platform.empty()) {
            // Key -1 stands for the platform's own settings; games use their index.
            edits[-1] = plan.platform;
        }
        if (game && !plan.game.empty()) {
            edits[g_selected_game] = plan.game;
        }
        replaced = edit_games(*platform, edits, &before);
        // Edits that come to nothing on a document without unsaved changes cause no write.
        if (platform->dirty) {
            save_platform_document(*platform);
        }
    } catch (std::exception const& error) {
        std::string text = "未保存：" + exception_text(error);
        try {
            // A handheld that took the new configuration but left its clean-up undone keeps the
            // saved document: the next commit finds nothing to change and clears the pane.
            if (replaced && platform->dirty) {
                restore_text(*platform, std::move(before), was_dirty);
            }
        } catch (std::exception const&) {
            // Only an allocation can fail here: the edited text stays, unsaved and dirty.
        }
        // g_dirty stays set, so the next commit tries the same edits again.
        g_save_failed = true;
        update_save_indicator();
        // Set before the box opens, since the main window stays in view behind it.
        set_status_text(g_status_label, text);
        if (show_box) {
            show_error_box(text);
        }
        return false;
    }

    // The edits are saved: from here on the pane is clean, whatever the steps below meet.
    g_committed_texts = std::move(plan.committed);
    g_dirty = false;
    g_save_failed = false;
    // A commit may come from a button or a change of page while the timer is still running; its
    // job is done now.
    KillTimer(g_main_window, timer_autosave);
    try {
        finish_commit(plan, game);
    } catch (std::exception const& error) {
        // The edits are on disk, so trouble in the refresh is reported but the commit still counts
        // as done.
        show_error_box(exception_text(error));
        try {
            update_title();
            update_command_states();
        } catch (std::exception const&) {
            // The title and indicator catch up at the next change.
        }
    }
    return true;
}

// Commits the fields first and then writes each document that still has unsaved changes. It stops
// at the first failure; documents written before that stay written.
bool save_now() {
    if (!commit_edits(true)) {
        return false;
    }
    for (vorn::Document& document : g_platforms) {
        if (!document.dirty) {
            continue;
        }
        try {
            save_platform_document(document);
        } catch (std::exception const& error) {
            show_error_box(exception_text(error));
            return false;
        }
    }
    g_dirty = false;
    // The current game is passed along so that the refresh can keep it selected; with no platform
    // selected the path is empty.
    refresh_platform_list(selected_platform_root().value_or(std::filesystem::path()), g_selected_game, false, false);
    update_title();
    set_status_text(g_status_label, "配置已保存");
    return true;
}

// Goes back to the documents as they are now, so edits that autosave has already committed are not
// taken back. The timer is stopped first, as there will be nothing left to save.
void undo_edits() {
    KillTimer(g_main_window, timer_autosave);
    load_detail_fields();
    layout_main_window(false);
    set_status_text(g_status_label, "已撤销尚未保存的编辑");
}

// Does not commit; a caller leaving edited fields does that beforehand. Both page variables are
// set first because the calls after them read them.
void select_detail_tab(int tab, bool platform_page) {
    g_platform_settings_shown = platform_page;
    if (!platform_page) {
        // Kept unchanged while the platform settings are up, so that callers can return to the tab
        // last used.
        g_detail_tab = tab;
    }
    sync_launch_controls();
    update_detail_texts();
    update_command_states();
    request_preview_cover();
    layout_main_window(false);
}

// The launch text decides what the combo boxes show, not the other way round. While another page
// is up nothing is done; select_detail_tab calls this again when the page appears.
void sync_launch_controls() {
    if (!launch_page_shown()) {
        return;
    }
    std::string text = field_text(launch_field());
    LaunchView view = launch_view(text);
    g_launch_mode = view.mode;
    HWND modes = control(id_launch_mode);
    std::wstring first = widen_utf8(launch_mode_first_item(g_platform_settings_shown));
    // The list is filled at first use. Later only its first item differs between the game and the
    // platform page and is exchanged.
    if (SendMessageW(modes, CB_GETCOUNT, 0, 0) <= 0) {
        for (wchar_t const* item : {first.c_str(), L"选择模拟器和核心", L"进阶 · 自定义启动指令"}) {
            SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
    } else if (combo_item_text(modes, 0) != first) {
        SendMessageW(modes, CB_DELETESTRING, 0, 0);
        SendMessageW(modes, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
    }
    // Comes after the exchange above, because deleting the selected item leaves the combo box
    // without a selection.
    select_combo_item(id_launch_mode, view.mode);
    select_combo_item(id_emulator, view.emulator_item);
    select_combo_item(id_core, view.core_item);
    set_field(id_launch_description, describe_launch(text));
}

void apply_launch_choice(int id) {
    // Writing the launch field counts as typing. A multi-line edit sends no change notification
    // for a text set by the program, so the edit is started here.
    HWND field = control(launch_field());
    auto write_field = [field](std::wstring const& text) {
        // Picking what the field already says does not make the pane dirty.
        if (set_text_if_changed(field, text)) {
            on_detail_edit_started();
        }
    };
    if (id == id_launch_mode) {
        // No selection is reported as -1 and is treated as mode 0.
        g_launch_mode = std::max(combo_selection(id_launch_mode), 0);
        if (g_launch_mode == 0) {
            write_field(L"");
        } else if (g_launch_mode == 1) {
            // Mode 1 does not write yet: it shows which emulator and core the present text stands
            // for, and the text changes once one is picked. Mode 2 leaves the text for the user to
            // edit.
            std::string text = field_text(launch_field());
            LaunchView view = launch_view(text);
            select_combo_item(id_emulator, view.emulator_item);
            select_combo_item(id_core, view.core_item);
            set_field(id_launch_description, catalogue_mode_description(text));
        }
    } else {
        LaunchPick pick = pick_launch(combo_selection(id_emulator), combo_selection(id_core));
        // A choice that yields no command leaves the field alone and only updates the description.
        if (pick.command) {
            write_field(widen_utf8(*pick.command));
        }
        set_field(id_launch_description, pick.description);
    }
    // sync_launch_controls is not called here. It takes the mode from the text, which modes 1 and
    // 2 have not changed, and could set the user's choice back.
    update_detail_texts();
    layout_main_window(false);
}

void update_detail_texts() {
    update_path_tooltips();
    vorn::Document const* platform = selected_platform();
    toml::table const* game = selected_game_table();
    DetailTextInputs in;
    in.platform_selected = platform != nullptr;
    in.game_selected = game != nullptr;
    in.platform_page = g_platform_settings_shown;
    in.platform_launch_tab = g_platform_launch_tab;
    in.detail_tab = g_detail_tab;
    in.launch_mode = g_launch_mode;
    in.handheld_bound = g_session != nullptr;
    if (platform != nullptr) {
        in.platform_name = string_field(platform->table, "platform");
        in.platform_launch = string_field(platform->table, "launch");
    }
    if (game != nullptr) {
        in.game_name = string_field(*game, "name");
    }
    DetailTexts texts = detail_texts(in);
    set_field(id_details_kicker, texts.kicker);
    set_field(id_details_heading, texts.heading);
    set_field(id_details_hint, texts.hint);
    // The line is read on the strength of the note alone, so the two have to be supplied together.
    if (texts.platform_default_note) {
        set_field(id_platform_default_text, *texts.platform_default_note);
        set_field(id_platform_default_line, *texts.platform_default_line);
    }
    update_save_indicator();
}

void show_media_labels() {
    GameRow const* row = selected_row();
    if (row == nullptr) {
        return;
    }
    // An empty status means the game's files have not been checked, and the labels are worded
    // accordingly.
    bool known = !row->status.empty();
    set_field(id_cover_file, media_label_text(row->cover, known));
    set_field(id_video_file, media_label_text(row->video, known));
    // These labels are written by the program, so the committed texts follow at once and they do
    // not count as edits.
    g_committed_texts[id_cover_file] = field_text(id_cover_file);
    g_committed_texts[id_video_file] = field_text(id_video_file);
}

void update_path_tooltips() {
    vorn::Document const* platform = selected_platform();
    toml::table const* game = selected_game_table();
    GameRow const* row = selected_row();
    if (platform == nullptr || game == nullptr || row == nullptr || g_tooltip == nullptr) {
        return;
    }
    std::pair<int, std::string> const files[] = {
        {id_rom_file, string_field(*game, "file")},
        {id_cover_file, row->cover},
        {id_video_file, row->video},
    };
    for (auto const& [id, path] : files) {
        std::string full = path.empty() ? std::string() : shown_full_path(*platform, path);
        std::wstring tip = widen_utf8(path_tip_text(full));
        auto known = g_path_tips.find(id);
        if (known != g_path_tips.end() && known->second == tip) {
            continue;
        }
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.uFlags = TTF_IDISHWND;
        info.hwnd = g_main_window;
        // With TTF_IDISHWND the tool is identified by the window handle of its control, not by a
        // number.
        info.uId = reinterpret_cast<UINT_PTR>(control(id));
        info.lpszText = tip.data();
        SendMessageW(g_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
        // Moved only after the message has been sent, since the message reads the text through
        // lpszText.
        g_path_tips[id] = std::move(tip);
    }
}

void copy_full_path(int id) {
    vorn::Document const* platform = selected_platform();
    toml::table const* game = selected_game_table();
    if (platform == nullptr || game == nullptr) {
        return;
    }
    std::string path = id == id_rom_file
                           ? string_field(*game, "file")
                           : media_path(*platform, static_cast<std::uint64_t>(g_selected_game), id == id_video_file);
    if (path.empty()) {
        return;
    }
    std::wstring full;
    // On a handheld the path is a name for the user to read and is built as text; a local one is
    // resolved against the platform folder.
    if (g_session) {
        full = widen_utf8(shown_full_path(*platform, path));
    } else {
        full = resolve_in_root(platform->root, path, false).make_preferred().native();
    }
    // Throws when the clipboard cannot be used, so the message below appears only after a copy
    // that worked.
    put_on_clipboard(full);
    set_status_text(g_status_label, "完整文件路径已复制");
}

void on_autosave_timer() {
    HWND focused = GetFocus();
    // The property marks a focused field in which text is still being composed; the decision below
    // takes it into account.
    bool composing = focused != nullptr && GetPropW(focused, L"VornComposing") != nullptr;
    AutosaveStep step = autosave_step(composing, g_task_running, g_dirty);
    if (step == AutosaveStep::rearm) {
        // Setting a timer with the same id restarts it with the full delay.
        SetTimer(g_main_window, timer_autosave, autosave_delay_ms, nullptr);
        return;
    }
    // Stopped before the commit: a failed save is then not repeated at every interval, and the
    // next edit arms the timer again.
    KillTimer(g_main_window, timer_autosave);
    if (step == AutosaveStep::commit && commit_edits(false)) {
        set_status_text(g_status_label, autosaved_text(g_session != nullptr));
    }
}

void on_platforms_changed() {
    std::optional<std::filesystem::path> root = selected_platform_root();
    // The message was posted earlier, and typing, a task or a lost selection may have come in
    // between, so the conditions are tested on arrival.
    if (!refresh_after_commit_due(g_dirty, g_task_running, root.has_value())) {
        return;
    }
    refresh_platform_list(*root, g_selected_game, false, false);
    set_status_text(g_status_label, autosaved_text(g_session != nullptr));
}

void on_detail_edit_started() {
    g_dirty = true;
    g_save_failed = false;
    // Each call starts the delay anew, so the save comes only after a pause in typing.
    SetTimer(g_main_window, timer_autosave, autosave_delay_ms, nullptr);
    set_status_text(g_status_label, "编辑中 · 停止输入后自动保存");
    update_title();
    update_command_states();
    // Shown directly, without a layout pass, and without activation, so the caret stays in the
    // field being typed in.
    ShowWindow(control(id_undo_edits), SW_SHOWNA);
    ShowWindow(control(id_save_now), SW_SHOWNA);
}

// True means the command belongs to this pane, whether or not it succeeded; a failed save returns
// true as well.
bool on_detail_command(int id) {
    switch (id) {
    case id_save_now: save_now(); return true;
    case id_undo_edits: undo_edits(); return true;
    case id_platform_settings:
    case id_edit_default: open_platform_settings(id == id_edit_default); return true;
    case id_tab_basic:
    case id_tab_media:
    case id_tab_launch: on_tab(id); return true;
    case id_rename_game:
        if (game_is_selected()) {
            select_detail_tab(0, false);
            focus_game_name(true);
        }
        return true;
    default: return false;
    }
}

void on_game_list_double_click() {
    if (game_is_selected()) {
        select_detail_tab(0, false);
        focus_game_name(false);
    }
}

void on_game_list_click(int item) {
    // A click on empty space gives a negative item. With the platform settings open, a click on a
    // game leads back to its last tab, unless the commit fails.
    if (item >= 0 && g_platform_settings_shown && commit_edits(true)) {
        select_detail_tab(g_detail_tab, false);
    }
}

bool on_file_field_context_menu(HWND source, LPARAM point) {
    // Only direct children of the main window count; any other source gives 0 and is refused
    // below.
    int id = source != nullptr && GetParent(source) == g_main_window ? GetDlgCtrlID(source) : 0;
    int item = id == id_rom_file     ? id_copy_rom_path
               : id == id_cover_file ? id_copy_cover_path
               : id == id_video_file ? id_copy_video_path
                                     : 0;
    if (item == 0 || !game_is_selected()) {
        return false;
    }
    POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    // Both coordinates are -1 when the menu was called from the keyboard; it then opens at the
    // field's top left corner.
    if (at.x == -1 && at.y == -1) {
        RECT r{};
        GetWindowRect(source, &r);
        at = {r.left, r.top};
    }
    OwnedMenu menu = build_popup_menu({{item, "复制完整路径", false}});
    // TPM_RETURNCMD hands back the chosen id instead of sending a command. A dismissed menu gives
    // 0, which matches no item, but the request still counts as handled.
    int const chosen = track_popup_menu(menu.get(), at, TPM_RETURNCMD | TPM_RIGHTBUTTON);
    menu.reset();
    if (chosen == item) {
        copy_full_path(id);
    }
    return true;
}

void forget_detail_state() {
    g_committed_texts.clear();
    // With the remembered tips gone, the next update sends each tip again.
    g_path_tips.clear();
    g_launch_mode = 0;
    g_committing = false;
}

} // namespace vorn::ui
