// Building and submitting the file-status job of a 100000-game platform whose statuses are all
// unknown (what the window does when it shows the platform), against copying the games' names
// and files alone, in the same display order. The worker is not started, so that only the
// building and the hand-over are measured; each submission replaces the job before it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "ui/status_worker.hpp"

namespace {

constexpr char name[] = "status_job_100k";
constexpr std::size_t games = 100000;

vorn::Document const& document() {
    static vorn::Document const d = [] {
        vorn::Document made;
        made.root = dalvane::bench::work_folder();
        made.text = dalvane::bench::generated_config(games);
        made.format = "Morvesk";
        made.table = vorn::parse_config_text(made.text);
        vorn::validate_config(made.table);
        return made;
    }();
    return d;
}

vorn::ui::StatusTable const& table() {
    static vorn::ui::StatusTable const t = vorn::ui::make_status_table(document());
    return t;
}

void ours(benchmark::State& state) {
    vorn::ui::StatusWorker worker(
        [](std::filesystem::path const&, vorn::GameFields const&) { return vorn::GameStatus{}; }, [] { return true; });
    for (auto _ : state) {
        worker.submit(vorn::ui::build_status_job(&document(), &table(), games / 2));
    }
}

// A game's name and file, copied.
struct Copied {
    std::uint64_t index;
    std::string name;
    std::string file;
};

void peer(benchmark::State& state) {
    std::vector<Copied> previous;
    for (auto _ : state) {
        std::vector<Copied> copied;
        copied.reserve(games);
        for (std::uint64_t index : table().order) {
            toml::table const& game = *vorn::game_table(document(), static_cast<std::size_t>(index));
            copied.push_back({index, vorn::string_field(game, "name"), vorn::string_field(game, "file")});
        }
        // As a submission does, the copies replace the ones before.
        previous = std::move(copied);
    }
}

// Checks once that the job holds every game, the first one first.
void check() {
    vorn::ui::StatusJob job = vorn::ui::build_status_job(&document(), &table(), games / 2);
    if (job.games.size() != games || job.games.front().index != games / 2 || job.games[1].index != 0 ||
        !job.games[1].fields.cover || job.games[1].fields.file != "roms/game-000000.gba") {
        throw std::runtime_error("the status job is not what the window hands over");
    }
}

} // namespace

BENCHMARK(ours)->Name(std::string(name) + "/ours")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7);
BENCHMARK(peer)->Name(std::string(name) + "/peer")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7);

int main(int argc, char** argv) {
    std::printf("configuration: %zu games, %zu bytes\n", games, document().text.size());
    check();
    return dalvane::bench::run_comparison(argc, argv, name);
}
