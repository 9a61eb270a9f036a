#pragma once

// Identifiers of the main window's children, of its timers and of the messages workers post.
// Controls without an identifier have negative layout keys of their own.

namespace vorn::ui {

enum ControlId : int {
    id_bind_library = 100,
    id_save_now = 101,
    id_cancel_task = 102,
    id_platform_list = 103,
    id_search = 104,
    id_game_list = 105,
    id_new_platform = 106,
    id_add_games = 107,
    id_delete_game = 108,
    id_set_cover = 109,
    id_set_video = 110,
    id_library_menu = 111,
    id_import_package = 112,
    id_delete_platform = 113,
    id_game_up = 114,
    id_game_down = 115,
    id_transfer_game = 116,
    id_platform_up = 117,
    id_platform_down = 118,
    id_library_location = 119,
    id_library_kind = 120,
    id_platform_hint = 121,
    id_platform_settings = 122,
    id_platform_menu = 123,
    id_game_menu = 124,
    id_clear_search = 125,
    id_all_games = 126,
    id_anomaly_filter = 127,
    id_tab_basic = 128,
    id_tab_media = 129,
    id_tab_launch = 130,
    id_details_heading = 131,
    id_details_kicker = 132,
    id_save_state = 133,
    id_details_hint = 134,
    id_platform_default_text = 135,
    id_platform_default_line = 136,
    id_edit_default = 137,
    id_undo_edits = 138,
    id_locate_rom = 139,
    // Items of the copy-path menu of the read-only fields 201, 203 and 204.
    id_copy_rom_path = 140,
    id_copy_cover_path = 141,
    id_copy_video_path = 142,
    id_open_platform_folder = 143,
    id_find_focus = 144,
    id_rename_game = 145,
    id_game_count = 146,
    id_launch_mode = 147,
    id_emulator = 148,
    id_core = 149,
    id_launch_mode_label = 150,
    id_emulator_label = 151,
    id_core_label = 152,
    id_launch_description = 153,
    id_scan_missing_roms = 154,
    id_replace_rom = 156,
    id_list_view = 157,
    id_cover_wall_view = 158,
    id_cover_wall = 159,
    id_game_name = 200,
    id_rom_file = 201,
    id_game_position = 202,
    id_cover_file = 203,
    id_video_file = 204,
    id_description = 205,
    id_game_launch = 206,
    id_platform_name = 207,
    id_platform_launch = 208,
    id_platform_position = 209,
};

// Layout keys of the children that have no identifier.
inline constexpr int key_status_line = -1;
inline constexpr int key_progress_bar = -2;
inline constexpr int key_preview_large = -3;
inline constexpr int key_preview_thumb = -4;

// The label of a detail field 200 … 209.
constexpr int label_key(int field_id) {
    return -field_id;
}

inline constexpr int first_field_id = 200;
inline constexpr int last_field_id = 209;

enum TimerId : unsigned {
    timer_autosave = 1,
    timer_search = 2,
    timer_animation = 3,
    timer_covers = 4,
    timer_splitter = 5,
};

// Offsets from WM_APP of the messages that worker threads post to the main window.
enum AppMessage : unsigned {
    app_progress = 1,
    app_task_result = 2,
    app_platforms_changed = 3,
    app_import_conflict = 4,
    app_package_selection = 5,
    app_covers_loaded = 6,
    app_file_status = 7,
};

} // namespace vorn::ui
