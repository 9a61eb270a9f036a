// Deleting one game of a 100000-game platform whose games each have a ROM file on disk and no
// media folders (parse, validation, two planning passes over every game, the save with its
// read-backs and the deletion) against toml++'s bare parse of the same configuration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "bench/support/bench.hpp"
#include "core/document.hpp"
#include "core/save.hpp"
#include "library/deletion.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

constexpr unsigned games = 100000;
constexpr unsigned deleted = 50000;

std::string const& config_text() {
    static std::string const text = [] {
        std::string result = "format_version = 1\nplatform = \"Game Boy Advance\"\n";
        result.reserve(games * 160);
        char line[256];
        for (unsigned i = 0; i < games; ++i) {
            std::snprintf(line, sizeof line,
                          "\n[[games]]\nid = \"%08x-0000-4000-8000-%012x\"\nname = \"游戏 %u\"\n"
                          "file = \"roms/%02u/game-%06u.gba\"\nsort = \"%06u\"\n",
                          i, i, i, i % 100, i, i);
            result += line;
        }
        return result;
    }();
    return text;
}

fs::path rom(unsigned i) {
    char name[64];
    std::snprintf(name, sizeof name, "roms/%02u/game-%06u.gba", i % 100, i);
    return name;
}

fs::path const& platform() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "delete_one_of_100k";
        fs::path const done = folder / ".complete";
        if (!fs::exists(done)) {
            fs::remove_all(folder);
            for (unsigned i = 0; i < games; ++i) {
                fs::create_directories((folder / rom(i)).parent_path());
                std::ofstream(folder / rom(i), std::ios::binary) << "rom";
            }
            std::ofstream(done) << "";
        }
        return folder;
    }();
    return root;
}

// Puts the deleted game back: its ROM and the whole configuration.
void restore() {
    std::ofstream(platform() / rom(deleted), std::ios::binary) << "rom";
    std::ofstream(platform() / vorn::config_file_name, std::ios::binary | std::ios::trunc) << config_text();
}

void ours(benchmark::State& state) {
    std::optional<vorn::Document> doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset();
        restore();
        doc = vorn::load_platform(platform());
        state.ResumeTiming();
        vorn::delete_game(*doc, deleted);
        state.PauseTiming();
        if (fs::exists(platform() / rom(deleted)) || vorn::game_count(*doc) != games - 1) {
            state.SkipWithError("the game was not deleted");
        }
        state.ResumeTiming();
    }
    doc.reset();
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(toml::parse(config_text()));
    }
}

BENCHMARK(ours)->Name("delete_one_of_100k/ours")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(peer)->Name("delete_one_of_100k/peer")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    std::printf("platform: %u games, each with a ROM file, in %s\n", games, platform().string().c_str());
    restore();
    return dalvane::bench::run_comparison(argc, argv, "delete_one_of_100k");
}
