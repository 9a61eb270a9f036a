// The details pane and the file-status check in the real main window over a library of the
// test's own: loading the fields, the autosave and its failures, undo, the tabs and the launch
// controls, copying a path, and the statuses in the rows.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/edit.hpp"
#include "core/text.hpp"
#include "device/open.hpp"
#include "device/session.hpp"
#include "device/testing/folder_storage.hpp"
#include "launch/catalogue.hpp"
#include "library/discovery.hpp"
#include "tests/support/catalogue_rows.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/dialogs.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/menus.hpp"
#include "ui/win/platform_save.hpp"
#include "ui/win/status_jobs.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/themed_controls.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {
namespace {

using window_testing::cell;
using window_testing::command;
using window_testing::list_rows;
using window_testing::pump;
using window_testing::pump_for;
using window_testing::pump_until;
using window_testing::select_platform;
using window_testing::statuses_known;
using window_testing::text_of;
using window_testing::visible;
using window_testing::WarningBoxWatcher;

namespace fs = std::filesystem;
using vorn::testing::read_file;
using vorn::testing::write_file;

constexpr char gba_config[] = "# 我的 GBA 收藏\n"
                              "format_version = 1\n"
                              "platform = \"Game Boy Advance\" # 平台名\n"
                              "sort = \"1\"\n"
                              "\n"
                              "[[games]]\n"
                              "name = \"甲\" # 第一款\n"
                              "file = \"a.gba\"\n"
                              "\n"
                              "[[games]]\n"
                              "name = \"乙\"\n"
                              "file = \"b.gba\"\n"
                              "\n"
                              "# 这一款的 ROM 不在了\n"
                              "[[games]]\n"
                              "name = \"丙\"\n"
                              "file = \"missing.gba\"\n";

int retroarch_row() {
    return vorn::testing::first_emulator_row(true);
}

int other_row() {
    return vorn::testing::first_emulator_row(false);
}

int combo_selection(int id) {
    return static_cast<int>(SendMessageW(control(id), CB_GETCURSEL, 0, 0));
}

// A choice in a combo box as the user makes it: the selection, then its notification.
void choose(int id, int item) {
    HWND combo = control(id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(g_main_window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Typing over the whole text of a field, which then says that it changed (a multi-line edit
// says nothing when its text is set).
void type(int id, wchar_t const* text) {
    HWND field = control(id);
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

std::wstring clipboard_text() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) {
        return L"(clipboard busy)";
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto const* chars = static_cast<wchar_t const*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void empty_clipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

class DetailsWindow : public window_testing::LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        write_file(library_ / "GBA/morvesk.toml", gba_config);
        write_file(library_ / "GBA/a.gba", "rom a");
        write_file(library_ / "GBA/b.gba", "rom b");
        write_file(library_ / "SFC/morvesk.toml", "platform = \"超级任天堂\"\nsort = \"2\"\n\n[[games]]\n"
                                                  "name = \"云\"\nfile = \"c.sfc\"\n");
        write_file(library_ / "SFC/c.sfc", "rom c");
        create_window();
        open_and_wait(library_.path());
        ASSERT_TRUE(pump_until(statuses_known));
    }
    void TearDown() override {
        device::faults::open_storage = nullptr;
        faults::after_commit_saved = nullptr;
        faults::after_status_worker_start = nullptr;
        faults::message_box = nullptr;
        faults::track_menu = nullptr;
        faults::choose_files = nullptr;
        LibraryWindowTest::TearDown();
    }

    std::string config() { return read_file(library_ / "GBA/morvesk.toml"); }

    // The first game's value of `key` in the configuration on disk (empty when absent).
    std::string saved_game_field(std::string const& key) {
        toml::table table = parse_config_text(config());
        return string_field(*table["games"][0].as_table(), key);
    }

    // A handheld of one platform "Nes" with the game "马力", bound and mirrored as the opening
    // leaves it, the game selected.
    void bind_handheld(fs::path const& handheld) {
        write_file(handheld / "Nes/morvesk.toml",
                   "platform = \"Nes\"\n\n[[games]]\nname = \"马力\"\nfile = \"m.nes\"\n");
        write_file(handheld / "Nes/m.nes", "rom");
        auto session = std::make_shared<device::Session>(device::IdList{0, 0}, L"掌机 · SD");
        {
            device::FolderStorage storage(handheld);
            session->library.open(storage, {});
        }
        g_session = session;
        g_library_root = session->library.root;
        g_platforms = vorn::discover_or_empty(g_library_root, {});
        ASSERT_EQ(g_platforms.size(), 1u);
        refresh_platform_list(g_platforms[0].root, 0, true, false);
    }

    std::wstring title_of(bool pending) {
        return L"Dalvane · " + root_.filename().wstring() + (pending ? L" · 待保存" : L"");
    }
};

TEST_F(DetailsWindow, AnEditIsSavedAfterThePauseWithTheRestOfTheFileAsItWas) {
    // The pane shows the selected game and its platform.
    ASSERT_EQ(g_selected_game, 0);
    EXPECT_EQ(text_of(control(id_game_name)), L"甲");
    EXPECT_EQ(text_of(control(id_rom_file)), L"a.gba");
    EXPECT_EQ(text_of(control(id_game_position)), L"1");
    EXPECT_EQ(text_of(control(id_cover_file)), L"尚未设置");
    EXPECT_EQ(text_of(control(id_platform_name)), L"Game Boy Advance");
    EXPECT_EQ(text_of(control(id_platform_position)), L"1");
    EXPECT_EQ(text_of(control(id_details_heading)), L"甲");
    EXPECT_EQ(text_of(control(id_details_kicker)), L"Game Boy Advance");
    EXPECT_EQ(text_of(control(id_save_state)), L"✓ 已保存");

    type(id_game_name, L"新名字");
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(text_of(control(id_save_state)), L"等待自动保存…");
    EXPECT_EQ(text_of(window_), title_of(true));
    EXPECT_EQ(text_of(g_status_label), L"编辑中 · 停止输入后自动保存");
    EXPECT_TRUE(visible(id_undo_edits));
    EXPECT_TRUE(visible(id_save_now));

    ASSERT_TRUE(pump_until([] { return !g_dirty; }));
    EXPECT_EQ(text_of(control(id_save_state)), L"✓ 已保存");
    EXPECT_EQ(text_of(window_), title_of(false));
    EXPECT_EQ(text_of(g_status_label), L"已自动保存到游戏库");
    EXPECT_FALSE(visible(id_undo_edits));

    // Only the name's value changed (and the game got its id); comments and the other games stay.
    std::string saved = config();
    EXPECT_NE(saved.find("# 我的 GBA 收藏\nformat_version = 1\nplatform = \"Game Boy Advance\" # 平台名\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("name = \"新名字\" # 第一款\n"), std::string::npos) << saved;
    std::string rest = std::string(gba_config).substr(std::string(gba_config).find("\n[[games]]\nname = \"乙\""));
    EXPECT_EQ(saved.substr(saved.size() - rest.size()), rest);
    EXPECT_EQ(saved_game_field("name"), "新名字");

    // The row and the heading follow; the renamed game is checked again and answered.
    EXPECT_EQ(cell(0, 0), L"新名字");
    EXPECT_EQ(text_of(control(id_details_heading)), L"新名字");
    ASSERT_TRUE(pump_until(statuses_known));
    EXPECT_EQ(cell(0, 2), L"就绪");
}

TEST_F(DetailsWindow, UndoBeforeThePauseLeavesTheFileUntouched) {
    std::string before = config();
    type(id_description, L"一行\r\n两行");
    ASSERT_TRUE(g_dirty);
    command(id_undo_edits);
    EXPECT_FALSE(g_dirty);
    EXPECT_EQ(text_of(control(id_description)), L"");
    EXPECT_EQ(text_of(g_status_label), L"已撤销尚未保存的编辑");
    EXPECT_EQ(text_of(control(id_save_state)), L"✓ 已保存");
    pump_for(1200);
    EXPECT_EQ(config(), before);

    // After the autosave, undo keeps what was saved.
    type(id_description, L"一行\r\n两行");
    ASSERT_TRUE(pump_until([] { return !g_dirty; }));
    EXPECT_EQ(saved_game_field("description"), "一行\n两行");
    command(id_undo_edits);
    EXPECT_EQ(text_of(control(id_description)), L"一行\r\n两行");
}

TEST_F(DetailsWindow, TheAnomalyFilterWaitsForTheStatusesAndListsTheMissingRom) {
    EXPECT_EQ(cell(2, 2), L"文件缺失");
    EXPECT_EQ(cell(0, 2), L"就绪");
    command(id_anomaly_filter);
    ASSERT_EQ(list_rows(), 1);
    EXPECT_EQ(cell(0, 0), L"丙");
    EXPECT_EQ(text_of(control(id_game_count)), L"1 / 3 款游戏");

    // Checked again from scratch: the filtered list stays empty until the last status arrives,
    // then it is rebuilt once.
    g_status_tables.clear();
    rebuild_rows(true, false);
    EXPECT_EQ(list_rows(), 0);
    EXPECT_EQ(current_status_table()->unknown_count, 3u);
    EXPECT_EQ(text_of(control(id_game_count)), L"0 / 3 款游戏 · 检查文件中");
    ASSERT_TRUE(pump_until([] { return list_rows() == 1; }));
    EXPECT_EQ(cell(0, 0), L"丙");
    EXPECT_EQ(text_of(control(id_game_count)), L"1 / 3 款游戏");
}

TEST_F(DetailsWindow, ARefusedNameKeepsTheTextAndBlocksLeavingThePlatform) {
    std::string before = config();
    type(id_game_name, L"");
    ASSERT_TRUE(pump_until([] { return g_save_failed; }));
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(text_of(control(id_save_state)), L"保存失败 · 请重试");
    EXPECT_EQ(text_of(g_status_label).rfind(L"未保存：", 0), 0u) << narrow_utf16(text_of(g_status_label));
    EXPECT_EQ(text_of(control(id_game_name)), L"");
    EXPECT_EQ(config(), before);
    EXPECT_EQ(g_platforms[0].text, before);
    EXPECT_EQ(string_field(*game_table(g_platforms[0], 0), "name"), "甲");

    // Another platform needs the commit first: the box says why and the platform stays.
    {
        WarningBoxWatcher watcher(20000);
        select_platform(1);
        EXPECT_EQ(watcher.title(), L"Dalvane");
        EXPECT_EQ(watcher.text().rfind(L"未保存：", 0), 0u) << narrow_utf16(watcher.text());
    }
    EXPECT_EQ(g_selected_platform, 0);
    EXPECT_EQ(SendMessageW(control(id_platform_list), LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(text_of(control(id_game_name)), L"");

    // Typing again clears the failure; Ctrl+S saves at once.
    type(id_game_name, L"甲二");
    EXPECT_FALSE(g_save_failed);
    EXPECT_EQ(text_of(control(id_save_state)), L"等待自动保存…");
    command(id_save_now);
    EXPECT_FALSE(g_dirty);
    EXPECT_EQ(text_of(g_status_label), L"配置已保存");
    EXPECT_EQ(saved_game_field("name"), "甲二");
}

TEST_F(DetailsWindow, EditsAreCommittedBeforeAnotherPlatformIsShown) {
    type(id_game_name, L"改名");
    select_platform(1);
    EXPECT_EQ(g_selected_platform, 1);
    EXPECT_FALSE(g_dirty);
    EXPECT_EQ(text_of(control(id_game_name)), L"云");
    EXPECT_EQ(text_of(control(id_platform_name)), L"超级任天堂");
    EXPECT_EQ(text_of(control(id_platform_position)), L"2");
    EXPECT_EQ(saved_game_field("name"), "改名");

    // Another game of the same platform: its fields, after the commit.
    select_platform(0);
    ASSERT_EQ(g_selected_game, 0);
    type(id_description, L"简介");
    ListView_SetItemState(control(id_game_list), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(g_selected_game, 1);
    EXPECT_EQ(text_of(control(id_game_name)), L"乙");
    EXPECT_EQ(text_of(control(id_description)), L"");
    EXPECT_EQ(saved_game_field("description"), "简介");
}

TEST_F(DetailsWindow, F2AndTheTabsReachTheirFields) {
    command(id_tab_media);
    EXPECT_EQ(g_detail_tab, 1);
    EXPECT_TRUE(visible(id_cover_file));
    EXPECT_FALSE(visible(id_game_name));
    EXPECT_EQ(text_of(control(id_details_hint)),
              L"通过更换按钮更新素材，路径由工具管理。\r\n右键文件信息可复制完整路径。");

    command(id_rename_game);
    EXPECT_EQ(g_detail_tab, 0);
    EXPECT_TRUE(visible(id_game_name));
    EXPECT_EQ(GetFocus(), control(id_game_name));
    DWORD start = 1;
    DWORD end = 0;
    SendMessageW(control(id_game_name), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);

    // The platform settings, and back to the game by a click in the list.
    command(id_platform_settings);
    EXPECT_TRUE(g_platform_settings_shown);
    EXPECT_EQ(GetFocus(), control(id_platform_name));
    EXPECT_EQ(text_of(control(id_details_kicker)), L"平台设置");
    EXPECT_EQ(text_of(control(id_details_heading)), L"Game Boy Advance");
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = control(id_game_list);
    click.hdr.idFrom = id_game_list;
    click.hdr.code = NM_CLICK;
    click.iItem = 0;
    SendMessageW(window_, WM_NOTIFY, id_game_list, reinterpret_cast<LPARAM>(&click));
    EXPECT_FALSE(g_platform_settings_shown);
    EXPECT_TRUE(visible(id_game_name));
}

TEST_F(DetailsWindow, DoubleClicksAndTheGameMenuReachTheirFields) {
    // A double click on a platform with an edit pending: the posted command saves the edit, then
    // opens the platform settings.
    type(id_game_name, L"新名");
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id_platform_list, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(control(id_platform_list)));
    EXPECT_FALSE(g_platform_settings_shown);
    pump();
    EXPECT_TRUE(g_platform_settings_shown);
    EXPECT_FALSE(g_dirty);
    EXPECT_EQ(saved_game_field("name"), "新名");
    EXPECT_EQ(GetFocus(), control(id_platform_name));

    // A double click on a game: its basic page, the focus in its name.
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = control(id_game_list);
    click.hdr.idFrom = id_game_list;
    click.hdr.code = NM_DBLCLK;
    click.iItem = 0;
    SendMessageW(window_, WM_NOTIFY, id_game_list, reinterpret_cast<LPARAM>(&click));
    EXPECT_FALSE(g_platform_settings_shown);
    EXPECT_EQ(g_detail_tab, 0);
    EXPECT_EQ(GetFocus(), control(id_game_name));

    // The game menu's "编辑游戏名称" is F2's command.
    command(id_tab_media);
    ASSERT_EQ(g_detail_tab, 1);
    SetFocus(control(id_game_list));
    faults::track_menu = [](HMENU, POINT) { return static_cast<int>(id_rename_game); };
    show_list_menu(false, POINT{0, 0});
    pump();
    EXPECT_EQ(g_detail_tab, 0);
    EXPECT_EQ(GetFocus(), control(id_game_name));
}

TEST_F(DetailsWindow, ACommandCommitsThePendingEditBeforeItsTask) {
    // Typed, and the move pressed before the pause: the task moves the game with its new name.
    type(id_game_name, L"新名");
    ASSERT_TRUE(g_dirty);
    command(id_game_down);
    EXPECT_FALSE(g_dirty);
    ASSERT_TRUE(pump_until([] { return !g_task_running; }));
    pump();
    EXPECT_EQ(text_of(g_status_label), L"游戏位置已调整并自动保存");
    // The first game keeps its place in the file with its new name, and its sort text puts it second.
    EXPECT_EQ(saved_game_field("name"), "新名");
    EXPECT_EQ(saved_game_field("sort"), "000002");
    EXPECT_EQ(cell(0, 0), L"乙");
    EXPECT_EQ(cell(1, 0), L"新名");
}

TEST_F(DetailsWindow, TheTransferSavesEveryWaitingPlatformBeforeItsMenu) {
    type(id_game_name, L"新名");
    int menus = 0;
    // The menu of target platforms, left without a choice.
    faults::track_menu = [&](HMENU, POINT) {
        ++menus;
        EXPECT_FALSE(g_dirty);
        return 0;
    };
    command(id_transfer_game);
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(g_dirty);
    EXPECT_FALSE(g_platforms[0].dirty);
    EXPECT_EQ(saved_game_field("name"), "新名");
    EXPECT_EQ(text_of(g_status_label), L"配置已保存");
    EXPECT_FALSE(g_task_running);
}

// An edit the commit refuses stops every starter before it asks anything: the warning box says
// why, and no question, menu, picker or task follows.
TEST_F(DetailsWindow, ARefusedEditStopsTheCommandsBeforeTheyAsk) {
    std::string const before = config();
    int asked = 0;
    faults::message_box = [&](std::wstring const&, std::wstring const&, UINT) {
        ++asked;
        return IDYES;
    };
    faults::track_menu = [&](HMENU, POINT) {
        ++asked;
        return 0;
    };
    faults::choose_files = [&](std::wstring const&, bool, FileKind) {
        ++asked;
        return std::vector<fs::path>();
    };
    type(id_game_name, L"");
    for (int id : {id_delete_game, id_transfer_game, id_game_down, id_set_cover, id_add_games, id_delete_platform}) {
        SCOPED_TRACE(id);
        WarningBoxWatcher watcher(20000);
        command(id);
        EXPECT_EQ(watcher.text().rfind(L"未保存：", 0), 0u) << narrow_utf16(watcher.text());
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(g_task_running);
    }
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(config(), before);
    EXPECT_EQ(list_rows(), 3);
}

TEST_F(DetailsWindow, TheLaunchControlsFollowTheCommandAndWriteIt) {
    int ra = retroarch_row();
    int other = other_row();
    command(id_tab_launch);
    HWND modes = control(id_launch_mode);
    ASSERT_EQ(SendMessageW(modes, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(combo_item_text(modes, 0), L"跟随平台默认");
    EXPECT_EQ(combo_item_text(modes, 2), L"进阶 · 自定义启动指令");
    EXPECT_EQ(combo_selection(id_launch_mode), 0);
    EXPECT_TRUE(visible(id_edit_default));
    EXPECT_EQ(text_of(control(id_platform_default_line)), widen_utf8("平台默认 · " + describe_launch("")));

    choose(id_launch_mode, 1);
    EXPECT_EQ(g_launch_mode, 1);
    EXPECT_TRUE(visible(id_emulator));
    EXPECT_EQ(text_of(control(id_launch_description)), L"请选择模拟器；完成选择后替换当前配置");
    EXPECT_FALSE(g_dirty);

    choose(id_emulator, other + 1);
    std::string plain = launch_command(other, -1);
    EXPECT_EQ(narrow_utf16(text_of(control(id_game_launch))), plain);
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(narrow_utf16(text_of(control(id_launch_description))), describe_launch(plain));
    EXPECT_FALSE(visible(id_core));

    // RetroArch without a core keeps the command; with one it writes it.
    choose(id_emulator, ra + 1);
    EXPECT_TRUE(visible(id_core));
    EXPECT_EQ(narrow_utf16(text_of(control(id_game_launch))), plain);
    EXPECT_EQ(text_of(control(id_launch_description)), L"完成选择后替换当前配置；原配置暂时保留");
    choose(id_core, 1);
    std::string with_core = launch_command(ra, 0);
    EXPECT_EQ(narrow_utf16(text_of(control(id_game_launch))), with_core);
    ASSERT_TRUE(pump_until([] { return !g_dirty; }));
    EXPECT_EQ(saved_game_field("launch"), with_core);

    // Shown again, the saved command is recognised.
    command(id_tab_basic);
    command(id_tab_launch);
    EXPECT_EQ(combo_selection(id_launch_mode), 1);
    EXPECT_EQ(combo_selection(id_emulator), ra + 1);
    EXPECT_EQ(combo_selection(id_core), 1);

    // Mode 0 empties the field: the game follows the platform again.
    choose(id_launch_mode, 0);
    EXPECT_EQ(text_of(control(id_game_launch)), L"");
    ASSERT_TRUE(pump_until([] { return !g_dirty; }));
    EXPECT_EQ(config().find("launch"), std::string::npos);

    // The platform's default launch: its own first item, and the focus on the mode box.
    command(id_edit_default);
    EXPECT_TRUE(g_platform_settings_shown);
    EXPECT_TRUE(g_platform_launch_tab);
    EXPECT_EQ(combo_item_text(modes, 0), L"稍后在主应用选择");
    EXPECT_EQ(SendMessageW(modes, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(GetFocus(), modes);
}

TEST_F(DetailsWindow, RenamingThePlatformRefreshesThePlatformList) {
    command(id_platform_settings);
    type(id_platform_name, L"掌机 GBA");
    ASSERT_TRUE(pump_until([] {
        wchar_t item[64] = {};
        SendMessageW(control(id_platform_list), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
        return std::wstring(item) == L"掌机 GBA";
    }));
    EXPECT_EQ(text_of(g_status_label), L"已自动保存到游戏库");
    EXPECT_EQ(string_field(parse_config_text(config()), "platform"), "掌机 GBA");
    EXPECT_TRUE(g_platform_settings_shown);
}

TEST_F(DetailsWindow, AFullPathGoesToTheClipboard) {
    std::wstring rom = (root_ / "GBA" / "a.gba").make_preferred().native();
    empty_clipboard();
    copy_full_path(id_rom_file);
    EXPECT_EQ(clipboard_text(), rom);
    EXPECT_EQ(text_of(g_status_label), L"完整文件路径已复制");

    // From the field's menu, opened from the keyboard: its one item is chosen with the keys.
    empty_clipboard();
    std::atomic<bool> menu_seen{false};
    std::thread chooser([&] {
        for (int waited = 0; waited < 5000; waited += 20) {
            HWND menu = FindWindowW(L"#32768", nullptr);
            if (menu != nullptr && IsWindowVisible(menu)) {
                menu_seen = true;
                PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
            Sleep(20);
        }
    });
    SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control(id_rom_file)), MAKELPARAM(-1, -1));
    chooser.join();
    EXPECT_TRUE(menu_seen);
    EXPECT_EQ(clipboard_text(), rom);

    // A clipboard held elsewhere: "CLIPBOARD", and the clipboard is not left open.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        if (OpenClipboard(nullptr)) {
            held = true;
            while (!release) {
                Sleep(5);
            }
            CloseClipboard();
        }
    });
    while (!held) {
        Sleep(5);
    }
    Error error = vorn::testing::caught([] { copy_full_path(id_rom_file); });
    release = true;
    holder.join();
    EXPECT_EQ(error.code, "CLIPBOARD");
    EXPECT_STREQ(error.what(), "剪贴板正在使用，请重试");
    empty_clipboard();
    copy_full_path(id_rom_file);
    EXPECT_EQ(clipboard_text(), rom);
}

TEST_F(DetailsWindow, AFailureAfterTheSaveIsShownAndTheEditsCountAsSaved) {
    faults::after_commit_saved = [] { throw std::runtime_error("saved, then this failed"); };
    WarningBoxWatcher watcher(20000);
    type(id_game_name, L"已保存");
    ASSERT_TRUE(pump_until([] { return !g_dirty; }));
    EXPECT_EQ(watcher.text(), L"saved, then this failed");
    EXPECT_FALSE(g_save_failed);
    EXPECT_EQ(saved_game_field("name"), "已保存");
    EXPECT_EQ(text_of(control(id_save_state)), L"✓ 已保存");
    // The timer is stopped: nothing is committed again.
    faults::after_commit_saved = nullptr;
    std::string saved = config();
    pump_for(1200);
    EXPECT_EQ(config(), saved);
    EXPECT_FALSE(g_dirty);
}

TEST_F(DetailsWindow, NoSecondCommitStartsWhileAFailureBoxIsOpen) {
    type(id_game_name, L"");
    // While the box of the failed commit is open, a timer tick and a posted save arrive.
    std::atomic<int> boxes{0};
    HWND window = window_;
    std::thread watcher([&] {
        HWND box = nullptr;
        for (int waited = 0; waited < 20000 && box == nullptr; waited += 20) {
            box = WarningBoxWatcher::find_box();
            Sleep(20);
        }
        if (box == nullptr) {
            return;
        }
        PostMessageW(window, WM_TIMER, timer_autosave, 0);
        PostMessageW(window, WM_COMMAND, id_save_now, 0);
        Sleep(800);
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(w)) {
                ++boxes;
            }
        }
        while (HWND open = WarningBoxWatcher::find_box()) {
            SendMessageW(open, WM_COMMAND, IDOK, 0);
            Sleep(50);
        }
    });
    command(id_save_now);
    watcher.join();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(g_dirty);
    EXPECT_TRUE(g_save_failed);
}

TEST_F(DetailsWindow, ACompositionOrARunningTaskHoldsTheAutosave) {
    type(id_game_name, L"组字");
    HWND name = control(id_game_name);
    SetFocus(name);
    SetPropW(name, L"VornComposing", reinterpret_cast<HANDLE>(1));
    SendMessageW(window_, WM_TIMER, timer_autosave, 0);
    EXPECT_TRUE(g_dirty);
    RemovePropW(name, L"VornComposing");
    g_task_running = true;
    SendMessageW(window_, WM_TIMER, timer_autosave, 0);
    EXPECT_TRUE(g_dirty);
    g_task_running = false;
    SendMessageW(window_, WM_TIMER, timer_autosave, 0);
    EXPECT_FALSE(g_dirty);
    EXPECT_EQ(text_of(g_status_label), L"已自动保存到游戏库");
    EXPECT_EQ(saved_game_field("name"), "组字");
}

TEST_F(DetailsWindow, AWorkerStartedBeforeAFailedCreationIsJoined) {
    DestroyWindow(window_);
    pump();
    release_window_objects();
    faults::after_status_worker_start = [] { throw std::runtime_error("a later step failed"); };
    EXPECT_EQ(create_main_window(GetModuleHandleW(nullptr)), nullptr);
    faults::after_status_worker_start = nullptr;
    // The next window starts its own worker and checks the statuses again.
    create_window();
    open_and_wait(library_.path());
    ASSERT_TRUE(pump_until(statuses_known));
    EXPECT_EQ(cell(2, 2), L"文件缺失");
}

TEST_F(DetailsWindow, OnABoundHandheldTheAutosaveCommitsTheConfigurationThere) {
    vorn::testing::TempDir handheld;
    bind_handheld(handheld.path());
    ASSERT_EQ(text_of(control(id_game_name)), L"马力");
    EXPECT_EQ(text_of(control(id_details_hint)),
              L"修改会自动写回掌机，也可按 Ctrl+S 保存。\r\n移动完成后会清理源 ROM 和专属素材。");

    // What the window shows while the transfer runs, seen from the handheld's first call.
    struct Seen {
        bool task_running = false;
        bool name_enabled = true;
        std::wstring status;
    } seen;
    std::function<void()> before_transfer;
    auto watched_storage = [&](device::Session const&) -> std::unique_ptr<device::Storage> {
        auto storage = std::make_unique<device::FolderStorage>(handheld.path());
        storage->act_before(1, [&] {
            seen = {g_task_running, IsWindowEnabled(control(id_game_name)) != FALSE, text_of(g_status_label)};
            if (before_transfer) {
                before_transfer();
            }
        });
        return storage;
    };
    device::faults::open_storage = watched_storage;
    type(id_game_name, L"马力兄弟");
    EXPECT_EQ(text_of(control(id_save_state)), L"待保存到掌机");
    EXPECT_EQ(text_of(window_), L"Dalvane · 掌机 · SD · USB · 待保存");
    ASSERT_TRUE(pump_until([] { return !g_dirty; }));
    EXPECT_EQ(text_of(window_), L"Dalvane · 掌机 · SD · USB");
    EXPECT_TRUE(seen.task_running);
    EXPECT_FALSE(seen.name_enabled);
    EXPECT_EQ(seen.status, L"正在保存到掌机，请保持连接…");
    EXPECT_FALSE(g_task_running);
    EXPECT_TRUE(IsWindowEnabled(control(id_game_name)));
    EXPECT_EQ(text_of(control(id_save_state)), L"✓ 已保存");
    EXPECT_EQ(text_of(g_status_label), L"已自动保存到掌机游戏库");
    std::string on_handheld = read_file(handheld / "Nes/morvesk.toml");
    EXPECT_NE(on_handheld.find("name = \"马力兄弟\""), std::string::npos) << on_handheld;
    EXPECT_EQ(read_file(g_platforms[0].root / "morvesk.toml"), on_handheld);

    // The path of a file as the user sees it: the bound folder's name and the file's place.
    empty_clipboard();
    copy_full_path(id_rom_file);
    EXPECT_EQ(clipboard_text(), L"掌机 · SD\\Nes\\m.nes");

    // Another program changed the configuration on the handheld: the commit refuses, the mirror and
    // the document stay as they were, and the window takes input again.
    std::string mirror_before = read_file(g_platforms[0].root / "morvesk.toml");
    before_transfer = [&] { write_file(handheld / "Nes/morvesk.toml", "platform = \"别处改的\"\n"); };
    type(id_game_name, L"第三个名字");
    ASSERT_TRUE(pump_until([] { return g_save_failed; }));
    EXPECT_EQ(text_of(g_status_label).rfind(L"未保存：", 0), 0u) << narrow_utf16(text_of(g_status_label));
    EXPECT_EQ(read_file(g_platforms[0].root / "morvesk.toml"), mirror_before);
    EXPECT_EQ(string_field(*game_table(g_platforms[0], 0), "name"), "马力兄弟");
    EXPECT_EQ(text_of(control(id_game_name)), L"第三个名字");
    EXPECT_FALSE(g_task_running);
    EXPECT_TRUE(IsWindowEnabled(control(id_game_name)));

    // The handheld takes the configuration but the previous copy cannot be removed: the failure is
    // shown, the saved document stays (it is what the handheld holds), and the next commit finds
    // nothing left to write.
    before_transfer = nullptr;
    write_file(handheld / "Nes/morvesk.toml", mirror_before);
    int const cleanup_call = 13; // after the read of the previous copy
    device::faults::open_storage = [&](device::Session const&) {
        auto storage = std::make_unique<device::FolderStorage>(handheld.path());
        storage->fail_call(cleanup_call);
        return storage;
    };
    type(id_game_name, L"马力三代");
    ASSERT_TRUE(pump_until([] { return g_save_failed; }));
    EXPECT_NE(text_of(g_status_label).find(L"临时文件未清理"), std::wstring::npos)
        << narrow_utf16(text_of(g_status_label));
    EXPECT_EQ(string_field(*game_table(g_platforms[0], 0), "name"), "马力三代");
    EXPECT_FALSE(g_platforms[0].dirty);
    EXPECT_EQ(read_file(g_platforms[0].root / "morvesk.toml"), g_platforms[0].text);
    EXPECT_EQ(read_file(handheld / "Nes/morvesk.toml"), g_platforms[0].text);
    device::faults::open_storage = watched_storage;
    SendMessageW(window_, WM_TIMER, timer_autosave, 0);
    EXPECT_FALSE(g_dirty);
    EXPECT_FALSE(g_save_failed);
    mirror_before = g_platforms[0].text;

    // Saved from another thread, as a task body saves, the window's busy state and status line
    // stay as they are.
    std::wstring status = text_of(g_status_label);
    vorn::Document copy(g_platforms[0]);
    edit_game(copy, 0, {{"name", "任务里改的"}});
    std::atomic<bool> saved{false};
    std::thread task([&] {
        save_platform_document(copy);
        saved = true;
    });
    // The window keeps taking messages meanwhile, as it does while a task runs.
    bool finished = pump_until([&] { return saved.load(); });
    task.join();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(seen.task_running);
    EXPECT_EQ(seen.status, status);
    EXPECT_EQ(text_of(g_status_label), status);
    EXPECT_EQ(read_file(handheld / "Nes/morvesk.toml"), copy.text);
}

// Every autosave on a bound handheld says so on the status line: the timer's commit, and the
// refresh of the platform list after a rename.
TEST_F(DetailsWindow, OnABoundHandheldTheAutosaveLineNamesTheHandheld) {
    vorn::testing::TempDir handheld;
    bind_handheld(handheld.path());
    device::faults::open_storage = [&](device::Session const&) -> std::unique_ptr<device::Storage> {
        return std::make_unique<device::FolderStorage>(handheld.path());
    };
    type(id_game_name, L"马力兄弟");
    SendMessageW(window_, WM_TIMER, timer_autosave, 0);
    EXPECT_FALSE(g_dirty);
    EXPECT_EQ(text_of(g_status_label), L"已自动保存到掌机游戏库");

    command(id_platform_settings);
    ASSERT_TRUE(g_platform_settings_shown);
    type(id_platform_name, L"红白机");
    SendMessageW(window_, WM_TIMER, timer_autosave, 0);
    EXPECT_FALSE(g_dirty);
    ASSERT_TRUE(pump_until([] {
        wchar_t item[64] = {};
        SendMessageW(control(id_platform_list), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
        return std::wstring(item) == L"红白机";
    }));
    pump();
    EXPECT_EQ(text_of(g_status_label), L"已自动保存到掌机游戏库");
    EXPECT_NE(read_file(handheld / "Nes/morvesk.toml").find("platform = \"红白机\""), std::string::npos);
}

} // namespace
} // namespace vorn::ui
