#pragma once

// Support for the benchmark programs. A program registers two Google Benchmark functions named
// "NAME/ours" and "NAME/peer" and calls `run_comparison`, which runs them and then prints
//   bench NAME: ours=<seconds> peer=<seconds> ratio=<ours/peer>
// from the median real time of each.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dalvane::bench {

int run_comparison(int argc, char** argv, std::string const& name);

// A folder for the benchmarks' generated inputs, kept between runs (inside the build folder).
std::filesystem::path work_folder();

// Runs a shell command, throwing when it fails.
void shell(std::string const& command);

// For work on files, where one process's caches must not help the next: runs `ours` and `peer`
// (program and arguments, without a shell) each in a fresh process, `pairs` times, alternating
// which of the two goes first, with `before_each` (untimed) before every run. Prints
//   bench NAME: ours=<median seconds> peer=<median seconds> ratio=<median of the pair ratios>
// and returns 0, or 1 when a run failed.
int run_process_comparison(std::string const& name, std::vector<std::string> const& ours,
                           std::vector<std::string> const& peer, int pairs = 7,
                           std::function<void()> const& before_each = {});

// This program's own path, for running a side of it in a fresh process.
std::string own_program();

} // namespace dalvane::bench
