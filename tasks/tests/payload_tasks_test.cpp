// The payload bodies on a local library: what each hands back, the game to select after adding,
// and where collisions and status texts go.

#include "tasks/payload_tasks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "library/tests/fixture.hpp"
#include "tasks/tests/handheld_fixture.hpp"
#include "tests/support/errors.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::game;
using vorn::testing::ImportRecorder;
using vorn::testing::loaded_platform;
using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// Each test builds one fixture: the platform lives under library, files to import come from
// outside, and the recorder answers collision questions and keeps them along with the progress
// reports. The hooks made by context() capture this, so the fixture has to stay in place and
// outlive every context taken from it.
struct Fixture {
    TempDir library;
    TempDir outside;
    ImportRecorder recorder;
    std::vector<std::string> texts;
    TaskContext context() {
        TaskContext c;
        c.collision = recorder.chooser;
        c.progress = [this](ImportProgress const& report, std::string_view label) {
            // Checked on every report, so a task that starts to pass a label fails each test that
            // goes through this context.
            EXPECT_TRUE(label.empty());
            recorder.reports.push_back(report);
        };
        c.status = [this](std::string_view text) { texts.emplace_back(text); };
        return c;
    }
    // Games sit at indexes 0 to 9 with ROMs g0.gba to g9.gba, each holding "rom". The next added
    // game therefore gets index 10, and a file from outside named g0.gba to g9.gba collides.
    Document ten_games() {
        std::string config = "platform = \"GBA\"\n";
        std::map<std::string, std::string> files;
        for (int i = 0; i < 10; ++i) {
            std::string const rom = "g" + std::to_string(i) + ".gba";
            config += "\n" + game("游戏" + std::to_string(i), rom);
            files[rom] = "rom";
        }
        return loaded_platform(library / "GBA", config, files);
    }
};

TEST(AddGamesTask, SelectsTheFirstAddedGameAndSummarisesTheCounts) {
    Fixture f;
    write_file(f.outside / "z.gba", "z");
    write_file(f.outside / "a.gba", "a");
    TaskResult result;
    add_games_task(f.ten_games(), {f.outside / "z.gba", f.outside / "a.gba"}, nullptr, f.context(), result);
    // The ten existing games fill 0 to 9, so the first of the two new ones is at 10 and the total
    // becomes 12.
    EXPECT_EQ(result.game_index, 10);
    EXPECT_EQ(result.message, "新增 2 款 · 替换 0 款 · 跳过 0 款");
    ASSERT_EQ(result.documents.size(), 1u);
    EXPECT_EQ(game_count(result.documents[0]), 12u);
    EXPECT_EQ(read_file(f.library / "GBA/z.gba"), "z");
    EXPECT_FALSE(f.recorder.reports.empty());
}

TEST(AddGamesTask, AllSkippedSelectsNothing) {
    Fixture f;
    write_file(f.outside / "g3.gba", "other");
    write_file(f.outside / "g4.gba", "other");
    f.recorder.answer = ConflictChoice::skip;
    TaskResult result;
    add_games_task(f.ten_games(), {f.outside / "g3.gba", f.outside / "g4.gba"}, nullptr, f.context(), result);
    // Nothing was added, so there is no game to select and the index is -1.
    EXPECT_EQ(result.game_index, -1);
    EXPECT_EQ(result.message, "新增 0 款 · 替换 0 款 · 跳过 2 款");
    // Both files carry names already in the platform, and each one raises its own question rather
    // than sharing one answer.
    ASSERT_EQ(f.recorder.questions.size(), 2u);
    EXPECT_EQ(f.recorder.questions[0].kind, 0);
    // The outside file holds "other", so reading "rom" shows that skipping left the library's copy
    // alone.
    EXPECT_EQ(read_file(f.library / "GBA/g3.gba"), "rom");
    // Answering cancel stops the task as cancelled.
    f.recorder.answer = ConflictChoice::cancel;
    TaskResult cancelled;
    // The platform is loaded from disk here, since calling ten_games() again would write the
    // fixture's files anew. The cancel answer surfaces as a thrown error, whose code caught()
    // hands back.
    EXPECT_EQ(caught([&] {
                  add_games_task(load_platform(f.library / "GBA"), {f.outside / "g3.gba"}, nullptr, f.context(),
                                 cancelled);
              }).code,
              "CANCELLED");
}

TEST(SetMediaTask, TheChosenCoverIsCopiedAndSaved) {
    Fixture f;
    write_file(f.outside / "Cover.PNG", "png");
    TaskResult result;
    set_media_task(f.ten_games(), 3, f.outside / "Cover.PNG", false, nullptr, f.context(), result);
    EXPECT_EQ(result.game_index, 3);
    EXPECT_EQ(result.message, "素材已更新并保存");
    // The folder takes the game's name and the file becomes cover plus the source's extension in
    // lower case, so Cover.PNG ends up as cover.png.
    EXPECT_EQ(string_field(*game_table(result.documents[0], 3), "cover"), "media/游戏3/cover.png");
    EXPECT_EQ(read_file(f.library / "GBA/media/游戏3/cover.png"), "png");
}

TEST(ReplaceRomTask, KeepsTheGameAndReportsOnTheStatusLine) {
    Fixture f;
    write_file(f.outside / "new.gba", "new");
    TaskResult result;
    replace_rom_task(f.ten_games(), 2, f.outside / "new.gba", nullptr, f.context(), result);
    EXPECT_EQ(result.game_index, 2);
    EXPECT_EQ(result.message, "ROM 已替换，游戏资料已保留");
    EXPECT_EQ(string_field(*game_table(result.documents[0], 2), "name"), "游戏2");
    // Game 2 owned g2.gba. The replacement arrives as new.gba, so the old file has to be removed
    // as well, not just left unreferenced.
    EXPECT_FALSE(fs::exists(f.library / "GBA/g2.gba"));
    // Three different numbers show the argument order: added, replaced, skipped. Equal values
    // would hide a swap.
    EXPECT_EQ(import_summary_text(1, 22, 333), "新增 1 款 · 替换 22 款 · 跳过 333 款");
}

TEST(PayloadTasksOnAHandheld, AQuestionNamesTheFileOnTheHandheldAndTheEndIsReportedOnce) {
    testing::BoundHandheld handheld;
    handheld.put("GBA/morvesk.toml", "platform = \"GBA\"\n\n" + game("甲", "a.gba"));
    handheld.put("GBA/a.gba", "old rom");
    // The configuration and the ROM are put on the device before the handheld is opened, so the
    // library it opens already holds one game.
    handheld.open();
    Fixture f;
    write_file(f.outside / "a.gba", "new rom");
    write_file(f.outside / "b.gba", "b rom");
    TaskResult result;
    add_games_task(handheld.platform("GBA"), {f.outside / "a.gba", f.outside / "b.gba"}, handheld.session, f.context(),
                   result);
    ASSERT_EQ(f.recorder.questions.size(), 1u);
    // The question shows the handheld's display name and the path on it, not the local path the
    // platform was loaded from.
    EXPECT_EQ(generic_utf8(f.recorder.questions[0].target), "我的掌机/GBA/a.gba");
    EXPECT_EQ(result.message, "新增 1 款 · 替换 1 款 · 跳过 0 款");
    // a.gba replaces the ROM of game 0, which is not an addition. The first added game is b.gba at
    // index 1, and that one is selected.
    EXPECT_EQ(result.game_index, 1);
    EXPECT_EQ(handheld.on_device("GBA/a.gba"), "new rom");
    EXPECT_EQ(handheld.on_device("GBA/b.gba"), "b rom");
    // The returned document's loaded_text equals the configuration on the device, so the document
    // handed back reflects what was published.
    EXPECT_EQ(handheld.on_device("GBA/morvesk.toml"), result.documents[0].loaded_text);
    // The end is the device library's own report, the last one.
    ASSERT_FALSE(f.recorder.reports.empty());
    EXPECT_EQ(f.recorder.reports.back().stage, ImportProgress::done);
    // A done report from any earlier step would raise this count to 2, even though the last report
    // would still look right.
    EXPECT_EQ(std::ranges::count_if(f.recorder.reports,
                                    [](ImportProgress const& r) { return r.stage == ImportProgress::done; }),
              1);
}

TEST(PayloadTasksOnAHandheld, ACoverAndARomArePublishedToTheHandheld) {
    testing::BoundHandheld handheld;
    handheld.put("GBA/morvesk.toml", "platform = \"GBA\"\n\n" + game("甲", "a.gba"));
    handheld.put("GBA/a.gba", "old rom");
    handheld.open();
    Fixture f;
    write_file(f.outside / "shot.png", "png");
    TaskResult cover;
    set_media_task(handheld.platform("GBA"), 0, f.outside / "shot.png", false, handheld.session, f.context(), cover);
    EXPECT_EQ(cover.message, "素材已更新并保存");
    EXPECT_EQ(handheld.on_device("GBA/media/甲/cover.png"), "png");

    write_file(f.outside / "new.gba", "new rom");
    TaskResult rom;
    // The platform is fetched again because the cover task has just changed its configuration.
    replace_rom_task(handheld.platform("GBA"), 0, f.outside / "new.gba", handheld.session, f.context(), rom);
    EXPECT_EQ(rom.message, "ROM 已替换，游戏资料已保留");
    // The ROM's name is read from the returned configuration, so the check does not depend on how
    // the task names the file.
    std::string const file = string_field(*game_table(rom.documents[0], 0), "file");
    EXPECT_EQ(handheld.on_device("GBA/" + file), "new rom");
    EXPECT_FALSE(fs::exists(handheld.device / "GBA/a.gba"));
    // Cancelled before it begins: nothing changes on the handheld.
    std::atomic<bool> cancel{true};
    TaskContext cancelled = f.context();
    // The context holds only a pointer to the flag, so the flag must outlive the call. It is
    // already true when the task starts.
    cancelled.cancel = &cancel;
    write_file(f.outside / "other.png", "other");
    TaskResult none;
    EXPECT_EQ(caught([&] {
                  set_media_task(handheld.platform("GBA"), 0, f.outside / "other.png", false, handheld.session,
                                 cancelled, none);
              }).code,
              "CANCELLED");
    EXPECT_EQ(handheld.on_device("GBA/media/甲/cover.png"), "png");
}

} // namespace
} // namespace vorn::tasks
