/*
 * Moves a game between two platform folders of a handheld and checks what is left in the handheld,
 * in the library's mirror of it and in the two in-memory documents. The setup writes both
 * platforms to the device, opens the library on it and then loads the documents, and transfer_game
 * updates those documents in place. Progress callbacks and counted storage calls serve as the
 * moments at which a test damages, edits or fails something. Disturbances before the target is
 * saved must leave the game in the source, and later ones must leave it complete in the target. A
 * closing sweep repeats the move under failures and unplugging to check that the game stays listed
 * somewhere with its files.
 */
#include "device/transfer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "core/save.hpp"
#include "device/tests/handheld.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::DeviceRun;
using vorn::testing::game;
using vorn::testing::game_names;
using vorn::testing::Handheld;
using vorn::testing::read_file;
using vorn::testing::SweepOutcome;
using vorn::testing::write_file;

// Big must stay first, because the moves pass index 0. Small remains behind to show that the other
// records and files of the source survive.
std::string const source_config =
    "format_version = 1\nplatform = \"Src\"\n" + game("Big", "big.cue") + game("Small", "small.iso");
// Other is already here, so the moved Big is appended as the second game, index 1.
std::string const target_config = "format_version = 1\nplatform = \"Tgt\"\n" + game("Other", "other.iso");
// The configuration names just big.cue. This line is what ties big.bin to the game, so the track
// moves too.
std::string const cue = "FILE \"big.bin\" BINARY\n";

// Big moves with its disc list, the track it names and its cover: three files.
std::map<std::string, std::string> const source_files = {
    {"Src/big.cue", cue}, {"Src/big.bin", "big track"}, {"Src/media/Big/cover.png", "cover"}, {"Src/small.iso", "s"}};
// Paths relative to the platform folder, in the order the move reports them. The tests prefix them
// with Src/ for the original and with Tgt/games/Big/ for the copy.
std::vector<std::string> const moved = {"big.bin", "big.cue", "media/Big/cover.png"};

// Takes a bare path so that it can serve both the Platforms fixture and the prepare step of the
// sweep.
void write_platforms(fs::path const& device) {
    write_file(device / "Src/morvesk.toml", source_config);
    for (auto const& [path, bytes] : source_files) {
        write_file(device / utf8_path(path), bytes);
    }
    write_file(device / "Tgt/morvesk.toml", target_config);
    write_file(device / "Tgt/other.iso", "o");
}

// The order in the constructor matters: files first, then `more`, then open, then the documents.
// What a test puts on the device after construction is therefore a change the library has not read
// yet.
struct Platforms : Handheld {
    // `more` adds to the handheld before it is opened.
    explicit Platforms(std::function<void(Platforms&)> const& more = {}) {
        write_platforms(device.path());
        if (more) {
            more(*this);
        }
        open();
        source = platform("Src");
        target = platform("Tgt");
    }
    // Moves the first game of whatever `source` currently holds and returns the thrown error as a
    // value, with code NO_ERROR when nothing was thrown.
    Error move(TextProgress const& progress = {}, ProgressCallback const& import_progress = {}) {
        return caught([&] { library.transfer_game(storage, *source, 0, *target, progress, import_progress); });
    }
    // Optional because they can be loaded after open() at the earliest. Tests may point them at
    // other platforms, and a move changes them in place.
    std::optional<Document> source;
    std::optional<Document> target;
};

// The files below a handheld folder, by their path there.
std::map<std::string, std::string> files_below(fs::path const& folder) {
    std::map<std::string, std::string> files;
    // The directory iterator would throw on a missing folder. An empty map thus means either no
    // folder or no files in it, and tests that care about the difference ask fs::exists as well.
    if (!fs::exists(folder)) {
        return files;
    }
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are left out, so an empty folder does not show in the map.
        if (entry.is_regular_file()) {
            files[generic_utf8(entry.path().lexically_relative(folder))] = read_file(entry.path());
        }
    }
    return files;
}

TEST(TransferGame, MovesTheGameWithItsFilesAndReportsEachStage) {
    Platforms h;
    std::vector<std::pair<std::int32_t, std::string>> stages;
    std::vector<ImportProgress> records;
    std::vector<std::string> texts;
    // The same move feeds both callbacks, so the plain texts can be compared with the items of the
    // records. ASSERT ends the test here if the move fails, since the rest describes a finished
    // one.
    ASSERT_EQ(h.move([&](std::string const& text) { texts.push_back(text); },
                     [&](ImportProgress const& record) {
                         records.push_back(record);
                         stages.emplace_back(record.stage, record.item);
                     })
                  .code,
              "NO_ERROR");

    std::vector<std::pair<std::int32_t, std::string>> expected;
    for (std::string const& file : moved) {
        expected.emplace_back(ImportProgress::copying, file);
    }
    // Compared once before the target is saved, once after its commit, once after the source's.
    for (int round = 0; round < 3; ++round) {
        // Saving falls between the first and second comparison. With three files the list has 14
        // entries: copying at 0 to 2, verifying at 3 to 5, saving at 6, verifying at 7 to 12 and
        // done at 13.
        if (round == 1) {
            expected.emplace_back(ImportProgress::saving, "");
        }
        for (std::string const& file : moved) {
            expected.emplace_back(ImportProgress::verifying, file);
        }
    }
    expected.emplace_back(ImportProgress::done, "");
    EXPECT_EQ(stages, expected);
    EXPECT_EQ(records.front().files_total, 3u);
    EXPECT_EQ(records.front().games_total, 1u);
    EXPECT_EQ(records.front().files_done, 0u);
    EXPECT_EQ(records.back().files_done, 3u);
    EXPECT_EQ(records.back().games_done, 1u);
    EXPECT_EQ(records.back().bytes_total, 0u);
    // The readings' paths, then the item of each report.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Src/big.cue"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tgt/other.iso"), texts.end());
    // The subtraction below is unsigned, so with fewer texts than expected it would wrap and index
    // outside the vector.
    ASSERT_GE(texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Compares the tail, because the readings put their paths in front. With 20 texts and 14
        // expected entries, entry 0 is compared with texts[6].
        EXPECT_EQ(texts[texts.size() - expected.size() + i], expected[i].second);
    }

    EXPECT_EQ(game_names(*h.source), (std::vector<std::string>{"Small"}));
    EXPECT_EQ(game_names(*h.target), (std::vector<std::string>{"Other", "Big"}));
    toml::table const& big = *game_table(*h.target, 1);
    // The record is rewritten for its new place: big.cue in the source becomes games/Big/big.cue,
    // relative to the target platform.
    EXPECT_EQ(string_field(big, "file"), "games/Big/big.cue");
    // Each document must hold exactly the text now on the device, or a later save would see a
    // conflict that nobody caused.
    EXPECT_EQ(read_file(h.device / "Src/morvesk.toml"), h.source->loaded_text);
    EXPECT_EQ(read_file(h.device / "Tgt/morvesk.toml"), h.target->loaded_text);
    EXPECT_EQ(files_below(h.device / "Tgt/games/Big"),
              (std::map<std::string, std::string>{
                  {"big.bin", "big track"}, {"big.cue", cue}, {"media/Big/cover.png", "cover"}}));
    // Compares the whole source folder, so a leftover of Big would show up as an extra entry. The
    // emptied media folder is invisible to this map and is checked next.
    EXPECT_EQ(files_below(h.device / "Src"),
              (std::map<std::string, std::string>{{"morvesk.toml", h.source->loaded_text}, {"small.iso", "s"}}));
    EXPECT_FALSE(fs::exists(h.device / "Src/media/Big"));

    // The mirror follows: placeholders for the copies, the disc list with its text.
    EXPECT_EQ(read_file(h.library.root / "Tgt/games/Big/big.cue"), cue);
    EXPECT_EQ(read_file(h.library.root / "Tgt/games/Big/big.bin"), "");
    // The value in entries is true for a folder and false for a file. at() throws for an unknown
    // path, so these lines also prove that the path is recorded.
    EXPECT_FALSE(h.library.entries.at("Tgt/games/Big/media/Big/cover.png"));
    EXPECT_TRUE(h.library.entries.at("Tgt/games/Big/media"));
    EXPECT_TRUE(h.library.entries.at("Tgt/games"));
    EXPECT_FALSE(h.library.entries.contains("Src/big.bin"));
    EXPECT_FALSE(fs::exists(h.library.root / "Src/big.bin"));
    EXPECT_TRUE(h.beside_mirror("Morvesk-").empty());
}

// Each case is arranged after the library has been opened. The move must then refuse with the
// given code and message and leave the whole picture as it was.
TEST(TransferGame, RefusalsBeforePlanningChangeNothing) {
    struct Case {
        char const* name;
        std::function<void(Platforms&)> arrange;
        char const* code;
        char const* message;
        bool reads; // whether the handheld is asked anything
    };
    // Loads two other platforms in place of Src and Tgt. The inner lambda copies the pointers,
    // because it runs after this call's parameters are gone.
    auto between = [](char const* source, char const* target) {
        return [=](Platforms& h) {
            h.source = h.platform(source);
            h.target = h.platform(target);
        };
    };
    // Case keeps raw pointers into these strings, so they must outlive the loop.
    std::string const overlap = "请选择另一个独立的平台目录";
    std::string const changed = "掌机上的配置已变化，请先保存或重新读取游戏库后再移动";
    // Big in Dup and Copy in Tgt share this id but differ in name and file, so the duplicate has
    // to be found by id.
    std::string const id = "id = \"11111111-2222-4333-8444-555555555555\"\n";
    for (Case const& c : {
             // Unsaved changes can be told from the document alone, so that is the one case
             // refused without a storage call. The others may be refused after asking the device.
             Case{"the same platform", between("Src", "Src"), "TRANSFER_OVERLAP", overlap.c_str(), true},
             Case{"a target inside the source", between("Src", "Src/Sub"), "TRANSFER_OVERLAP", overlap.c_str(), true},
             Case{"a source inside the target", between("Src/Sub", "Src"), "TRANSFER_OVERLAP", overlap.c_str(), true},
             Case{"unsaved changes in the source", [](Platforms& h) { h.source->dirty = true; }, "DEVICE_CONFLICT",
                  changed.c_str(), false},
             Case{"a target changed on the handheld",
                  [](Platforms& h) { h.put("Tgt/morvesk.toml", target_config + "# theirs\n"); }, "DEVICE_CONFLICT",
                  changed.c_str(), true},
             Case{"a target described only by metadata", between("Src", "Pegasus"), "DEVICE_CONFLICT", changed.c_str(),
                  true},
             Case{"a game the target holds already", between("Dup", "Tgt"), "TRANSFER_DUPLICATE",
                  "目标平台已有相同 ID 的游戏，请先检查是否已移动", true},
         }) {
        SCOPED_TRACE(c.name);
        // Every case gets the same tree, though it uses just two of the platforms. Src/Sub lies
        // inside Src for the overlap cases, and Pegasus has metadata but no morvesk.toml.
        Platforms h([&](Platforms& p) {
            p.put("Src/Sub/morvesk.toml", "format_version = 1\nplatform = \"Sub\"\n" + game("Sub", "sub.iso"));
            p.put("Src/Sub/sub.iso", "sub");
            p.put("Pegasus/metadata.pegasus.txt", "collection: Pegasus\n\ngame: P\nfile: p.iso\n");
            p.put("Pegasus/p.iso", "p");
            p.put("Dup/morvesk.toml", "format_version = 1\nplatform = \"Dup\"\n" + game("Big", "big.iso", id));
            p.put("Dup/big.iso", "big");
            p.put("Tgt/morvesk.toml", target_config + game("Copy", "copy.iso", id));
            p.put("Tgt/copy.iso", "copy");
        });
        // Arranged before the picture and the call count are taken, so that the case's own edits
        // belong to the starting state.
        c.arrange(h);
        auto const before = h.picture();
        std::uint64_t const calls = h.storage.calls();
        Error const error = h.move();
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.what(), c.message);
        testing::expect_same_tree(before, h.picture());
        EXPECT_EQ(h.storage.calls() > calls, c.reads);
        EXPECT_TRUE(h.beside_mirror("Morvesk-move-").empty());
    }
}

// Each case disturbs the device when a certain progress text arrives. Whatever the cause, the move
// must take back its copies and leave both platforms listing what they did before.
TEST(TransferGame, BeforeTheCommitEveryCopyIsRemovedAgain) {
    struct Case {
        char const* name;
        std::function<void(Platforms&, std::string const&)> on_text; // each text the move reports
        char const* cause;                                           // the end of the message
    };
    for (Case const &c : {
             Case{"a copy differs from its source",
                  [](Platforms&h, std::string const&text) {
                      // The copy of big.bin follows the listings of Tgt's three folders on its way.
                      if (text == "big.bin" && h.storage.calls() > 0 &&
                          !fs::exists(h.device / "Tgt/games/Big/big.bin")) {
                          // The text big.bin comes again when the copies are compared. The missing
                          // copy singles out the copying report. The three listings are calls 1 to
                          // 3 from here, so the transfer is the fourth.
                          h.storage.damage_transfer_at(4);
                      }
                  },
                  "\n移动副本校验失败，来源文件已保留：big.bin"},
             Case{"a disc list edited on the handheld during the move",
                  [](Platforms&h, std::string const&text) {
                      // big.bin is copied before big.cue, so this edit lands after the files to
                      // move were settled and before the disc list itself is copied. Later reports
                      // of big.bin write the same bytes again.
                      if (text == "big.bin") {
                          h.put("Src/big.cue", cue + "REM theirs\n");
                      }
                  },
                  "\n移动期间光盘清单已变化，来源文件已保留：big.cue"},
             Case{"the game folder appears before the copying",
                  [](Platforms&h, std::string const&text) {
                      // This text belongs to the readings, which precede the copying. Even an
                      // empty folder at the destination is enough for the move to refuse.
                      if (text == "Tgt/other.iso") {
                          fs::create_directories(h.device / "Tgt/games/Big");
                      }
                  },
                  "\n掌机上已存在移动目标目录：Tgt/games/Big"},
             Case{"the target's configuration is changed before the commit",
                  [](Platforms&h, std::string const&text) {
                      // The saving report has an empty item, so the edit happens after the copies
                      // were compared and before the configuration is committed.
                      if (text.empty()) {
                          h.put("Tgt/morvesk.toml", target_config + "# theirs\n");
                      }
                  },
                  "\n掌机上的配置已被其他程序修改，请重新读取游戏库后再编辑"},
         }) {
        SCOPED_TRACE(c.name);
        Platforms h;
        // Copied by value, like the entries below, because the move works on the document and the
        // library themselves.
        std::string const target_before = h.target->loaded_text;
        auto const entries = h.library.entries;
        Error const error = h.move([&](std::string const& text) { c.on_text(h, text); });
        EXPECT_EQ(error.code, "TRANSFER_INCOMPLETE");
        std::string const message = error.what();
        // rfind with position 0 tests for a prefix. The fixed head names the folder to inspect,
        // and the cause of the particular case closes the message.
        EXPECT_EQ(message.rfind("掌机移动未全部完成，请重新读取并检查两个平台。\n来源仅在目标文件校验和配置保存后清理；"
                                "请检查目标目录：Tgt/games/Big\n",
                                0),
                  0u)
            << message;
        EXPECT_TRUE(message.ends_with(c.cause)) << message;
        // No copy is left, in the handheld or the mirror; the folders made for them stay.
        EXPECT_TRUE(files_below(h.device / "Tgt/games").empty());
        EXPECT_TRUE(fs::exists(h.device / "Tgt/games/Big"));
        EXPECT_TRUE(files_below(h.library.root / "Tgt/games").empty());
        // Paths that are new since the move began may be folders but not files, as the
        // placeholders must go together with the copies.
        for (auto const& [path, folder] : h.library.entries) {
            EXPECT_TRUE(folder || entries.contains(path)) << path;
        }
        // Both platforms as they were.
        EXPECT_EQ(game_names(*h.source), (std::vector<std::string>{"Big", "Small"}));
        EXPECT_EQ(h.target->loaded_text, target_before);
        // Read from the mirror and not from the device, where the last case has added a line of
        // its own.
        EXPECT_EQ(read_file(h.library.root / "Tgt/morvesk.toml"), target_before);
        for (auto const& [path, bytes] : source_files) {
            // Asks just for existence, because the disc list case has changed the bytes of
            // big.cue.
            EXPECT_TRUE(fs::exists(h.device / path)) << path;
        }
        EXPECT_EQ(read_file(h.device / "Src/morvesk.toml"), source_config);
        EXPECT_TRUE(h.beside_mirror("Morvesk-").empty());
    }
}

TEST(TransferGame, ACommittedConfigurationAnotherProgramChangedKeepsTheCopiesItNames) {
    Platforms h;
    std::string const target_before = h.target->loaded_text;
    // From the report of the saving stage: the commit's calls, the tenth its read-back.
    Error const error = h.move({}, [&](ImportProgress const& report) {
        if (report.stage == ImportProgress::saving) {
            // Acting before the tenth call puts the edit after the new configuration is in place
            // and before it is read back. The number depends on the calls the commit makes and
            // must follow any change to them.
            h.storage.act_before(10, [&h] { testing::append_to_config(h.device / "Tgt", "# theirs\n"); });
        }
    });
    EXPECT_EQ(error.code, "TRANSFER_INCOMPLETE");
    std::string const message = error.what();
    EXPECT_NE(message.find("\n保存期间掌机上的配置被其他程序修改：本次保存的配置放到原处后又被改动。"),
              std::string::npos)
        << message;
    // The configuration in place lists Big, with their line: the copies it names stay, the source
    // keeps the game, and the library no longer vouches for the target's text.
    std::string const placed = read_file(h.device / "Tgt/morvesk.toml");
    EXPECT_TRUE(placed.ends_with("# theirs\n")) << placed;
    EXPECT_TRUE(testing::lists_game(placed, "Big"));
    EXPECT_EQ(files_below(h.device / "Tgt/games/Big").size(), 3u);
    EXPECT_EQ(read_file(h.device / "Src/morvesk.toml"), source_config);
    for (auto const& [path, bytes] : source_files) {
        EXPECT_EQ(read_file(h.device / path), bytes) << path;
    }
    // The document keeps the text from before the move, since the save was not confirmed.
    EXPECT_EQ(h.target->loaded_text, target_before);
    EXPECT_FALSE(h.library.texts.contains("Tgt/morvesk.toml"));
    // With the target's text forgotten, a further save is refused as a conflict. The comparison
    // after it shows that the other program's line was not overwritten.
    EXPECT_EQ(caught([&] { h.library.save_config(h.storage, *h.target); }).code, "DEVICE_CONFLICT");
    EXPECT_EQ(read_file(h.device / "Tgt/morvesk.toml"), placed);
}

TEST(TransferGame, AFailedSourceCleanupKeepsTheGameInTheTarget) {
    // The last calls of a move delete the three moved files (the identity and the removal of each)
    // and then the emptied media folder.
    std::uint64_t total = 0;
    {
        // A separate handheld with the same content measures how many calls a complete move takes.
        // The count found before the move is subtracted, so opening the library is not included.
        Platforms twin;
        std::uint64_t const before = twin.storage.calls();
        ASSERT_EQ(twin.move().code, "NO_ERROR");
        total = twin.storage.calls() - before;
    }
    Platforms h;
    // The cleanup is seven calls: two for each of three files and one for the folder. If total
    // were 40, calls 34 and 35 would be the identity and removal of big.bin, so total - 5 fails
    // that first removal.
    h.storage.fail_call(total - 5);
    Error const error = h.move();
    EXPECT_EQ(error.code, "TRANSFER_INCOMPLETE");
    std::string const message = error.what();
    EXPECT_NE(message.find("\n掌机上的游戏记录已移除，但文件删除未完成：Src/big.bin\n"), std::string::npos) << message;
    EXPECT_EQ(game_names(*h.source), (std::vector<std::string>{"Small"}));
    EXPECT_EQ(game_names(*h.target), (std::vector<std::string>{"Other", "Big"}));
    // Both configurations were saved before the cleanup began, so each document still matches its
    // file even though the move reports an error.
    EXPECT_EQ(read_file(h.device / "Tgt/morvesk.toml"), h.target->loaded_text);
    EXPECT_EQ(read_file(h.device / "Src/morvesk.toml"), h.source->loaded_text);
    EXPECT_EQ(files_below(h.device / "Tgt/games/Big").size(), 3u);
    EXPECT_TRUE(fs::exists(h.device / "Src/big.bin"));
}

// The function gets the path of a file and makes the folders above it, not the file. A conflict is
// reported with the first folder on the way that does not fit, here Tgt/games and not the full
// path.
TEST(PrepareMoveTarget, MakesTheMissingFoldersAndRefusesOthers) {
    struct Case {
        char const* name;
        std::vector<std::string> files;   // on the handheld before
        std::vector<std::string> folders; // on the handheld before
        char const* code;
        char const* message;
    };
    for (Case const& c : {
             Case{"all missing", {}, {}, "NO_ERROR", ""},
             Case{"all there", {}, {"Tgt/games/Big"}, "NO_ERROR", ""},
             Case{"a folder spelled otherwise", {}, {"Tgt/Games"}, "DEVICE_CONFLICT", "移动目标目录已变化：Tgt/games"},
             Case{"a file on the way", {"Tgt/games"}, {}, "DEVICE_CONFLICT", "移动目标目录已变化：Tgt/games"},
         }) {
        SCOPED_TRACE(c.name);
        Handheld h;
        // The library is not opened here, as prepare_move_target works on the storage alone. The
        // configuration makes sure that Tgt itself exists.
        h.put("Tgt/morvesk.toml", target_config);
        for (std::string const& file : c.files) {
            h.put(file);
        }
        for (std::string const& folder : c.folders) {
            fs::create_directories(h.device / folder);
        }
        Error const error = caught([&] { prepare_move_target(h.storage, "Tgt/games/Big/big.bin"); });
        EXPECT_EQ(error.code, c.code);
        if (error.code == "NO_ERROR") {
            EXPECT_TRUE(fs::is_directory(h.device / "Tgt/games/Big"));
            EXPECT_FALSE(fs::exists(h.device / "Tgt/games/Big/big.bin"));
        } else {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// After every run of a move sweep: the game is listed by the source with its files there, or by
// the target with its copies there, or both; the other games keep theirs.
void expect_the_game_somewhere(DeviceRun& run, SweepOutcome const& outcome) {
    std::string const source = testing::kept_configuration(run.device / "Src", outcome);
    std::string const target = testing::kept_configuration(run.device / "Tgt", outcome);
    bool const in_source = testing::lists_game(source, "Big");
    bool const in_target = testing::lists_game(target, "Big");
    // Both is a valid result, because the target is committed before the record leaves the source.
    // Neither would mean the game is lost.
    EXPECT_TRUE(in_source || in_target) << outcome.code << ": " << outcome.message;
    // As long as the source lists Big, its files must be untouched, since they are deleted after
    // the source's configuration has been saved without it.
    if (in_source) {
        for (auto const& [path, bytes] : source_files) {
            EXPECT_EQ(read_file(run.device / path), bytes) << path;
        }
    }
    if (in_target) {
        for (std::string const& file : moved) {
            // Compares each copy with the original content, for example
            // Tgt/games/Big/media/Big/cover.png with the entry Src/media/Big/cover.png.
            EXPECT_EQ(read_file(run.device / ("Tgt/games/Big/" + file)), source_files.at("Src/" + file)) << file;
        }
    }
    EXPECT_EQ(read_file(run.device / "Src/small.iso"), "s");
    EXPECT_EQ(read_file(run.device / "Tgt/other.iso"), "o");
    EXPECT_TRUE(outcome.code == "NO_ERROR" || outcome.code == "TRANSFER_INCOMPLETE" || outcome.code == "DEVICE_IO")
        << outcome.code << ": " << outcome.message;
}

TEST(TransferGameSweep, TheGameIsNeverInNeitherPlatform) {
    testing::DeviceSweep sweep;
    sweep.operation = "moving a game";
    sweep.prepare = write_platforms;
    sweep.setup = [](DeviceRun& run) { run.library.open(run.storage, {}); };
    // Declared outside the lambdas because the checks read them after the run has ended, including
    // one that threw. Each run loads them afresh, so nothing carries over from the previous one.
    std::optional<Document> source;
    std::optional<Document> target;
    sweep.run = [&](DeviceRun& run) {
        // Loaded from the mirror, which the setup step has filled by opening the library.
        source = load_platform(run.library.root / "Src");
        target = load_platform(run.library.root / "Tgt");
        run.library.transfer_game(run.storage, *source, 0, *target, {}, {});
    };
    auto check = [&](DeviceRun& run, SweepOutcome const& outcome) {
        expect_the_game_somewhere(run, outcome);
        // The caller's documents are what the mirror holds.
        EXPECT_EQ(read_file(run.library.root / "Src/morvesk.toml"), source->loaded_text);
        EXPECT_EQ(read_file(run.library.root / "Tgt/morvesk.toml"), target->loaded_text);
        // The work folder holds the mirror, and temporary items with this prefix must be gone from
        // it after failed runs as well.
        for (auto const& entry : fs::directory_iterator(run.work.path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("Morvesk-")) << entry.path();
        }
    };
    sweep.after_success = [&](DeviceRun& run) {
        check(run, {});
        // The shared check would accept Big in both platforms. A successful move must also have
        // removed it from the source, which leaves the target as the one that lists it.
        EXPECT_EQ(game_names(*source), (std::vector<std::string>{"Small"}));
    };
    // A failed call and an unplugged device share the check without a fixed result, because the
    // move may have stopped before or after either configuration was saved.
    sweep.after_failure = check;
    sweep.after_unplug = check;
    EXPECT_GT(testing::run_device_sweep(sweep), 30u);
}

} // namespace
} // namespace vorn::device
