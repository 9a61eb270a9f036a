/*
 * Times two sides, ours and peer, and prints both times with their ratio. run_comparison leaves
 * the timing to Google Benchmark and picks the results out of its own reporter.
 * compare_in_processes starts this same program again for each run, passes the side, run number
 * and pipe as arguments, and reads the time and peak memory back. run_process_comparison times
 * outside commands instead. The last two share run_pairs, which sets the order of the runs and
 * turns an exception into exit status 1.
 */
#include "bench/support/bench.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

namespace dalvane::bench {
namespace {

// Keeps the console output and remembers the mean real time (in seconds) of each run.
class Collector : public ::benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs) {
            // A failed run or one without iterations has no usable time; left out here, it shows
            // up later as a missing measurement.
            if (run.error_occurred || run.iterations == 0) {
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            // function_name leaves out suffixes such as "/repeats:5", so all repetitions share one
            // key, which is the plain "NAME/ours" that run_comparison looks up.
            std::string name = run.run_name.function_name;
            // The adjusted time is per iteration in the run's own unit; the multiplier is units
            // per second, so 12.5 ms becomes 12.5 / 1000 = 0.0125 s.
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
    // Initialize takes mutable argument strings, hence an array and not a literal. It goes right
    // after the program name, so the same flag on the command line is parsed later and wins.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(arguments.size());
    ::benchmark::Initialize(&count, arguments.data());
    Collector collector;
    ::benchmark::RunSpecifiedBenchmarks(&collector);
    ::benchmark::Shutdown();
    auto ours = collector.times.find(name + "/ours");
    auto peer = collector.times.find(name + "/peer");
    // A side is missing when it failed, was filtered out or was registered under another name; a
    // zero peer time would make the ratio a division by zero.
    if (ours == collector.times.end() || peer == collector.times.end() || peer->second <= 0) {
        std::fprintf(stderr, "bench %s: missing a measurement\n", name.c_str());
        return 1;
    }
    std::printf("bench %s: ours=%.6fs peer=%.6fs ratio=%.3f\n", name.c_str(), ours->second, peer->second,
                ours->second / peer->second);
    return 0;
}

namespace {

// Sorts its own copy, so the caller's order stays. Needs at least one value, which run_pairs
// ensures; six values give the mean of the sorted values at index 2 and 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t const n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

char const* side_name(Side side) {
    return side == Side::ours ? "ours" : "peer";
}

// Stays -1 in the process that drives the pairs; compare_in_processes sets it from --bench-run in
// a side's process.
int this_run = -1;
// Index 0 is ours and 1 is peer, in bytes. Filled in the driving process after each successful
// run, and 0 until then.
long last_peaks[2] = {0, 0};

struct RunResult {
    double seconds = 0;
    long peak = 0;
};

// Runs one side in a fresh process of `self`; the child writes its result line to a pipe.
RunResult run_side(std::string const& self, Side side, int run) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The child gets the write end by number: that descriptor stays open across the exec, while
    // the read end is marked close-on-exec.
    std::string side_arg = std::string("--bench-side=") + side_name(side);
    std::string run_arg = "--bench-run=" + std::to_string(run);
    std::string fd_arg = "--bench-result-fd=" + std::to_string(fds[1]);
    std::string program = self;
    // The strings above own these arguments and must live until the spawn call returns; self is
    // const, so a copy supplies the mutable program name.
    char* args[] = {program.data(), side_arg.data(), run_arg.data(), fd_arg.data(), nullptr};
    // Pushes out buffered text first, so that it comes before anything the child prints.
    std::fflush(nullptr);
    pid_t child = 0;
    int const spawned = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, args, environ);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + self);
    }
    std::string reply;
    char chunk[256];
    ssize_t got = 0;
    // read returns 0 only once every write end is closed, which is why the parent closed its own
    // just after the spawn; otherwise this loop would never end.
    while ((got = ::read(fds[0], chunk, sizeof chunk)) > 0) {
        reply.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    // Waits after the pipe is drained, which also reaps the child. Death by a signal counts as a
    // failure just like a nonzero exit status.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(std::string("the ") + side_name(side) + " run failed");
    }
    RunResult result;
    // Both numbers must be there, as in "0.125000000 73400320". A time of zero is refused because
    // run_pairs divides by the peer's time.
    if (std::sscanf(reply.c_str(), "%lf %ld", &result.seconds, &result.peak) != 2 || result.seconds <= 0) {
        throw std::runtime_error(std::string("the ") + side_name(side) + " run reported nothing");
    }
    return result;
}

// In a side's process: runs the side and writes "seconds peak" to the result pipe.
int run_as_side(Comparison const& comparison, Side side, int fd) {
    try {
        // The time is taken before the peak is asked for, so the peak covers the whole side, its
        // untimed set-up included.
        double const seconds = side == Side::ours ? comparison.ours() : comparison.peer();
        char line[64];
        int const size = std::snprintf(line, sizeof line, "%.9f %ld\n", seconds, peak_resident_bytes());
        if (size <= 0 || ::write(fd, line, static_cast<std::size_t>(size)) != size) {
            return 1;
        }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s run: %s\n", side_name(side), error.what());
        return 1;
    }
    return 0;
}

} // namespace

namespace {

// The pairs of runs, the side that starts alternating from pair to pair: `before` (untimed, may be
// empty) and then `run`, which gives the seconds of one run of a side in a fresh process. Prints a
// line per pair, the load average and the line of the comparison; 1 when a run failed.
int run_pairs(std::string const& name, int pairs, std::function<void(Side, int)> const& before,
              std::function<double(Side, int)> const& run) {
    pairs = std::max(pairs, 5);
    if (char const* wanted = std::getenv("DALVANE_BENCH_PAIRS")) {
        // atoi gives 0 for text that is not a number, so such a value leaves the count as it was.
        pairs = std::max(pairs, std::atoi(wanted));
    }
    std::vector<double> ours, peer, ratios;
    std::string const load_before = load_average();
    int count = 0;
    try {
        for (int pair = 0; pair < pairs; ++pair) {
            double times[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                // In pair 0 both tests agree at k = 0, so the order is ours, peer; in pair 1 they
                // agree at k = 1, so it is peer, ours.
                Side const which = (pair % 2 == 0) == (k == 0) ? Side::ours : Side::peer;
                if (before) {
                    before(which, count);
                }
                // The slot depends on the side and not on the order, so times[0] is always ours.
                // count is the same number that `before` received; the third pair has runs 4 and
                // 5.
                times[which == Side::ours ? 0 : 1] = run(which, count);
                ++count;
            }
            ours.push_back(times[0]);
            peer.push_back(times[1]);
            ratios.push_back(times[0] / times[1]);
            std::printf("pair %d (%s first): ours=%.6fs peer=%.6fs ratio=%.3f\n", pair + 1,
                        pair % 2 == 0 ? "ours" : "peer", times[0], times[1], times[0] / times[1]);
            std::fflush(stdout);
        }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "bench %s: %s\n", name.c_str(), error.what());
        return 1;
    }
    std::printf("load average before the pairs %s, after %s (%ld cores)\n", load_before.c_str(), load_average().c_str(),
                ::sysconf(_SC_NPROCESSORS_ONLN));
    // The printed ratio need not equal the quotient of the two times. With ours 1, 2, 3, 4, 5 and
    // peer 2, 2, 2, 8, 8 the medians are 3 and 2, yet the median ratio is 0.625.
    std::printf("bench %s: ours=%.6fs peer=%.6fs ratio=%.3f\n", name.c_str(), median(ours), median(peer),
                median(ratios));
    return 0;
}

// Seconds from the start of `command` to its end; negative when it could not run or failed.
double timed_process(std::vector<std::string> const& command) {
    std::vector<char*> arguments;
    for (std::string const& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    std::fflush(nullptr);
    // The clock starts before the fork, so process creation and program loading count in the
    // result.
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = ::fork();
    if (child == 0) {
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork is tested first, since waitpid with -1 would wait for any child. A program
    // that could not be executed arrives here as exit status 127.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Plays two roles: with --bench-side it runs that side and never returns, otherwise it prepares
// the inputs and drives the pairs. Code after this call in a caller's main therefore runs only in
// the driving process.
int compare_in_processes(int argc, char** argv, std::string const& name, Comparison const& comparison) {
    std::string side;
    int fd = -1;
    for (int i = 1; i < argc; ++i) {
        std::string_view const argument = argv[i];
        if (argument.starts_with("--bench-side=")) {
            // The offsets 13, 12 and 18 are the lengths of the three prefixes and must change with
            // them.
            side = argument.substr(13);
        } else if (argument.starts_with("--bench-run=")) {
            this_run = std::atoi(argv[i] + 12);
        } else if (argument.starts_with("--bench-result-fd=")) {
            fd = std::atoi(argv[i] + 18);
        }
    }
    if (!side.empty()) {
        int const status = run_as_side(comparison, side == "ours" ? Side::ours : Side::peer, fd);
        // The process ends here, leaving its static inputs unfreed.
        std::fflush(nullptr);
        // _Exit runs no static destructors and flushes no streams, hence the flush before it.
        std::_Exit(status);
    }
    try {
        if (comparison.prepare) {
            comparison.prepare();
        }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "bench %s: %s\n", name.c_str(), error.what());
        return 1;
    }
    std::string const self = own_program();
    return run_pairs(name, comparison.pairs, comparison.before, [&](Side which, int run) {
        RunResult const result = run_side(self, which, run);
        // Stored before the next run's `before` is called, so that callback can already read the
        // peak.
        last_peaks[which == Side::ours ? 0 : 1] = result.peak;
        return result.seconds;
    });
}

int run_process_comparison(std::string const& name, std::vector<std::string> const& ours,
                           std::vector<std::string> const& peer, int pairs, std::function<void()> const& before_each) {
    return run_pairs(
        name, pairs,
        [&](Side, int) {
            if (before_each) {
                before_each();
            }
        },
        [&](Side which, int) {
            double const seconds = timed_process(which == Side::ours ? ours : peer);
            // The exception makes run_pairs stop the remaining pairs, name the side and return 1.
            if (seconds < 0) {
                throw std::runtime_error(std::string("the ") + side_name(which) + " side failed");
            }
            return seconds;
        });
}

std::string own_program() {
    // The link names the running executable whatever argv[0] or the current folder is.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

int run_index() {
    return this_run;
}

long peak_resident_bytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. RUSAGE_SELF leaves out child processes, so memory used by a
    // command started through shell is not in the figure.
    return usage.ru_maxrss * 1024L;
}

long last_peak_resident_bytes(Side side) {
    return last_peaks[side == Side::ours ? 0 : 1];
}

std::string compare_program() {
    // The single quotes keep a path with spaces one word for the shell.
    return "'" DALVANE_COMPARE_PROGRAM "'";
}

double command_seconds(std::string const& command) {
    return seconds_of([&] { shell(command); });
}

std::string read_whole_file(std::filesystem::path const& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        throw std::runtime_error("cannot open " + file.string());
    }
    // The size is taken once, so a file that shrinks meanwhile is reported as a short read; an
    // empty file gives an empty string.
    std::string content(static_cast<std::size_t>(std::filesystem::file_size(file)), '\0');
    std::size_t const got = std::fread(content.data(), 1, content.size(), in);
    std::fclose(in);
    if (got != content.size()) {
        throw std::runtime_error("short read of " + file.string());
    }
    return content;
}

std::filesystem::path work_folder() {
    // Depends on the current folder, which a spawned side inherits, so both processes find the
    // same files.
    std::filesystem::path folder = std::filesystem::current_path() / "bench-work";
    std::filesystem::create_directories(folder);
    return folder;
}

void shell(std::string const& command) {
    // Nonzero covers a command that failed as well as a shell that could not be started.
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

} // namespace dalvane::bench
