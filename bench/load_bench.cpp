// Ours: load_platform of a platform folder holding a generated 100000-game configuration (the
// recovery check, reading, the UTF-8 check, parsing and validating), the first call in a fresh
// process. Peer: fread of the same file and toml++'s parse of it, in a fresh process. Then the
// peak resident memory of each side's process, as a multiple of the file size.

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

fs::path folder() {
    return dalvane::bench::work_folder() / "load-100k";
}

fs::path file() {
    return folder() / vorn::config_file_name;
}

} // namespace

int main(int argc, char** argv) {
    static std::uintmax_t size = 0;
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        fs::create_directories(folder());
        size = dalvane::bench::write_generated_config(file(), 100000);
        std::printf("configuration: 100000 games, %ju bytes\n", size);
    };
    comparison.before = [](dalvane::bench::Side, int) {
        dalvane::bench::shell("cat '" + file().string() + "' > /dev/null");
    };
    comparison.ours = [] {
        std::optional<vorn::Document> document;
        double const seconds = dalvane::bench::seconds_of([&] { document.emplace(vorn::load_platform(folder())); });
        if (vorn::game_count(*document) != 100000) {
            throw std::runtime_error("wrong number of games");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::optional<toml::table> table;
        double const seconds =
            dalvane::bench::seconds_of([&] { table.emplace(toml::parse(dalvane::bench::read_whole_file(file()))); });
        if ((*table)["games"].as_array()->size() != 100000) {
            throw std::runtime_error("wrong number of games");
        }
        return seconds;
    };
    comparison.pairs = 7;
    int const status = dalvane::bench::compare_in_processes(argc, argv, "load_100k", comparison);
    if (status == 0) {
        auto const report = [](char const* what, dalvane::bench::Side side) {
            double const peak = static_cast<double>(dalvane::bench::last_peak_resident_bytes(side));
            std::printf("peak resident memory of the process, %s: %.1f MiB = %.2f x the file size\n", what,
                        peak / 1048576.0, peak / static_cast<double>(size));
        };
        report("load_platform", dalvane::bench::Side::ours);
        report("fread and parse", dalvane::bench::Side::peer);
    }
    return status;
}
