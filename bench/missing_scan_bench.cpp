// Ours: missing_rom_games of a loaded platform of 100000 games whose ROMs lie in 100 folders (every
// tenth ROM absent), in a fresh process. Peer: `find DIR -printf '%s\n'`, which examines every file
// of the same tree.

#include <cstdio>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "library/deletion.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

constexpr unsigned games = 100000;
constexpr unsigned folders = 100;

fs::path const& platform() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "missing_scan_100k";
        dalvane::bench::write_missing_rom_platform(folder, games, folders);
        return folder;
    }();
    return root;
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        std::printf("platform: %u games in %u folders, in %s\n", games, folders, platform().string().c_str());
    };
    comparison.before = [](dalvane::bench::Side, int) {
        // Both sides find the folders in the kernel's caches.
        dalvane::bench::shell("find '" + platform().string() + "' > /dev/null");
    };
    comparison.ours = [] {
        vorn::Document const document = vorn::load_platform(platform());
        std::vector<std::uint64_t> missing;
        double const seconds = dalvane::bench::seconds_of([&] { missing = vorn::missing_rom_games(document); });
        if (missing.size() != games / 10) {
            throw std::runtime_error("wrong number of missing games");
        }
        return seconds;
    };
    comparison.peer = [] {
        return dalvane::bench::command_seconds("find '" + (platform() / "roms").string() +
                                               "' -printf '%s\\n' > /dev/null");
    };
    comparison.pairs = 7;
    return dalvane::bench::compare_in_processes(argc, argv, "missing_scan_100k", comparison);
}
