// Ours: opening a generated library of 200 platform folders with 500 games each (vorn::discover:
// the walk, recovery checks, reading, parsing and validating every configuration, ordering the
// platforms), in a fresh process. Peer: fread of the same 200 configurations and toml++'s parse of
// each, in a fresh process.

#include <cstdio>
#include <fstream>
#include <stdexcept>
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

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        std::printf("library: %d platforms, %d games each, in %s\n", platforms, games, library().string().c_str());
    };
    comparison.before = [](dalvane::bench::Side, int) {
        dalvane::bench::shell("cat '" + library().string() + "'/*/morvesk.toml > /dev/null");
    };
    comparison.ours = [] {
        std::vector<vorn::Document> found;
        double const seconds = dalvane::bench::seconds_of([&] { found = vorn::discover(library(), {}); });
        if (found.size() != platforms) {
            throw std::runtime_error("wrong number of platforms");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::vector<toml::table> tables;
        return dalvane::bench::seconds_of([&] {
            tables.reserve(platforms);
            for (int i = 0; i < platforms; ++i) {
                tables.push_back(
                    toml::parse(dalvane::bench::read_whole_file(library() / platform_name(i) / "morvesk.toml")));
            }
        });
    };
    comparison.pairs = 7;
    return dalvane::bench::compare_in_processes(argc, argv, "discover_200x500", comparison);
}
