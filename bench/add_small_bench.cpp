// Adding 10000 ROMs of 4 KiB each to an empty platform (planning, media lookups, staged copies,
// flushes, swaps, one save) against `cp -r` of their folder followed by `sync` of every copied
// file, on the same file system.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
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
fs::path next_output(char const* kind) {
    static int counter = 0;
    return folder() / "out" / (kind + std::to_string(++counter));
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::path const platform = next_output("platform");
        fs::create_directories(platform);
        std::ofstream(platform / "morvesk.toml", std::ios::binary) << "platform = \"Small\"\ngames = []\n";
        vorn::Document document = vorn::load_platform(platform);
        state.ResumeTiming();
        vorn::MergeReport const report = vorn::add_rom_files(document, sources(), {}, nullptr, {}, {}, nullptr);
        if (report.added != roms) {
            state.SkipWithError("not all added");
        }
    }
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::path const copy = next_output("copy");
        fs::create_directories(copy.parent_path());
        std::string const command = "cp -r '" + (folder() / "source").string() + "' '" + copy.string() + "' && find '" +
                                    copy.string() + "' -type f -print0 | xargs -0 sync";
        state.ResumeTiming();
        dalvane::bench::shell(command);
    }
}

BENCHMARK(ours)->Name("add_10k_small/ours")->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(peer)->Name("add_10k_small/peer")->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    std::printf("sources: %zu files of 4096 bytes in %s\n", sources().size(), (folder() / "source").string().c_str());
    fs::remove_all(folder() / "out");
    int const status = dalvane::bench::run_comparison(argc, argv, "add_10k_small");
    fs::remove_all(folder() / "out");
    return status;
}
