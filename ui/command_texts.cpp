/*
 * Builds the UTF-8 wording of confirmations and lists by joining fixed text with names, counts and
 * paths. Names enter the questions unchanged; only the transfer menu label has its ampersands
 * doubled. The functions just return strings, so showing them and acting on the answer is up to
 * the caller.
 */
#include "ui/command_texts.hpp"

#include <algorithm>

namespace vorn::ui {

std::string menu_label(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (char c : text) {
        label += c;
        // Comparing single bytes is enough in UTF-8, where every byte of a multi-byte character is
        // 0x80 or above. "R&D" becomes "R&&D".
        if (c == '&') {
            label += '&';
        }
    }
    return label;
}

std::string replace_rom_question(std::string_view game, std::string_view new_rom) {
    return "替换「" + std::string(game) + "」的 ROM？\n新 ROM：" + std::string(new_rom) +
           "\n游戏资料、封面、视频和排序保留。保存成功后删除旧 ROM 及专属依赖，共用文件和存档保留。";
}

std::string delete_platform_question(std::string_view platform, std::size_t games, std::string_view folder) {
    return "将平台「" + std::string(platform) + "」及其中 " + std::to_string(games) +
           " 款游戏永久删除？\n平台文件夹「" + std::string(folder) +
           "」及其中全部 ROM、素材、存档和其他文件将一并删除，无法恢复。";
}

std::string delete_game_question(std::string_view game) {
    return "删除游戏「" + std::string(game) +
           "」及其专属 "
           "ROM、依赖和素材？\n缺失文件自动跳过，共用或无法确认归属的文件及未登记存档保留。\n删除后无法恢复，"
           "也不会移入回收站。";
}

std::string transfer_target_label(std::string_view platform, std::string_view folder) {
    // The parts are joined first, so an ampersand in either the name or the folder is doubled.
    return menu_label(std::string(platform) + " · " + std::string(folder));
}

std::string transfer_question(std::string_view game, std::string_view target) {
    return "将「" + std::string(game) + "」移动到「" + std::string(target) +
           "」？\nROM、依赖、封面和视频会一起移动，共用文件和未登记存档保留。\n目标使用独立游戏目录，不覆盖同名文件；"
           "未单独设置的启动方式跟随目标平台。";
}

std::string missing_rom_instruction(std::string_view platform, std::size_t games) {
    return "移除「" + std::string(platform) + "」中 " + std::to_string(games) + " 款缺失 ROM 的游戏？";
}

std::string missing_rom_list(std::vector<MissingRomLine> const& games) {
    std::string list;
    // The cap bounds the text's length however many games are missing: 203 games give 200 lines
    // and a closing one that counts 3. No games give an empty string.
    std::size_t const listed = std::min(games.size(), missing_rom_listed_games);
    for (std::size_t i = 0; i < listed; ++i) {
        list += games[i].name + " · " + games[i].file + "\r\n";
    }
    if (games.size() > listed) {
        list += "……另有 " + std::to_string(games.size() - listed) + " 款游戏未列出\r\n";
    }
    return list;
}

} // namespace vorn::ui
