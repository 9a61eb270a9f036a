#pragma once

// Support for the benchmark programs. A program registers two Google Benchmark functions named
// "NAME/ours" and "NAME/peer" and calls `run_comparison`, which runs them and then prints
//   bench NAME: ours=<seconds> peer=<seconds> ratio=<ours/peer>
// from the median real time of each.

#include <filesystem>
#include <string>

namespace dalvane::bench {

int run_comparison(int argc, char** argv, std::string const& name);

// A folder for the benchmarks' generated inputs, kept between runs (inside the build folder).
std::filesystem::path work_folder();

// Runs a shell command, throwing when it fails.
void shell(std::string const& command);

} // namespace dalvane::bench
