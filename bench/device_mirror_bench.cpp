// Opening a handheld library: `Library::open` of a folder-backed handheld of 100 platforms of
// 1000 games each (configurations and disc lists with content, ROMs and covers of a few KiB in a
// folder per game) into a new mirror, against `cp -r --attributes-only` of the same tree (which
// also makes every file empty) followed by `cp` of its configuration files. Each side runs in a
// fresh process, the two alternating; the mirror is removed between runs.

#include <cstdio>
#include <cstring>
#include <fstream>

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

} // namespace

int main(int argc, char** argv) {
    fs::path const device = folder() / "device";
    fs::path const mirror = folder() / "mirror";
    if (argc == 2 && std::strcmp(argv[1], "--ours") == 0) {
        vorn::device::FolderStorage storage(device);
        vorn::device::Library library;
        library.root = mirror;
        library.open(storage, {});
        return library.entries.size() > static_cast<std::size_t>(platforms * games) ? 0 : 1;
    }
    generate(device);
    std::string const peer = "cp -r --attributes-only '" + device.string() + "' '" + mirror.string() + "' && cd '" +
                             device.string() + "' && cp --parents */morvesk.toml '" + mirror.string() + "'";
    std::printf("handheld: %d platforms of %d games in %s\n", platforms, games, device.string().c_str());
    return dalvane::bench::run_process_comparison("device_mirror_100x1000", {dalvane::bench::own_program(), "--ours"},
                                                  {"sh", "-c", peer}, 7, [&] { fs::remove_all(mirror); });
}
