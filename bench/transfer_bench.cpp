// Ours: transfer_game of a game with a 2 GiB ROM between two loaded platforms (staged copy flushed
// to the device, the staged copy compared with the source before the target is saved, the new copy
// compared again after it, the source cleaned up), in a fresh process. Peer: `cp` of the file,
// `sync` of the copy and `openssl dgst -sha256` of source and copy. Both read the source from the
// page cache.

#include <cstdio>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "core/save.hpp"
#include "library/discovery.hpp"
#include "library/transfer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t rom_size = 2ULL << 30;

constexpr char source_config[] = "platform = \"PS2\"\n"
                                 "[[games]]\nname = \"Big\"\nfile = \"big.iso\"\n"
                                 "[[games]]\nname = \"Small\"\nfile = \"small.iso\"\n";
constexpr char target_config[] = "platform = \"PS2 other\"\n"
                                 "[[games]]\nname = \"Other\"\nfile = \"other.iso\"\n";

fs::path const& folder() {
    static fs::path const root = dalvane::bench::work_folder() / "transfer_2g";
    return root;
}

fs::path source_rom() {
    return folder() / "source/big.iso";
}

fs::path moved_rom() {
    return folder() / "target/games/Big/big.iso";
}

// Both platforms as they are before the move; the ROM is moved back by a rename, not copied.
void restore() {
    if (!fs::exists(source_rom()) && fs::exists(moved_rom())) {
        fs::rename(moved_rom(), source_rom());
    }
    fs::remove_all(folder() / "target/games");
    dalvane::bench::write_text_file(folder() / "source" / vorn::config_file_name, source_config);
    dalvane::bench::write_text_file(folder() / "target" / vorn::config_file_name, target_config);
}

void prepare() {
    fs::create_directories(folder() / "source");
    restore();
    dalvane::bench::write_noise_file(source_rom(), rom_size, 88675123U);
    dalvane::bench::write_text_file(folder() / "source/small.iso", "small");
    dalvane::bench::write_text_file(folder() / "target/other.iso", "other");
}

fs::path peer_copy() {
    return folder() / "peer-copy.iso";
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        prepare();
        std::printf("source: a %llu-byte ROM in %s\n", static_cast<unsigned long long>(rom_size),
                    folder().string().c_str());
    };
    comparison.before = [](dalvane::bench::Side, int) {
        restore();
        fs::remove(peer_copy());
        // Both sides start with the source in the page cache and nothing left to write back.
        dalvane::bench::shell("sync -f '" + folder().string() + "' && cat '" + source_rom().string() + "' > /dev/null");
    };
    comparison.ours = [] {
        vorn::Document source = vorn::load_platform(folder() / "source");
        vorn::Document target = vorn::load_platform(folder() / "target");
        double const seconds = dalvane::bench::seconds_of([&] { vorn::transfer_game(source, 0, target, {}, {}); });
        if (fs::exists(source_rom()) || fs::file_size(moved_rom()) != rom_size || vorn::game_count(target) != 2) {
            throw std::runtime_error("the game was not moved");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::string const copy = peer_copy().string();
        return dalvane::bench::command_seconds("cp '" + source_rom().string() + "' '" + copy + "' && sync '" + copy +
                                               "' && openssl dgst -sha256 '" + source_rom().string() + "' '" + copy +
                                               "' > /dev/null");
    };
    int const status = dalvane::bench::compare_in_processes(argc, argv, "transfer_2g", comparison);
    restore();
    fs::remove(peer_copy());
    return status;
}
