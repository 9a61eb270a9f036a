// The plain parts of the package import: the overlap check, the same-name platform, the texts of
// its result, and the wait for the user's choice of games with a window thread of the test's own.

#include "tasks/package_import.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "tasks/runner.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;

Document platform(std::string const& name, std::vector<std::string> const& games = {}) {
    Document document;
    document.text = "format_version = 1\nplatform = \"" + name + "\"\n";
    for (std::string const& game : games) {
        document.text += "\n[[games]]\nname = \"" + game + "\"\nfile = \"" + game + ".rom\"\n";
    }
    document.table = parse_config_text(document.text);
    document.format = "Morvesk";
    return document;
}

TEST(PackageOverlap, RefusesAPackageThatHoldsTheLibraryOrLiesInsideItWhateverTheCase) {
    TempDir dir;
    // "Pack/lib" exists; the other spellings below name it only when case is ignored.
    for (char const* folder : {"Pack/lib/GBA", "pkg", "lib2", "Library/SNES"}) {
        fs::create_directories(dir / folder);
    }
    struct Case {
        char const* package;
        char const* library;
        bool refused;
    };
    Case const cases[] = {
        {"Pack/lib", "Pack/lib", true},         // the library itself
        {"Pack", "Pack/lib", true},             // a folder that holds it
        {"Pack", "pack/LIB", true},             // the root spelled in another case
        {"Pack/lib/GBA", "Pack/lib", true},     // one of its own platform folders
        {"Pack/lib/GBA", "PACK/Lib", true},     // the same, spelled otherwise
        {"Library/SNES", "library", true},      // inside, the library spelled in lower case
        {"pkg", "Pack/lib", false},             // beside the library
        {"lib2", "Pack/lib", false},            // a name that only begins like it
        {"Pack/lib/GBA", "Pack/lib/GB", false}, // and the other way round
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " / " + c.library);
        fs::path const package = dir / c.package;
        Error error = caught([&] { check_package_overlap(package, dir / c.library); });
        if (c.refused) {
            EXPECT_EQ(error.code, "IMPORT_OVERLAP");
            EXPECT_STREQ(error.what(), "来源不能包含当前游戏库，请选择独立的游戏包");
        } else {
            EXPECT_EQ(error.code, "NO_ERROR") << error.what();
            EXPECT_EQ(check_package_overlap(package, dir / c.library), fs::canonical(package));
        }
    }
    // A folder that is gone fails as the file system says.
    EXPECT_THROW(check_package_overlap(dir / "gone", dir / "pkg"), fs::filesystem_error);
}

TEST(SameNamePlatform, MatchesIgnoringCaseAndRefusesTwoMatches) {
    std::vector<Document> library;
    for (char const* name : {"SNES", "Game Boy", "ÉCOLE"}) {
        library.push_back(platform(name));
    }
    struct Case {
        char const* name;
        std::optional<std::size_t> match;
    };
    for (Case const& c : {Case{"snes", 0}, Case{"SNES", 0}, Case{"game boy", 1}, Case{"école", 2},
                          Case{"Game", std::nullopt}, Case{"SNES ", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_same_name_platform(library, c.name), c.match);
    }

    // Two library platforms of one name are found wherever they stand.
    library.push_back(platform("snes"));
    Error error = caught([&] { find_same_name_platform(library, "Snes"); });
    EXPECT_EQ(error.code, "IMPORT_AMBIGUOUS");
    EXPECT_STREQ(error.what(), "库内有多个同名平台，请先在平台设置中调整名称，再重新导入");
    EXPECT_EQ(find_same_name_platform(library, "game boy"), 1u);
}

TEST(PackageImportTexts, LabelNoticeAndFailure) {
    EXPECT_EQ(platform_label(1, 1, "GBA"), "平台 1 / 1 · GBA");
    EXPECT_EQ(platform_label(2, 12, "超级任天堂"), "平台 2 / 12 · 超级任天堂");

    std::string const manual =
        "本次未复制 ROM 文件。请手动将所选游戏的 ROM 及其依赖文件复制到游戏库中对应的平台目录，保留原有子目录结构，与 "
        "morvesk.toml 中的 file 路径一致，复制完成后才能使用游戏。\n游戏库：D:/Games · USB 掌机";
    struct Notice {
        bool copy_roms;
        std::uint64_t added;
        std::uint64_t replaced;
        bool shown;
    };
    for (Notice const& n : {Notice{true, 5, 5, false}, Notice{false, 0, 0, false}, Notice{false, 1, 0, true},
                            Notice{false, 0, 1, true}}) {
        SCOPED_TRACE(std::to_string(n.added) + " " + std::to_string(n.replaced) + (n.copy_roms ? " copied" : ""));
        EXPECT_EQ(rom_not_copied_notice(n.copy_roms, n.added, n.replaced, "D:/Games · USB 掌机"),
                  n.shown ? manual : "");
    }

    // Before the first platform: the error, then the three zero totals.
    EXPECT_EQ(import_failure_text("来源不能包含当前游戏库，请选择独立的游戏包", 0, {}, ""),
              "来源不能包含当前游戏库，请选择独立的游戏包\n已完成 0 个平台 · 新增 0 款 · 替换 0 款 · 跳过 0 "
              "款。未完成平台的本次副本会清理，可重新导入。");
    EXPECT_EQ(import_failure_text("已取消", 1, {2, 0, 1}, "notice"),
              "已取消\n已完成 1 个平台 · 新增 2 款 · 替换 0 款 · 跳过 1 款。未完成平台的本次副本会清理，可重新导入。"
              "\n\nnotice");
    // After a platform that reached the library whole: nothing is cleaned, only the platforms not
    // begun are named.
    EXPECT_EQ(
        import_failure_text("x", 2, {4, 1, 0}, "", ImportStop::after_platform, 3),
        "x\n已完成 2 个平台 · 新增 4 款 · 替换 1 款 · 跳过 0 款。其余 3 个平台尚未导入，重新读取掌机游戏库后可重新"
        "导入。");
    EXPECT_EQ(import_failure_text("x", 1, {1, 0, 0}, "notice", ImportStop::after_platform, 0),
              "x\n已完成 1 个平台 · 新增 1 款 · 替换 0 款 · 跳过 0 款。\n\nnotice");
    // Inside a platform left for recovery: nothing of it is cleaned, the platforms not begun are
    // named.
    EXPECT_EQ(import_failure_text("x", 1, {1, 0, 0}, "", ImportStop::left_for_recovery, 2),
              "x\n已完成 1 个平台 · 新增 1 款 · 替换 0 款 · 跳过 0 款。未完成的平台已按上面所述保留，没有清理。其余 2 "
              "个平台尚未导入。");
    EXPECT_EQ(import_failure_text("x", 0, {}, "notice", ImportStop::left_for_recovery, 0),
              "x\n已完成 0 个平台 · 新增 0 款 · 替换 0 款 · 跳过 0 款。未完成的平台已按上面所述保留，没有清理。"
              "\n\nnotice");
}

// The window's side of a selection: answers on a thread of its own, as the window's dialog
// would, once `answer` is set (or, with `end_on_request`, once the task asked for the end).
struct Window {
    std::shared_ptr<PackageSelectionRequest> request = std::make_shared<PackageSelectionRequest>();
    std::atomic<bool> cancel{false};
    std::atomic<bool> answer{false};
    std::atomic<int> end_requests{0};
    std::atomic<bool> finished{false};
    std::function<void(PackageSelectionRequest&)> fill;
    std::thread thread;

    Window() {
        request->platforms.push_back(platform("GBA", {"a", "b", "c"}));
        request->platforms.push_back(platform("SNES", {"d"}));
        request->platforms.push_back(platform("MD", {"e", "f"}));
    }
    void start() {
        thread = std::thread([this] {
            while (!answer && end_requests == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (fill) {
                fill(*request);
            }
            finished = true;
            finish_selection(*request);
        });
    }
    ChosenGames wait() {
        return await_package_selection(*request, &cancel, [this] { ++end_requests; });
    }
    ~Window() {
        answer = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
};

TEST(PackageSelectionWait, TakesTheChosenGamesOfEachPlatformThatKeptOne) {
    Window window;
    window.fill = [](PackageSelectionRequest& r) {
        r.selected = {{2, 0}, {}, {1}};
        r.copy_roms = false;
        r.accepted = true;
    };
    window.start();
    window.answer = true;
    ChosenGames chosen = window.wait();
    EXPECT_FALSE(chosen.copy_roms);
    ASSERT_EQ(chosen.platforms.size(), 2u);
    EXPECT_EQ(string_field(chosen.platforms[0].table, "platform"), "GBA");
    EXPECT_EQ(game_count(chosen.platforms[0]), 2u);
    EXPECT_EQ(string_field(*game_table(chosen.platforms[0], 0), "name"), "a");
    EXPECT_EQ(string_field(*game_table(chosen.platforms[0], 1), "name"), "c");
    EXPECT_EQ(string_field(chosen.platforms[1].table, "platform"), "MD");
    EXPECT_EQ(string_field(*game_table(chosen.platforms[1], 0), "name"), "f");
    EXPECT_EQ(window.end_requests, 0);
}

TEST(PackageSelectionWait, EndsAsTheAnswerSays) {
    struct Case {
        char const* name;
        std::function<void(PackageSelectionRequest&)> fill;
        bool cancel_with_answer;
        char const* code;
        char const* message;
    };
    Case const cases[] = {
        {"closed or cancelled", [](PackageSelectionRequest&) {}, false, "CANCELLED", "已取消"},
        {"no dialog", [](PackageSelectionRequest& r) { r.error = "无法打开游戏选择窗口"; }, false, "UI_SELECTION",
         "无法打开游戏选择窗口"},
        {"the dialog failed",
         [](PackageSelectionRequest& r) {
             r.accepted = true;
             r.selected = {{0}, {}, {}};
             r.error = "文字编码无效";
         },
         false, "UI_SELECTION", "文字编码无效"},
        {"imported, but cancellation was asked",
         [](PackageSelectionRequest& r) {
             r.accepted = true;
             r.selected = {{0}, {}, {}};
         },
         true, "CANCELLED", "已取消"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.fill = [&](PackageSelectionRequest& r) {
            c.fill(r);
            window.cancel = c.cancel_with_answer;
        };
        window.start();
        window.answer = true;
        Error error = caught([&] { window.wait(); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.what(), c.message);
    }
}

TEST(PackageSelectionWait, ACancelledTaskEndsTheDialogAndWaitsUntilItHasEnded) {
    // The window shows its dialog until the task asks for the end; it is slow to end it.
    Window window;
    window.fill = [](PackageSelectionRequest& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Pressed "import" just before the end arrived: no longer counts.
        r.accepted = true;
        r.selected = {{0}, {}, {}};
    };
    window.start();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        window.cancel = true;
    });
    auto const start = std::chrono::steady_clock::now();
    Error error = caught([&] { window.wait(); });
    canceller.join();
    EXPECT_EQ(error.code, "CANCELLED");
    EXPECT_GE(window.end_requests, 1);
    // The task returned only once the window was done with the dialog.
    EXPECT_TRUE(window.finished);
    // The cancellation was seen at the next look, not at some far deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Without a cancel flag the wait simply takes the answer.
    Window plain;
    plain.fill = [](PackageSelectionRequest& r) {
        r.accepted = true;
        r.selected = {{}, {0}, {}};
    };
    plain.start();
    plain.answer = true;
    EXPECT_EQ(await_package_selection(*plain.request, nullptr, {}).platforms.size(), 1u);
}

TEST(PackageSelectionWait, AskingHandsTheWindowAHolderAndAFailedPostCancels) {
    std::vector<Document> platforms;
    platforms.push_back(platform("GBA", {"a", "b"}));

    // The window takes the holder and answers on its own thread.
    std::thread window;
    SelectionPoster post = [&](std::shared_ptr<PackageSelectionRequest>* holder) {
        window = std::thread([holder] {
            std::unique_ptr<std::shared_ptr<PackageSelectionRequest>> owned(holder);
            PackageSelectionRequest& request = **owned;
            EXPECT_EQ(request.platforms.size(), 1u);
            EXPECT_TRUE(request.copy_roms);
            EXPECT_FALSE(request.accepted);
            request.selected = {{1}};
            request.accepted = true;
            finish_selection(request);
        });
        return true;
    };
    std::atomic<bool> cancel{false};
    ChosenGames chosen = ask_package_selection(platforms, post, &cancel, {});
    window.join();
    ASSERT_EQ(chosen.platforms.size(), 1u);
    EXPECT_EQ(string_field(*game_table(chosen.platforms[0], 0), "name"), "b");

    // A post that fails or raises leaves the holder here, freed, and the task cancelled.
    for (SelectionPoster refuse :
         {SelectionPoster([](auto*) { return false; }),
          SelectionPoster([](auto*) -> bool { throw std::runtime_error("full"); }), SelectionPoster()}) {
        Error error = caught([&] { ask_package_selection(platforms, refuse, &cancel, {}); });
        EXPECT_EQ(error.code, "CANCELLED");
        EXPECT_STREQ(error.what(), "已取消");
    }
}

} // namespace
} // namespace vorn::tasks
