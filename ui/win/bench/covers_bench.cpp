// Covers in the main window, measured under Wine by covers.sh. One mode per run, so that a side
// that reads files starts in a fresh process:
//   prepare DIR        the cover files and a platform of 5000 games with a cover each
//   gdiplus ours|peer  load_cover of 40 JPEG covers of 600 × 800 into the wall's box, against a
//                      bare GDI+ load of each file and one high-quality DrawImage into that box
//   wall ours|peer     from selecting the 5000-game platform in the wall view of a 1920 × 1080
//                      window until every tile in view is loaded, against loading those same
//                      covers one after another on this thread
//   memory             the caches' peak bytes while the wall is paged through
//   paint              a full paint of the game list's rows against painting their texts alone
// Each mode prints "ms <value>" or its own lines.

#include <windows.h>

#include <commctrl.h>
#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "library/discovery.hpp"
#include "tests/support/numbered.hpp"
#include "ui/control_ids.hpp"
#include "ui/cover_decode.hpp"
#include "ui/game_list_geometry.hpp"
#include "ui/win/bench/probe_clock.hpp"
#include "ui/win/bench/window_bench.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/window_state.hpp"

using namespace vorn::ui;
using vorn::testing::numbered;
namespace fs = std::filesystem;

namespace {

constexpr int games = 5000;

using bench::precise_ms;
using bench::pump_messages;

// Runs the message loop until done() holds, and returns false once the limit has passed. done() is
// tested first, so a condition that already holds costs no wait.
template <typename Done>
bool pump_until(Done&& done, double limit_ms) {
    double end = precise_ms() + limit_ms;
    while (!done()) {
        if (precise_ms() > end) {
            return false;
        }
        // Wakes on new input or after 5 ms, because done() may look at state that changes without
        // a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        pump_messages();
    }
    return true;
}

// A JPEG of `width` × `height` with bands whose colours follow `seed`.
void write_jpeg(fs::path const& file, int width, int height, int seed) {
    Gdiplus::Bitmap bitmap(width, height, PixelFormat24bppRGB);
    {
        // The inner scope destroys the Graphics, and with it its hold on the bitmap, before Save()
        // below.
        Gdiplus::Graphics graphics(&bitmap);
        for (int band = 0; band < 8; ++band) {
            // The casts keep the low byte, so large seeds still give valid colours: seed 100 in
            // band 0 has red 3700, which wraps to 116.
            Gdiplus::SolidBrush brush(Gdiplus::Color(255, static_cast<BYTE>(seed * 37 + band * 29),
                                                     static_cast<BYTE>(seed * 11 + band * 53),
                                                     static_cast<BYTE>(seed * 71 + band * 17)));
            // The extra row closes the gap that integer division could leave when the height is no
            // multiple of 8; the next band paints over it.
            graphics.FillRectangle(&brush, 0, band * height / 8, width, height / 8 + 1);
        }
        Gdiplus::Pen pen(Gdiplus::Color(255, 250, 250, 240), 5);
        graphics.DrawEllipse(&pen, width / 6, height / 6, width * 2 / 3, height * 2 / 3);
    }
    CLSID jpeg = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    bitmap.Save(file.c_str(), &jpeg, nullptr);
}

void prepare(fs::path const& dir) {
    fs::create_directories(dir / "jpeg");
    for (int i = 0; i < 40; ++i) {
        write_jpeg(dir / "jpeg" / (numbered("", i) + ".jpg"), 600, 800, i);
    }
    fs::path platform = dir / "library/P";
    fs::create_directories(platform / "covers");
    // File bytes of the 60 encoded pictures, kept so that the remaining 4940 covers are plain
    // copies rather than new encodings.
    std::vector<std::string> distinct;
    for (int i = 0; i < 60; ++i) {
        fs::path file = platform / "covers" / (numbered("", i) + ".jpg");
        write_jpeg(file, 300, 400, i + 100);
        std::ifstream in(file, std::ios::binary);
        distinct.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string text = "format_version = 1\nplatform = \"封面墙\"\n";
    for (int g = 0; g < games; ++g) {
        std::string n = std::to_string(g);
        // Game 125, for example, gets picture 5 (125 % 60), but under its own file name, so its
        // path is still distinct.
        if (g >= 60) {
            std::ofstream(platform / "covers" / (n + ".jpg"), std::ios::binary)
                << distinct[static_cast<std::size_t>(g % 60)];
        }
        text += "\n[[games]]\nname = \"游戏 " + n + "\"\nfile = \"roms/g" + n + ".bin\"\ncover = \"covers/" + n +
                ".jpg\"\n";
    }
    std::ofstream(platform / "morvesk.toml", std::ios::binary) << text;
}

CoverRequest wall_request(fs::path const& root, std::string const& file) {
    CoverRequest r;
    r.root = root;
    r.key = root / vorn::utf8_path(file);
    r.file = file;
    PixelSize size = wall_request_size(g_dpi);
    r.width = size.width;
    r.height = size.height;
    r.wall = true;
    return r;
}

double gdiplus(fs::path const& dir, bool ours) {
    // A fixed 96 dpi: this mode opens no window, and both sides must scale into the same box.
    PixelSize box = wall_request_size(96);
    double start = precise_ms();
    for (int i = 0; i < 40; ++i) {
        std::string file = numbered("", i) + ".jpg";
        if (ours) {
            CoverRequest r = wall_request(dir / "jpeg", file);
            r.wall = false;
            r.preview_serial = 1; // fitted, high quality, no thumbnail: what the peer does
            r.width = box.width;
            r.height = box.height;
            CoverResult result = load_cover(r);
            if (!result.image) {
                std::printf("no image for %s\n", file.c_str());
            }
        } else {
            Gdiplus::Bitmap source((dir / "jpeg" / file).c_str());
            PixelSize size = cover_target_size(static_cast<int>(source.GetWidth()),
                                               static_cast<int>(source.GetHeight()), box.width, box.height, true);
            Gdiplus::Bitmap target(size.width, size.height, PixelFormat32bppPARGB);
            Gdiplus::Graphics graphics(&target);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.DrawImage(&source, 0, 0, size.width, size.height);
        }
    }
    return precise_ms() - start;
}

// The main window at 1920 × 1080 with the 5000-game platform read, not yet selected.
struct Window {
    // The first member, so it is made before the window and destroyed after it; the modes without
    // a Window create one of their own.
    Facilities facilities;
    HWND window = nullptr;
    fs::path root;

    explicit Window(fs::path const& dir, bool wall) {
        // A registry key for this process alone keeps the run apart from the user's settings and
        // from a parallel run; the destructor deletes it.
        g_settings_key = L"Software\\Morvesk-bench-covers-" + std::to_wstring(GetCurrentProcessId());
        // Set before the window is created, which is how a run picks the wall or the list view.
        g_cover_wall_shown = wall;
        register_window_classes(GetModuleHandleW(nullptr));
        window = create_main_window(GetModuleHandleW(nullptr));
        SetWindowPos(window, nullptr, 0, 0, 1920, 1080, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        pump_messages();
        g_library_root = fs::canonical(dir / "library");
        g_platforms = vorn::discover_or_empty(g_library_root, {});
        root = g_platforms.at(0).root;
    }
    // The order matters: the window goes first, the pump then handles what its destruction left in
    // the queue, and only then are the shared objects released that window code may still use.
    ~Window() {
        DestroyWindow(window);
        pump_messages();
        release_window_objects();
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
    }
    void select() { refresh_platform_list(root, -1, true, false); }
};

// Call it after select(), since the range depends on the rows shown. Both sides of the wall mode
// take their tiles from here.
std::vector<fs::path> visible_keys() {
    std::vector<fs::path> keys;
    RowRange range = visible_tile_range();
    for (std::int64_t row = range.first; row < range.end; ++row) {
        if (fs::path const* key = row_cover_key(row)) {
            keys.push_back(*key);
        }
    }
    return keys;
}

// A tile counts once its picture is in either cache, so one that sits in the preload cache doesn't
// hold up the wait.
bool tile_loaded(fs::path const& key) {
    return g_cover_caches.wall.state(key) == CoverCache::State::loaded ||
           g_cover_caches.preload.peek_image(key) != nullptr;
}

void wall(fs::path const& dir, bool ours) {
    Window w(dir, true);
    if (ours) {
        // The clock starts before the selection, so this side's time includes building the rows
        // and the requests.
        double start = precise_ms();
        w.select();
        // Selecting alone: the rows, the layout of the platform page, the requests.
        std::printf("select %.1f\n", precise_ms() - start);
        std::vector<fs::path> keys = visible_keys();
        bool done = pump_until([&] { return std::all_of(keys.begin(), keys.end(), tile_loaded); }, 120000);
        double took = precise_ms() - start;
        std::printf("tiles %zu%s\nms %.1f\n", keys.size(), done ? "" : " (not all loaded)", took);
        return;
    }
    // The same tiles, without the loaders asking for anything: a task counts as running.
    g_task_running = true;
    w.select();
    std::vector<fs::path> keys = visible_keys();
    // Cleared only after the keys are collected; the timing below then covers just the lookups and
    // loads on this thread.
    g_task_running = false;
    double start = precise_ms();
    StatusTable const* table = current_status_table();
    for (fs::path const& key : keys) {
        // Finds the row again to get the cover's file name, since the keys hold only full paths;
        // the break avoids loading a cover twice.
        for (GameRow const& row : table->rows) {
            if (row.cover_path == key) {
                CoverResult result = load_cover(wall_request(w.root, row.cover));
                if (!result.image) {
                    std::printf("no image for %s\n", row.cover.c_str());
                }
                break;
            }
        }
    }
    std::printf("tiles %zu\nms %.1f\n", keys.size(), precise_ms() - start);
}

void memory(fs::path const& dir) {
    Window w(dir, true);
    std::uint64_t peak[5] = {};
    // The highest total at one moment, not the sum of the five peaks: with a list of 10 and a wall
    // of 50, later 20 and 30, the peaks are 20 and 50 but this is 60.
    std::uint64_t peak_sum = 0;
    auto sample = [&] {
        // The order is fixed: the report below reads peak[0] to peak[4] as list, wall, preload,
        // previews and tiles.
        std::uint64_t now[5] = {g_cover_caches.list.bytes(), g_cover_caches.wall.bytes(),
                                g_cover_caches.preload.bytes(), g_preview.list.bytes(), tile_cache_size()};
        std::uint64_t sum = 0;
        for (int i = 0; i < 5; ++i) {
            peak[i] = std::max(peak[i], now[i]);
            sum += now[i];
        }
        peak_sum = std::max(peak_sum, sum);
    };
    // Lets the loaders work until their queues are empty or the limit is reached, sampling at each
    // check so that a short peak during loading has a chance to be seen.
    auto settle = [&](double limit) {
        pump_until(
            [&] {
                sample();
                // The queues are shared with the loader threads. The lock ends with this lambda,
                // so it isn't held while messages are dispatched.
                std::lock_guard lock(g_covers.mutex);
                return g_covers.queue.empty() && g_covers.background_queue.empty() && g_covers.results.empty();
            },
            limit);
        sample();
    };
    w.select();
    settle(20000);
    HWND wall_window = GetDlgItem(w.window, id_cover_wall);
    // Page down through the first part of the wall, then jump through the rest.
    for (int page = 0; page < 40; ++page) {
        SendMessageW(wall_window, WM_VSCROLL, SB_PAGEDOWN, 0);
        UpdateWindow(wall_window);
        settle(3000);
    }
    for (int jump = 0; jump < 6; ++jump) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        GetScrollInfo(wall_window, SB_VERT, &info);
        info.nTrackPos = info.nMax * (jump + 1) / 7;
        SetScrollInfo(wall_window, SB_VERT, &info, FALSE);
        SendMessageW(wall_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
        SendMessageW(wall_window, WM_VSCROLL, SB_ENDSCROLL, 0);
        UpdateWindow(wall_window);
        settle(6000);
    }
    // The list view and a few previews as well.
    SendMessageW(w.window, WM_COMMAND, id_list_view, 0);
    for (int page = 0; page < 20; ++page) {
        SendMessageW(GetDlgItem(w.window, id_game_list), WM_KEYDOWN, VK_NEXT, 0);
        UpdateWindow(GetDlgItem(w.window, id_game_list));
        settle(3000);
    }
    double mib = 1024.0 * 1024.0;
    // The limits after "of" are plain text here and do not follow the caches' own settings.
    std::printf(
        "peak MiB: list %.1f of 24, wall %.1f of 64, preload %.1f of 48, previews %.1f of 16, tiles %.1f of 32\n",
        peak[0] / mib, peak[1] / mib, peak[2] / mib, peak[3] / mib, peak[4] / mib);
    // The peer is a fixed figure that appears both in the text and in the divisor, so the two must
    // change together; a peak of 92 MiB gives 0.500.
    std::printf("bench cover_caches_peak: ours=%.1fMiB peer=184MiB ratio=%.3f\n", peak_sum / mib,
                peak_sum / mib / 184.0);
}

void paint(fs::path const& dir) {
    Window w(dir, false);
    w.select();
    HWND list = GetDlgItem(w.window, id_game_list);
    RowRange rows = visible_row_range();
    StatusTable const* table = current_status_table();
    // Waits for the covers first, so that the timed paints draw pictures rather than rows still
    // waiting for them.
    pump_until(
        [&] {
            for (std::int64_t r = rows.first; r < rows.end; ++r) {
                if (g_cover_caches.list.state(*row_cover_key(r)) != CoverCache::State::loaded) {
                    return false;
                }
            }
            return true;
        },
        60000);
    GameListMetrics m = game_list_metrics();
    RECT area = to_win_rect(m.rect());
    HDC window_dc = GetDC(list);
    HDC memory = CreateCompatibleDC(window_dc);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would have no colour.
    HBITMAP bitmap = CreateCompatibleBitmap(window_dc, area.right, area.bottom);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    int widths[3] = {ListView_GetColumnWidth(list, 0), ListView_GetColumnWidth(list, 1),
                     ListView_GetColumnWidth(list, 2)};
    // The floor of the comparison: the same visible rows on a white ground with text calls only,
    // placed from the list's own metrics and column widths.
    auto texts_alone = [&] {
        fill_rect(memory, area, Colour{255, 255, 255});
        int offset = game_list_offset(m);
        UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
        for (std::int64_t r = rows.first; r < rows.end; ++r) {
            GameRow const& row = table->rows[g_rows[static_cast<std::size_t>(r)]];
            // With top 0, a row height of 64 and an offset of 10, row 3 starts at 3 * 64 - 10 =
            // 182.
            int y = m.top + static_cast<int>(r) * m.row_height - offset;
            int h = m.row_height;
            draw_text(memory, row.name, RECT{54, y + 7, widths[0] - 8, y + h / 2}, g_font_normal.get(),
                      Colour{37, 43, 39}, line);
            draw_text(memory, row.file, RECT{54, y + h / 2 + 1, widths[0] - 8, y + h - 8}, g_font_small.get(),
                      Colour{92, 100, 93}, line);
            draw_text(memory, row.position_text, RECT{widths[0], y, widths[0] + widths[1], y + h}, g_font_small.get(),
                      Colour{92, 100, 93}, line | DT_CENTER);
            draw_text(memory, L"检查中", RECT{widths[0] + widths[1] + 18, y, widths[0] + widths[1] + widths[2], y + h},
                      g_font_small.get(), Colour{92, 100, 93}, line);
        }
    };
    std::vector<double> full;
    std::vector<double> texts;
    // The two paints take turns, so a change in the machine's speed during the run affects both
    // alike.
    for (int i = 0; i < 40; ++i) {
        double a = precise_ms();
        paint_game_rows(memory, area);
        double b = precise_ms();
        texts_alone();
        double c = precise_ms();
        full.push_back(b - a);
        texts.push_back(c - b);
    }
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(list, window_dc);
    std::sort(full.begin(), full.end());
    std::sort(texts.begin(), texts.end());
    // The median of 40 is taken at index 20, the upper of the two middle values, which a few slow
    // paints don't shift.
    double o = full[full.size() / 2];
    double p = texts[texts.size() / 2];
    std::printf("rows %lld, list %ldx%ld\n", static_cast<long long>(rows.end - rows.first), area.right, area.bottom);
    std::printf("bench list_paint_1920x1080: ours=%.2fms peer=%.2fms ratio=%.3f\n", o, p, o / p);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: covers_bench MODE [ours|peer] DIR\n");
        return 2;
    }
    std::wstring mode = argv[1];
    // The folder is the last argument, with or without a side before it.
    fs::path dir = argv[argc - 1];
    // Without a side, argv[2] is the folder, hence the count test; the run is then the peer's.
    bool ours = argc > 3 && std::wstring(argv[2]) == L"ours";
    if (mode == L"prepare") {
        Facilities facilities;
        prepare(dir);
    } else if (mode == L"gdiplus") {
        Facilities facilities;
        std::printf("ms %.1f\n", gdiplus(dir, ours));
    } else if (mode == L"wall") {
        wall(dir, ours);
    } else if (mode == L"memory") {
        memory(dir);
    } else if (mode == L"paint") {
        paint(dir);
    } else {
        return 2;
    }
    return 0;
}
