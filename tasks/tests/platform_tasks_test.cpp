// The platform and game task bodies on local libraries and on a folder-backed handheld: what each
// hands back, the platform reorder's values and its failure, the missing-ROM removal of games that
// are still missing, the cover fetch and the temporary platform folder.

#include "tasks/platform_tasks.hpp"

#include <gtest/gtest.h>

#include "core/edit.hpp"
#include "core/order.hpp"
#include "core/save.hpp"
#include "library/discovery.hpp"
#include "library/tests/fixture.hpp"
#include "tasks/handheld.hpp"
#include "tasks/tests/handheld_fixture.hpp"
#include "tests/support/errors.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using testing::BoundHandheld;
using vorn::testing::caught;
using vorn::testing::game;
using vorn::testing::loaded_platform;
using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// Gives games 甲, 乙 and 丙 the indexes 0, 1 and 2 and the ROMs a.gba, b.gba and c.gba. There is no
// sort value, neither for the platform nor added here for a game, so tests can tell a written
// value from an untouched configuration. It returns text only, which also serves as the expected
// bytes on the handheld.
std::string three_games(std::string const& platform) {
    return "platform = " + toml_quote(platform) + "\n\n" + game("甲", "a.gba") + "\n" + game("乙", "b.gba") + "\n" +
           game("丙", "c.gba");
}

// Writes the configuration and all three ROMs under root and returns the loaded document, so no
// game is missing its ROM. The folder comes from root and the platform field from name; tests with
// another platform pass both.
Document three_game_platform(fs::path const& root, std::string const& name = "GBA") {
    return loaded_platform(root, three_games(name), {{"a.gba", "a"}, {"b.gba", "b"}, {"c.gba", "c"}});
}

// Reads names through display_order, because a game's index in the table and its place on screen
// can differ after a move.
std::vector<std::string> names_in_display_order(Document const& document) {
    std::vector<std::string> names;
    for (std::uint64_t index : display_order(document)) {
        names.push_back(string_field(*game_table(document, index), "name"));
    }
    return names;
}

TEST(PlatformTaskValues, SortTextsAndTheGamesStillMissing) {
    // Places count from 0 and the text from 1, padded to six digits: place 2 gives 000003. Place
    // 999999 needs a seventh digit and gets it, rather than being cut short.
    EXPECT_EQ(platform_sort_text(0), "000001");
    EXPECT_EQ(platform_sort_text(2), "000003");
    EXPECT_EQ(platform_sort_text(999999), "1000000");
    struct Case {
        std::vector<std::uint64_t> scanned, listed, kept;
    };
    // Only indexes found in both lists are kept: scanned 0, 2, 4, 9 against listed 1, 2, 9 leaves
    // 2 and 9. A game missing now but not scanned before (1) is not added, and an empty list on
    // either side gives an empty result.
    for (Case const& c : {Case{{1, 3, 5}, {1, 3, 5}, {1, 3, 5}}, Case{{1, 5}, {1, 3, 5}, {1, 5}},
                          Case{{0, 2, 4, 9}, {1, 2, 9}, {2, 9}}, Case{{}, {1, 2}, {}}, Case{{4, 7}, {}, {}}}) {
        EXPECT_EQ(still_missing(c.scanned, c.listed), c.kept);
    }
}

TEST(TempPlatformFolder, MadeEmptyAndRemovedWithWhatItHolds) {
    fs::path const folder = make_temp_platform_folder();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(folder.filename().string().starts_with("Morvesk-platform-"));
    EXPECT_EQ(folder.parent_path() / "x", fs::temp_directory_path() / "x"); // one has a trailing separator
    // A second call must not hand out the same folder, or two users of a temporary platform would
    // share and remove each other's files.
    EXPECT_NE(make_temp_platform_folder(), folder);
    write_file(folder / "GBA/morvesk.toml", "platform = \"GBA\"\n");
    remove_temp_platform_folder(folder);
    EXPECT_FALSE(fs::exists(folder));
    remove_temp_platform_folder(folder); // gone already: nothing to do, nothing raised
}

TEST(LocalTaskBodies, CreateDeleteAndMoveGames) {
    TempDir library;
    TaskResult created;
    // A null session means a plain local library; the handheld tests below call the same bodies
    // with a session.
    create_platform_task(library.path(), "Game Boy", nullptr, created);
    ASSERT_EQ(created.documents.size(), 1u);
    EXPECT_EQ(created.documents[0].root.filename(), "Game Boy");
    EXPECT_EQ(created.message, "平台已创建");
    EXPECT_TRUE(fs::exists(library / "Game Boy/morvesk.toml"));
    TaskResult refused;
    // The slash would make the name a path of two parts, so the name is refused with an error
    // instead of a filled result.
    EXPECT_EQ(caught([&] { create_platform_task(library.path(), "a/b", nullptr, refused); }).code, "PLATFORM_NAME");

    TaskResult deleted;
    delete_game_task(three_game_platform(library / "GBA"), 1, nullptr, deleted);
    // The games after the deleted one move up, so index 1 now stands for 丙, the game that followed
    // 乙.
    EXPECT_EQ(deleted.game_index, 1);
    EXPECT_EQ(deleted.message, "游戏及专属文件已删除");
    ASSERT_EQ(deleted.documents.size(), 1u);
    EXPECT_EQ(game_count(deleted.documents[0]), 2u);
    EXPECT_FALSE(fs::exists(library / "GBA/b.gba"));

    TaskResult moved;
    // Loaded again because the deletion changed the configuration on disk. 丙 is at index 1 now and
    // goes to place 0.
    move_game_task(load_platform(library / "GBA"), 1, 0, nullptr, moved);
    // The index handed back is the one passed in, while the display order below shows the game
    // first: the move changes its place, not the index used to select it.
    EXPECT_EQ(moved.game_index, 1);
    EXPECT_EQ(moved.message, "游戏位置已调整并自动保存");
    EXPECT_EQ(names_in_display_order(moved.documents[0]), (std::vector<std::string>{"丙", "甲"}));
    // The file equals the returned document's text, so the move is already saved and needs no
    // separate save by the caller.
    EXPECT_EQ(read_file(library / "GBA/morvesk.toml"), moved.documents[0].text);
}

TEST(LocalTaskBodies, DeletingAPlatformSavesItsChangesFirstAndReadsTheLibraryAgain) {
    TempDir library;
    // The returned documents are dropped on purpose; only the folders on disk matter, as the task
    // reads the library again after deleting.
    three_game_platform(library / "GBA");
    three_game_platform(library / "SFC", "SFC");
    // Converted from Pegasus metadata and never saved: the deletion refuses an unsaved platform.
    write_file(library / "MD/metadata.pegasus.txt", "collection: MD\n\ngame: 夜\nfile: n.md\n");
    write_file(library / "MD/n.md", "rom");
    Document unsaved = load_platform(library / "MD");
    // A document that was already clean would not exercise the save before the deletion, so the
    // test stops here if it is.
    ASSERT_TRUE(unsaved.dirty);
    TaskResult result;
    delete_platform_task(std::move(unsaved), library.path(), nullptr, result);
    EXPECT_FALSE(fs::exists(library / "MD"));
    EXPECT_EQ(result.message, "平台及全部文件已永久删除");
    ASSERT_EQ(result.documents.size(), 2u);
    EXPECT_EQ(result.documents[0].root.filename(), "GBA");
    EXPECT_EQ(result.documents[1].root.filename(), "SFC");
}

TEST(LocalTaskBodies, MovingAGameToAnotherPlatformSelectsItThere) {
    TempDir library;
    std::vector<Document> documents;
    documents.push_back(three_game_platform(library / "GBA"));
    // Five games fill indexes 0 to 4 of the target, so the one moved in is appended at 5. That
    // value differs from its old index, 2, and from both platform positions.
    std::string five;
    for (char const* name : {"1", "2", "3", "4", "5"}) {
        five += '\n';
        five += game(name, std::string(name) + ".sfc");
    }
    documents.push_back(
        loaded_platform(library / "SFC", "platform = \"SFC\"\n" + five,
                        {{"1.sfc", "1"}, {"2.sfc", "2"}, {"3.sfc", "3"}, {"4.sfc", "4"}, {"5.sfc", "5"}}));
    std::vector<std::string> texts;
    TaskContext context;
    context.status = [&](std::string_view text) { texts.emplace_back(text); };
    TaskResult result;
    // The numbers are the source platform's position, the game's index there and the target
    // platform's position: game 2 of GBA, 丙, goes to SFC.
    transfer_game_task(std::move(documents), 0, 2, 1, nullptr, context, result);
    EXPECT_EQ(result.game_index, 5);
    EXPECT_EQ(result.root, library.path() / "SFC");
    EXPECT_EQ(result.message, "游戏已移动到目标平台，已保存并清理源 ROM 及专属文件");
    // Both platforms come back in their original positions, the source with 2 games left and the
    // target with 6.
    ASSERT_EQ(result.documents.size(), 2u);
    EXPECT_EQ(game_count(result.documents[0]), 2u);
    EXPECT_EQ(game_count(result.documents[1]), 6u);
    EXPECT_EQ(string_field(*game_table(result.documents[1], 5), "name"), "丙");
    EXPECT_FALSE(fs::exists(library / "GBA/c.gba"));
}

TEST(LocalTaskBodies, ReorderingThreePlatformsWritesTheirSortValues) {
    TempDir library;
    std::vector<Document> documents;
    documents.push_back(three_game_platform(library / "SFC", "SFC"));
    // Already first: its value stays and it is not saved again.
    write_file(library / "GBA/morvesk.toml", "platform = \"GBA\"\nsort = \"000002\"\ngames = []\n");
    documents.push_back(load_platform(library / "GBA"));
    documents.push_back(three_game_platform(library / "MD", "MD"));
    // Taken before the reorder, so an unneeded save of GBA would show up as a changed write time
    // at the end.
    fs::file_time_type const untouched = fs::last_write_time(library / "GBA/morvesk.toml");
    TaskResult result;
    // The documents are passed in already in their new order, and each one's position decides its
    // value. The GBA root and the 2 are the selection to keep, and both come back unchanged in the
    // result.
    reorder_platforms_task(std::move(documents), library.path(), library / "GBA", 2, nullptr, TaskContext{}, result);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.message, "平台位置已调整并自动保存");
    EXPECT_EQ(result.root, library / "GBA");
    EXPECT_EQ(result.game_index, 2);
    ASSERT_EQ(result.documents.size(), 3u);
    char const* const folders[] = {"SFC", "GBA", "MD"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(folders[i]);
        // Read from disk rather than from the result, to show that the values were saved and not
        // only set in memory.
        Document const reread = load_platform(library / folders[i]);
        EXPECT_EQ(string_field(reread.table, "sort"), platform_sort_text(i));
        EXPECT_EQ(result.documents[i].root, library / folders[i]);
        EXPECT_FALSE(result.documents[i].dirty);
    }
    EXPECT_EQ(fs::last_write_time(library / "GBA/morvesk.toml"), untouched);
}

TEST(LocalTaskBodies, AReorderThatFailsReportsItAndReadsTheLibraryAgain) {
    TempDir library;
    std::vector<Document> documents;
    documents.push_back(three_game_platform(library / "A", "A"));
    documents.push_back(three_game_platform(library / "B", "B"));
    documents.push_back(three_game_platform(library / "C", "C"));
    // Another program changed the second platform's configuration: its save refuses.
    write_file(library / "B/morvesk.toml", three_games("B") + "\n# edited elsewhere\n");
    TaskContext context;
    // The brackets mark where the described failure begins, so the test can check the fixed text
    // before it without knowing the error's wording.
    context.describe = [](std::exception const& error) { return std::string("〔") + error.what() + "〕"; };
    TaskResult result;
    reorder_platforms_task(std::move(documents), library.path(), library / "C", -1, nullptr, context, result);
    // A failed reorder is reported in result.error and does not throw, which lets the task still
    // hand back the library as it now is.
    ASSERT_TRUE(result.error.starts_with("平台排序未全部完成，已重新读取游戏库：〔")) << result.error;
    EXPECT_TRUE(result.message.empty());
    // The list read again: the first platform kept its new value, the other two none.
    ASSERT_EQ(result.documents.size(), 3u);
    // Platforms are saved in list order and the first failure ends the run. A was written before B
    // refused and is not rolled back; C was never reached.
    EXPECT_EQ(string_field(load_platform(library / "A").table, "sort"), "000001");
    EXPECT_EQ(string_field(load_platform(library / "B").table, "sort"), "");
    EXPECT_EQ(string_field(load_platform(library / "C").table, "sort"), "");
    // The foreign edit is still in the file, so the refused save wrote nothing over it.
    EXPECT_NE(read_file(library / "B/morvesk.toml").find("edited elsewhere"), std::string::npos);
}

TEST(LocalTaskBodies, AReorderWhoseRereadFailsTooReportsBothFailures) {
    TempDir library;
    std::vector<Document> documents;
    documents.push_back(three_game_platform(library / "A", "A"));
    documents.push_back(three_game_platform(library / "B", "B"));
    // Another program left the second platform's configuration unreadable: its save refuses, and
    // the library cannot be read again either.
    write_file(library / "B/morvesk.toml", three_games("B") + "\n[[games]\n");
    // The header lacks its second closing bracket, so the file is not valid TOML and every attempt
    // to parse it fails.
    TaskContext context;
    context.describe = [](std::exception const& error) { return std::string("〔") + error.what() + "〕"; };
    // The expected text comes from making the same edit and save on a copy, so the test follows
    // any change in the error's wording. The copy keeps documents[1] as it was for the real call.
    // B is at place 1 and would get 000002.
    std::string const reorder_failure = context.failure_text(caught([&] {
        Document copy = documents[1];
        edit_game(copy, -1, {{"sort", platform_sort_text(1)}});
        save_platform_document(copy, nullptr);
    }));
    std::string const reread_failure = context.failure_text(caught([&] { discover_or_empty(library.path(), {}); }));
    // Empty brackets would mean that no failure text was captured, and the comparison below would
    // then prove little.
    ASSERT_NE(reorder_failure, "〔〕");
    ASSERT_NE(reread_failure, "〔〕");

    TaskResult result;
    reorder_platforms_task(std::move(documents), library.path(), library / "A", -1, nullptr, context, result);
    // Both failures appear, the reorder's first and the reread's on a new line, so that neither
    // hides the other.
    EXPECT_EQ(result.error, "平台排序未全部完成：" + reorder_failure + "\n重新读取游戏库失败：" + reread_failure);
    EXPECT_TRUE(result.message.empty());
    // With the library unreadable there is no list to show, so none is handed back, not even the
    // documents passed in.
    EXPECT_TRUE(result.documents.empty());
    EXPECT_EQ(string_field(load_platform(library / "A").table, "sort"), "000001");
}

TEST(LocalTaskBodies, MissingRomsAreListedThenOnlyTheStillMissingRemoved) {
    TempDir library;
    // Only b.gba exists, so games 0 and 2 are the missing ones.
    Document document = loaded_platform(library / "GBA", three_games("GBA"), {{"b.gba", "b"}});
    TaskResult scanned;
    // The task gets a copy, because the same document is used again for the removal below.
    scan_missing_roms_task(Document(document), nullptr, scanned);
    EXPECT_EQ(scanned.missing_games, (std::vector<std::uint64_t>{0, 2}));
    ASSERT_EQ(scanned.documents.size(), 1u);
    EXPECT_TRUE(scanned.message.empty());

    // The first one came back meanwhile: only the third goes.
    write_file(library / "GBA/a.gba", "a");
    TaskResult removed;
    // The scan named 0 and 2, but a.gba is back, so a fresh look finds only 2 missing. Only 2 is
    // in both lists, and 甲 keeps its entry.
    remove_missing_roms_task(Document(document), scanned.missing_games, nullptr, removed);
    EXPECT_EQ(removed.message, "已移除 1 款缺失 ROM 的游戏，并清理专属媒体");
    EXPECT_EQ(names_in_display_order(removed.documents[0]), (std::vector<std::string>{"甲", "乙"}));

    // Nothing missing any more: nothing removed, and the message says 0.
    write_file(library / "GBA/c.gba", "c");
    TaskResult none;
    // The list is stale by now: the platform has two games, at 0 and 1, so 2 is past the end. As
    // no game is missing any more, nothing in the list is acted on.
    remove_missing_roms_task(load_platform(library / "GBA"), {0, 2}, nullptr, none);
    EXPECT_EQ(none.message, "已移除 0 款缺失 ROM 的游戏，并清理专属媒体");
    EXPECT_EQ(game_count(none.documents[0]), 2u);
}

TEST(HandheldTaskBodies, AMovedGameIsCommittedToTheHandheld) {
    BoundHandheld handheld;
    handheld.put("GBA/morvesk.toml", three_games("GBA"));
    handheld.open();
    TaskResult result;
    move_game_task(handheld.platform("GBA"), 2, 0, handheld.session, result);
    EXPECT_EQ(result.game_index, 2);
    EXPECT_EQ(names_in_display_order(result.documents[0]), (std::vector<std::string>{"丙", "甲", "乙"}));
    // Device, local mirror and returned document must agree after a commit; a mirror left behind
    // would make the next task start from old text.
    EXPECT_EQ(handheld.on_device("GBA/morvesk.toml"), result.documents[0].loaded_text);
    EXPECT_EQ(read_file(handheld.mirror("GBA/morvesk.toml")), result.documents[0].loaded_text);
}

TEST(HandheldTaskBodies, AMoveWhoseUploadFailsLeavesTheMirrorAsItWas) {
    BoundHandheld handheld;
    handheld.put("GBA/morvesk.toml", three_games("GBA"));
    handheld.open();
    // Taken before the damage is set up, as the state the mirror has to keep when the upload
    // fails.
    std::string const before = read_file(handheld.mirror("GBA/morvesk.toml"));
    // The upload of the new configuration arrives damaged: its read-back fails.
    handheld.prepare_storage = [](device::FolderStorage& storage) {
        // The first eight transfers are all damaged, so the test does not rely on which one of
        // them carries the configuration.
        for (std::uint64_t n = 1; n <= 8; ++n) {
            storage.damage_transfer_at(n);
        }
    };
    TaskResult result;
    Error const error = caught([&] { move_game_task(handheld.platform("GBA"), 2, 0, handheld.session, result); });
    EXPECT_EQ(error.code, "DEVICE_SAVE");
    EXPECT_EQ(read_file(handheld.mirror("GBA/morvesk.toml")), before);
    EXPECT_EQ(handheld.on_device("GBA/morvesk.toml"), three_games("GBA"));
    // The failure is thrown and the result stays unfilled, so a caller cannot take a move that was
    // not saved for a finished one.
    EXPECT_TRUE(result.documents.empty());
}

TEST(HandheldTaskBodies, AReorderCommitsEachChangedPlatform) {
    BoundHandheld handheld;
    handheld.put("A/morvesk.toml", three_games("A"));
    handheld.put("B/morvesk.toml", three_games("B"));
    handheld.open();
    std::vector<Document> documents;
    // B is put before A, the reverse of their folder names, so the values below can only come from
    // the order of this list. Neither platform has a sort value yet, so both must be committed.
    documents.push_back(handheld.platform("B"));
    documents.push_back(handheld.platform("A"));
    TaskResult result;
    reorder_platforms_task(std::move(documents), handheld.mirror(), handheld.mirror("B"), -1, handheld.session,
                           TaskContext{}, result);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(string_field(parse_config_text(handheld.on_device("B/morvesk.toml")), "sort"), "000001");
    EXPECT_EQ(string_field(parse_config_text(handheld.on_device("A/morvesk.toml")), "sort"), "000002");
}

TEST(HandheldTaskBodies, PlatformsAreCreatedAndDeletedOnTheHandheld) {
    BoundHandheld handheld;
    handheld.put("GBA/morvesk.toml", three_games("GBA"));
    handheld.open();
    TaskResult created;
    create_platform_task(handheld.mirror(), "Neo Geo", handheld.session, created);
    // An assertion that ends the test, because documents[0] is read next and later moved into the
    // deletion.
    ASSERT_EQ(created.documents.size(), 1u);
    EXPECT_EQ(created.documents[0].root, handheld.mirror("Neo Geo"));
    EXPECT_EQ(created.message, "平台已创建");
    EXPECT_EQ(string_field(parse_config_text(handheld.on_device("Neo Geo/morvesk.toml")), "platform"), "Neo Geo");
    // A name the platforms refuse changes nothing on the handheld.
    TaskResult refused;
    EXPECT_EQ(caught([&] { create_platform_task(handheld.mirror(), "a/b", handheld.session, refused); }).code,
              "PLATFORM_NAME");

    TaskResult deleted;
    delete_platform_task(std::move(created.documents[0]), handheld.mirror(), handheld.session, deleted);
    // The folder has to go on both sides: a leftover in the mirror would still be found when the
    // library is read again.
    EXPECT_FALSE(fs::exists(handheld.device / "Neo Geo"));
    EXPECT_FALSE(fs::exists(handheld.mirror("Neo Geo")));
    ASSERT_EQ(deleted.documents.size(), 1u);
    EXPECT_EQ(deleted.documents[0].root, handheld.mirror("GBA"));
    EXPECT_EQ(deleted.message, "平台及全部文件已永久删除");
}

TEST(HandheldTaskBodies, GamesAreDeletedMovedAndCleanedUpOnTheHandheld) {
    BoundHandheld handheld;
    // The configuration names three ROMs, but b.gba is not put on the device, so exactly game 1
    // counts as missing.
    handheld.put("GBA/morvesk.toml", three_games("GBA"));
    handheld.put("GBA/a.gba", "a");
    handheld.put("GBA/c.gba", "c");
    handheld.put("SFC/morvesk.toml", "platform = \"SFC\"\ngames = []\n");
    handheld.open();

    TaskResult scanned;
    scan_missing_roms_task(handheld.platform("GBA"), handheld.session, scanned);
    EXPECT_EQ(scanned.missing_games, (std::vector<std::uint64_t>{1}));
    TaskResult removed;
    remove_missing_roms_task(handheld.platform("GBA"), scanned.missing_games, handheld.session, removed);
    EXPECT_EQ(removed.message, "已移除 1 款缺失 ROM 的游戏，并清理专属媒体");
    // The mirror is read from disk as well as the result, to show that the removal reached the
    // local copy of the configuration.
    EXPECT_EQ(game_count(load_platform(handheld.mirror("GBA"))), 2u);
    EXPECT_EQ(game_count(Document(removed.documents[0])), 2u);

    TaskResult deleted;
    // With 乙 removed, 丙 has moved from index 2 to 1, so this deletes the game that owns c.gba.
    delete_game_task(handheld.platform("GBA"), 1, handheld.session, deleted);
    // The index comes back as it was passed in, although only game 0 is left; it is not lowered to
    // fit the shorter list.
    EXPECT_EQ(deleted.game_index, 1);
    EXPECT_FALSE(fs::exists(handheld.device / "GBA/c.gba"));
    EXPECT_EQ(game_count(deleted.documents[0]), 1u);

    std::vector<Document> documents;
    // Both platforms are fetched again after the removal and the deletion. GBA is at position 0
    // and SFC at 1, which the transfer below refers to.
    documents.push_back(handheld.platform("GBA"));
    documents.push_back(handheld.platform("SFC"));
    TaskResult moved;
    transfer_game_task(std::move(documents), 0, 0, 1, handheld.session, TaskContext{}, moved);
    // SFC had no games, so the first one to arrive gets index 0.
    EXPECT_EQ(moved.game_index, 0);
    EXPECT_EQ(moved.root, handheld.mirror("SFC"));
    EXPECT_EQ(game_count(moved.documents[0]), 0u);
    ASSERT_EQ(game_count(moved.documents[1]), 1u);
    // The ROM's name in the target is taken from the returned configuration, not assumed to be
    // a.gba still.
    std::string const file = string_field(*game_table(moved.documents[1], 0), "file");
    EXPECT_EQ(handheld.on_device("SFC/" + file), "a");
    EXPECT_FALSE(fs::exists(handheld.device / "GBA/a.gba"));
}

TEST(DeviceCoverLoader, FetchesTheCoverFromTheHandheldOnlyWhenOneIsBound) {
    // Without a session the result is an empty function, which callers can test before use. The
    // mirror path here need not exist.
    EXPECT_FALSE(device_cover_loader(nullptr, "/mirror/GBA", "media/甲/cover.png"));
    BoundHandheld handheld;
    handheld.put("GBA/morvesk.toml", three_games("GBA"));
    handheld.put("GBA/media/甲/cover.png", "png bytes");
    handheld.open();
    // A game without a cover has nothing to fetch, so the function is empty even with a handheld
    // bound.
    EXPECT_FALSE(device_cover_loader(handheld.session, handheld.mirror("GBA"), ""));
    auto fetch = device_cover_loader(handheld.session, handheld.mirror("GBA"), "media/甲/cover.png");
    ASSERT_TRUE(fetch);
    TempDir local;
    // Making the loader and running it are separate steps: the caller picks the destination only
    // here, at the time of the fetch.
    fetch(local / "cover.png");
    EXPECT_EQ(read_file(local / "cover.png"), "png bytes");
    // A missing cover fails the fetch.
    auto missing = device_cover_loader(handheld.session, handheld.mirror("GBA"), "media/乙/cover.png");
    EXPECT_EQ(caught([&] { missing(local / "other.png"); }).code, "DEVICE_MISSING");
}

} // namespace
} // namespace vorn::tasks
