#pragma once

// Support for the benchmark programs. Every program ends with one line
//   bench NAME: ours=<seconds> peer=<seconds> ratio=<ours/peer>
//
// In-memory benchmarks register two Google Benchmark functions named "NAME/ours" and "NAME/peer"
// and call `run_comparison`, which runs them interleaved and prints the median real time of each.
//
// Benchmarks that read or write files call `compare_in_processes`: each run of either side is a
// fresh process of the same program, as a command runs once, so the figure is the first call's,
// with a cold allocator and cold caches of the process. Runs go in pairs, the side that starts
// alternating from pair to pair; the line gives the median time of each side and the median of
// the pairs' ratios. `run_process_comparison` runs the same pairs of two command lines.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dalvane::bench {

int run_comparison(int argc, char** argv, std::string const& name);

enum class Side { ours, peer };

struct Comparison {
    // Runs once in this program before the pairs, untimed: makes the inputs. May be empty.
    std::function<void()> prepare;
    // Runs in this program before every run of either side, untimed: puts the files back into the
    // state the run starts from. May be empty.
    std::function<void(Side, int run)> before;
    // Each runs in a fresh process and returns the seconds of the timed part (set-up that a user
    // does not wait for, such as reading the peer's prepared input, stays outside the timing).
    std::function<double()> ours;
    std::function<double()> peer;
    // At least five; DALVANE_BENCH_PAIRS raises (never lowers) it.
    int pairs = 5;
};

int compare_in_processes(int argc, char** argv, std::string const& name, Comparison const& comparison);

// The same pairs where each side is a program with its arguments (run without a shell, timed from
// its start to its end, its start included), `before_each` (untimed, may be empty) before every
// run. Returns 0, or 1 when a run failed.
int run_process_comparison(std::string const& name, std::vector<std::string> const& ours,
                           std::vector<std::string> const& peer, int pairs = 7,
                           std::function<void()> const& before_each = {});

// This program's own path, for running a side of it in a fresh process.
std::string own_program();

// In a side's process: the number of this run, counted from 0 over both sides in running order.
int run_index();

// The peak resident memory of this process so far, in bytes.
long peak_resident_bytes();

// In the process that runs the pairs: the peak resident memory of the last run of each side.
long last_peak_resident_bytes(Side side);

// The seconds one call of `work` takes.
template <class Work>
double seconds_of(Work&& work) {
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a command through /bin/sh and returns the seconds until it ended (the shell's start
// included, about a millisecond), throwing when it fails.
double command_seconds(std::string const& command);

// The peers' file comparer built with the benchmarks (bench/support/compare_files.cpp): as a shell
// command word, "PROGRAM FILE1 FILE2" exits 0 when the two files are equal. It reads and compares
// as fast as our own comparisons do, where `cmp` would cost about four times as much.
std::string compare_program();

// A folder for the benchmarks' generated inputs, kept between runs (inside the build folder).
std::filesystem::path work_folder();

// Runs a shell command, throwing when it fails.
void shell(std::string const& command);

// The whole content of a file, read with fread (for a peer's input or its own timed read).
std::string read_whole_file(std::filesystem::path const& file);

} // namespace dalvane::bench
