// Ours: save_document of a loaded 100000-game configuration (it validates, writes a temporary file,
// flushes it, reads it back, replaces the configuration and reads it back again), in a fresh
// process after load_platform. Peer: what the same safety costs with the shell's tools: cp of the
// file, sync of the copy and two cmp of it. Before each run of either side the configuration gets a
// second name outside the platform folder, and the previous one goes: so the file that a save
// replaces is not freed inside the timed part (freeing it is the clean-up of the run before, which
// the peer's side does outside it, where its copy is removed).

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"

namespace {

namespace fs = std::filesystem;

fs::path folder() {
    return dalvane::bench::work_folder() / "save-100k";
}

fs::path peer_copy() {
    return dalvane::bench::work_folder() / "save-100k-copy.toml";
}

// A second name of the configuration as a run finds it.
fs::path kept_name() {
    return dalvane::bench::work_folder() / "save-100k-kept.toml";
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        fs::remove_all(folder());
        fs::create_directories(folder());
        std::size_t const size = dalvane::bench::write_generated_config(folder() / vorn::config_file_name, 100000);
        std::printf("configuration: 100000 games, %zu bytes, saved in %s\n", size,
                    vorn::generic_utf8(folder()).c_str());
    };
    comparison.before = [](dalvane::bench::Side, int) {
        fs::remove(peer_copy());
        fs::remove(kept_name());
        fs::create_hard_link(folder() / vorn::config_file_name, kept_name());
        dalvane::bench::shell("sync -f '" + folder().string() + "'");
    };
    comparison.ours = [] {
        vorn::Document document = vorn::load_platform(folder());
        return dalvane::bench::seconds_of([&] { vorn::save_document(document); });
    };
    comparison.peer = [] {
        std::string const source = (folder() / vorn::config_file_name).string();
        std::string const copy = peer_copy().string();
        return dalvane::bench::command_seconds("cp '" + source + "' '" + copy + "' && sync '" + copy + "' && cmp -s '" +
                                               source + "' '" + copy + "' && cmp -s '" + source + "' '" + copy + "'");
    };
    comparison.pairs = 7;
    return dalvane::bench::compare_in_processes(argc, argv, "save_100k", comparison);
}
