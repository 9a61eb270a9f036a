// Moving a game one place up in a platform of 100000 games through the window (the command, its
// task on a copy of the document, the result adopted and the rows shown again) against
// `move_game` of an identical document alone, in the same process. Each side works on a platform
// folder of its own; the rounds alternate up and down, so the game stays where it started, and
// the two sides alternate within each round. Medians of the rounds.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/order.hpp"
#include "library/discovery.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/bench/window_bench.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/window_state.hpp"

using namespace vorn::ui;
using bench::median;
using bench::precise_ms;
using bench::pump_messages;
namespace fs = std::filesystem;

namespace {

constexpr int games = 100000;

void wait_for_task() {
    while (g_task_running) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        pump_messages();
    }
}

// The selected game's 1-based list position.
std::uint64_t selected_position() {
    StatusTable const* table = current_status_table();
    return table != nullptr && g_selected_game >= 0 ? table->rows[static_cast<std::size_t>(g_selected_game)].position
                                                    : 0;
}

// From the command to the rows painted again.
double move_through_window(int command) {
    double start = precise_ms();
    SendMessageW(g_main_window, WM_COMMAND, static_cast<WPARAM>(command), 0);
    wait_for_task();
    RedrawWindow(g_main_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return precise_ms() - start;
}

double move_alone(vorn::Document& document, std::uint64_t game, std::uint64_t position) {
    double start = precise_ms();
    vorn::move_game(document, game, position);
    return precise_ms() - start;
}

} // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    fs::path work = fs::path(temp) / (L"dalvane-bench-move-" + std::to_wstring(GetCurrentProcessId()));
    bench::write_platform(work / "window" / "All", "All", games);
    bench::write_platform(work / "alone" / "All", "All", games);
    int status = 0;

    {
        bench::BenchWindow window;
        if (window.get() == nullptr) {
            return 1;
        }
        open_folder(work / "window");
        wait_for_task();
        vorn::Document alone = vorn::load_platform(work / "alone" / "All");
        StatusTable const* table = current_status_table();
        if (table == nullptr || table->rows.size() != static_cast<std::size_t>(games)) {
            std::printf("the platform did not open\n");
            return 1;
        }
        // A game in the middle, selected as a click would.
        constexpr int game = games / 2;
        g_selected_game = game;
        rebuild_rows(false, false);
        RedrawWindow(window.get(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);

        std::vector<double> through, bare, ratios;
        for (int round = 0; round < 9; ++round) {
            bool const up = round % 2 == 0;
            std::uint64_t const from = selected_position();
            double ours = move_through_window(up ? id_game_up : id_game_down);
            std::uint64_t const to = selected_position();
            if (to != (up ? from - 1 : from + 1) || g_selected_game != game) {
                std::printf("the window moved game %d from %llu to %llu\n", g_selected_game,
                            static_cast<unsigned long long>(from), static_cast<unsigned long long>(to));
                status = 1;
            }
            double peer = move_alone(alone, game, to - 1);
            through.push_back(ours);
            bare.push_back(peer);
            ratios.push_back(ours / peer);
        }
        std::printf("move one of 100000 (ms): window");
        for (double v : through) {
            std::printf(" %.1f", v);
        }
        std::printf("; move_game");
        for (double v : bare) {
            std::printf(" %.1f", v);
        }
        std::printf("\nbench move_game_100000: ours=%.1fms peer=%.1fms ratio=%.3f\n", median(through), median(bare),
                    median(ratios));
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
