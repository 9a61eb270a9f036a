// Opening a large library in the main window, against reading it alone, and the rows of a search
// over many games, against the bare locale searches they are made of. Both pairs are measured in
// the same run, alternating, and reported as medians.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/discovery.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/bench/window_bench.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/window_state.hpp"

using namespace vorn::ui;
using bench::median;
using bench::precise_ms;
using bench::pump_messages;
using bench::write_platform;
namespace fs = std::filesystem;

namespace {

// From the opening command to the window painted with the first platform's rows.
double open_through_window(fs::path const& library) {
    double start = precise_ms();
    open_folder(library);
    // The wait reads the flag by reference and dispatches messages between checks, so the measured
    // time includes whatever the window does with the messages that arrive until the task ends.
    bench::wait_for_task(g_task_running);
    // What the result made invalid is painted: the rows are on the screen.
    RedrawWindow(g_main_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return precise_ms() - start;
}

double discover_alone(fs::path const& library) {
    double start = precise_ms();
    std::vector<vorn::Document> platforms = vorn::discover_or_empty(fs::canonical(library), {});
    // The clock stops before the count is checked, so a printed complaint never adds to the
    // sample.
    double took = precise_ms() - start;
    // 100 is the number of platform folders that main writes under "wide". A different count is
    // only reported; the time is still returned and enters the median.
    if (platforms.size() != 100) {
        std::printf("unexpected platform count %zu\n", platforms.size());
    }
    return took;
}

// Divides the two medians, so a ratio above 1 means the window side took longer: 150 ms against
// 100 ms prints 1.500.
void report(char const* name, std::vector<double> const& ours, std::vector<double> const& peer) {
    double o = median(ours);
    double p = median(peer);
    std::printf("bench %s: ours=%.1fms peer=%.1fms ratio=%.3f\n", name, o, p, o / p);
}

} // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id gives each running benchmark a folder of its own, so two at once do not write
    // over each other's libraries.
    fs::path work = fs::path(temp) / (L"dalvane-bench-" + std::to_wstring(GetCurrentProcessId()));
    fs::path wide = work / "wide";
    fs::path big = work / "big";
    for (int p = 0; p < 100; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", p);
        write_platform(wide / name, name, 1000);
    }
    write_platform(big / "All", "All", 100000);

    {
        // The window lives in this inner scope so that it is destroyed, and its settings key
        // removed, before the library folder is deleted below.
        bench::BenchWindow window;
        if (window.get() == nullptr) {
            return 1;
        }

        std::vector<double> opened, discovered;
        for (int run = 0; run < 7; ++run) {
            // Discovery goes first in each round, so the window always opens files that have just
            // been read.
            discovered.push_back(discover_alone(wide));
            opened.push_back(open_through_window(wide));
        }
        std::printf("open 100 x 1000 (ms): window");
        for (double v : opened) {
            std::printf(" %.1f", v);
        }
        std::printf("; discover");
        for (double v : discovered) {
            std::printf(" %.1f", v);
        }
        std::printf("\nrows shown %d of platform %d\n", static_cast<int>(g_rows.size()), g_selected_platform);
        report("open_library_100x1000", opened, discovered);

        // One platform of 100000 games; the search box holds a text that a tenth of them contain.
        open_through_window(big);
        StatusTable const* table = current_status_table();
        if (table == nullptr || table->rows.size() != 100000) {
            std::printf("the large platform did not open\n");
            return 1;
        }
        std::vector<double> rebuilt, searched;
        // Each written name ends in the game's number and 款, so a needle finds the numbers ending
        // in its digit: 7, 17 and so on up to 99997, which makes 10000 games. Taking the needles
        // in turn gives every rebuild a text different from the one before.
        wchar_t const* needles[] = {L"7款", L"3款"};
        std::size_t matches = 0;
        for (int run = 0; run < 6; ++run) {
            std::wstring needle = needles[run % 2];
            // The flag is raised only while the text is replaced and is down again before the
            // clock starts, so the rebuild that is timed is the explicit call below.
            g_updating_lists = true;
            SetWindowTextW(control(id_search), needle.c_str());
            g_updating_lists = false;

            double start = precise_ms();
            rebuild_rows(true, false);
            rebuilt.push_back(precise_ms() - start);
            matches = g_rows.size();
            // Pumping here, between the two clocks, keeps pending window work out of the bare
            // search's time.
            pump_messages();

            start = precise_ms();
            std::size_t found = 0;
            for (GameRow const& row : table->rows) {
                int length = 0;
                // FindNLSStringEx returns the index of the match, or -1 when there is none, so a
                // match at index 0 has to count as well.
                found +=
                    FindNLSStringEx(LOCALE_NAME_USER_DEFAULT, FIND_FROMSTART | NORM_IGNORECASE, row.search_text.data(),
                                    static_cast<int>(row.search_text.size()), needle.data(),
                                    static_cast<int>(needle.size()), &length, nullptr, nullptr, 0) >= 0
                        ? 1
                        : 0;
            }
            searched.push_back(precise_ms() - start);
            // The two times compare only if both sides found the same rows; a difference is
            // printed and the run goes on.
            if (found != matches) {
                std::printf("rows %zu, bare matches %zu\n", matches, found);
            }
        }
        std::printf("search rows %zu of 100000\n", matches);
        report("rebuild_rows_search_100000", rebuilt, searched);
    }
    // With an error code, remove_all reports a failure through it instead of throwing, so leftover
    // files do not change the exit code.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
