// save_document of a generated 100000-game configuration (it validates, writes, flushes and reads
// back twice) against what the same safety costs with the shell's tools: cp of the file, sync of
// the copy and two cmp of it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "core/save.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"

namespace {

namespace fs = std::filesystem;

std::string const& text() {
    static std::string const content = dalvane::bench::generated_config(100000);
    return content;
}

fs::path const& folder() {
    static fs::path const path = [] {
        fs::path p = dalvane::bench::work_folder() / "save-100k";
        fs::create_directories(p);
        std::ofstream out(p / "morvesk.toml", std::ios::binary | std::ios::trunc);
        out.write(text().data(), static_cast<std::streamsize>(text().size()));
        return fs::canonical(p);
    }();
    return path;
}

vorn::Document& document() {
    static vorn::Document d = [] {
        vorn::Document loaded;
        loaded.root = folder();
        loaded.source_path = folder() / vorn::config_file_name;
        loaded.loaded_text = vorn::read_text_file(loaded.source_path);
        loaded.text = loaded.loaded_text;
        loaded.table = vorn::parse_config_text(loaded.text);
        vorn::validate_config(loaded.table);
        loaded.format = "Morvesk";
        return loaded;
    }();
    return d;
}

void ours(benchmark::State& state) {
    vorn::Document& d = document();
    for (auto _ : state) {
        vorn::save_document(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void peer(benchmark::State& state) {
    std::string const source = (folder() / "morvesk.toml").string();
    std::string const copy = (folder() / "peer-copy.toml").string();
    std::string const command = "cp '" + source + "' '" + copy + "' && sync '" + copy + "' && cmp -s '" + source +
                                "' '" + copy + "' && cmp -s '" + source + "' '" + copy + "'";
    for (auto _ : state) {
        dalvane::bench::shell(command);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(ours)->Name("save_100k/ours")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(peer)->Name("save_100k/peer")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    if (text().size() > vorn::text_limit) {
        std::fprintf(stderr, "generated configuration exceeds the text limit: %zu bytes\n", text().size());
        return 1;
    }
    std::printf("configuration: 100000 games, %zu bytes, saved in %s\n", text().size(),
                vorn::generic_utf8(folder()).c_str());
    document();
    return dalvane::bench::run_comparison(argc, argv, "save_100k");
}
