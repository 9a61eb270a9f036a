// Loading a generated 100000-game configuration (read_text_file, parse_config_text,
// validate_config) against toml++'s bare parse of the same text; then the peak resident memory of
// one load, measured in a child process that does only the load, as a multiple of the file size.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"

extern char** environ;

namespace {

std::string const& text() {
    static std::string const content = dalvane::bench::generated_config(100000);
    return content;
}

std::filesystem::path const& file() {
    static std::filesystem::path const path = [] {
        std::filesystem::path p = dalvane::bench::work_folder() / "load-100k.toml";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(text().data(), static_cast<std::streamsize>(text().size()));
        return p;
    }();
    return path;
}

void load(std::filesystem::path const& path) {
    std::string bytes = vorn::read_text_file(path);
    toml::table table = vorn::parse_config_text(bytes);
    vorn::validate_config(table);
    benchmark::DoNotOptimize(table);
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        load(file());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(toml::parse(text()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(ours)->Name("load_100k/ours")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(peer)->Name("load_100k/peer")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

// Runs this program again with only a load to do and returns its peak resident memory in bytes.
long peak_of_one_load(char const* self) {
    std::string const path = file().string();
    char flag[] = "--load-only";
    std::string argument = path;
    char* args[] = {const_cast<char*>(self), flag, argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, args, environ) != 0) {
        return -1;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss * 1024L;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load-only") == 0) {
        load(argv[2]);
        return 0;
    }
    if (text().size() > vorn::text_limit) {
        std::fprintf(stderr, "generated configuration exceeds the text limit: %zu bytes\n", text().size());
        return 1;
    }
    std::printf("configuration: 100000 games, %zu bytes\n", text().size());
    long peak = peak_of_one_load("/proc/self/exe");
    if (peak <= 0) {
        std::fprintf(stderr, "the measuring child failed\n");
        return 1;
    }
    std::printf("peak resident memory of one load: %.1f MiB = %.2f x the file size\n",
                static_cast<double>(peak) / 1048576.0, static_cast<double>(peak) / static_cast<double>(text().size()));
    benchmark::DoNotOptimize(toml::parse(text()));
    return dalvane::bench::run_comparison(argc, argv, "load_100k");
}
