#pragma once

// The texts with which commands ask before they change the library: the confirmations, the target
// menu of a move to another platform and the missing-ROM question. All texts are UTF-8; a path in
// them is in generic form, with "/" separators.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ui {

// `text` with every "&" doubled, so that a menu shows it literally rather than as a mnemonic.
std::string menu_label(std::string_view text);

std::string replace_rom_question(std::string_view game, std::string_view new_rom);

// `folder` is the platform's folder as the user knows it: its local path, or on a handheld the
// bound folder's name and the platform's place on it.
std::string delete_platform_question(std::string_view platform, std::size_t games, std::string_view folder);

std::string delete_game_question(std::string_view game);

// The target menu's item: the platform's name and its folder relative to the library root.
std::string transfer_target_label(std::string_view platform, std::string_view folder);

std::string transfer_question(std::string_view game, std::string_view target);

inline constexpr std::string_view single_platform_transfer_notice =
    "请先在当前游戏库中新建另一个平台；绑定单个平台时，请先打开上一级游戏库。";

// The missing-ROM removal's main instruction.
std::string missing_rom_instruction(std::string_view platform, std::size_t games);

inline constexpr std::string_view missing_rom_content =
    "范围为当前平台全部游戏，不受搜索或筛选影响。\n移除游戏记录及专属封面、视频；共用或归属不明的文件、ROM "
    "依赖和存档保留。\n仅媒体或光盘依赖缺失的游戏保留。\n确认后立即保存，无法撤销。";

// How many games the missing-ROM question lists by name.
inline constexpr std::size_t missing_rom_listed_games = 200;

// One game of the missing-ROM list.
struct MissingRomLine {
    std::string name;
    std::string file;
};

// The listed games, each as name + " · " + file + CR LF: the first `missing_rom_listed_games`,
// then one line saying how many more there are.
std::string missing_rom_list(std::vector<MissingRomLine> const& games);

} // namespace vorn::ui
