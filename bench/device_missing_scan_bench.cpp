// Finding the games whose ROM is missing on a handheld: `Library::missing_rom_games` of a
// 100000-game platform of a folder-backed handheld whose ROMs lie in 100 folders (every tenth one
// absent), against `find DIR -printf '%s\n'`, which examines every file of the same tree. Each
// side runs in a fresh process, the two alternating; ours loads the platform's configuration
// (from the handheld's folder, which holds the same bytes as a mirror would) and scans once.

#include <cstdio>
#include <cstring>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "device/library.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

constexpr unsigned games = 100000;
constexpr unsigned folders = 100;

fs::path const& device() {
    static fs::path const root = dalvane::bench::work_folder() / "device_missing_scan_100k";
    return root;
}

int scan_once() {
    vorn::device::FolderStorage storage(device());
    vorn::device::Library library;
    library.root = device();
    vorn::Document const platform = vorn::load_platform(device() / "GBA");
    return library.missing_rom_games(storage, platform).size() == games / 10 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--ours") == 0) {
        return scan_once();
    }
    dalvane::bench::write_missing_rom_platform(device() / "GBA", games, folders);
    std::printf("handheld: %u games in %u folders, in %s\n", games, folders, device().string().c_str());
    return dalvane::bench::run_process_comparison(
        "device_missing_scan_100k", {dalvane::bench::own_program(), "--ours"},
        {"sh", "-c", "find '" + (device() / "GBA/roms").string() + "' -printf '%s\\n' > /dev/null"}, 7);
}
