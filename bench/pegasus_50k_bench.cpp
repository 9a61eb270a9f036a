// Reading and converting a 50000-game Pegasus metadata file whose games have media folders under
// "media/", against toml++'s parse of the configuration text the conversion produces.

#include <benchmark/benchmark.h>

#include <fstream>

#include "bench/support/bench.hpp"
#include "core/text.hpp"
#include "importers/pegasus.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int game_count = 50000;

fs::path const& platform() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "pegasus-50k" / "Game Boy";
        fs::path done = folder / ".generated";
        if (fs::exists(done)) {
            return folder;
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::string text =
            "collection: Game Boy\r\nshortname: gb\r\nextensions: gb, gbc\r\nlaunch: am start\r\n"
            "  -n com.retroarch/.browser.retroactivity.RetroActivityFuture\r\n  -e ROM {file.path}\r\n\r\n";
        for (int i = 0; i < game_count; ++i) {
            std::string name = "口袋妖怪 Adventure " + std::to_string(100000 + i);
            text += "game: " + name + "\r\nfile: " + name + " (World).gb\r\n";
            text += "developer: Game Freak\r\ngenre: RPG\r\ngenre: Adventure\r\nx-scraper-id: " + std::to_string(i) +
                    "\r\nrating: 90%\r\n";
            text += "description: 一款经典的角色扮演游戏。Catch them all\r\n  across eight gyms.\r\n  .\r\n"
                    "  A second paragraph\\_with escapes&#x20;inside.\r\n\r\n";
            fs::path media = folder / "media" / vorn::utf8_path(name);
            fs::create_directories(media);
            std::ofstream(media / "boxFront.png") << "c";
            if (i % 4 == 0) {
                std::ofstream(media / "video.mp4") << "v";
            }
        }
        std::ofstream(folder / "metadata.pegasus.txt", std::ios::binary) << text;
        std::ofstream(done) << "";
        return folder;
    }();
    return root;
}

std::string const& produced() {
    static std::string const text =
        vorn::import_pegasus(platform(), vorn::read_text_file(platform() / "metadata.pegasus.txt")).text;
    return text;
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vorn::import_pegasus(platform(), vorn::read_text_file(platform() / "metadata.pegasus.txt")));
    }
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(toml::parse(produced()));
    }
}

BENCHMARK(ours)->Name("pegasus_50k/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(peer)->Name("pegasus_50k/peer")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    std::printf("metadata: %d games, %zu bytes of configuration\n", game_count, produced().size());
    return dalvane::bench::run_comparison(argc, argv, "pegasus_50k");
}
