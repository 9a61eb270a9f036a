// Operations in memory on a generated 100000-game document. One source, four programs:
// EDIT_BENCH_CASE picks the operation (ours); the peer of the three edits is toml++'s bare parse of
// the same text, which every edit ends with, and the peer of the display order a plain std::sort of
// the same sort keys.
//   0 edit_last_of_100k     edit_game of the last game (its name and description)
//   1 remove_one_of_100k    remove_games of one game in the middle
//   2 append_1000_to_100k   append_new_games of 1000 games, continuing the numbering; a platform
//                           holds at most 100000 games, so they go to the first 99000 games of the
//                           configuration and the result has 100000
//   3 display_order_100k    display_order of the document

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/edit.hpp"
#include "core/order.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"

namespace {

constexpr char const* names[] = {"edit_last_of_100k", "remove_one_of_100k", "append_1000_to_100k",
                                 "display_order_100k"};
constexpr char const* name = names[EDIT_BENCH_CASE];
constexpr std::size_t games = 100000;

std::string const& text() {
    static std::string const content = dalvane::bench::generated_config(games);
    return content;
}

// The configuration the operation starts from: all of it, or its first 99000 games for the append.
std::string const& start_text() {
    static std::string const content = EDIT_BENCH_CASE == 2 ? dalvane::bench::generated_config(games - 1000) : text();
    return content;
}

vorn::Document const& original() {
    static vorn::Document const document = [] {
        vorn::Document d;
        d.root = dalvane::bench::work_folder();
        d.text = start_text();
        d.format = "Morvesk";
        d.table = vorn::parse_config_text(d.text);
        vorn::validate_config(d.table);
        return d;
    }();
    return document;
}

std::vector<toml::table> new_games() {
    std::vector<toml::table> result;
    result.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        std::string n = std::to_string(i);
        result.push_back(toml::table{
            {"name", "新游戏 " + n}, {"file", "roms/new-" + n + ".gba"}, {"description", "追加的第 " + n + " 款"}});
    }
    return result;
}

void ours(benchmark::State& state) {
    std::optional<vorn::Document> document;
    if (EDIT_BENCH_CASE != 1 && EDIT_BENCH_CASE != 2) {
        document.emplace(original());
    }
    std::size_t round = 0;
    for (auto _ : state) {
        ++round;
        if (EDIT_BENCH_CASE == 0) {
            std::string n = std::to_string(round);
            vorn::edit_game(*document, static_cast<std::int32_t>(games - 1),
                            {{"name", "改名 " + n}, {"description", "新的说明 " + n}});
        } else if (EDIT_BENCH_CASE == 1) {
            state.PauseTiming();
            document.emplace(original());
            state.ResumeTiming();
            vorn::remove_games(*document, {games / 2});
        } else if (EDIT_BENCH_CASE == 2) {
            state.PauseTiming();
            document.emplace(original());
            std::vector<toml::table> added = new_games();
            state.ResumeTiming();
            vorn::append_new_games(*document, added);
        } else {
            benchmark::DoNotOptimize(vorn::display_order(*document));
        }
    }
}

// The games' sort texts, as display_order reads them.
std::vector<std::string_view> const& sort_keys() {
    static std::vector<std::string_view> const keys = [] {
        std::vector<std::string_view> result;
        for (toml::node const& game : *original().table["games"].as_array()) {
            toml::node const* sort = game.as_table()->get("sort");
            result.push_back(sort != nullptr && sort->is_string() ? std::string_view(sort->as_string()->get())
                                                                  : std::string_view());
        }
        return result;
    }();
    return keys;
}

void peer(benchmark::State& state) {
    for (auto _ : state) {
        if (EDIT_BENCH_CASE == 3) {
            std::vector<std::string_view> keys = sort_keys();
            std::sort(keys.begin(), keys.end());
            benchmark::DoNotOptimize(keys);
        } else {
            benchmark::DoNotOptimize(toml::parse(text()));
        }
    }
}

// Checks once that the operation does what it is measured for.
void check() {
    vorn::Document d(original());
    if (EDIT_BENCH_CASE == 0) {
        vorn::edit_game(d, static_cast<std::int32_t>(games - 1), {{"name", "改名"}});
        if (vorn::string_field(*vorn::game_table(d, games - 1), "name") != "改名") {
            throw std::runtime_error("edit did not land");
        }
    } else if (EDIT_BENCH_CASE == 1) {
        vorn::remove_games(d, {games / 2});
        if (vorn::game_count(d) != games - 1 || d.text.size() >= text().size()) {
            throw std::runtime_error("removal did not land");
        }
    } else if (EDIT_BENCH_CASE == 2) {
        std::vector<toml::table> added = new_games();
        vorn::append_new_games(d, added);
        if (vorn::game_count(d) != games || !d.text.starts_with(start_text()) ||
            vorn::string_field(*vorn::game_table(d, games - 1), "sort") != "100000") {
            throw std::runtime_error("append did not continue the numbering");
        }
    } else if (vorn::display_order(d).size() != games || vorn::display_order(d)[7] != 7) {
        throw std::runtime_error("display order is wrong");
    }
}

} // namespace

BENCHMARK(ours)->Name(std::string(name) + "/ours")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(peer)->Name(std::string(name) + "/peer")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

int main(int argc, char** argv) {
    std::printf("configuration: %zu games, %zu bytes\n", games, text().size());
    check();
    benchmark::DoNotOptimize(toml::parse(text()));
    benchmark::DoNotOptimize(sort_keys());
    return dalvane::bench::run_comparison(argc, argv, name);
}
