/*
 * Works in 96-dpi units from start to end: compute_layout converts the client size from pixels,
 * derives the metrics, then runs the section functions, and Pass scales each rectangle back to
 * pixels as it is placed. The sections nest: the library part needs a bound library, the platform
 * part also a selected platform, and the details part also a selected game or the platform
 * settings. They share one Layout through Pass and read its metrics, so the metrics must be filled
 * first. Placing and showing are separate, so a child can get a rectangle while it stays hidden.
 */
#include "ui/layout.hpp"

#include <algorithm>

#include "ui/control_ids.hpp"

namespace vorn::ui {

// Between the two thresholds the list keeps exactly 300 units: a client of 1000 gives 496, and
// compute_metrics then leaves 1000 - 496 - 204 = 300. The pieces join without a jump, as 845 gives
// 341 and 1123 gives 619. Below 845 the pane stays at 340 and the list shrinks instead.
int max_details_width(int client_width) {
    if (client_width < 845) {
        return 340;
    }
    if (client_width < 1124) {
        return client_width - 504;
    }
    return 620;
}

// Never returns less than 340, because the upper limit is itself at least 340 for every client
// width.
int clamp_details_width(int requested, int client_width) {
    if (requested < 340) {
        return 340;
    }
    return std::min(requested, max_details_width(client_width));
}

int dragged_details_width(int client_width, int pointer_x, int grab_offset) {
    // std::clamp requires a lower bound no greater than the upper one; max_details_width
    // guarantees that by never going below 340.
    return std::clamp(client_width - pointer_x - grab_offset, 340, max_details_width(client_width));
}

// Ten units wide, so its right edge meets details_left, and as tall as the content area that
// starts 60 units down.
Rect splitter_strip(LayoutMetrics const& m) {
    return Rect{m.splitter_left, 60, m.splitter_left + 10, 60 + m.content_height};
}

// For a 1000 x 700 client and a request of 420: content height 605, list width 376, details from
// 580, splitter from 570, status top 671. A very narrow client makes list_width negative;
// scaled_box later turns negative sizes into 0.
LayoutMetrics compute_metrics(int w, int h, int requested_details_width) {
    int f = clamp_details_width(requested_details_width, w);
    LayoutMetrics m;
    m.client_width = w;
    m.client_height = h;
    m.content_height = h < 96 ? 0 : h - 95;
    m.list_width = w - f - 204;
    m.details_left = w - f;
    m.details_width = f;
    m.splitter_left = w - f - 10;
    m.status_top = h - 29;
    return m;
}

namespace {

// One layout pass: the placements and the shown list, as the pass builds them.
class Pass {
public:
    Pass(ViewInputs const& in, Layout& out) : in_(in), out_(out) {}

    // Takes units and stores pixels; placing the same key again replaces its rectangle.
    void place(int key, int x, int y, int width, int height) {
        out_.placed[key] = scaled_box(x, y, width, height, in_.dpi);
    }
    void show(int key, bool shown = true) {
        if (shown) {
            out_.shown.insert(key);
        } else {
            out_.shown.erase(key);
        }
    }
    // Captions are dropped during a drag, so Layout::texts stays empty until the drag ends.
    void text(int key, std::string value) {
        if (!in_.dragging) {
            out_.texts[key] = std::move(value);
        }
    }

    // Label and field of a pair of the details pane's column at (x, width).
    void labeled_field(int label, int field, int y, int field_height_units) {
        show(label);
        show(field);
        place(label, x_, y, p_, 18);
        place(field, x_, y + 23, p_, field_height_units);
    }
    // The label's key is derived from the field's, and both share one width. Fields whose label
    // needs another width are placed by hand.
    void detail_pair(int field, int y, int height, int width) {
        if (width == 0) {
            width = p_;
        }
        show(label_key(field));
        show(field);
        place(label_key(field), x_, y, width, 18);
        // The three file fields are inset by 8 units on both sides, while their labels keep the
        // full width.
        if (field == id_rom_file || field == id_cover_file || field == id_video_file) {
            place(field, x_ + 8, y + 23, width - 16, height);
        } else {
            place(field, x_, y + 23, width, height);
        }
    }
    // The array is indexed by distance from id_launch_mode, so `field` must be that id or one of
    // the two after it. The height goes through units because place scales it again, which can
    // shift it by a pixel: 45 px at 192 dpi becomes 23 units, then 46 px.
    int combo_height_units(int field) const {
        return to_units(in_.combo_heights_px[static_cast<std::size_t>(field - id_launch_mode)], in_.dpi);
    }

    // Must run before labeled_field or detail_pair, which take their left edge and default width
    // from here; both start at 0.
    void set_column(int x, int width) {
        x_ = x;
        p_ = width;
    }

private:
    ViewInputs const& in_;
    Layout& out_;
    int x_ = 0;
    int p_ = 0;
};

void layout_library(ViewInputs const& in, Layout& out, Pass& pass) {
    LayoutMetrics const& m = out.metrics;
    int w = m.client_width;
    int h = m.client_height;
    int g = m.content_height;
    for (int key : std::initializer_list<int>{id_library_location, id_library_kind, id_library_menu, id_import_package,
                                              id_new_platform, id_platform_list, key_status_line}) {
        pass.show(key);
    }
    if (in.platform_selected) {
        pass.show(id_platform_settings);
        pass.show(id_platform_menu);
    } else {
        pass.show(id_platform_hint);
    }
    pass.text(id_library_kind, in.handheld_bound ? "USB 掌机游戏库" : "当前游戏库");
    pass.place(id_library_kind, 230, 10, w - 466, 19);
    pass.place(id_library_location, 230, 30, w - 466, 20);
    pass.place(id_import_package, w - 224, 13, 116, 34);
    pass.place(id_library_menu, w - 98, 13, 80, 34);
    pass.place(id_new_platform, 142, 74, 29, 28);
    pass.place(id_platform_list, 11, 124, 162, g - 171);
    pass.place(id_platform_settings, 10, g - 18, 164, 32);
    pass.place(id_platform_menu, 10, g + 21, 164, 30);
    pass.place(id_platform_hint, 226, g / 2 + 40, w - 258, 72);
    // With a cancellable task the line ends at w - 116, 12 units short of the cancel button that
    // compute_layout puts at w - 104. With any other task it runs to 24 units from the right edge.
    int status_width = !in.task_running ? w - 308 : in.task_cancellable ? w - 140 : w - 48;
    pass.place(key_status_line, 24, h - 33, status_width, 24);
}

void layout_platform(ViewInputs const& in, Layout& out, Pass& pass) {
    int l = out.metrics.list_width;
    int g = out.metrics.content_height;
    for (int key : {id_add_games, id_search, id_game_count, id_all_games, id_anomaly_filter, id_game_menu, id_list_view,
                    id_cover_wall_view}) {
        pass.show(key);
    }
    // List and cover wall share one rectangle, so at most one is shown, and neither when there are
    // no rows.
    pass.show(id_game_list, !in.cover_wall_shown && !in.rows_empty);
    pass.show(id_cover_wall, in.cover_wall_shown && !in.rows_empty);
    pass.show(id_clear_search, in.search_has_text);
    // Keeps typed text clear of the clear button: the search box ends at l + 124 and the button
    // starts at l + 93, which leaves 31. Both numbers must change together with this one.
    out.search_right_margin = 31;
    pass.place(id_add_games, l + 74, 77, 100, 34);
    pass.place(id_game_count, 214, 103, l - 156, 18);
    pass.place(id_search, 214, 126, l - 90, 36);
    pass.place(id_clear_search, l + 93, 132, 24, 24);
    pass.place(id_all_games, 214, 174, 82, 28);
    pass.place(id_list_view, l + 102, 174, 34, 28);
    pass.place(id_anomaly_filter, 302, 174, 82, 28);
    pass.place(id_cover_wall_view, l + 140, 174, 34, 28);
    pass.place(id_game_menu, l + 134, 126, 40, 36);
    // From a top of 216 this reaches g + 60, the bottom of the content area.
    int list_height = g < 157 ? 0 : g - 156;
    pass.place(id_game_list, 202, 216, l - 16, list_height);
    pass.place(id_cover_wall, 202, 216, l - 16, list_height);
    bool settings = in.platform_settings_shown;
    // The game pane and the platform settings reuse the same tab ids, so their captions must
    // follow the mode.
    pass.text(id_tab_basic, settings ? "平台资料" : "基本资料");
    pass.text(id_tab_launch, settings ? "默认启动" : "启动设置");
}

void layout_details(ViewInputs const& in, Layout& out, Pass& pass) {
    LayoutMetrics const& m = out.metrics;
    int d = m.details_left;
    int f = m.details_width;
    int g = m.content_height;
    int x = d + 24;
    int p = f - 48;
    bool settings = in.platform_settings_shown;
    pass.set_column(x, p);

    // Head.
    if (!settings) {
        pass.show(key_preview_thumb);
        pass.place(key_preview_thumb, d + 24, 76, 62, 76);
    }
    // Without the thumbnail the heading moves left to the column's edge; its right edge stays at d
    // + f - 24 in both cases.
    int hx = settings ? d + 24 : d + 100;
    int hw = d + f - 24 - hx;
    pass.place(id_details_kicker, hx, 80, hw, 18);
    pass.place(id_details_heading, hx, 100, hw, 28);
    pass.place(id_save_state, hx, 130, hw, 19);
    for (int key : {id_details_kicker, id_details_heading, id_save_state}) {
        pass.show(key);
    }

    // Tabs.
    int n = settings ? 2 : 3;
    int s = settings ? 1 : 0;
    // Fits n tabs with gaps of 4 into the f - 48 column. For f = 420, three tabs get 364 / 3 = 121
    // units and two get 368 / 2 = 184; the division may leave a unit or two unused at the right.
    int k = (f + 4 * s - 56) / n;
    int const game_tabs[] = {id_tab_basic, id_tab_media, id_tab_launch};
    int const platform_tabs[] = {id_tab_basic, id_tab_launch};
    for (int j = 0; j < n; ++j) {
        int id = settings ? platform_tabs[j] : game_tabs[j];
        pass.show(id);
        pass.place(id, d + 24 + j * (k + 4), 159, k, 28);
    }

    // A failed save keeps the save button available even when nothing is dirty, whereas undo needs
    // unsaved edits.
    pass.show(id_save_now, in.save_failed || in.dirty);
    pass.show(id_undo_edits, in.dirty);
    pass.show(id_details_hint);

    bool launch_page = settings ? in.platform_launch_tab : in.detail_tab == 2;
    if (launch_page) {
        pass.labeled_field(id_launch_mode_label, id_launch_mode, 212, pass.combo_height_units(id_launch_mode));
        if (in.launch_mode == 2) {
            // The command field fills the height down to g - 45, above the hint line at g - 16.
            pass.detail_pair(settings ? id_platform_launch : id_game_launch, 286, g - 354, p);
        } else if (in.launch_mode == 1) {
            pass.labeled_field(id_emulator_label, id_emulator, 282, pass.combo_height_units(id_emulator));
            if (in.emulator_is_retroarch) {
                pass.labeled_field(id_core_label, id_core, 352, pass.combo_height_units(id_core));
            }
            pass.show(id_launch_description);
            pass.place(id_launch_description, x, 422, p, 22);
        } else if (settings) {
            pass.show(id_launch_description);
            pass.place(id_launch_description, x, 294, p, 44);
            pass.text(id_launch_description, "导入主应用后，再为游戏选择模拟器即可。");
        } else {
            pass.show(id_platform_default_line);
            pass.show(id_edit_default);
            pass.show(id_platform_default_text);
            pass.place(id_platform_default_line, x, 290, p, 44);
            pass.place(id_edit_default, x, 344, 110, 30);
            // Grows with the window but keeps at least 48 units, the height reached at g = 476.
            pass.place(id_platform_default_text, x, 386, p, std::max(g, 476) - 428);
        }
    } else if (settings) {
        pass.detail_pair(id_platform_name, 212, 36, p);
        pass.detail_pair(id_platform_position, 286, 36, 48);
        pass.place(id_platform_up, x + 56, 309, 34, 36);
        pass.place(id_platform_down, x + 94, 309, 34, 36);
        pass.place(id_open_platform_folder, x + p - 142, 309, 142, 36);
        for (int key : {id_platform_up, id_platform_down, id_open_platform_folder}) {
            pass.show(key);
        }
    } else if (in.detail_tab == 0) {
        pass.detail_pair(id_game_name, 212, 36, f - 192);
        // Placed by hand because the label spans 132 units while its field takes 48, leaving room
        // for the two move buttons beside it.
        pass.place(label_key(id_game_position), x + p - 132, 212, 132, 18);
        pass.place(id_game_position, x + p - 132, 235, 48, 36);
        pass.place(id_game_up, x + p - 76, 235, 34, 36);
        pass.place(id_game_down, x + p - 38, 235, 34, 36);
        pass.detail_pair(id_rom_file, 290, 36, p - 154);
        pass.place(id_replace_rom, x + p - 146, 313, 82, 36);
        pass.place(id_locate_rom, x + p - 56, 313, 56, 36);
        // The field ends at g - 42 once g reaches 487; below that it keeps a height of 54.
        pass.detail_pair(id_description, 368, std::max(g - 152, 335) - 281, p);
        for (int key : std::initializer_list<int>{label_key(id_game_position), id_game_position, id_game_up,
                                                  id_game_down, id_replace_rom, id_locate_rom}) {
            pass.show(key);
        }
    } else {
        // The preview grows from 84 units at g = 496 to 230 at g = 642 and then stops. The fields
        // below are placed relative to v, so they move down with it.
        int v = g >= 496 ? std::min(g - 152, 490) - 260 : 84;
        pass.show(key_preview_large);
        pass.place(key_preview_large, x, 212, p, v);
        pass.detail_pair(id_cover_file, v + 228, 34, p - 86);
        pass.place(id_set_cover, x + p - 78, v + 251, 78, 34);
        pass.detail_pair(id_video_file, v + 300, 34, p - 86);
        pass.place(id_set_video, x + p - 78, v + 323, 78, 34);
        pass.show(id_set_cover);
        pass.show(id_set_video);
    }

    pass.place(id_details_hint, x, g - 16, p, 34);
    pass.place(id_undo_edits, x, g + 23, 114, 30);
    pass.place(id_save_now, x + p - 96, g + 23, 96, 30);
}

} // namespace

Layout compute_layout(ViewInputs const& in) {
    Layout out;
    int w = to_units(in.client_width_px, in.dpi);
    int h = to_units(in.client_height_px, in.dpi);
    // Has to come before the section functions, which read their positions from out.metrics.
    out.metrics = compute_metrics(w, h, in.requested_details_width);
    Pass pass(in, out);

    if (!in.library_bound) {
        pass.show(id_bind_library);
        // Centres a block up to 932 wide and 364 high, and puts the button 40 units in and 265
        // down. A 1000 x 700 client gives x = 34 + 40 = 74 and y = 168 + 265 = 433.
        pass.place(id_bind_library, (w - std::min(w, 932) + 80) / 2, (h - 364) / 2 + 265, 172, 42);
        if (in.task_running) {
            pass.show(key_status_line);
            pass.place(key_status_line, 24, h - 33, w - 150, 23);
        }
    } else {
        layout_library(in, out, pass);
        if (in.platform_selected) {
            layout_platform(in, out, pass);
            if (in.platform_settings_shown || in.game_selected) {
                layout_details(in, out, pass);
            }
        }
    }

    // Task panel.
    if (in.task_running && !in.task_quiet) {
        pass.show(key_progress_bar);
        pass.place(key_progress_bar, 24, h - 13, w - 48, 6);
    }
    if (in.task_running && in.task_cancellable) {
        pass.show(id_cancel_task);
        pass.place(id_cancel_task, w - 104, h - 43, 80, 28);
    }

    int l = out.metrics.list_width;
    // Does not depend on there being rows, so the widths are given for an empty list too.
    if (in.library_bound && in.platform_selected && !in.cover_wall_shown) {
        int dpi = in.dpi;
        // Subtracted in pixels because the scroll bar width comes in pixels. The first column
        // takes what is left: at 96 dpi with l = 376 and a 17 px bar, 360 - 86 - 3 - 46 - 17 =
        // 208.
        out.column_widths_px = std::array<int, 3>{scale(l - 16, dpi) - scale(86, dpi) - scale(3, dpi) - scale(46, dpi) -
                                                      in.scroll_bar_width_px,
                                                  scale(46, dpi), scale(86, dpi)};
    }
    if (in.dragging) {
        // A drag changes the details width alone, and layout_library places its children from the
        // client size, so the header, platform column and status line can be left out.
        out.drag_invalidation = Rect{scale(194, in.dpi), scale(60, in.dpi), in.client_width_px,
                                     scale(out.metrics.content_height + 60, in.dpi)};
    }
    return out;
}

} // namespace vorn::ui
