// One side of the autosave benchmark, run by autosave.sh in a fresh process per side:
//   autosave_bench.exe ours   the main window opens a library of one platform of 100000 games, the
//                             middle game's name is typed and timer 1 commits it: the whole
//                             autosave on the user-interface thread, safe save included
//   autosave_bench.exe peer   the same platform read alone, and edit_game plus save_document of the
//                             same change
// Each side writes the platform into a fresh temporary folder, saves once to warm up, then prints
// the median of three timed saves as "ms <value>".

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/edit.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "ui/control_ids.hpp"
#include "ui/win/bench/probe_clock.hpp"
#include "ui/win/bench/window_bench.hpp"
#include "ui/win/details_pane.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

using namespace vorn::ui;
namespace fs = std::filesystem;

namespace {

constexpr int games = 100000;
constexpr int edited = games / 2;

void write_platform(fs::path const& folder) {
    fs::create_directories(folder);
    std::string text = "# 十万款游戏\nformat_version = 1\nplatform = \"All\"\n";
    text.reserve(static_cast<std::size_t>(games) * 120);
    for (int g = 0; g < games; ++g) {
        std::string n = std::to_string(g);
        text += "\n# 第 " + n + " 款\n[[games]]\nname = \"游戏 " + n + "\"\nfile = \"roms/g" + n +
                ".bin\"\ndescription = \"一款经典的动作冒险游戏。\"\n";
    }
    std::ofstream(folder / "morvesk.toml", std::ios::binary) << text;
}

using bench::median;
using bench::precise_ms;
using bench::pump_messages;

std::wstring name_of(int round) {
    return L"改名 " + std::to_wstring(round);
}

int run_ours(fs::path const& library) {
    bench::BenchWindow window;
    if (window.get() == nullptr) {
        return 1;
    }
    open_folder(library);
    bench::wait_for_task(g_task_running);
    // The file-status check runs to its end first, so that it does not compete with the saves.
    double waited_from = precise_ms();
    for (;;) {
        StatusTable const* table = current_status_table();
        if (table == nullptr || table->unknown_count == 0 || precise_ms() - waited_from > 120000) {
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        pump_messages();
    }
    ListView_SetItemState(control(id_game_list), edited, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    pump_messages();
    if (g_selected_game != edited) {
        std::printf("the game was not selected (%d)\n", g_selected_game);
        return 1;
    }
    std::vector<double> times;
    for (int round = 0; round < 4; ++round) {
        HWND name = control(id_game_name);
        std::wstring text = name_of(round);
        SendMessageW(name, EM_SETSEL, 0, -1);
        SendMessageW(name, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        double start = precise_ms();
        SendMessageW(window.get(), WM_TIMER, timer_autosave, 0);
        double took = precise_ms() - start;
        pump_messages();
        if (g_dirty || g_save_failed) {
            std::printf("the autosave failed\n");
            return 1;
        }
        if (round > 0) {
            times.push_back(took);
        }
    }
    std::printf("ms %.1f\n", median(times));
    return 0;
}

int run_peer(fs::path const& library) {
    std::vector<vorn::Document> platforms = vorn::discover_or_empty(fs::canonical(library), {});
    if (platforms.size() != 1 || vorn::game_count(platforms[0]) != games) {
        std::printf("the platform did not load\n");
        return 1;
    }
    vorn::Document& document = platforms[0];
    std::vector<double> times;
    for (int round = 0; round < 4; ++round) {
        std::string name = narrow_utf16(name_of(round));
        double start = precise_ms();
        vorn::edit_game(document, edited, {{"name", name}});
        vorn::save_document(document);
        double took = precise_ms() - start;
        if (round > 0) {
            times.push_back(took);
        }
    }
    std::printf("ms %.1f\n", median(times));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: autosave_bench.exe ours|peer\n");
        return 2;
    }
    std::string mode = argv[1];
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    fs::path library = fs::path(temp) / (L"dalvane-autosave-" + std::to_wstring(GetCurrentProcessId()));
    write_platform(library / "All");
    int status = mode == "ours" ? run_ours(library) : run_peer(library);
    std::error_code ignored;
    fs::remove_all(library, ignored);
    return status;
}
