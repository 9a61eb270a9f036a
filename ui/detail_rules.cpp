/*
 * Turns the state of the details pane into plain values: the changes a commit writes, the step a
 * timer tick takes, the strings and the box items to show. Launch commands go through
 * match_launch_command, whose packed result is split in one place and read by launch_view and
 * catalogue_mode_description; pick_launch goes the other way, from box items to a command. Box
 * items are one higher than catalogue indices, because item 0 is the placeholder. No changing
 * state is kept between calls, and only refresh_renamed_row alters an argument.
 */
#include "ui/detail_rules.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "launch/catalogue.hpp"
#include "ui/control_ids.hpp"

namespace vorn::ui {

namespace {

// The result is a reference into the map, or to a static empty string that outlives the call, so
// an absent id compares equal to an empty text.
std::string const& text_of(FieldTexts const& texts, int id) {
    static std::string const empty;
    auto found = texts.find(id);
    return found != texts.end() ? found->second : empty;
}

} // namespace

CommitPlan plan_commit(FieldTexts const& committed, FieldTexts const& shown) {
    struct Field {
        int id;
        char const* key;
        bool platform;
    };
    // The key "launch" occurs for both the platform and the game; the flag sends each to its own
    // change set, so neither overwrites the other.
    static constexpr Field fields[] = {
        {id_platform_name, "platform", true},   {id_platform_launch, "launch", true}, {id_game_name, "name", false},
        {id_description, "description", false}, {id_game_launch, "launch", false},
    };
    CommitPlan plan;
    // Starting from the old texts keeps any ids outside the table; the loop replaces only the
    // listed ones.
    plan.committed = committed;
    for (Field const& field : fields) {
        std::string const& text = text_of(shown, field.id);
        if (text != text_of(committed, field.id)) {
            (field.platform ? plan.platform : plan.game)[field.key] = text;
        }
        plan.committed[field.id] = text;
    }
    // The key's presence decides, not its text, so clearing a name counts as a rename too.
    plan.platform_renamed = plan.platform.count("platform") != 0;
    plan.game_renamed = plan.game.count("name") != 0;
    return plan;
}

AutosaveStep autosave_step(bool composing, bool task_running, bool dirty) {
    // Tested first, so an open composition rearms the timer even while a task runs or nothing is
    // dirty.
    if (composing) {
        return AutosaveStep::rearm;
    }
    return !task_running && dirty ? AutosaveStep::commit : AutosaveStep::nothing;
}

bool commit_posts_refresh(bool platform_renamed, bool filter_rebuild_pending, StatusTable const* table) {
    return platform_renamed || (filter_rebuild_pending && table != nullptr && table->unknown_count == 0);
}

bool refresh_after_commit_due(bool dirty, bool task_running, bool platform_selected) {
    return !dirty && !task_running && platform_selected;
}

void refresh_renamed_row(StatusTable& table, std::uint64_t index, toml::table const& game,
                         std::filesystem::path const& platform_root) {
    if (index >= table.rows.size()) {
        return;
    }
    GameRow& row = table.rows[index];
    set_row_texts(row, game);
    // An empty status is already included in unknown_count; counting it again would keep the total
    // from matching the rows that are still unchecked.
    if (!row.status.empty()) {
        row.status.clear();
        ++table.unknown_count;
    }
    set_row_cover(row, platform_root, string_field(game, "cover"));
    row.video = string_field(game, "video");
}

// The low 32 bits hold the emulator and the high 32 bits the core. Going through unsigned makes
// the shift fill with zeros, and the last cast restores the sign: 0x0000000200000005 gives
// emulator 5 and core 2, while -1 gives -1 for both.
LaunchMatch unpack_launch_match(std::int64_t packed) {
    auto bits = static_cast<std::uint64_t>(packed);
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32))};
}

LaunchView launch_view(std::string_view command) {
    LaunchView view;
    if (command.empty()) {
        return view;
    }
    LaunchMatch match = unpack_launch_match(match_launch_command(command));
    if (match.emulator < 0) {
        view.mode = 2;
        return view;
    }
    view.mode = 1;
    view.emulator_item = match.emulator + 1;
    // A match without a core shows the placeholder: emulator 2 with core -1 becomes items 3 and 0.
    view.core_item = match.core < 0 ? 0 : match.core + 1;
    return view;
}

std::string_view launch_mode_first_item(bool platform_page) {
    return platform_page ? "稍后在主应用选择" : "跟随平台默认";
}

std::string catalogue_mode_description(std::string_view command) {
    if (unpack_launch_match(match_launch_command(command)).emulator < 0) {
        return "请选择模拟器；完成选择后替换当前配置";
    }
    return describe_launch(command);
}

bool is_retroarch_item(int item) {
    auto const& apps = emulator_apps();
    // The test for a positive item comes first, so neither the cast nor the subtraction sees zero
    // or less. With three apps, items 1 to 3 read indices 0 to 2.
    return item > 0 && static_cast<std::size_t>(item) <= apps.size() &&
           apps[static_cast<std::size_t>(item - 1)].kind == "retroarch";
}

LaunchPick pick_launch(int emulator_item, int core_item) {
    LaunchPick pick;
    bool retroarch = is_retroarch_item(emulator_item);
    if (emulator_item <= 0 || static_cast<std::size_t>(emulator_item) > emulator_apps().size() ||
        (retroarch && core_item <= 0)) {
        pick.description = "完成选择后替换当前配置；原配置暂时保留";
        return pick;
    }
    // For RetroArch, items 2 and 3 become indices 1 and 2; for other emulators the core item is
    // ignored and -1 is passed.
    pick.command = launch_command(emulator_item - 1, retroarch ? core_item - 1 : -1);
    pick.description = describe_launch(*pick.command);
    return pick;
}

DetailTexts detail_texts(DetailTextInputs const& in) {
    DetailTexts t;
    if (!in.platform_selected) {
        t.kicker = "游戏详情";
    } else if (in.platform_page) {
        t.kicker = "平台设置";
        t.heading = in.platform_name;
    } else {
        t.kicker = in.platform_name;
        t.heading = in.game_selected ? in.game_name : "未选择游戏";
    }
    // Tab 2 is the launch tab of a game; the platform page has its own flag and ignores
    // detail_tab.
    bool launch_page = in.platform_page ? in.platform_launch_tab : in.detail_tab == 2;
    if (in.platform_selected && !in.platform_page && in.detail_tab == 2) {
        t.platform_default_note =
            !in.platform_launch.empty()
                ? "此游戏使用平台默认启动方式。\r\n如需为所有跟随平台的游戏调整模拟器，请点击「编辑默认」。"
                : "导入主应用后，可为游戏选择模拟器。\r\n也可以先为整个平台设置默认启动方式。";
        t.platform_default_line = "平台默认 · " + describe_launch(in.platform_launch);
    }
    // The first match wins, so a bound handheld's hint replaces those of all pages. Platform pages
    // are used up by the launch branches, which leaves the last two to games.
    if (in.handheld_bound) {
        t.hint = "修改会自动写回掌机，也可按 Ctrl+S 保存。\r\n移动完成后会清理源 ROM 和专属素材。";
    } else if (in.platform_page && !in.platform_launch_tab) {
        t.hint = "平台名称不会重命名磁盘目录。\r\n默认启动方式可在上方「默认启动」中设置。";
    } else if (launch_page && in.launch_mode == 2) {
        t.hint = "用于天马包或特殊参数，保留原始指令。\r\n留空时跟随平台；指令不在 Windows 执行。";
    } else if (launch_page) {
        t.hint = "模拟器版本须与手机安装的一致，核心须已安装。\r\n平台默认仅用于未设置专属启动方式的游戏。";
    } else if (in.detail_tab == 1) {
        t.hint = "通过更换按钮更新素材，路径由工具管理。\r\n右键文件信息可复制完整路径。";
    } else {
        t.hint = "修改后自动保存。用 ↑ ↓ 调整列表位置。\r\n可替换 ROM；右键文件信息可复制完整路径。";
    }
    return t;
}

std::string media_label_text(std::string const& path, bool status_known) {
    if (!path.empty()) {
        return path;
    }
    return status_known ? "尚未设置" : "检查中…";
}

std::string path_tip_text(std::string const& full_path) {
    if (full_path.empty()) {
        return "尚未设置素材";
    }
    return full_path + "\n只读文件信息 · 右键复制完整路径";
}

std::string handheld_full_path(std::string const& display_name, std::filesystem::path const& library_root,
                               std::filesystem::path const& platform_root, std::string const& path) {
    // Works on the path text without touching the disk. With library root /lib, platform root
    // /lib/gba and path a/b.gba, the place is gba/a/b.gba, shown after the display name with
    // backslashes.
    std::filesystem::path place = (platform_root / utf8_path(path)).lexically_relative(library_root);
    std::string text = generic_utf8(place);
    std::replace(text.begin(), text.end(), '/', '\\');
    return display_name + "\\" + text;
}

} // namespace vorn::ui
