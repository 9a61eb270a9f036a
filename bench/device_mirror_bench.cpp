// Ours: opening a handheld library, `Library::open` of a folder-backed handheld of 100 platforms
// of 1000 games each (configurations and disc lists with content, ROMs and covers of a few KiB in
// a folder per game) into a new mirror, in a fresh process. Peer: `cp -r --attributes-only` of the
// same tree (which also makes every file empty) followed by `cp` of its configuration files. The
// mirror is removed before every run.

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "device/library.hpp"
#include "device/testing/folder_storage.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int platforms = 100;
constexpr int games = 1000;

fs::path const& folder() {
    static fs::path const root = dalvane::bench::work_folder() / "device_mirror_100x1000";
    return root;
}

void write_bytes(fs::path const& file, std::string const& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void generate(fs::path const& device) {
    if (fs::exists(device / "done")) {
        return;
    }
    fs::remove_all(device);
    std::string const config = dalvane::bench::generated_config(games);
    std::string const rom(3000, 'r');
    std::string const cover(4000, 'c');
    for (int p = 0; p < platforms; ++p) {
        fs::path const platform = device / ("Platform " + std::to_string(p));
        fs::create_directories(platform / "games");
        write_bytes(platform / "morvesk.toml", config);
        for (int g = 0; g < games; ++g) {
            std::string const name = "Game " + std::to_string(g);
            write_bytes(platform / "games" / (name + ".bin"), rom);
            if (g % 4 == 0) {
                write_bytes(platform / "games" / (name + ".cue"),
                            "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
            }
            fs::create_directories(platform / "media" / name);
            write_bytes(platform / "media" / name / "cover.png", cover);
        }
    }
    write_bytes(device / "done", "");
}

fs::path device() {
    return folder() / "device";
}

fs::path mirror() {
    return folder() / "mirror";
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        generate(device());
        std::printf("handheld: %d platforms of %d games in %s\n", platforms, games, device().string().c_str());
    };
    comparison.before = [](dalvane::bench::Side, int) {
        fs::remove_all(mirror());
        dalvane::bench::shell("sync -f '" + folder().string() + "'");
    };
    comparison.ours = [] {
        vorn::device::FolderStorage storage(device());
        vorn::device::Library library;
        library.root = mirror();
        double const seconds = dalvane::bench::seconds_of([&] { library.open(storage, {}); });
        if (library.entries.size() <= static_cast<std::size_t>(platforms * games)) {
            throw std::runtime_error("the mirror is incomplete");
        }
        return seconds;
    };
    comparison.peer = [] {
        return dalvane::bench::command_seconds("cp -r --attributes-only '" + device().string() + "' '" +
                                               mirror().string() + "' && cd '" + device().string() +
                                               "' && cp --parents */morvesk.toml '" + mirror().string() + "'");
    };
    comparison.pairs = 7;
    int const status = dalvane::bench::compare_in_processes(argc, argv, "device_mirror_100x1000", comparison);
    fs::remove_all(mirror());
    return status;
}
