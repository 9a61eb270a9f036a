#include "bench/support/bench.hpp"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

namespace {

// Seconds from the start of `command` to its end; negative when it could not run or failed.
double timed_process(std::vector<std::string> const& command) {
    std::vector<char*> arguments;
    for (std::string const& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = fork();
    if (child == 0) {
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t const middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int run_process_comparison(std::string const& name, std::vector<std::string> const& ours,
                           std::vector<std::string> const& peer, int pairs, std::function<void()> const& before_each) {
    std::vector<double> our_times;
    std::vector<double> peer_times;
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double times[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            bool const our_turn = (pair + turn) % 2 == 0;
            if (before_each) {
                before_each();
            }
            double const seconds = timed_process(our_turn ? ours : peer);
            if (seconds < 0) {
                std::fprintf(stderr, "bench %s: the %s side failed\n", name.c_str(), our_turn ? "our" : "peer");
                return 1;
            }
            times[our_turn ? 0 : 1] = seconds;
        }
        std::printf("pair %d: ours=%.6fs peer=%.6fs\n", pair + 1, times[0], times[1]);
        our_times.push_back(times[0]);
        peer_times.push_back(times[1]);
        ratios.push_back(times[0] / times[1]);
    }
    std::printf("bench %s: ours=%.6fs peer=%.6fs ratio=%.3f\n", name.c_str(), median(our_times), median(peer_times),
                median(ratios));
    return 0;
}

std::string own_program() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

} // namespace dalvane::bench
