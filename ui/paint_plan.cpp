/*
 * Computes the welcome page's coordinates and picks the icon and texts of an empty game list, from
 * the arguments alone.
 */
#include "ui/paint_plan.hpp"

#include <algorithm>

namespace vorn::ui {

WelcomeGeometry welcome_geometry(int w, int h) {
    WelcomeGeometry g;
    // At w = 1200 the block is 932, column 426, left 174 and picture 600 + 72 = 672.
    g.block = std::min(w, 932);
    g.column = (g.block - 80) / 2;
    g.left = (w - (g.block - 80)) / 2;
    g.top = (h - 364) / 2;
    g.picture = g.left + g.column + (g.block - g.column - 362) / 2;
    return g;
}

EmptyListContent empty_list_content(bool checking, bool search_has_text, bool anomaly_filter) {
    EmptyListContent c;
    // The anomaly filter outranks search text for the icon; `checking` changes only the texts.
    c.icon = anomaly_filter ? EmptyIcon::checked : search_has_text ? EmptyIcon::magnifier : EmptyIcon::game_card;
    if (checking) {
        c.title = "正在检查文件";
        c.hint = "检查完成后会更新异常列表";
    } else if (search_has_text) {
        c.title = "没有匹配的游戏";
        c.hint = "试试其他名称或 ROM 文件名";
    } else if (anomaly_filter) {
        c.title = "未发现文件异常";
        c.hint = "ROM 与已配置的素材文件均未发现异常";
    } else {
        c.title = "还没有游戏";
        c.hint = "点击「添加游戏」，或将 ROM 拖入窗口";
    }
    return c;
}

} // namespace vorn::ui
