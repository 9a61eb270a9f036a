// Finding the games whose ROM is missing among 100000 games whose ROMs lie in 100 folders (every
// tenth ROM absent) against `find DIR -printf '%s\n'`, which examines every file of the same tree.

#include <benchmark/benchmark.h>

#include <cstdio>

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

vorn::Document const& document() {
    static vorn::Document const doc = vorn::load_platform(platform());
    return doc;
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::uint64_t> missing = vorn::missing_rom_games(document());
        if (missing.size() != games / 10) {
            state.SkipWithError("wrong number of missing games");
        }
        benchmark::DoNotOptimize(missing);
    }
}

void peer(benchmark::State& state) {
    std::string const command = "find '" + (platform() / "roms").string() + "' -printf '%s\\n' > /dev/null";
    for (auto _ : state) {
        dalvane::bench::shell(command);
    }
}

BENCHMARK(ours)->Name("missing_scan_100k/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(peer)->Name("missing_scan_100k/peer")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    std::printf("platform: %u games in %u folders, in %s\n", games, folders, platform().string().c_str());
    benchmark::DoNotOptimize(vorn::missing_rom_games(document()));
    return dalvane::bench::run_comparison(argc, argv, "missing_scan_100k");
}
