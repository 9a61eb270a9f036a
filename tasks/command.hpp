#pragma once

// The commands the window runs as background tasks. Each value is the control identifier of the
// button, menu item or accelerator that starts it; removing the games whose ROM is missing has no
// control of its own (the window starts it after a scan that found some).

namespace vorn::tasks {

enum class Command : int {
    open_library = 100,
    new_platform = 106,
    add_games = 107,
    delete_game = 108,
    set_cover = 109,
    set_video = 110,
    import_package = 112,
    delete_platform = 113,
    // Both directions: the step travels in the task body.
    move_game = 114,
    transfer_game = 116,
    // Both directions, as for the games.
    move_platform = 117,
    scan_missing_roms = 154,
    remove_missing_roms = 155,
    replace_rom = 156,
};

} // namespace vorn::tasks
