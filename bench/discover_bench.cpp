// Opening a generated library of 200 platform folders with 500 games each (discovery, recovery
// checks, reading, parsing and validating every configuration, ordering the platforms) against
// reading and parsing the same 200 configurations with toml++ alone.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int platforms = 200;
constexpr int games = 500;

std::string platform_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d", i);
    return name;
}

// The library, written once and kept between runs.
fs::path const& library() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "discover_200x500";
        fs::path const done = folder / ".complete";
        if (!fs::exists(done)) {
            fs::remove_all(folder);
            std::string const base = dalvane::bench::generated_config(games);
            for (int i = 0; i < platforms; ++i) {
                // Each platform with a list position of its own, in an order unlike the folders'.
                std::string text = base;
                char sort[16];
                std::snprintf(sort, sizeof sort, "%03d", (i * 37) % platforms);
                text.replace(text.find("sort = \"010\""), 12, std::string("sort = \"") + sort + "\"");
                fs::path platform = folder / platform_name(i);
                fs::create_directories(platform);
                std::ofstream(platform / "morvesk.toml", std::ios::binary) << text;
            }
            std::ofstream(done) << "";
        }
        return folder;
    }();
    return root;
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<vorn::Document> found = vorn::discover(library(), {});
        if (found.size() != platforms) {
            state.SkipWithError("wrong number of platforms");
        }
        benchmark::DoNotOptimize(found);
    }
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<toml::table> tables;
        tables.reserve(platforms);
        for (int i = 0; i < platforms; ++i) {
            std::ifstream in(library() / platform_name(i) / "morvesk.toml", std::ios::binary);
            std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            tables.push_back(toml::parse(text));
        }
        benchmark::DoNotOptimize(tables);
    }
}

BENCHMARK(ours)->Name("discover_200x500/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(peer)->Name("discover_200x500/peer")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    std::printf("library: %d platforms, %d games each, in %s\n", platforms, games, library().string().c_str());
    // Warm the file cache and the allocator for both sides.
    benchmark::DoNotOptimize(vorn::discover(library(), {}));
    return dalvane::bench::run_comparison(argc, argv, "discover_200x500");
}
