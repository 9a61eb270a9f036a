// Moving a game between two platforms of a handheld: `Library::transfer_game` of a game whose ROM
// is 2 GiB, between two platforms of a folder-backed handheld (the library opened first), against
// the same work with the shell's tools: `cp` of the same file, three comparisons of source and copy
// by the benchmarks' comparer (read(2) in 256 KiB blocks and memcmp, `compare_program`, as fast as
// our comparison) and `rm` of the source. The move copies on the handheld,
// compares the copy with its source three times (before the target's commit, after it and after
// the source's save), commits both configurations and deletes the source file. Each side runs in
// a fresh process, the two alternating, with the ROM in the page cache; the move is undone between
// runs by renaming the ROM (or the peer's copy) back.

#include <cstdio>
#include <cstring>
#include <fstream>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/save.hpp"
#include "device/library.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t rom_size = 2ULL << 30;

constexpr char source_config[] = "format_version = 1\nplatform = \"PS2\"\n"
                                 "[[games]]\nname = \"Big\"\nfile = \"big.iso\"\n"
                                 "[[games]]\nname = \"Small\"\nfile = \"small.iso\"\n";
constexpr char target_config[] = "format_version = 1\nplatform = \"PS2 other\"\n"
                                 "[[games]]\nname = \"Other\"\nfile = \"other.iso\"\n";

fs::path const& folder() {
    static fs::path const root = dalvane::bench::work_folder() / "device_transfer_2g";
    return root;
}

fs::path device() {
    return folder() / "device";
}

fs::path mirror() {
    return folder() / "mirror";
}

fs::path source_rom() {
    return device() / "Source/big.iso";
}

fs::path moved_rom() {
    return device() / "Target/games/Big/big.iso";
}

fs::path peer_copy() {
    return folder() / "peer-copy.iso";
}

void write_text(fs::path const& file, std::string const& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Both platforms as before the move, and no copy of the peer's.
void restore() {
    if (!fs::exists(source_rom()) && fs::exists(moved_rom())) {
        fs::rename(moved_rom(), source_rom());
    }
    if (!fs::exists(source_rom()) && fs::exists(peer_copy())) {
        fs::rename(peer_copy(), source_rom());
    }
    fs::remove_all(device() / "Target/games");
    fs::remove_all(mirror());
    fs::remove(peer_copy());
    write_text(device() / "Source" / vorn::config_file_name, source_config);
    write_text(device() / "Target" / vorn::config_file_name, target_config);
}

int move_once() {
    vorn::device::FolderStorage storage(device());
    vorn::device::Library library;
    library.root = mirror();
    library.open(storage, {});
    vorn::Document source = vorn::load_platform(library.root / "Source");
    vorn::Document target = vorn::load_platform(library.root / "Target");
    library.transfer_game(storage, source, 0, target, {}, {});
    return !fs::exists(source_rom()) && fs::file_size(moved_rom()) == rom_size && vorn::game_count(target) == 2 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--ours") == 0) {
        return move_once();
    }
    fs::create_directories(device() / "Source");
    restore();
    dalvane::bench::write_noise_file(source_rom(), rom_size, 88675123U);
    write_text(device() / "Source/small.iso", "small");
    write_text(device() / "Target/other.iso", "other");
    dalvane::bench::shell("cat '" + source_rom().string() + "' > /dev/null");
    std::printf("handheld: a %llu-byte ROM in %s\n", static_cast<unsigned long long>(rom_size),
                device().string().c_str());
    std::string const compare =
        dalvane::bench::compare_program() + " '" + source_rom().string() + "' '" + peer_copy().string() + "'";
    std::string const peer = "cp '" + source_rom().string() + "' '" + peer_copy().string() + "' && " + compare +
                             " && " + compare + " && " + compare + " && rm '" + source_rom().string() + "'";
    int const status = dalvane::bench::run_process_comparison(
        "device_transfer_2g", {dalvane::bench::own_program(), "--ours"}, {"sh", "-c", peer}, 7, restore);
    restore();
    return status;
}
