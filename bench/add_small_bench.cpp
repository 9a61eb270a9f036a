// Ours: add_rom_files of 10000 ROMs of 4 KiB each to a loaded empty platform (planning, media
// lookups, staged copies, flushes, swaps, one save), in a fresh process. Peer: `cp -r` of their
// folder followed by `sync` of every copied file, on the same file system.

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/bench.hpp"
#include "library/discovery.hpp"
#include "library/import_games.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int roms = 10000;

fs::path folder() {
    return dalvane::bench::work_folder() / "add_10k_small";
}

std::vector<fs::path> const& sources() {
    static std::vector<fs::path> const files = [] {
        fs::path const source = folder() / "source";
        fs::path const done = folder() / ".complete";
        std::vector<fs::path> paths;
        for (int i = 0; i < roms; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "game%05d.nes", i);
            paths.push_back(source / name);
        }
        if (!fs::exists(done)) {
            fs::remove_all(folder());
            fs::create_directories(source);
            std::string bytes(4096, 'r');
            for (int i = 0; i < roms; ++i) {
                std::snprintf(bytes.data(), bytes.size(), "rom %d", i);
                std::ofstream(paths[static_cast<std::size_t>(i)], std::ios::binary) << bytes;
            }
            std::ofstream(done) << "";
        }
        return paths;
    }();
    return files;
}

// Each run writes into a folder of its own, and nothing is deleted until the end: ext4 passes over
// recently deleted inodes when it allocates new ones, which would charge one side for the other's
// clean-up.
fs::path output(int run) {
    return folder() / "out" / std::to_string(run);
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        std::printf("sources: %zu files of 4096 bytes in %s\n", sources().size(),
                    (folder() / "source").string().c_str());
        fs::remove_all(folder() / "out");
    };
    comparison.before = [](dalvane::bench::Side side, int run) {
        fs::path const platform = output(run);
        if (side == dalvane::bench::Side::ours) {
            fs::create_directories(platform);
            std::ofstream(platform / "morvesk.toml", std::ios::binary) << "platform = \"Small\"\ngames = []\n";
        } else {
            fs::create_directories(platform.parent_path());
        }
        dalvane::bench::shell("sync -f '" + folder().string() + "'");
    };
    comparison.ours = [] {
        vorn::Document document = vorn::load_platform(output(dalvane::bench::run_index()));
        std::vector<fs::path> const& files = sources();
        vorn::MergeReport report;
        double const seconds = dalvane::bench::seconds_of(
            [&] { report = vorn::add_rom_files(document, files, {}, nullptr, {}, {}, nullptr); });
        if (report.added != roms) {
            throw std::runtime_error("not all added");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::string const copy = output(dalvane::bench::run_index()).string();
        return dalvane::bench::command_seconds("cp -r '" + (folder() / "source").string() + "' '" + copy +
                                               "' && find '" + copy + "' -type f -print0 | xargs -0 sync");
    };
    int const status = dalvane::bench::compare_in_processes(argc, argv, "add_10k_small", comparison);
    fs::remove_all(folder() / "out");
    return status;
}
