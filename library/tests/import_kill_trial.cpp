// Real kills during an import with replacements: a child process adds ROM files that replace
// most of a platform's ROMs and is killed with SIGKILL after a random delay; then the platform is
// loaded again, which must find exactly the old or exactly the new platform, no file lost and no
// staging folder left over. Unlike the seam's power-cut sweeps, a kill lands anywhere, also
// inside a system call's pair of steps or between a write and its flush.
//
// Usage: import_kill_trial [KILLS] [SEED]     (default 20 kills, a random seed)
//        import_kill_trial child FOLDER       (the import the trial kills)
// Prints one line per outcome count and exits with 1 when any kill lost or left anything.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/document.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/import_games.hpp"
#include "tests/support/crash_sweep.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using vorn::testing::Tree;

constexpr int replaced = 40;
constexpr int added = 10;

std::string rom_name(int i) {
    return "rom" + std::to_string(i) + ".nes";
}

std::string bytes(std::string const& seed, std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += seed + ";";
    }
    text.resize(size);
    return text;
}

void write_fixture(fs::path const& dir) {
    std::string config = "platform = \"Trial\"\n";
    for (int i = 0; i < replaced; ++i) {
        config += "\n[[games]]\nname = \"Game " + std::to_string(i) + "\"\nfile = \"" + rom_name(i) + "\"\n";
        vorn::testing::write_file(dir / "platform" / rom_name(i), bytes("old " + std::to_string(i), 65536));
    }
    vorn::testing::write_file(dir / "platform" / vorn::config_file_name, config);
    for (int i = 0; i < replaced + added; ++i) {
        vorn::testing::write_file(dir / "picked" / rom_name(i), bytes("new " + std::to_string(i), 65536 + 17));
    }
}

int run_child(fs::path const& dir) {
    vorn::Document document = vorn::load_platform(dir / "platform");
    std::vector<fs::path> files;
    for (int i = 0; i < replaced + added; ++i) {
        files.push_back(dir / "picked" / rom_name(i));
    }
    vorn::ConflictCallback const replace = [](vorn::ImportConflict const&) { return vorn::ConflictChoice::replace; };
    vorn::add_rom_files(document, files, {}, nullptr, replace, {}, nullptr);
    return 0;
}

// The platform as a load finds it, without the temporaries of a save (they lose nothing and are
// not cleaned up by a load).
Tree picture(fs::path const& platform) {
    return vorn::testing::without_work_folders(vorn::testing::picture_tree(platform), {".morvesk-save-"});
}

std::string masked_config(Tree const& tree) {
    auto const found = tree.find(vorn::config_file_name);
    return found == tree.end() ? std::string() : vorn::testing::mask_uuids(found->second.content);
}

// Whether `now` has exactly the paths and contents of `expected` (the configuration compared
// with its fresh ids masked).
bool same_contents(Tree const& expected, Tree const& now) {
    if (expected.size() != now.size()) {
        return false;
    }
    for (auto const& [path, entry] : expected) {
        auto const found = now.find(path);
        if (found == now.end()) {
            return false;
        }
        bool const same = path == vorn::config_file_name ? masked_config(now) == masked_config(expected)
                                                         : found->second.content == entry.content;
        if (!same) {
            return false;
        }
    }
    return true;
}

// Where the import was when it was killed, read from the disk before the load.
std::string phase_of(fs::path const& platform, Tree const& old_platform, Tree const& new_platform) {
    Tree const tree = vorn::testing::picture_tree(platform);
    std::string record = "none";
    for (auto const& [path, entry] : tree) {
        if (!path.starts_with(".morvesk-import-") || path.find('/') == std::string::npos) {
            continue;
        }
        std::string const name = path.substr(path.find('/') + 1);
        if (name == "COMMITTED" || (name == "manifest.toml" && record != "COMMITTED") ||
            (name == "manifest.part" && record == "none")) {
            record = name;
        }
    }
    bool const staging = !vorn::testing::work_folders(tree, {".morvesk-import-"}).empty();
    bool const saved = masked_config(tree) == masked_config(new_platform);
    int swapped = 0;
    for (auto const& [path, entry] : new_platform) {
        auto const found = tree.find(path);
        if (path != vorn::config_file_name && found != tree.end() && found->second.content == entry.content &&
            old_platform.contains(path)) {
            ++swapped;
        }
    }
    if (!staging) {
        return saved ? "killed after the import" : "killed before the staging folder";
    }
    if (record == "COMMITTED") {
        return "killed while the staging folder was deleted";
    }
    if (saved) {
        return "killed after the save";
    }
    if (record == "manifest.toml") {
        return swapped > 0 ? "killed while swapping in (or saving)" : "killed after the record, before swapping";
    }
    return "killed while copying";
}

int spawn_child(fs::path const& self, fs::path const& dir) {
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::execl(self.c_str(), self.c_str(), "child", dir.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "child") {
        return run_child(argv[2]);
    }
    int const kills = argc > 1 ? std::atoi(argv[1]) : 20;
    unsigned const seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : std::random_device{}();
    fs::path const self = fs::read_symlink("/proc/self/exe");

    // Uninterrupted runs: the new platform, and how long an import takes (the median of three; the
    // kills fall anywhere from the child's start to a little beyond that).
    Tree old_platform;
    Tree new_platform;
    std::vector<std::chrono::microseconds> durations;
    for (int run = 0; run < 3; ++run) {
        vorn::testing::TempDir dir;
        write_fixture(dir.path());
        old_platform = picture(dir / "platform");
        auto const start = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(spawn_child(self, dir.path()), &status, 0);
        durations.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "import_kill_trial: the uninterrupted import failed\n");
            return 1;
        }
        new_platform = picture(dir / "platform");
    }

    std::mt19937 random(seed);
    std::sort(durations.begin(), durations.end());
    std::chrono::microseconds const duration = durations[1];
    // Half the kills anywhere, half in the second half of the import, where the swaps, the save
    // and the clean-up are over in a few milliseconds.
    long long const span = duration.count();
    std::uniform_int_distribution<long long> anywhere(0, span);
    std::uniform_int_distribution<long long> late(span / 2, span + span / 4);
    auto delay = [&](std::mt19937& random) { return random() % 2 == 0 ? anywhere(random) : late(random); };
    std::map<std::string, int> outcomes;
    int faults = 0;
    for (int kill = 0; kill < kills; ++kill) {
        vorn::testing::TempDir dir;
        write_fixture(dir.path());
        pid_t const pid = spawn_child(self, dir.path());
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        bool const finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::string const phase =
            finished ? "finished before the kill" : phase_of(dir / "platform", old_platform, new_platform);

        std::string problem;
        try {
            (void)vorn::load_platform(dir / "platform");
        } catch (std::exception const& error) {
            problem = std::string("cannot load: ") + error.what();
        }
        Tree const now = picture(dir / "platform");
        bool const is_old = same_contents(old_platform, now);
        bool const is_new = same_contents(new_platform, now);
        if (problem.empty() && !is_old && !is_new) {
            problem = "neither the old nor the new platform";
            for (auto const& [path, entry] : now) {
                if (!old_platform.contains(path) && !new_platform.contains(path)) {
                    problem += "; left over: " + path;
                }
            }
        }
        if (!problem.empty()) {
            ++faults;
            std::fprintf(stderr, "kill %d: %s\n", kill + 1, problem.c_str());
            outcomes["faulty"]++;
            continue;
        }
        outcomes[phase + (is_new ? ", found new" : ", found old")]++;
        if (vorn::testing::picture_tree(dir / "platform").size() != now.size()) {
            outcomes["of which a save's temporary file was left (loses nothing)"]++;
        }
    }
    std::printf("import_kill_trial: %d kills (seed %u, an import takes %lld ms)\n", kills, seed,
                static_cast<long long>(duration.count() / 1000));
    for (auto const& [outcome, count] : outcomes) {
        std::printf("  %s: %d\n", outcome.c_str(), count);
    }
    return faults == 0 ? 0 : 1;
}
