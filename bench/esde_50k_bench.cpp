// import_esde_gamelist of a 50000-game gamelist.xml whose 50000 covers lie in downloaded_media inside
// the platform folder, against pugixml's bare parse of the same file plus toml++'s parse of the
// configuration text the import produces.

#include <benchmark/benchmark.h>

#include <fstream>
#include <pugixml.hpp>

#include "bench/support/bench.hpp"
#include "core/text.hpp"
#include "importers/esde.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int game_count = 50000;

std::string game_name(int i) {
    return "超级游戏 Adventure " + std::to_string(100000 + i) + " (USA)";
}

// The platform folder, generated once and kept in the benchmark work folder.
fs::path const& platform() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "esde-50k" / "NES";
        fs::path done = folder / ".generated";
        if (fs::exists(done)) {
            return folder;
        }
        fs::remove_all(folder);
        fs::path covers = folder / "downloaded_media/NES/covers";
        fs::create_directories(covers);
        std::string xml = "<?xml version=\"1.0\"?>\r\n<alternativeEmulator>\r\n\t<label>Mesen</label>\r\n"
                          "</alternativeEmulator>\r\n<gameList>\r\n";
        for (int i = 0; i < game_count; ++i) {
            std::string name = game_name(i);
            xml += "\t<game id=\"" + std::to_string(i) + "\" source=\"ScreenScraper.fr\">\r\n";
            xml += "\t\t<path>./" + name + ".zip</path>\r\n";
            xml += "\t\t<name>" + name + "</name>\r\n";
            xml += "\t\t<desc>经典横版动作游戏。Cross eight worlds &amp; rescue the princess.</desc>\r\n";
            xml += "\t\t<rating>0.8</rating>\r\n\t\t<releasedate>19850913T000000</releasedate>\r\n";
            xml += "\t\t<developer>Nintendo</developer>\r\n\t\t<genre>Platform-Action</genre>\r\n";
            xml += "\t\t<image>./media/images/" + name + ".png</image>\r\n";
            xml += "\t</game>\r\n";
            std::ofstream(covers / vorn::utf8_path(name + ".png")) << "c";
        }
        xml += "</gameList>\r\n";
        std::ofstream(folder / "gamelist.xml", std::ios::binary) << xml;
        std::ofstream(done) << "";
        return folder;
    }();
    return root;
}

std::string const& produced() {
    static std::string const text = vorn::import_esde_gamelist(platform(), platform() / "gamelist.xml", {}).text;
    return text;
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorn::import_esde_gamelist(platform(), platform() / "gamelist.xml", {}));
    }
}

void peer(benchmark::State& state) {
    fs::path file = platform() / "gamelist.xml";
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(file.c_str()));
        benchmark::DoNotOptimize(toml::parse(produced()));
    }
}

BENCHMARK(ours)->Name("esde_50k/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(peer)->Name("esde_50k/peer")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    vorn::Document document = vorn::import_esde_gamelist(platform(), platform() / "gamelist.xml", {});
    std::printf("gamelist: %zu bytes, %d games, %zu bytes of configuration\n", document.loaded_text.size(), game_count,
                document.text.size());
    return dalvane::bench::run_comparison(argc, argv, "esde_50k");
}
