/*
 * Builds the window's texts from the values passed in, without reading any window or global, so
 * equal inputs give equal texts. The two line-end helpers work in opposite directions, one adding
 * carriage returns for display and the other removing them from text read back.
 */
#include "ui/window_texts.hpp"

namespace vorn::ui {

// With root "Games" and unsaved edits the result is "Dalvane · Games · 待保存". Without a bound
// library both names are ignored, but the unsaved mark can still appear.
std::string main_window_title(bool library_bound, std::string_view root_name,
                              std::optional<std::string> const& handheld_name, bool dirty) {
    std::string title = "Dalvane";
    if (library_bound) {
        title += " · ";
        if (handheld_name) {
            title += *handheld_name;
            title += " · USB";
        } else {
            title += root_name;
        }
    }
    if (dirty) {
        title += " · 待保存";
    }
    return title;
}

// The order of the tests is the priority. A quiet task must be tested before a running one, or its
// own text would be hidden when both flags are set; a failed save likewise outranks the waiting
// texts.
std::string save_indicator_text(SaveState const& state) {
    if (state.task_quiet) {
        return "正在调整顺序…";
    }
    if (state.task_running) {
        return "正在处理…";
    }
    if (state.save_failed) {
        return "保存失败 · 请重试";
    }
    if (!state.dirty) {
        return "✓ 已保存";
    }
    if (state.handheld_bound) {
        return "待保存到掌机";
    }
    return "等待自动保存…";
}

std::string autosaved_text(bool handheld_bound) {
    return handheld_bound ? "已自动保存到掌机游戏库" : "已自动保存到游戏库";
}

std::string game_count_text(std::size_t total, std::size_t shown, std::size_t unknown_count) {
    std::string text;
    // With 12 games, showing all gives "12 款游戏" and showing 3 gives "3 / 12 款游戏".
    if (shown == total) {
        text = std::to_string(total) + " 款游戏";
    } else {
        text = std::to_string(shown) + " / " + std::to_string(total) + " 款游戏";
    }
    if (unknown_count != 0) {
        text += " · 检查文件中";
    }
    return text;
}

std::string library_summary_text(bool library_bound, bool platform_selected, std::size_t platform_count,
                                 std::size_t game_count) {
    if (!platform_selected) {
        return library_bound ? "游戏库为空 · 新建平台或导入游戏包开始" : "";
    }
    return std::to_string(platform_count) + " 个平台 · 当前平台 " + std::to_string(game_count) +
           " 款游戏 · 修改自动保存";
}

std::string with_carriage_returns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Looks at the last character written, so "a\n\nb" becomes "a\r\n\r\nb" while an existing
        // CR LF stays as it is. The empty test keeps back() valid when the text starts with a line
        // feed.
        if (c == '\n' && (out.empty() || out.back() != '\r')) {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

std::string without_carriage_returns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return only when a line feed follows, so "a\r\nb\r" becomes "a\nb\r".
        // The bounds test must precede the look at the next character.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace vorn::ui
