#include "bench/support/bench.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

namespace dalvane::bench {
namespace {

// Keeps the console output and remembers the mean real time (in seconds) of each run.
class Collector : public ::benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs) {
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            std::string name = run.run_name.function_name;
            double seconds = run.GetAdjustedRealTime() / ::benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto& entry = times[name];
            // Prefer the median of repetitions where there is one.
            if (run.run_type == Run::RT_Aggregate || entry == 0) {
                entry = seconds;
            }
        }
    }

    std::map<std::string, double> times;
};

} // namespace

int run_comparison(int argc, char** argv, std::string const& name) {
    // Interleave the repetitions of both sides so that a passing load on the machine falls on both.
    std::vector<char*> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(arguments.size());
    ::benchmark::Initialize(&count, arguments.data());
    Collector collector;
    ::benchmark::RunSpecifiedBenchmarks(&collector);
    ::benchmark::Shutdown();
    auto ours = collector.times.find(name + "/ours");
    auto peer = collector.times.find(name + "/peer");
    if (ours == collector.times.end() || peer == collector.times.end() || peer->second <= 0) {
        std::fprintf(stderr, "bench %s: missing a measurement\n", name.c_str());
        return 1;
    }
    std::printf("bench %s: ours=%.6fs peer=%.6fs ratio=%.3f\n", name.c_str(), ours->second, peer->second,
                ours->second / peer->second);
    return 0;
}

std::filesystem::path work_folder() {
    std::filesystem::path folder = std::filesystem::current_path() / "bench-work";
    std::filesystem::create_directories(folder);
    return folder;
}

void shell(std::string const& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

} // namespace dalvane::bench
