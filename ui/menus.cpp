/*
 * Builds menu contents and picker filters as plain values from the state passed in, keeping none
 * of its own. An empty initializer yields a default MenuItem, whose id of 0 marks a separator.
 * Several items carry the id of a window control, so menu and button share one command.
 */
#include "ui/menus.hpp"

#include "ui/control_ids.hpp"

namespace vorn::ui {

// Moving down is greyed on the last platform: with three platforms and index 2 selected, 2 + 1 >=
// 3 holds.
std::vector<MenuItem> platform_menu_items(PlatformMenuInputs const& in) {
    return {
        {id_platform_settings, "编辑平台设置", false},
        {id_open_platform_folder, "打开平台目录", false},
        {},
        {id_platform_up, "平台上移", in.selected <= 0},
        {id_platform_down, "平台下移", in.selected + 1 >= in.platforms},
        {},
        {id_scan_missing_roms, "批量移除缺失 ROM 的游戏…", in.games == 0},
        {id_delete_platform, "永久删除此平台…", in.is_library_root},
    };
}

// A missing selection greys every command, whatever the move flags say. The tab in a caption sets
// off the shortcut text.
std::vector<MenuItem> game_menu_items(GameMenuInputs const& in) {
    bool const none = !in.game_selected;
    return {
        {id_rename_game, "编辑游戏名称\tF2", none},
        {id_locate_rom, "定位 ROM 文件", none},
        {id_replace_rom, "替换 ROM…", none},
        {},
        {id_game_up, "游戏上移\tAlt+↑", none || !in.up_enabled},
        {id_game_down, "游戏下移\tAlt+↓", none || !in.down_enabled},
        {id_transfer_game, "移动到其他平台…", none},
        {},
        {id_delete_game, "删除此游戏…", none},
    };
}

std::vector<MenuItem> library_menu_items() {
    return {
        {library_menu_rebind, "切换绑定游戏库…", false},
        {library_menu_reload, "重新读取游戏库", false},
        {library_menu_explore, "在资源管理器中打开游戏库", false},
        {},
        {library_menu_unbind, "解除绑定", false},
    };
}

// The views point at string literals, so they stay valid after the return.
FileFilter file_kind_filter(FileKind kind) {
    switch (kind) {
    case FileKind::cover: return {"封面图片", "*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp"};
    case FileKind::video: return {"视频文件", "*.mp4;*.webm;*.avi;*.mkv;*.mov;*.wmv"};
    // Leaves the switch for the final return, which also serves values outside the enum.
    case FileKind::rom: break;
    }
    return {"ROM / 光盘 / 压缩包",
            "*.zip;*.7z;*.gba;*.gb;*.gbc;*.nes;*.sfc;*.smc;*.n64;*.z64;*.nds;*.3ds;*.iso;*.bin;*.cue;*.gdi;*.m3u;*.chd;"
            "*.cso;*.pbp;*.wbfs;*.rvz;*.md;*.gen;*.sms;*.gg;*.pce;*.a26;*.a78;*.lnx;*.ws;*.wsc"};
}

} // namespace vorn::ui
