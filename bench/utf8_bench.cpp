// Ours: is_strict_utf8 over 32 MiB of mixed Chinese and ASCII text in memory. Peer: ICU's validating
// pass over the same bytes (u_strFromUTF8 without an output buffer, which checks every sequence
// and counts the UTF-16 length).

#include <benchmark/benchmark.h>

#include <unicode/ustring.h>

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

void ours(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorn::is_strict_utf8(text()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t length = 0;
        u_strFromUTF8(nullptr, 0, &length, text().data(), static_cast<std::int32_t>(text().size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR) {
            state.SkipWithError("ICU refused the text");
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(ours)->Name("utf8/ours")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(peer)->Name("utf8/peer")->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    return dalvane::bench::run_comparison(argc, argv, "utf8");
}
