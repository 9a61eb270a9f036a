// is_strict_utf8 over 32 MiB of mixed Chinese and ASCII text against `iconv -f UTF-8 -t UTF-8` of the
// same file.

#include <benchmark/benchmark.h>

#include <fstream>

#include "bench/support/bench.hpp"
#include "core/text.hpp"

namespace {

std::string const& text() {
    static std::string const content = [] {
        std::string line = "name = \"塞尔达传说：时之笛\" # 经典 3D 动作冒险 The Legend, 1998\n";
        std::string all;
        all.reserve(vorn::text_limit);
        while (all.size() + line.size() <= vorn::text_limit) {
            all += line;
        }
        return all;
    }();
    return content;
}

std::filesystem::path file() {
    static std::filesystem::path const path = [] {
        std::filesystem::path p = dalvane::bench::work_folder() / "utf8-32m.txt";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(text().data(), static_cast<std::streamsize>(text().size()));
        return p;
    }();
    return path;
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorn::is_strict_utf8(text()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void peer(benchmark::State& state) {
    auto p = file();
    for (auto _ : state) {
        dalvane::bench::shell("iconv -f UTF-8 -t UTF-8 '" + p.string() + "' > /dev/null");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(ours)->Name("utf8/ours")->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(peer)->Name("utf8/peer")->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    return dalvane::bench::run_comparison(argc, argv, "utf8");
}
