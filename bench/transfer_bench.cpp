// Moving a game with a 2 GiB ROM to another platform (staged copy flushed to the device, the
// staged copy compared with the source before the target is saved, the new copy compared again
// after it, the source cleaned up) against `cp` of the file, `sync` of the copy and
// `openssl dgst -sha256` of source and copy.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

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
    // Both sides start with the source in the page cache.
    dalvane::bench::shell("cat '" + source_rom().string() + "' > /dev/null");
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        std::optional<vorn::Document> source(vorn::load_platform(folder() / "source"));
        std::optional<vorn::Document> target(vorn::load_platform(folder() / "target"));
        state.ResumeTiming();
        vorn::transfer_game(*source, 0, *target, {}, {});
        state.PauseTiming();
        if (fs::exists(source_rom()) || fs::file_size(moved_rom()) != rom_size || vorn::game_count(*target) != 2) {
            state.SkipWithError("the game was not moved");
        }
        state.ResumeTiming();
    }
    restore();
}

void peer(benchmark::State& state) {
    fs::path const copy = folder() / "peer-copy.iso";
    std::string const command = "cp '" + source_rom().string() + "' '" + copy.string() + "' && sync '" + copy.string() +
                                "' && openssl dgst -sha256 '" + source_rom().string() + "' '" + copy.string() +
                                "' > /dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
        dalvane::bench::shell(command);
    }
    fs::remove(copy);
}

BENCHMARK(ours)->Name("transfer_2g/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(peer)->Name("transfer_2g/peer")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    prepare();
    std::printf("source: a %llu-byte ROM in %s\n", static_cast<unsigned long long>(rom_size),
                folder().string().c_str());
    return dalvane::bench::run_comparison(argc, argv, "transfer_2g");
}
