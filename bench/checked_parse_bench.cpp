// Ours: parse_config_text of a generated 100000-game configuration in memory, which is the size
// limit and the strict UTF-8 check before toml++'s parse. Peer: toml++'s parse of the same text
// alone. The ratio is what the check before the parse adds.

#include <benchmark/benchmark.h>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/text.hpp"

namespace {

std::string const& text() {
    static std::string const content = dalvane::bench::generated_config(100000);
    return content;
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorn::parse_config_text(text()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(toml::parse(text()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(ours)->Name("checked_parse_100k/ours")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(peer)->Name("checked_parse_100k/peer")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    if (text().size() > vorn::text_limit) {
        std::fprintf(stderr, "generated configuration exceeds the text limit: %zu bytes\n", text().size());
        return 1;
    }
    std::printf("configuration: 100000 games, %zu bytes\n", text().size());
    // Warm the allocator so that neither side pays for growing the heap.
    benchmark::DoNotOptimize(toml::parse(text()));
    return dalvane::bench::run_comparison(argc, argv, "checked_parse_100k");
}
