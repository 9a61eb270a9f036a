// file_sha256 of a 1 GiB file against `openssl dgst -sha256` of the same file.

#include <benchmark/benchmark.h>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/sha256.hpp"

namespace {

std::filesystem::path input() {
    static std::filesystem::path const file = [] {
        std::filesystem::path path = dalvane::bench::work_folder() / "sha256-1g.bin";
        dalvane::bench::write_noise_file(path, 1ULL << 30, 2463534242U);
        // Both sides read the file from the page cache.
        dalvane::bench::shell("cat '" + path.string() + "' > /dev/null");
        return path;
    }();
    return file;
}

void ours(benchmark::State& state) {
    auto file = input();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorn::file_sha256(file, nullptr, {}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1LL << 30));
    state.SetLabel(vorn::sha256_detail::x86_available() ? "SHA extensions" : "portable");
}

void peer(benchmark::State& state) {
    auto file = input();
    for (auto _ : state) {
        dalvane::bench::shell("openssl dgst -sha256 '" + file.string() + "' > /dev/null");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1LL << 30));
}

BENCHMARK(ours)->Name("sha256/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(peer)->Name("sha256/peer")->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    return dalvane::bench::run_comparison(argc, argv, "sha256");
}
