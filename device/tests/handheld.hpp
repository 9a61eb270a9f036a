#pragma once

// A handheld for the device library's tests: a folder played by FolderStorage, a mirror beside it,
// and small helpers to write the handheld's files, open the library and look at what is there.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "core/text.hpp"
#include "device/library.hpp"
#include "library/discovery.hpp"
#include "tests/support/device_sweep.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::testing {

struct Handheld : DeviceRun {
    void put(std::string const& path, std::string const& bytes = "") { write_file(device / path, bytes); }
    void open() { library.open(storage, {}); }
    // A platform of the mirror, loaded as the window holds it.
    Document platform(std::string const& path) const { return load_platform(library.root / utf8_path(path)); }
    Tree picture() const { return picture_tree(device.path()); }
    // The local folders beside the mirror whose names begin with `prefix` (work folders left).
    std::vector<std::string> beside_mirror(std::string const& prefix) const {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(work.path())) {
            std::string name = generic_utf8(entry.path().filename());
            if (name.starts_with(prefix)) {
                names.push_back(std::move(name));
            }
        }
        return names;
    }
};

// The names of a platform's games in configuration order.
inline std::vector<std::string> game_names(Document const& doc) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < game_count(doc); ++i) {
        names.push_back(string_field(*game_table(doc, i), "name"));
    }
    return names;
}

// Whether a configuration text lists a game of that name.
inline bool lists_game(std::string const& config, std::string const& name) {
    toml::table const table = parse_config_text(config);
    if (toml::array const* games = table["games"].as_array()) {
        for (toml::node const& game : *games) {
            if (game.is_table() && string_field(*game.as_table(), "name") == name) {
                return true;
            }
        }
    }
    return false;
}

// The configuration a platform folder of the handheld holds after a run of a sweep: its
// morvesk.toml or, after a commit cut off between its two renames, the old one under its
// previous-copy name, which the run's message must then name.
inline std::string kept_configuration(std::filesystem::path const& folder, SweepOutcome const& outcome) {
    if (std::filesystem::exists(folder / "morvesk.toml")) {
        return read_file(folder / "morvesk.toml");
    }
    EXPECT_NE(outcome.message.find("备份位置："), std::string::npos) << outcome.message;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        if (generic_utf8(entry.path().filename()).starts_with("morvesk-previous-")) {
            return read_file(entry.path());
        }
    }
    ADD_FAILURE() << "no configuration in " << generic_utf8(folder);
    return {};
}

// The names at the top of a handheld's folder that begin with `prefix`.
inline std::vector<std::string> top_names(std::filesystem::path const& device, std::string const& prefix) {
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(device)) {
        std::string name = generic_utf8(entry.path().filename());
        if (name.starts_with(prefix)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vorn::testing
