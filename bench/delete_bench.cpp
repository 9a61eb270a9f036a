// Ours: delete_game of one game of a loaded 100000-game platform whose games each have a ROM file
// on disk and no media folders (two planning passes over every game, the save with its read-backs,
// the parse and validation of the new text and the deletion), in a fresh process. Peer: toml++'s
// bare parse of the same configuration (read before the timing), in a fresh process.

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "core/document.hpp"
#include "core/save.hpp"
#include "library/deletion.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

constexpr unsigned games = 100000;
constexpr unsigned deleted = 50000;

std::string const& config_text() {
    static std::string const text = [] {
        std::string result = "format_version = 1\nplatform = \"Game Boy Advance\"\n";
        result.reserve(games * 160);
        char line[256];
        for (unsigned i = 0; i < games; ++i) {
            std::snprintf(line, sizeof line,
                          "\n[[games]]\nid = \"%08x-0000-4000-8000-%012x\"\nname = \"游戏 %u\"\n"
                          "file = \"roms/%02u/game-%06u.gba\"\nsort = \"%06u\"\n",
                          i, i, i, i % 100, i, i);
            result += line;
        }
        return result;
    }();
    return text;
}

fs::path rom(unsigned i) {
    char name[64];
    std::snprintf(name, sizeof name, "roms/%02u/game-%06u.gba", i % 100, i);
    return name;
}

fs::path const& platform() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "delete_one_of_100k";
        fs::path const done = folder / ".complete";
        if (!fs::exists(done)) {
            fs::remove_all(folder);
            for (unsigned i = 0; i < games; ++i) {
                fs::create_directories((folder / rom(i)).parent_path());
                std::ofstream(folder / rom(i), std::ios::binary) << "rom";
            }
            std::ofstream(done) << "";
        }
        return folder;
    }();
    return root;
}

// Puts the deleted game back: its ROM and the whole configuration.
void restore() {
    std::ofstream(platform() / rom(deleted), std::ios::binary) << "rom";
    std::ofstream(platform() / vorn::config_file_name, std::ios::binary | std::ios::trunc) << config_text();
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        std::printf("platform: %u games, each with a ROM file, in %s\n", games, platform().string().c_str());
    };
    comparison.before = [](dalvane::bench::Side, int) {
        restore();
        dalvane::bench::shell("sync -f '" + platform().string() + "'");
    };
    comparison.ours = [] {
        vorn::Document document = vorn::load_platform(platform());
        double const seconds = dalvane::bench::seconds_of([&] { vorn::delete_game(document, deleted); });
        if (fs::exists(platform() / rom(deleted)) || vorn::game_count(document) != games - 1) {
            throw std::runtime_error("the game was not deleted");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::string const text = dalvane::bench::read_whole_file(platform() / vorn::config_file_name);
        std::optional<toml::table> table;
        return dalvane::bench::seconds_of([&] { table.emplace(toml::parse(text)); });
    };
    comparison.pairs = 7;
    int const status = dalvane::bench::compare_in_processes(argc, argv, "delete_one_of_100k", comparison);
    restore();
    return status;
}
