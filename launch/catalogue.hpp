#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// One Android emulator app that a launch command can start.
struct EmulatorApp {
    std::string id;           // short lower-case key of the row
    std::string display_name; // shown in the chooser and in the one-line description
    std::string package;      // Android application package
    std::string activity;     // fully qualified activity class inside the package
    std::string kind;         // "retroarch", "drastic", "ps2", "view", "azahar", "eden" or "uri"
};

// One RetroArch core that a command of a "retroarch" row loads.
struct RetroArchCore {
    std::string display_name;   // shown in the chooser and in the one-line description
    std::string library_file;   // file name inside the RetroArch app's "cores" folder
    std::string platform_label; // the systems the core serves
};

// The two tables, built once before the program's entry function runs and read-only afterwards.
// The launch choosers and the functions below address rows by their index in these tables.
std::vector<EmulatorApp> const& emulator_apps();
std::vector<RetroArchCore> const& retroarch_cores();

// The activity-manager command for emulator row `emulator` and, on a "retroarch" row, core row
// `core` (ignored on every other row; callers pass -1). The placeholders "{file.path}" and
// "{file.uri}" stay in the text for the handheld's app to fill in.
// Throws "LAUNCH_VALUE" for an emulator index outside the table, or a core index outside the table
// on a "retroarch" row.
std::string launch_command(std::int32_t emulator, std::int32_t core);

// The choice whose command equals `command` byte for byte: the emulator index in the low 32 bits,
// the core index in the high 32 bits (all ones for a row without a core). -1 when nothing matches.
// Read each half as a signed 32-bit number: negative means no emulator (no match) or no core.
std::int64_t match_launch_command(std::string_view command);

// One line for the details pane: the matched emulator (and core), or a note for an empty or an
// unrecognised command.
std::string describe_launch(std::string_view command);

} // namespace vorn
