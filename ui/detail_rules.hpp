#pragma once

// Decisions of the details pane: which field changes a commit writes, when the autosave timer
// commits, what the launch controls show and pick, and the pane's texts. All texts are UTF-8.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "core/edit.hpp"
#include "ui/game_rows.hpp"

namespace vorn::ui {

// The autosave waits this long after the last change.
inline constexpr unsigned autosave_delay_ms = 800;

// Field id -> its text (LF line ends), as last loaded or committed, or as shown now.
using FieldTexts = std::map<int, std::string>;

// What a commit writes: the changes of the platform's top level (fields 207, 208) and of the
// selected game (200, 205, 206), and the committed texts once they are written.
struct CommitPlan {
    FieldChanges platform;
    FieldChanges game;
    FieldTexts committed;
    bool platform_renamed = false;
    bool game_renamed = false;
};

// Compares the shown texts of the five editable fields with the committed ones: only a field
// whose text differs becomes a change; every shown text becomes committed. A field missing from
// `shown` counts as empty.
CommitPlan plan_commit(FieldTexts const& committed, FieldTexts const& shown);

// A tick of the autosave timer.
enum class AutosaveStep {
    rearm,   // a composition is open in the focused field: start the timer again
    nothing, // timer killed; a task runs or nothing waits
    commit,  // timer killed; commit the edits
};

AutosaveStep autosave_step(bool composing, bool task_running, bool dirty);

// What a successful commit does last: the platform list is refreshed (WM_APP+3) after a rename of
// the platform, or when the anomaly filter waits for a rebuild and every status is known; else
// the window is laid out again.
bool commit_posts_refresh(bool platform_renamed, bool filter_rebuild_pending, StatusTable const* table);

// Whether WM_APP+3 refreshes the platform list: not while edits wait, a task runs or no platform
// is selected.
bool refresh_after_commit_due(bool dirty, bool task_running, bool platform_selected);

// After a game was renamed: its row's texts, cover and video follow the game's table, and a known
// status becomes unknown again (the default media follow the name). Nothing for an index past the
// rows.
void refresh_renamed_row(StatusTable& table, std::uint64_t index, toml::table const& game,
                         std::filesystem::path const& platform_root);

// The launch catalogue's match of a command, unpacked.
struct LaunchMatch {
    std::int32_t emulator = -1;
    std::int32_t core = -1;
};

LaunchMatch unpack_launch_match(std::int64_t packed);

// What the launch page shows for a command: the mode (0 no command, 1 a catalogue choice, 2 a
// custom command) and the items of the emulator and core boxes (0, the placeholder, when nothing
// matches or the row has no core).
struct LaunchView {
    int mode = 0;
    int emulator_item = 0;
    int core_item = 0;
};

LaunchView launch_view(std::string_view command);

// Item 0 of the launch-mode box: the game follows the platform, the platform leaves the choice to
// the handheld's app.
std::string_view launch_mode_first_item(bool platform_page);

// The description under the boxes when mode 1 is picked for `command`.
std::string catalogue_mode_description(std::string_view command);

// Whether emulator box item `item` is a RetroArch row (item 0 is the placeholder).
bool is_retroarch_item(int item);

// A pick in the emulator or core box: the new command, or none while the choice is incomplete
// (no emulator, or RetroArch without a core), and the description under the boxes.
struct LaunchPick {
    std::optional<std::string> command;
    std::string description;
};

LaunchPick pick_launch(int emulator_item, int core_item);

struct DetailTextInputs {
    bool platform_selected = false;
    bool game_selected = false;
    bool platform_page = false;
    bool platform_launch_tab = false;
    int detail_tab = 0;
    int launch_mode = 0;
    bool handheld_bound = false;
    std::string platform_name;
    std::string game_name;
    std::string platform_launch;
};

struct DetailTexts {
    std::string kicker;  // 132
    std::string heading; // 131
    std::string hint;    // 134
    // 135 and 136, on the game's launch tab only.
    std::optional<std::string> platform_default_note;
    std::optional<std::string> platform_default_line;
};

DetailTexts detail_texts(DetailTextInputs const& in);

// The cover or video field: the file the status check found, or while it is empty "尚未设置"
// once the status is known and "检查中…" before.
std::string media_label_text(std::string const& path, bool status_known);

// The tooltip of a read-only file field for the full path of its file (empty: no file).
std::string path_tip_text(std::string const& full_path);

// The full path of a file of a handheld platform as the user sees it: the bound folder's display
// name, a backslash, then the place of (platform folder / path) below the library root, with
// backslashes.
std::string handheld_full_path(std::string const& display_name, std::filesystem::path const& library_root,
                               std::filesystem::path const& platform_root, std::string const& path);

} // namespace vorn::ui
