// The body of the package import on a local library and on a folder-backed handheld, with the
// window's answer to the game selection given by the test.

#include "tasks/package_task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "library/discovery.hpp"
#include "tasks/tests/handheld_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// A package of two platforms in discovery order: Pegasus metadata of three GBA games, and a
// platform "snes" of this format whose second game has no ROM.
void write_package(fs::path const& package) {
    write_file(
        package / "GBA/metadata.pegasus.txt",
        "collection: Game Boy Advance\n\ngame: A\nfile: a.gba\n\ngame: B\nfile: b.gba\n\ngame: C\nfile: c.gba\n");
    for (char const* rom : {"a.gba", "b.gba", "c.gba"}) {
        write_file(package / "GBA" / rom, std::string("rom ") + rom);
    }
    write_file(package / "SNES/morvesk.toml", "format_version = 1\nplatform = \"snes\"\n\n"
                                              "[[games]]\nname = \"One\"\nfile = \"one.sfc\"\n\n"
                                              "[[games]]\nname = \"Two\"\nfile = \"two.sfc\"\n");
    write_file(package / "SNES/one.sfc", "one");
}

std::string const snes_library_text = "format_version = 1\nplatform = \"SNES\"\n\n"
                                      "[[games]]\nname = \"Kept\"\nfile = \"kept.sfc\"\n";

// The window's side: answers every question at once with the games `choose` picks (all when
// empty), and remembers the platforms it was shown.
struct Window {
    bool copy_roms = true;
    std::function<std::vector<std::uint64_t>(std::size_t platform, std::size_t games)> choose;
    std::vector<std::string> shown_platforms;
    std::string error;
    bool refuse = false;

    SelectionBridge bridge() {
        SelectionBridge b;
        b.post = [this](std::shared_ptr<PackageSelectionRequest>* holder) {
            if (refuse) {
                return false;
            }
            std::unique_ptr<std::shared_ptr<PackageSelectionRequest>> owned(holder);
            PackageSelectionRequest& request = **owned;
            for (std::size_t p = 0; p < request.platforms.size(); ++p) {
                shown_platforms.push_back(string_field(request.platforms[p].table, "platform"));
                std::size_t const games = game_count(request.platforms[p]);
                std::vector<std::uint64_t> all;
                for (std::size_t g = 0; g < games; ++g) {
                    all.push_back(g);
                }
                request.selected.push_back(choose ? choose(p, games) : all);
            }
            request.copy_roms = copy_roms;
            request.accepted = error.empty();
            request.error = error;
            finish_selection(request);
            return true;
        };
        return b;
    }
};

// The context of a task: statuses, progress labels and stages, collisions answered with skip.
struct Reports {
    std::atomic<bool> cancel{false};
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, int>> progress;
    std::vector<ImportConflict> conflicts;
    std::string cancel_at_label;

    TaskContext context() {
        TaskContext c;
        c.cancel = &cancel;
        c.status = [this](std::string_view text) { statuses.emplace_back(text); };
        c.progress = [this](ImportProgress const& p, std::string_view label) {
            progress.emplace_back(std::string(label), p.stage);
            if (!cancel_at_label.empty() && label == cancel_at_label) {
                cancel = true;
            }
        };
        c.collision = [this](ImportConflict const& conflict) {
            conflicts.push_back(conflict);
            return ConflictChoice::skip;
        };
        return c;
    }
    std::set<std::string> labels() const {
        std::set<std::string> seen;
        for (auto const& [label, stage] : progress) {
            seen.insert(label);
        }
        return seen;
    }
    bool done_reported(std::string const& label) const {
        for (auto const& [seen, stage] : progress) {
            if (seen == label && stage == ImportProgress::done) {
                return true;
            }
        }
        return false;
    }
};

struct LocalLibrary {
    TempDir dir;
    fs::path root;
    fs::path package = dir / "package";

    LocalLibrary() {
        write_file(dir / "library/SNES/morvesk.toml", snes_library_text);
        write_file(dir / "library/SNES/kept.sfc", "kept");
        root = fs::canonical(dir / "library");
        write_package(package);
    }
    PackageImport input() const {
        PackageImport in;
        in.package_folder = package;
        in.library_root = root;
        in.library_name = generic_utf8(root);
        in.platforms = discover_or_empty(root, {});
        return in;
    }
};

std::string const failure_tail = "。未完成平台的本次副本会清理，可重新导入。";

TEST(ImportPackageTask, ImportsANewPlatformAndMergesIntoTheOneOfTheSameName) {
    LocalLibrary library;
    Window window;
    Reports reports;
    TaskResult result;
    import_package_task(library.input(), window.bridge(), reports.context(), result);
    ASSERT_EQ(result.error, "");

    EXPECT_EQ(window.shown_platforms, (std::vector<std::string>{"Game Boy Advance", "snes"}));
    EXPECT_EQ(result.message, "导入完成 · 新增 4 款 · 替换 0 款 · 跳过 1 款");
    EXPECT_EQ(result.notice, "");
    EXPECT_EQ(result.game_index, -1);
    // The library's platforms in their order, the new one appended.
    ASSERT_EQ(result.documents.size(), 2u);
    EXPECT_EQ(result.documents[0].root, library.root / "SNES");
    EXPECT_EQ(game_count(result.documents[0]), 2u);
    EXPECT_EQ(string_field(*game_table(result.documents[0], 1), "name"), "One");
    EXPECT_EQ(read_file(library.root / "SNES/one.sfc"), "one");
    EXPECT_EQ(read_file(library.root / "SNES/morvesk.toml"), result.documents[0].text);
    Document const& created = result.documents[1];
    EXPECT_EQ(string_field(created.table, "platform"), "Game Boy Advance");
    EXPECT_EQ(game_count(created), 3u);
    EXPECT_EQ(read_file(created.root / "b.gba"), "rom b.gba");
    // The folder of the last platform imported into.
    EXPECT_EQ(result.root, library.root / "SNES");
    // Each note under its package platform's name.
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].rfind("snes · Two：缺 ROM 或依赖，已跳过。", 0), 0u) << result.notices[0];

    EXPECT_NE(std::find(reports.statuses.begin(), reports.statuses.end(), "请选择要导入的游戏"),
              reports.statuses.end());
    EXPECT_EQ(reports.labels(), (std::set<std::string>{"平台 1 / 2 · Game Boy Advance", "平台 2 / 2 · snes"}));
    EXPECT_TRUE(reports.done_reported("平台 1 / 2 · Game Boy Advance"));
    EXPECT_TRUE(reports.done_reported("平台 2 / 2 · snes"));
}

TEST(ImportPackageTask, OnlyTheChosenGamesAndWithoutROMsTheManualCopyNotice) {
    LocalLibrary library;
    Window window;
    window.copy_roms = false;
    // No GBA game; of the SNES ones only "One".
    window.choose = [](std::size_t platform, std::size_t) {
        return platform == 0 ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{0};
    };
    Reports reports;
    TaskResult result;
    import_package_task(library.input(), window.bridge(), reports.context(), result);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.message, "导入完成 · 新增 1 款 · 替换 0 款 · 跳过 0 款");
    EXPECT_EQ(result.notice, rom_not_copied_notice(false, 1, 0, generic_utf8(library.root)));
    EXPECT_EQ(result.notice.rfind("本次未复制 ROM 文件。", 0), 0u);
    ASSERT_EQ(result.documents.size(), 1u);
    EXPECT_EQ(game_count(result.documents[0]), 2u);
    EXPECT_FALSE(fs::exists(library.root / "SNES/one.sfc"));
    // The one remaining platform is counted alone.
    EXPECT_EQ(reports.labels(), (std::set<std::string>{"平台 1 / 1 · snes"}));
}

TEST(ImportPackageTask, AFailureSaysHowFarTheImportCameAndReadsThePlatformsAgain) {
    struct Case {
        char const* name;
        std::function<void(LocalLibrary&, PackageImport&, Window&, Reports&)> arrange;
        std::string error;
        std::size_t platforms_after;
    };
    std::string const zero = "\n已完成 0 个平台 · 新增 0 款 · 替换 0 款 · 跳过 0 款" + failure_tail;
    Case const cases[] = {
        {"the library itself",
         [](LocalLibrary& l, PackageImport& in, Window&, Reports&) { in.package_folder = l.root; },
         "来源不能包含当前游戏库，请选择独立的游戏包" + zero, 1},
        {"a folder that holds it",
         [](LocalLibrary& l, PackageImport& in, Window&, Reports&) { in.package_folder = l.dir.path(); },
         "来源不能包含当前游戏库，请选择独立的游戏包" + zero, 1},
        {"one of its own platforms",
         [](LocalLibrary& l, PackageImport& in, Window&, Reports&) { in.package_folder = l.root / "SNES"; },
         "来源不能包含当前游戏库，请选择独立的游戏包" + zero, 1},
        {"nothing importable",
         [](LocalLibrary& l, PackageImport& in, Window&, Reports&) {
             fs::create_directories(l.dir / "empty");
             in.package_folder = l.dir / "empty";
         },
         "此目录没有配置或可识别的 ROM" + zero, 1},
        {"no dialog", [](LocalLibrary&, PackageImport&, Window& w, Reports&) { w.error = "无法打开游戏选择窗口"; },
         "无法打开游戏选择窗口" + zero, 1},
        {"the question cannot be posted", [](LocalLibrary&, PackageImport&, Window& w, Reports&) { w.refuse = true; },
         "已取消", 0},
        {"two library platforms of the package's name, after the first platform",
         [](LocalLibrary& l, PackageImport& in, Window&, Reports&) {
             write_file(l.root / "snes2/morvesk.toml", "format_version = 1\nplatform = \"Snes\"\ngames = []\n");
             in.platforms = discover_or_empty(l.root, {});
         },
         "库内有多个同名平台，请先在平台设置中调整名称，再重新导入\n已完成 1 个平台 · 新增 3 款 · 替换 0 款 · 跳过 0 "
         "款" +
             failure_tail,
         3},
        {"cancelled during the second platform",
         [](LocalLibrary&, PackageImport&, Window&, Reports& r) { r.cancel_at_label = "平台 2 / 2 · snes"; },
         "已取消\n已完成 1 个平台 · 新增 3 款 · 替换 0 款 · 跳过 0 款" + failure_tail, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LocalLibrary library;
        PackageImport input = library.input();
        Window window;
        Reports reports;
        c.arrange(library, input, window, reports);
        TaskResult result;
        import_package_task(std::move(input), window.bridge(), reports.context(), result);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.documents.size(), c.platforms_after);
        EXPECT_TRUE(result.message.empty());
        EXPECT_TRUE(result.notice.empty());
        // The library platform was not merged into.
        EXPECT_EQ(read_file(library.root / "SNES/morvesk.toml"), snes_library_text);
    }
}

TEST(ImportPackageTask, APlatformWhoseGamesAreAllSkippedIsNotMadeAndTheRootStays) {
    LocalLibrary library;
    // The SNES game with a ROM goes first; then a new platform whose only game has no ROM.
    fs::remove_all(library.package / "GBA");
    write_file(library.package / "Zzz/morvesk.toml",
               "format_version = 1\nplatform = \"Empty\"\n\n[[games]]\nname = \"Ghost\"\nfile = \"ghost.bin\"\n");
    Window window;
    Reports reports;
    TaskResult result;
    import_package_task(library.input(), window.bridge(), reports.context(), result);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(window.shown_platforms, (std::vector<std::string>{"snes", "Empty"}));
    EXPECT_EQ(result.documents.size(), 1u);
    EXPECT_EQ(result.root, library.root / "SNES");
    EXPECT_EQ(result.message, "导入完成 · 新增 1 款 · 替换 0 款 · 跳过 2 款");
    EXPECT_EQ(result.notices.size(), 2u);
    EXPECT_EQ(discover_or_empty(library.root, {}).size(), 1u);
}

// A handheld library with the platform "SNES", and a package of three platforms for it: GBA and NES
// new ones, "snes" to merge.
struct HandheldImport {
    testing::BoundHandheld handheld;
    TempDir dir;

    HandheldImport() {
        handheld.put("SNES/morvesk.toml", snes_library_text);
        handheld.put("SNES/kept.sfc", "kept");
        // A file of the package's name that no game records: a collision on the handheld.
        handheld.put("SNES/one.sfc", "older one");
        handheld.open();
        write_package(dir / "package");
        // A third SNES game that collides with nothing, so that the merge has a file to publish.
        write_file(dir / "package/SNES/morvesk.toml", read_file(dir / "package/SNES/morvesk.toml") +
                                                          "\n[[games]]\nname = \"Three\"\nfile = \"three.sfc\"\n");
        write_file(dir / "package/SNES/three.sfc", "three");
        // A new platform whose two games of one name bring covers for the same place.
        write_file(dir / "package/NES/morvesk.toml",
                   "format_version = 1\nplatform = \"NES\"\n\n"
                   "[[games]]\nname = \"Dup\"\nfile = \"a.nes\"\ncover = \"art/a.png\"\n\n"
                   "[[games]]\nname = \"Dup\"\nfile = \"b.nes\"\ncover = \"art/b.png\"\n");
        for (char const* file : {"a.nes", "b.nes", "art/a.png", "art/b.png"}) {
            write_file(dir / "package/NES" / file, file);
        }
    }
    PackageImport input() const {
        PackageImport in;
        in.package_folder = dir / "package";
        in.library_root = handheld.mirror();
        in.library_name = "我的掌机 · USB 掌机";
        in.platforms = discover_or_empty(handheld.mirror(), {});
        in.session = handheld.session;
        return in;
    }
};

TEST(ImportPackageTask, OnAHandheldCreatesTheNewPlatformThereAndPublishesTheMerge) {
    HandheldImport fixture;
    testing::BoundHandheld& handheld = fixture.handheld;
    PackageImport input = fixture.input();
    Window window;
    Reports reports;
    TaskResult result;
    import_package_task(std::move(input), window.bridge(), reports.context(), result);
    ASSERT_EQ(result.error, "");

    // The new platforms on the handheld, and their mirrors in the list.
    ASSERT_EQ(result.documents.size(), 3u);
    for (std::size_t i : {1u, 2u}) {
        Document const& created = result.documents[i];
        EXPECT_EQ(created.root.parent_path(), handheld.mirror());
        EXPECT_EQ(handheld.on_device(generic_utf8(created.root.filename()) + "/morvesk.toml"), created.text);
    }
    std::string const gba = generic_utf8(result.documents[1].root.filename());
    EXPECT_EQ(handheld.on_device(gba + "/a.gba"), "rom a.gba");
    std::string const nes = generic_utf8(result.documents[2].root.filename());
    EXPECT_EQ(string_field(result.documents[2].table, "platform"), "NES");
    // Each collision is asked with the handheld's name in the path and answered skip: the cover of
    // the first Dup stays, and so does the file that was on the handheld.
    std::vector<std::string> asked;
    for (ImportConflict const& conflict : reports.conflicts) {
        asked.push_back(generic_utf8(conflict.target));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"我的掌机/" + nes + "/media/Dup/cover.png", "我的掌机/SNES/one.sfc"}));
    EXPECT_EQ(handheld.on_device(nes + "/media/Dup/cover.png"), "art/a.png");
    // The merge reached the handheld.
    EXPECT_EQ(handheld.on_device("SNES/morvesk.toml"), result.documents[0].text);
    EXPECT_EQ(handheld.on_device("SNES/one.sfc"), "older one");
    EXPECT_EQ(handheld.on_device("SNES/three.sfc"), "three");
    EXPECT_EQ(result.message, "导入完成 · 新增 6 款 · 替换 0 款 · 跳过 2 款");
    EXPECT_EQ(result.root, handheld.mirror("SNES"));
    std::vector<std::string> const labels = {"平台 1 / 3 · Game Boy Advance", "平台 2 / 3 · NES", "平台 3 / 3 · snes"};
    EXPECT_EQ(reports.labels(), std::set<std::string>(labels.begin(), labels.end()));
    for (std::string const& label : labels) {
        EXPECT_TRUE(reports.done_reported(label)) << label;
    }
}

TEST(ImportPackageTask, AHandheldUnpluggedDuringTheMergeKeepsTheNewPlatformsAndTheOldConfiguration) {
    HandheldImport fixture;
    // The third storage is the merge's: the handheld goes at its first call.
    fixture.handheld.prepare_storage = [&fixture](device::FolderStorage& storage) {
        if (fixture.handheld.storages_opened == 3) {
            storage.unplug_at(1);
        }
    };
    Window window;
    Reports reports;
    TaskResult result;
    import_package_task(fixture.input(), window.bridge(), reports.context(), result);
    EXPECT_NE(result.error.find("\n已完成 2 个平台 · 新增 5 款 · 替换 0 款 · 跳过 0 款" + failure_tail),
              std::string::npos)
        << result.error;
    EXPECT_EQ(fixture.handheld.on_device("SNES/morvesk.toml"), snes_library_text);
    EXPECT_FALSE(fs::exists(fixture.handheld.device / "SNES/three.sfc"));
    // The platforms read again from the mirror: the two created ones are there.
    EXPECT_EQ(result.documents.size(), 3u);
    EXPECT_TRUE(result.message.empty());
}

// The names at the top of a folder.
std::set<std::string> top_level_names(fs::path const& folder) {
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.insert(generic_utf8(entry.path().filename()));
    }
    return names;
}

// The handheld goes at the first call of a step after a new platform took its name there (the
// mirror's reading of it): the platform is imported, and the text says so.
TEST(ImportPackageTask, ANewPlatformThatReachedTheHandheldCountsAsImportedWhenItsReadingFails) {
    struct Case {
        char const* name;
        bool only_the_first; // the first platform is the only one chosen
        std::string tail;
    };
    for (Case const& c : {
             Case{"the first of three platforms", false, "其余 2 个平台尚未导入，重新读取掌机游戏库后可重新导入。"},
             Case{"the only platform", true, ""},
         }) {
        SCOPED_TRACE(c.name);
        HandheldImport fixture;
        testing::BoundHandheld& handheld = fixture.handheld;
        std::set<std::string> const before = top_level_names(handheld.device.path());
        handheld.prepare_storage = [&](device::FolderStorage& storage) {
            if (handheld.storages_opened != 1) {
                return;
            }
            for (std::uint64_t n = 1; n <= 100; ++n) {
                storage.act_before(n, [&storage, &handheld, &before] {
                    for (std::string const& name : top_level_names(handheld.device.path())) {
                        if (!before.contains(name) && !name.starts_with(".morvesk")) {
                            storage.unplug_at(0); // this very call
                        }
                    }
                });
            }
        };
        Window window;
        if (c.only_the_first) {
            window.choose = [](std::size_t platform, std::size_t games) {
                std::vector<std::uint64_t> all;
                for (std::size_t g = 0; platform == 0 && g < games; ++g) {
                    all.push_back(g);
                }
                return all;
            };
        }
        Reports reports;
        TaskResult result;
        import_package_task(fixture.input(), window.bridge(), reports.context(), result);

        std::vector<std::string> made;
        for (std::string const& name : top_level_names(handheld.device.path())) {
            if (!before.contains(name)) {
                made.push_back(name);
            }
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(result.error, "掌机已断开连接，请检查 USB 连接\n平台 " + made[0] +
                                    " 已完整创建到掌机上，但未能读入当前游戏库。请重新读取掌机游戏库后再使用它。"
                                    "\n已完成 1 个平台 · 新增 3 款 · 替换 0 款 · 跳过 0 款。" +
                                    c.tail);
        for (char const* rom : {"a.gba", "b.gba", "c.gba"}) {
            EXPECT_EQ(handheld.on_device(made[0] + "/" + rom), std::string("rom ") + rom);
        }
        EXPECT_EQ(handheld.on_device("SNES/morvesk.toml"), snes_library_text);
        EXPECT_TRUE(result.message.empty());
    }
}

// A fault at every call of the merge's storage: a call that fails, or another program appending
// to the platform's configuration just before the call. Whenever the handheld's configuration then
// holds the merge, the merge counts as done and nothing promises a clean-up; otherwise the text
// says that the unfinished platform's copy is cleaned up, and the handheld holds none of it.
TEST(ImportPackageTask, AMergeWhoseConfigurationReachedTheHandheldCountsAsDoneWhateverFailsAfter) {
    std::string const merged_tail = "\n平台 SNES 的所选游戏已合并保存到掌机上。"
                                    "\n已完成 3 个平台 · 新增 6 款 · 替换 0 款 · 跳过 2 款。";
    for (bool const other_program : {false, true}) {
        SCOPED_TRACE(other_program ? "another program writes" : "a call fails");
        int merged_failures = 0;
        int undone_failures = 0;
        int kept_failures = 0;
        for (std::uint64_t n = 1;; ++n) {
            SCOPED_TRACE(n);
            ASSERT_LT(n, 400u);
            HandheldImport fixture;
            testing::BoundHandheld& handheld = fixture.handheld;
            bool fired = false;
            handheld.prepare_storage = [&](device::FolderStorage& storage) {
                if (handheld.storages_opened != 3) { // the merge's
                    return;
                }
                if (other_program) {
                    storage.act_before(n, [&] {
                        fired = true;
                        handheld.put("SNES/morvesk.toml", handheld.on_device("SNES/morvesk.toml") + "# other\n");
                    });
                } else {
                    storage.act_before(n, [&] { fired = true; });
                    storage.fail_call(n);
                }
            };
            Window window;
            Reports reports;
            TaskResult result;
            import_package_task(fixture.input(), window.bridge(), reports.context(), result);
            if (!fired) {
                EXPECT_EQ(result.error, "");
                break;
            }
            bool const merged = handheld.on_device("SNES/morvesk.toml").find("three.sfc") != std::string::npos;
            if (result.error.empty()) {
                EXPECT_TRUE(other_program);
                EXPECT_TRUE(merged);
                continue;
            }
            EXPECT_TRUE(result.message.empty());
            EXPECT_EQ(result.documents.size(), 3u);
            if (merged) {
                ++merged_failures;
                EXPECT_EQ(result.error.find(failure_tail), std::string::npos) << result.error;
                EXPECT_TRUE(result.error.ends_with(merged_tail)) << result.error;
                EXPECT_EQ(handheld.on_device("SNES/three.sfc"), "three");
            } else if (result.error.find("未确认的临时文件及原文件备份仍可用于恢复。") != std::string::npos) {
                // Left for recovery as the failure says (another program's configuration stands
                // over the published files): not done, and nothing promised to be cleaned.
                ++kept_failures;
                EXPECT_TRUE(other_program);
                EXPECT_TRUE(result.error.ends_with("\n已完成 2 个平台 · 新增 5 款 · 替换 0 款 · 跳过 0 款。"
                                                   "未完成的平台已按上面所述保留，没有清理。"))
                    << result.error;
            } else {
                ++undone_failures;
                EXPECT_NE(result.error.find("\n已完成 2 个平台 · 新增 5 款 · 替换 0 款 · 跳过 0 款" + failure_tail),
                          std::string::npos)
                    << result.error;
                EXPECT_FALSE(fs::exists(handheld.device / "SNES/three.sfc")) << result.error;
            }
        }
        EXPECT_GT(merged_failures, 0);
        EXPECT_GT(undone_failures, 0);
        EXPECT_EQ(kept_failures > 0, other_program);
    }
}

} // namespace
} // namespace vorn::tasks
