// Covers in the real main window, created in this process: the painted game list, the cover
// wall, the previews and the cover loaders, with cover files written by the test.

#include <windows.h>

#include <commctrl.h>
#include <objidl.h>

#include <gdiplus.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/document.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "tests/support/numbered.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/control_ids.hpp"
#include "ui/palette.hpp"
#include "ui/tests/webp_samples.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/drawing.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/previews.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/startup.hpp"
#include "ui/win/tests/window_support.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {
namespace {

using vorn::testing::numbered;

namespace fs = std::filesystem;
using vorn::testing::read_file;
using vorn::testing::write_file;
using window_testing::pixel_of;
using window_testing::pump;
using window_testing::pump_until;
using window_testing::statuses_known;

constexpr Colour red{200, 30, 30};
constexpr Colour blue{30, 40, 210};

// A PNG of one colour, encoded by GDI+.
void write_png(fs::path const& file, int width, int height, Colour c) {
    fs::create_directories(file.parent_path());
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(255, c.r, c.g, c.b));
    }
    CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    ASSERT_EQ(bitmap.Save(file.c_str(), &png, nullptr), Gdiplus::Ok);
}

// A colour close to `expected` (lossy WebP and scaling move each channel a little).
bool close_to(Colour got, Colour expected) {
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    return d(got.r, expected.r) < 40 && d(got.g, expected.g) < 40 && d(got.b, expected.b) < 40;
}

void repaint(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump();
}

std::set<std::wstring> cover_folders() {
    std::set<std::wstring> found;
    for (fs::directory_entry const& entry : fs::directory_iterator(fs::temp_directory_path())) {
        std::wstring name = entry.path().filename().wstring();
        if (name.rfind(L"Morvesk-cover-", 0) == 0) {
            found.insert(name);
        }
    }
    return found;
}

class CoverWindow : public window_testing::WindowSuite {
protected:
    void SetUp() override {
        reset_window_state(L"covers");
        open_window();
    }
    void TearDown() override {
        close_window();
        release_window_objects();
        g_platforms.clear();
        faults::before_cover_loader_start = nullptr;
        RegDeleteTreeW(HKEY_CURRENT_USER, g_settings_key.c_str());
        g_settings_key = L"Software\\Morvesk";
    }

    void open_window() {
        window_ = create_main_window(GetModuleHandleW(nullptr));
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        pump();
    }
    void close_window() {
        if (IsWindow(window_)) {
            DestroyWindow(window_);
        }
        pump();
        g_library_root.clear();
        g_selected_platform = g_selected_game = -1;
    }

    // A platform folder "P" of the library whose games are (name, cover); covers may be empty.
    void open_platform(std::vector<std::pair<std::string, std::string>> const& games) {
        std::string text = "format_version = 1\nplatform = \"封面\"\n";
        for (auto const& [name, cover] : games) {
            text += "\n[[games]]\nname = \"" + name + "\"\nfile = \"" + name + ".gba\"\n";
            if (!cover.empty()) {
                text += "cover = \"" + cover + "\"\n";
            }
        }
        vorn::Document document;
        document.root = root();
        document.text = text;
        document.format = "Morvesk";
        document.table = parse_config_text(text);
        g_library_root = library_.path();
        g_platforms.clear();
        g_platforms.push_back(std::move(document));
        g_status_tables.clear(); // as a task result does: the rows are made afresh
        refresh_platform_list(root(), -1, true, false);
        repaint(window_);
    }

    fs::path root() const { return library_ / "P"; }

    // The cache key of `cover` in the platform.
    fs::path key(std::string const& cover) const { return root() / utf8_path(cover); }

    bool loaded(CoverCache const& cache, std::string const& cover) const {
        return cache.state(key(cover)) == CoverCache::State::loaded;
    }

    // The thumbnail box of list row `row`, in the list's client coordinates.
    RECT thumbnail(int row) {
        GameListMetrics m = game_list_metrics();
        int y = m.top + row * m.row_height - game_list_offset(m);
        return to_win_rect(list_thumbnail_box(-GetScrollPos(control(id_game_list), SB_HORZ), y, m.row_height, g_dpi));
    }

    Colour thumbnail_centre(int row) {
        RECT box = thumbnail(row);
        return pixel_of(control(id_game_list), (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }

    Colour tile_centre(std::int64_t tile) {
        Rect r = tile_rect(cover_wall_metrics(), tile, 0, g_wall_scroll_pos);
        return pixel_of(control(id_cover_wall), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    HWND window_ = nullptr;
    vorn::testing::TempDir library_;
};

// The list and the wall show a PNG cover, a WebP cover whose name says PNG, and the placeholder;
// the selected row is marked by its own colours.
TEST_F(CoverWindow, ListAndWallShowPngAndWebpCovers) {
    write_png(root() / "media/a.png", 60, 80, red);
    write_file(root() / "media/b.png", testing::webp_solid(60, 80, blue.r, blue.g, blue.b));
    open_platform({{"甲", "media/a.png"}, {"乙", "media/b.png"}, {"丙", ""}});
    ASSERT_TRUE(IsWindowVisible(control(id_game_list)));
    ASSERT_TRUE(pump_until(
        [&] { return loaded(g_cover_caches.list, "media/a.png") && loaded(g_cover_caches.list, "media/b.png"); }));
    // The file-status check has answered too: the ROM files are missing.
    ASSERT_TRUE(pump_until(statuses_known));
    HWND list = control(id_game_list);
    repaint(list);
    EXPECT_PRED2(close_to, thumbnail_centre(0), red);
    EXPECT_PRED2(close_to, thumbnail_centre(1), blue);
    EXPECT_EQ(thumbnail_centre(2), palette::panel); // the placeholder's middle
    // The list's thumbnails are made for the scaled 32 × 42 box.
    EXPECT_EQ(g_cover_caches.list.peek_image(key("media/a.png"))->width(), scale(32, g_dpi));

    // Row 0 is selected: the selection's fill, its accent bar, and the dot of a missing ROM.
    GameListMetrics m = game_list_metrics();
    int column0 = ListView_GetColumnWidth(list, 0);
    int column1 = ListView_GetColumnWidth(list, 1);
    EXPECT_EQ(pixel_of(list, column0 + 3, m.top + 3), palette::selection);
    EXPECT_EQ(pixel_of(list, scale(3, g_dpi), m.top + m.row_height / 2), palette::accent);
    EXPECT_EQ(pixel_of(list, column0 + 3, m.top + m.row_height + 3), palette::white);
    EXPECT_EQ(pixel_of(list, column0 + column1 + scale(10, g_dpi), m.top + m.row_height + m.row_height / 2),
              status_look(L"文件缺失").dot);

    SendMessageW(window_, WM_COMMAND, id_cover_wall_view, 0);
    ASSERT_TRUE(IsWindowVisible(control(id_cover_wall)));
    ASSERT_TRUE(pump_until(
        [&] { return loaded(g_cover_caches.wall, "media/a.png") && loaded(g_cover_caches.wall, "media/b.png"); }));
    pump_until([&] { return g_tile_zoom.empty(); }, 2);
    repaint(control(id_cover_wall));
    EXPECT_PRED2(close_to, tile_centre(0), red);
    EXPECT_PRED2(close_to, tile_centre(1), blue);
    EXPECT_EQ(tile_centre(2), palette::field);
    // The tiles take the covers' 3:4 shape.
    CoverWallMetrics wall = cover_wall_metrics();
    EXPECT_EQ(wall.tile_height, static_cast<int>(std::lround(wall.tile_width / 0.75)));
}

TEST_F(CoverWindow, AnAnimatedWebpShowsThePlaceholderAndIsNotAskedForAgain) {
    write_file(root() / "media/moving.webp", testing::webp_animated(60, 80));
    open_platform({{"甲", "media/moving.webp"}});
    ASSERT_TRUE(pump_until([&] { return loaded(g_cover_caches.list, "media/moving.webp"); }));
    EXPECT_EQ(g_cover_caches.list.peek_image(key("media/moving.webp")), nullptr);
    repaint(control(id_game_list));
    EXPECT_EQ(thumbnail_centre(0), palette::panel);

    // Another pass over the same rows asks for nothing.
    ++g_rows_version;
    request_visible_covers();
    {
        std::lock_guard lock(g_covers.mutex);
        EXPECT_TRUE(g_covers.queue.empty());
    }
    EXPECT_TRUE(loaded(g_cover_caches.list, "media/moving.webp"));
}

TEST_F(CoverWindow, AHandheldCoverIsCopiedOnTheDeviceThreadAndLeavesNoFolderBehind) {
    write_png(library_ / "device/cover.png", 40, 40, red);
    write_file(root() / "media/c.png", ""); // the mirror's placeholder
    open_platform({{"甲", ""}});
    std::set<std::wstring> before = cover_folders();

    std::thread::id fetched_on;
    CoverRequest request;
    request.root = root();
    request.key = key("media/c.png");
    request.file = "media/c.png";
    request.generation = cover_generation();
    request.width = 32;
    request.height = 42;
    fs::path source = library_ / "device/cover.png";
    request.fetch = [&](fs::path const& local) {
        fetched_on = std::this_thread::get_id();
        EXPECT_EQ(local.parent_path().parent_path(), (fs::temp_directory_path() / "x").parent_path());
        EXPECT_EQ(local.filename(), "c.png");
        fs::copy_file(source, local);
    };
    g_cover_caches.list.insert_pending(request.key);
    {
        std::lock_guard lock(g_covers.mutex);
        g_covers.queue.push_back(request);
    }
    g_covers.cv.notify_all();
    ASSERT_TRUE(pump_until([&] { return loaded(g_cover_caches.list, "media/c.png"); }));
    EXPECT_NE(g_cover_caches.list.peek_image(request.key), nullptr);
    EXPECT_EQ(fetched_on, g_cover_threads[0].get_id());
    EXPECT_EQ(cover_folders(), before);

    // A copy that fails gives no image and leaves no folder either.
    request.fetch = [](fs::path const& local) {
        write_file(local, "half");
        throw Error("DEVICE_IO", "复制失败");
    };
    CoverResult failed = load_cover(request);
    EXPECT_EQ(failed.image, nullptr);
    EXPECT_EQ(cover_folders(), before);
}

// A platform of 1000 games on the wall, half of whose covers are missing: every cover ends loaded,
// with or without an image, in the wall or the preload cache, and none stays waiting.
TEST_F(CoverWindow, EveryCoverOfAThousandGamePlatformEndsLoadedOnTheWall) {
    write_png(root() / "covers/0.png", 24, 32, red);
    std::string png = read_file(root() / "covers/0.png");
    std::vector<std::pair<std::string, std::string>> games;
    for (int i = 0; i < 1000; ++i) {
        std::string cover = numbered("covers/", i) + ".png";
        if (i % 2 == 0) {
            write_file(root() / cover, png);
        }
        games.emplace_back(numbered("g", i), cover);
    }
    g_cover_wall_shown = true;
    open_platform(games);
    ASSERT_TRUE(IsWindowVisible(control(id_cover_wall)));
    auto settled = [&](int i) {
        std::string cover = numbered("covers/", i) + ".png";
        return (loaded(g_cover_caches.wall, cover) || loaded(g_cover_caches.preload, cover)) &&
               g_cover_caches.wall.state(key(cover)) != CoverCache::State::pending &&
               g_cover_caches.preload.state(key(cover)) != CoverCache::State::pending;
    };
    EXPECT_TRUE(pump_until(
        [&] {
            for (int i = 0; i < 1000; ++i) {
                if (!settled(i)) {
                    return false;
                }
            }
            return true;
        },
        60));
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(settled(i)) << i;
    }
    EXPECT_NE(g_cover_caches.preload.peek_image(key("covers/998.png")), nullptr);
    EXPECT_EQ(g_cover_caches.preload.peek_image(key("covers/999.png")), nullptr);
}

// A large wall whose covers fill the smallest wall box: one pass asks for more than the wall
// cache holds. The wall is given a client of 1900 × 1250 (13 columns, 104 tiles in view), larger
// than the test display lets the main window grow. Jumped five pages down, the tiles on screen
// load first and the prefetch after them; once everything has arrived, every tile on screen
// still has its own wall image (not the 64 × 80 preload thumbnail) and the cache has kept its
// budget.
TEST_F(CoverWindow, APrefetchNeverPushesATileOnScreenOutOfTheWallCache) {
    PixelSize box = wall_request_size(g_dpi);
    write_png(root() / "covers/0.png", box.width, box.height, red);
    std::string png = read_file(root() / "covers/0.png");
    std::vector<std::pair<std::string, std::string>> games;
    for (int i = 0; i < 1200; ++i) {
        std::string cover = numbered("covers/", i) + ".png";
        write_file(root() / cover, png);
        games.emplace_back(numbered("g", i), cover);
    }
    g_cover_wall_shown = true;
    open_platform(games);
    HWND wall = control(id_cover_wall);
    ASSERT_TRUE(IsWindowVisible(wall));
    RECT frame{0, 0, 1900, 1250};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(wall, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(wall, GWL_EXSTYLE)));
    frame.right += GetSystemMetrics(SM_CXVSCROLL);
    SetWindowPos(wall, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    repaint(wall);
    auto settled = [] {
        std::lock_guard lock(g_covers.mutex);
        return g_covers.queue.empty() && g_covers.results.empty() &&
               g_cover_caches.wall.size() == g_cover_caches.wall.count(); // nothing pending
    };
    ASSERT_TRUE(pump_until(settled, 60));

    for (int i = 0; i < 5; ++i) {
        SendMessageW(wall, WM_VSCROLL, SB_PAGEDOWN, 0);
    }
    repaint(wall); // the pass at the new place, scrolling down
    RowRange shown = visible_tile_range();
    std::uint64_t const image_bytes = static_cast<std::uint64_t>(box.width) * box.height * 4;
    std::uint64_t const budget = wall_cache_limits.mebibytes << 20;
    ASSERT_GT(prefetch_order(1200, shown, shown, 1).size() * image_bytes, budget) << "the pass must pass the budget";
    ASSERT_TRUE(pump_until(settled, 60));
    pump();
    for (std::int64_t tile = shown.first; tile < shown.end; ++tile) {
        std::string cover = numbered("covers/", tile) + ".png";
        std::shared_ptr<CoverImage> image = g_cover_caches.wall.peek_image(key(cover));
        ASSERT_NE(image, nullptr) << "tile " << tile;
        EXPECT_EQ(image->width(), box.width);
    }
    EXPECT_LE(g_cover_caches.wall.bytes(), budget);
    repaint(wall);
    EXPECT_PRED2(close_to, tile_centre(shown.first + cover_wall_metrics().columns), red); // a whole row
}

TEST_F(CoverWindow, TheViewModeIsRememberedAcrossARestart) {
    open_platform({{"甲", ""}, {"乙", ""}});
    SendMessageW(window_, WM_COMMAND, id_cover_wall_view, 0);
    EXPECT_TRUE(g_cover_wall_shown);
    EXPECT_TRUE(IsWindowVisible(control(id_cover_wall)));
    EXPECT_FALSE(IsWindowVisible(control(id_game_list)));
    EXPECT_TRUE(read_cover_wall_setting());
    close_window();
    g_cover_wall_shown = false;
    {
        Facilities restart; // start-up reads the view mode
        EXPECT_TRUE(g_cover_wall_shown);
        open_window();
        open_platform({{"甲", ""}, {"乙", ""}});
        EXPECT_TRUE(IsWindowVisible(control(id_cover_wall)));
        SendMessageW(window_, WM_COMMAND, id_list_view, 0);
        EXPECT_TRUE(IsWindowVisible(control(id_game_list)));
        EXPECT_FALSE(read_cover_wall_setting());
        close_window();
    }
    open_window();
}

TEST_F(CoverWindow, KeysOnTheWallMoveTheSelection) {
    std::vector<std::pair<std::string, std::string>> games;
    for (int i = 0; i < 40; ++i) {
        games.emplace_back(numbered("g", i), "");
    }
    g_cover_wall_shown = true;
    open_platform(games);
    HWND wall = control(id_cover_wall);
    ASSERT_TRUE(IsWindowVisible(wall));
    SetFocus(wall);
    int last = static_cast<int>(game_count(g_platforms[0])) - 1;
    SendMessageW(wall, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(g_selected_game, last);
    EXPECT_EQ(selected_list_item(), last);
    EXPECT_GT(g_wall_scroll_pos, 0); // brought into view
    RowRange shown = visible_tile_range();
    EXPECT_TRUE(shown.contains(last));
    SendMessageW(wall, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(g_selected_game, last - 1);
    SendMessageW(wall, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(g_selected_game, 0);
    EXPECT_EQ(g_wall_scroll_pos, 0);
    CoverWallMetrics m = cover_wall_metrics();
    SendMessageW(wall, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(g_selected_game, m.columns);
    // A click on a tile selects it.
    Rect tile = tile_rect(m, 1, 0, g_wall_scroll_pos);
    SendMessageW(wall, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tile.left + 5, tile.top + 5));
    EXPECT_EQ(g_selected_game, 1);
    // The scroll bar moves the wall by lines and pages.
    SendMessageW(wall, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(g_wall_scroll_pos, scale(42, g_dpi));
    EXPECT_EQ(GetScrollPos(wall, SB_VERT), g_wall_scroll_pos);
    SendMessageW(wall, WM_VSCROLL, SB_BOTTOM, 0);
    RECT client;
    GetClientRect(wall, &client);
    EXPECT_EQ(g_wall_scroll_pos, wall_content_height(m, 40) - client.bottom);
    SendMessageW(wall, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(g_wall_scroll_pos, 0);
    // Nothing moves while a task runs.
    g_task_running = true;
    SendMessageW(wall, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(g_selected_game, 1);
    g_task_running = false;
}

TEST_F(CoverWindow, ALoaderThatCannotStartFailsTheWindowWithTheOthersJoined) {
    close_window();
    faults::before_cover_loader_start = [](int index) {
        if (index == 2) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
    };
    EXPECT_EQ(create_main_window(GetModuleHandleW(nullptr)), nullptr);
    for (std::thread const& thread : g_cover_threads) {
        EXPECT_FALSE(thread.joinable());
    }
    pump(); // the failed creation's quit message
    faults::before_cover_loader_start = nullptr;
    open_window();
    for (std::thread const& thread : g_cover_threads) {
        EXPECT_TRUE(thread.joinable());
    }
}

TEST_F(CoverWindow, TheWheelGlidesTheListAndTheListViewFollowsByRows) {
    std::vector<std::pair<std::string, std::string>> games;
    for (int i = 0; i < 80; ++i) {
        games.emplace_back(numbered("g", i), "");
    }
    open_platform(games);
    g_animations_enabled = true;
    HWND list = control(id_game_list);
    GameListMetrics m = game_list_metrics();
    ASSERT_GT(m.row_height, 0);
    ASSERT_GT(largest_list_offset(m), 3 * m.row_height);
    EXPECT_TRUE(wheel_scroll_game_list(-120));
    EXPECT_TRUE(g_list_scroll.active);
    ASSERT_TRUE(pump_until([] { return g_list_scroll.duration_ms == 0; }, 5));
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    EXPECT_EQ(game_list_offset(m), static_cast<int>(lines) * m.row_height);
    EXPECT_EQ(ListView_GetTopIndex(list), static_cast<int>(lines));
    // A fine step leaves the painted rows between whole rows, while the list view shows whole
    // rows: a click hits the row the user sees, not the list view's row under the same point.
    EXPECT_TRUE(wheel_scroll_game_list(-60));
    ASSERT_TRUE(pump_until([] { return g_list_scroll.duration_ms == 0; }, 5));
    int offset = game_list_offset(m);
    int part = offset % m.row_height;
    ASSERT_GT(part, 2);
    auto click = [&](int y) {
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(scale(100, g_dpi), y));
        SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(scale(100, g_dpi), y));
        pump();
        return selected_list_item();
    };
    int first = offset / m.row_height;
    EXPECT_EQ(click(m.top + m.row_height - part + 1), first + 1);
    EXPECT_EQ(g_selected_game, first + 1);
    // The row shown only in part at the bottom is brought into view and selected.
    int bottom_row = (offset + m.bottom - 2 - m.top) / m.row_height;
    EXPECT_EQ(click(m.bottom - 2), bottom_row);
    RECT item{};
    item.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(bottom_row), reinterpret_cast<LPARAM>(&item));
    EXPECT_LE(item.bottom, m.bottom); // wholly visible in the list view's own scrolling
    // A key press gives the offset back to the list view.
    SendMessageW(list, WM_KEYDOWN, VK_SHIFT, 0);
    EXPECT_FALSE(g_list_scroll.active);
    // All rows in view: the wheel is left to the list view.
    open_platform({{"甲", ""}});
    EXPECT_FALSE(wheel_scroll_game_list(-120));
}

TEST_F(CoverWindow, ThePreviewsPaintTheSelectedGamesCover) {
    write_png(root() / "media/a.png", 60, 80, red);
    open_platform({{"甲", "media/a.png"}, {"乙", ""}});
    ASSERT_TRUE(IsWindowVisible(g_preview_thumb));
    ASSERT_TRUE(pump_until([] { return g_preview.image != nullptr && !g_preview.loading; }));
    pump_until([] { return g_preview_fade.from == g_preview_fade.to; }, 2);
    repaint(g_preview_thumb);
    RECT client;
    GetClientRect(g_preview_thumb, &client);
    EXPECT_PRED2(close_to, pixel_of(g_preview_thumb, client.right / 2, client.bottom / 2), red);
    // The box paints its own background: nothing is left over from what was there before.
    EXPECT_EQ(pixel_of(g_preview_thumb, 0, 0), palette::header);

    // The media tab asks for the large image.
    g_detail_tab = 1;
    layout_main_window(false);
    request_preview_cover();
    EXPECT_TRUE(g_preview.full);
    ASSERT_TRUE(IsWindowVisible(g_preview_large));
    ASSERT_TRUE(pump_until([] { return !g_preview.loading; }));
    pump_until([] { return g_preview_fade.from == g_preview_fade.to; }, 2);
    repaint(g_preview_large);
    GetClientRect(g_preview_large, &client);
    EXPECT_PRED2(close_to, pixel_of(g_preview_large, client.right / 2, client.bottom / 2), red);
    EXPECT_EQ(g_preview.image->height(), 80); // never enlarged

    // A game without a cover shows the hint, on the large preview's own white.
    ListView_SetItemState(control(id_game_list), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(g_selected_game, 1);
    EXPECT_EQ(g_preview.image, nullptr);
    repaint(g_preview_large);
    EXPECT_EQ(pixel_of(g_preview_large, 0, 0), palette::white);
    EXPECT_EQ(pixel_of(g_preview_large, client.right / 2, scale(10, g_dpi)), palette::field);
}

} // namespace
} // namespace vorn::ui
