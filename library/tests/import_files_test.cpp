/*
 * Exercises the two halves of an import: ImportFiles::add, which plans a copy and settles
 * conflicts, and commit_import, which carries out the plan. A commit copies the sources into a
 * staging folder, flushes them, swaps them in while keeping backups of replaced files, and then
 * saves the edited document if its text changed. The tests break this sequence at chosen steps,
 * through os::faults, callbacks that throw or cancel, and files rewritten by hand, and then
 * compare the platform folder with its earlier state. Planned files are handled in the order of
 * their keys, not of the add calls, and several tests rely on that.
 */
#include "library/import_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/crash_sweep.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// One game with one file, so a document extended by with_game holds two. The text ends with a line
// break, which lets a test append a further line and still have a valid configuration.
constexpr char config_text[] = "platform = \"Arcade\"\n\n[[games]]\nname = \"Alpha\"\nfile = \"alpha.zip\"\n";

// Sources lie beside the platform folder and not in it, so comparing pictures of the platform
// shows only what the import did. `dir` must be declared before the two paths built from it. The
// inherited callbacks record into this object, which is why it cannot be copied.
struct Fixture : testing::ImportRecorder {
    TempDir dir;
    fs::path platform = dir / "platform";
    fs::path sources = dir / "sources";

    Fixture() {
        write_file(platform / config_file_name, config_text);
        // This is the existing file that replacement tests aim at; its content "alpha" tells the
        // old file from the new one.
        write_file(platform / "alpha.zip", "alpha");
    }
    Document load() { return load_platform(platform); }
    // Calling this again with the same name overwrites the earlier source.
    fs::path source(std::string const& name, std::string const& bytes) {
        write_file(sources / name, bytes);
        return sources / name;
    }
};

// An edited copy of the document with one more game, so that a commit has something to save.
Document with_game(Document const& document, std::string const& file) {
    // The original has to stay as loaded: commit_import takes both documents, the loaded one as
    // the base and the edited one as the wanted result.
    Document edited(document);
    toml::table game;
    game.insert("name", file);
    game.insert("file", file);
    std::vector<toml::table> games{game};
    // This also brings the copy's text up to date, and it is the text that ends up on disk.
    append_new_games(edited, games);
    return edited;
}

TEST(ImportFilesAdd, ReservedTargetsAreRefused) {
    Fixture f;
    fs::path const source = f.source("x.bin", "x");
    // `target` is a modifiable copy because add may rewrite its argument. The list covers names in
    // other cases and whole subtrees, such as anything below ".morvesk" or below a folder whose
    // name starts with the import's work name.
    for (std::string target : {"morvesk.toml", "MorVesk.TOML", "GameList.xml", "metadata.TXT", "metadata.pegasus.txt",
                               ".morvesk", ".MORVESK-import-1/x", ".morvesk/trash/x"}) {
        SCOPED_TRACE(target);
        ImportFiles files(f.platform, nullptr, f.chooser, f.progress);
        Error const error = caught([&] { files.add(source, target, 0, false); });
        EXPECT_EQ(error.code, "PATH_RESERVED");
        // The message repeats the path as the caller spelled it, not in a normalized form.
        EXPECT_EQ(std::string(error.what()), "不能覆盖配置或工作文件：" + target);
        EXPECT_TRUE(files.planned.empty());
    }
    ImportFiles files(f.platform, nullptr, f.chooser, f.progress);
    // Metadata names are reserved only directly in the platform folder; the same name one level
    // down is an ordinary file.
    std::string nested = "sub/metadata.txt";
    EXPECT_TRUE(files.add(source, nested, 0, false));
}

TEST(ImportFilesAdd, TargetsTakeTheSpellingOnDiskAndOfEarlierPlans) {
    Fixture f;
    // The disk has capitals where the requests below do not, which gives add a spelling to adopt.
    fs::create_directories(f.platform / "Media" / "Alpha");
    fs::path const a = f.source("a.png", "a");
    fs::path const b = f.source("b.mp4", "b");
    fs::path const c = f.source("c.png", "c");
    ImportFiles files(f.platform, nullptr, f.chooser, f.progress);
    std::string first = "media/alpha/cover.png";
    ASSERT_TRUE(files.add(a, first, 2, false));
    EXPECT_EQ(first, "Media/Alpha/cover.png");
    // Only the folders take the existing spelling here; video.mp4 is new, so its name stays as
    // requested.
    std::string second = "MEDIA/ALPHA/video.mp4";
    ASSERT_TRUE(files.add(b, second, 2, false));
    EXPECT_EQ(second, "Media/Alpha/video.mp4");
    // A folder that exists only in the plan keeps the spelling it was planned with.
    std::string third = "media/New Game/cover.png";
    ASSERT_TRUE(files.add(c, third, 2, false));
    std::string fourth = "MEDIA/new game/cover.png";
    ASSERT_TRUE(files.add(c, fourth, 2, false));
    // Two origins meet in this path: "Media" comes from the disk, "New Game" from the plan made
    // just before. The source is the same as in that plan, so nothing is asked.
    EXPECT_EQ(fourth, "Media/New Game/cover.png");
    EXPECT_TRUE(f.questions.empty());
    // The plan is keyed by path_key, which lets differently spelled requests find the same entry,
    // while the stored target has the spelling used on disk.
    EXPECT_EQ(files.planned.at(path_key(first)).target, f.platform / "Media" / "Alpha" / "cover.png");
}

TEST(ImportFilesAdd, TheSameTargetFromAnotherSourceIsAsked) {
    for (ConflictChoice const answer : {ConflictChoice::replace, ConflictChoice::skip}) {
        Fixture f;
        f.answer = answer;
        fs::path const first = f.source("one.bin", "1");
        fs::path const second = f.source("two.bin", "2");
        ImportFiles files(f.platform, nullptr, f.chooser, f.progress);
        std::string target = "new.bin";
        ASSERT_TRUE(files.add(first, target, 0, false));
        ASSERT_TRUE(files.add(first, target, 0, false)); // same source: nothing asked
        EXPECT_TRUE(f.questions.empty());
        // The return value tells whether this source is now planned. After a skip it is false and
        // the earlier plan stays.
        EXPECT_EQ(files.add(second, target, 1, false), answer == ConflictChoice::replace);
        ASSERT_EQ(f.questions.size(), 1u);
        EXPECT_EQ(f.questions[0].source, second);
        EXPECT_EQ(f.questions[0].target, f.platform / "new.bin");
        // The question carries the kind of the new request, 1, and not the 0 of the one already
        // planned.
        EXPECT_EQ(f.questions[0].kind, 1);
        // Nothing exists on disk yet, so the conflict is between two sources and the question
        // names the earlier one.
        EXPECT_EQ(f.questions[0].earlier_source, first);
        EXPECT_EQ(files.planned.at("new.bin").source, answer == ConflictChoice::replace ? second : first);
    }
}

TEST(ImportFilesAdd, CollisionsWithExistingEntries) {
    Fixture f;
    fs::path const source = f.source("x.bin", "x");
    fs::create_directories(f.platform / "folder");
    {
        ImportFiles files(f.platform, nullptr, f.chooser, f.progress);
        std::string target = "folder";
        Error const error = caught([&] { files.add(source, target, 0, false); });
        EXPECT_EQ(error.code, "IMPORT_COLLISION");
        EXPECT_EQ(std::string(error.what()), "目标不是普通文件：" + generic_utf8(f.platform / "folder"));
        // A folder cannot be replaced by a file, so there is no choice to offer and the callback
        // is not called.
        EXPECT_TRUE(f.questions.empty());
    }
    {
        // An empty callback means that nobody can answer. A conflict then ends in an error instead
        // of a silent skip or replacement.
        ConflictCallback const nobody;
        ImportFiles files(f.platform, nullptr, nobody, f.progress);
        std::string target = "alpha.zip";
        Error const error = caught([&] { files.add(source, target, 0, false); });
        EXPECT_EQ(error.code, "IMPORT_COLLISION");
        EXPECT_EQ(std::string(error.what()), "同名文件需要选择跳过或替换：" + generic_utf8(f.platform / "alpha.zip"));
        // Also a free target that must be asked about.
        std::string free = "free.bin";
        // The last argument demands a question even though free.bin does not exist, so without a
        // callback this fails in the same way.
        EXPECT_EQ(caught([&] { files.add(source, free, 0, true); }).code, "IMPORT_COLLISION");
    }
    // Cancel, and any answer that is no valid choice, stop the operation instead of replacing.
    for (int const answer : {2, 3, -1, 1000}) {
        SCOPED_TRACE(answer);
        f.answer = static_cast<ConflictChoice>(answer);
        // A new planner for each answer, so that no earlier plan can influence the result.
        ImportFiles files(f.platform, nullptr, f.chooser, f.progress);
        std::string target = "alpha.zip";
        Error const error = caught([&] { files.add(source, target, 0, false); });
        EXPECT_EQ(error.code, "CANCELLED");
        EXPECT_EQ(std::string(error.what()), "已取消");
        EXPECT_TRUE(files.planned.empty());
    }
    // Planning writes nothing to the platform, whatever the answer was.
    EXPECT_EQ(read_file(f.platform / "alpha.zip"), "alpha");
}

TEST(ImportFiles, CallbacksGivenAsTemporariesAreKeptForTheWholeImport) {
    Fixture f;
    Document document = f.load();
    Document edited = with_game(document, "beta.zip");
    int questions = 0;
    int reports = 0;
    // Both lambdas are temporaries that are gone once this statement ends. The planner must
    // therefore hold callbacks of its own; references to the arguments would dangle by the time
    // commit_import reports progress.
    ImportFiles files(
        document.root, nullptr,
        [&](ImportConflict const&) {
            ++questions;
            return ConflictChoice::replace;
        },
        [&](ImportProgress const&) { ++reports; });
    std::string target = "alpha.zip";
    ASSERT_TRUE(files.add(f.source("alpha.zip", "new alpha"), target, 0, false));
    commit_import(document, edited, files, {}, nullptr, {}, nullptr);
    EXPECT_EQ(questions, 1);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(read_file(f.platform / "alpha.zip"), "new alpha");
}

TEST(CommitImport, NothingPlannedStillChecksReportsAndSaves) {
    Fixture f;
    Document document = f.load();
    Document edited = with_game(document, "beta.zip");
    ImportFiles files(document.root, nullptr, f.chooser, f.progress);
    int checks = 0;
    // With no files to copy, the source check still runs once, no staging folder is named, and the
    // single report is the one for stage 6.
    commit_import(
        document, edited, files, {}, nullptr, [&] { ++checks; }, nullptr);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(files.staging.empty());
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].stage, 6);
    EXPECT_EQ(read_file(f.platform / config_file_name), document.text);
    // A successful commit updates the caller's document in place, so it already contains the new
    // game without another load.
    EXPECT_NE(document.text.find("beta.zip"), std::string::npos);
}

TEST(CommitImport, CopiesInChunksReportingEachChunkAndEachFile) {
    Fixture f;
    Document document = f.load();
    Document edited = with_game(document, "big.bin");
    // The copy works in chunks of 262144 bytes. The three sizes cover the edges: two full chunks
    // and a rest of 4 bytes, exactly one chunk, and no bytes at all.
    std::string const chunk(262144, 'c');
    std::string const big = chunk + chunk + "tail";
    ImportFiles files(document.root, nullptr, f.chooser, f.progress);
    std::string exact = "exact.bin", empty = "empty.bin", large = "big.bin";
    ASSERT_TRUE(files.add(f.source("exact.bin", chunk), exact, 0, false));
    ASSERT_TRUE(files.add(f.source("empty.bin", ""), empty, 0, false));
    ASSERT_TRUE(files.add(f.source("big.bin", big), large, 0, false));
    PayloadChanges changes;
    std::vector<std::string> lines;
    commit_import(
        document, edited, files, [&](std::string const& line) { lines.push_back(line); }, nullptr, {}, &changes);

    EXPECT_EQ(read_file(f.platform / "big.bin"), big);
    EXPECT_EQ(read_file(f.platform / "exact.bin"), chunk);
    EXPECT_EQ(read_file(f.platform / "empty.bin"), "");
    // The files were added as exact, empty, big; the list comes out in key order.
    EXPECT_EQ(changes.written, (std::vector<std::string>{"big.bin", "empty.bin", "exact.bin"}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"复制到游戏库 big.bin", "复制到游戏库 empty.bin", "复制到游戏库 exact.bin"}));
    // Stage 1 reports: the start of each file, each chunk, each finished file.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> copying; // bytes_done, files_done
    for (ImportProgress const& record : f.reports) {
        EXPECT_EQ(record.files_total, 3u);
        // The totals are known from the first report on: 524292 + 262144 + 0 = 786436 bytes in
        // three files.
        EXPECT_EQ(record.bytes_total, big.size() + chunk.size());
        if (record.stage == 1) {
            copying.emplace_back(record.bytes_done, record.files_done);
        }
    }
    std::uint64_t const b = big.size();
    // Each file begins and ends with a report that moves no bytes, so the byte count repeats
    // there. With four chunks in all, that makes 3 + 4 + 3 = 10 entries. The file of exactly one
    // chunk gets no extra report for reaching its end.
    EXPECT_EQ(copying, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0},
                                                                             {262144, 0},
                                                                             {524288, 0},
                                                                             {b, 0},
                                                                             {b, 1}, // big.bin: three chunks
                                                                             {b, 1},
                                                                             {b, 2}, // empty.bin: no chunk
                                                                             {b, 2},
                                                                             {b + 262144, 2},
                                                                             {b + 262144, 3}})); // exact.bin: one chunk
    EXPECT_EQ(f.reports.back().stage, 6);
    EXPECT_TRUE(f.reports.back().item.empty());
    // The path stays in the planner after the commit, but the folder itself has been removed.
    EXPECT_FALSE(fs::exists(files.staging));
}

TEST(CommitImport, ACancelTakesEffectWithinOneChunk) {
    Fixture f;
    Document document = f.load();
    Document edited = with_game(document, "big.bin");
    std::string const before = read_file(f.platform / config_file_name);
    std::atomic<bool> cancel = false;
    // This replaces the fixture's own progress callback, so it has to record the reports itself as
    // well as raise the flag.
    ProgressCallback const progress = [&](ImportProgress const& record) {
        f.reports.push_back(record);
        if (record.bytes_done >= 262144) {
            cancel = true;
        }
    };
    // The planner and the commit are given the same flag.
    ImportFiles files(document.root, &cancel, f.chooser, progress);
    std::string target = "big.bin";
    ASSERT_TRUE(files.add(f.source("big.bin", std::string(4 * 262144, 'x')), target, 0, false));
    EXPECT_EQ(caught([&] { commit_import(document, edited, files, {}, &cancel, {}, nullptr); }).code, "CANCELLED");
    // The source has four chunks and the flag is raised after the first. A last report of 262144
    // bytes shows that the second chunk was not completed.
    EXPECT_EQ(f.reports.back().bytes_done, 262144u);
    EXPECT_FALSE(fs::exists(f.platform / "big.bin"));
    EXPECT_FALSE(fs::exists(files.staging));
    EXPECT_EQ(read_file(f.platform / config_file_name), before);
}

// Every staged copy is flushed to the device before anything is swapped in: failing each seam call
// in turn shows where the flushes and the swaps are.
TEST(CommitImport, EveryStagedFileIsFlushedBeforeItsSwap) {
    // Runs one complete import on a new fixture, with step `fail` failing, or none for 0. Because
    // the starting state is the same each time, a step number means the same step in every run up
    // to the failure.
    auto run = [](std::uint64_t fail) {
        Fixture f;
        Document document = f.load();
        Document edited = with_game(document, "new.bin");
        ImportFiles files(document.root, nullptr, f.chooser, f.progress);
        std::string a = "alpha.zip", b = "new.bin";
        files.add(f.source("a", "new alpha"), a, 0, false);
        files.add(f.source("b", "new file"), b, 0, false);
        // Opened after planning, so that the counted steps are those of the commit.
        os::faults::Scope faults;
        if (fail != 0) {
            os::faults::fail_at(fail, std::make_error_code(std::errc::io_error));
        }
        std::string message;
        try {
            commit_import(document, edited, files, {}, nullptr, {}, nullptr);
        } catch (std::exception const& error) {
            message = error.what();
        }
        // The pair is built before the local scope is destroyed, so the count still belongs to
        // this run.
        return std::pair{message, os::faults::mutations()};
    };
    std::uint64_t const steps = run(0).second;
    std::vector<std::uint64_t> flushes;
    std::vector<std::uint64_t> swaps;
    for (std::uint64_t n = 1; n <= steps; ++n) {
        std::string const message = run(n).first;
        // A step is recognized by the message its failure causes. Swaps have two: one for a target
        // that should be new, such as new.bin, and one for an existing file being replaced, such
        // as alpha.zip. Steps with other messages, for example creating a folder, are passed over.
        if (message.starts_with("复制文件未完整写入：")) {
            flushes.push_back(n);
        } else if (message.starts_with("导入目标已存在或无法写入，不会覆盖：") ||
                   message.starts_with("无法替换文件：")) {
            swaps.push_back(n);
        }
    }
    // One flush for each of the two staged files.
    ASSERT_EQ(flushes.size(), 2u);
    ASSERT_GE(swaps.size(), 2u);
    // If a swap came before the last flush, a power failure could leave a replaced file whose new
    // content had not reached the device.
    EXPECT_LT(flushes.back(), swaps.front());
}

// On a slow device or under a tracer the system may take a chunk in pieces, and a signal may cut a
// write or a flush short: the copies carry on and the import ends as it would without them (a flush
// that was not carried on failed such an import with "复制文件未完整写入").
TEST(CommitImport, SplitAndInterruptedWritesAndFlushesCarryOn) {
    // Neither 4097 nor 100000 divides a chunk of 262144 bytes, so the last piece of a full chunk
    // is shorter: with 100000 the pieces are 100000, 100000 and 62144.
    for (std::size_t const most : {std::size_t{0}, std::size_t{4097}, std::size_t{100000}}) {
        SCOPED_TRACE(most);
        Fixture f;
        Document document = f.load();
        Document edited = with_game(document, "big.bin");
        // Two full chunks and a rest of 5 bytes, so a very short final write is covered too.
        std::string big(2 * 262144 + 5, 'b');
        // Letters that change along the file make a piece that was repeated, skipped or put in the
        // wrong place visible; a file of equal bytes would hide it.
        for (std::size_t i = 0; i < big.size(); i += 997) {
            big[i] = static_cast<char>('a' + i % 26);
        }
        ImportFiles files(document.root, nullptr, f.chooser, f.progress);
        std::string target = "big.bin", replaced = "alpha.zip";
        files.add(f.source("big.bin", big), target, 0, false);
        files.add(f.source("a", "new alpha"), replaced, 0, false);
        os::faults::Scope faults;
        os::faults::slow_calls(most, true);
        commit_import(document, edited, files, {}, nullptr, {}, nullptr);
        EXPECT_EQ(read_file(f.platform / "big.bin"), big);
        EXPECT_EQ(read_file(f.platform / "alpha.zip"), "new alpha");
        EXPECT_EQ(read_file(f.platform / config_file_name), document.text);
        EXPECT_EQ(game_count(document), 2u);
        EXPECT_FALSE(fs::exists(files.staging));
    }
}

TEST(CommitImport, ADiskFillingUpMidCopyRollsBack) {
    int failed_writes = 0;
    // The test does not assume which steps are writes: it fails each of the first eight in turn
    // and picks the relevant ones by their message.
    for (std::uint64_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        Fixture f;
        Document document = f.load();
        Document edited = with_game(document, "big.bin");
        // Taken after the load and before planning, so it is the state a rollback has to restore.
        auto const before = testing::picture_tree(f.platform);
        ImportFiles files(document.root, nullptr, f.chooser, f.progress);
        std::string target = "big.bin", replaced = "alpha.zip";
        files.add(f.source("big.bin", std::string(3 * 262144, 'b')), target, 0, false);
        files.add(f.source("a", "new alpha"), replaced, 0, false);
        os::faults::Scope faults;
        os::faults::fail_at(n, std::make_error_code(std::errc::no_space_on_device));
        std::string message;
        try {
            commit_import(document, edited, files, {}, nullptr, {}, nullptr);
        } catch (std::exception const& error) {
            message = error.what();
        }
        // Other steps, such as creating a folder or a file, fail with other messages and are not
        // what this test is about.
        if (!message.starts_with("写入失败：") && !message.starts_with("复制文件未完整写入：")) {
            continue;
        }
        ++failed_writes;
        EXPECT_FALSE(fs::exists(files.staging));
        testing::expect_same_tree(before, testing::picture_tree(f.platform));
    }
    // Without this count the test would pass even if no run had reached a failing write.
    EXPECT_GE(failed_writes, 4); // the chunks and flushes of both files
}

TEST(CommitImport, ASourceChangedDuringTheCopyLeavesThePlatformAsItWas) {
    Fixture f;
    Document document = f.load();
    // commit_import changes the document on success, so the text is kept aside to show that a
    // failure leaves it alone.
    std::string const loaded = document.text;
    Document edited = with_game(document, "big.bin");
    auto const before = testing::picture_tree(f.platform);
    // Two chunks are needed: the change has to fall after the copy has begun and before it ends.
    fs::path const source = f.source("big.bin", std::string(2 * 262144, 'b'));
    ImportFiles files(document.root, nullptr, f.chooser, f.progress);
    std::string target = "big.bin";
    files.add(source, target, 0, false);
    os::faults::Scope faults;
    // Before the second chunk is written, another program appends to the source.
    os::faults::act_before(4, [&] { std::ofstream(source, std::ios::binary | std::ios::app) << "more"; });
    Error const failure = caught([&] { commit_import(document, edited, files, {}, nullptr, {}, nullptr); });
    EXPECT_EQ(failure.code, "SOURCE_CHANGED");
    EXPECT_EQ(std::string(failure.what()), "复制期间来源文件已改变：" + generic_utf8(source));
    EXPECT_FALSE(fs::exists(files.staging));
    testing::expect_same_tree(before, testing::picture_tree(f.platform));
    EXPECT_EQ(document.text, loaded);
}

TEST(CommitImport, ATargetChangedAfterPlanningIsLeftAloneAndTheRestRestored) {
    Fixture f;
    // The name matters: zeta.bin sorts after alpha.zip and new.bin, so both have been swapped in
    // when its turn comes and there is something to roll back.
    write_file(f.platform / "zeta.bin", "old zeta");
    Document document = f.load();
    Document edited = with_game(document, "new.bin");
    ImportFiles files(document.root, nullptr, f.chooser, f.progress);
    std::string a = "alpha.zip", n = "new.bin", z = "zeta.bin";
    files.add(f.source("a", "new alpha"), a, 0, false);
    files.add(f.source("n", "new file"), n, 0, false);
    files.add(f.source("z", "new zeta"), z, 0, false);
    // Comparing the identity as well as the content shows that the original file itself came back,
    // not a new file with the same bytes.
    FileIdentity const alpha = file_identity(f.platform / "alpha.zip");
    // Another program rewrites zeta.bin after the plan was made.
    write_file(f.platform / "zeta.bin", "changed by someone else");
    Error const failure = caught([&] { commit_import(document, edited, files, {}, nullptr, {}, nullptr); });
    EXPECT_EQ(failure.code, "IMPORT_COLLISION");
    EXPECT_EQ(std::string(failure.what()), "目标文件已被其他程序修改：" + generic_utf8(f.platform / "zeta.bin"));
    // The last report belongs to the swapping stage, so the change was noticed there and not while
    // copying.
    EXPECT_EQ(f.reports.back().stage, 4);
    EXPECT_EQ(read_file(f.platform / "zeta.bin"), "changed by someone else");
    EXPECT_EQ(read_file(f.platform / "alpha.zip"), "alpha");
    EXPECT_EQ(file_identity(f.platform / "alpha.zip"), alpha);
    // This file did not exist before, so restoring means removing it.
    EXPECT_FALSE(fs::exists(f.platform / "new.bin"));
    EXPECT_FALSE(fs::exists(files.staging));
}

TEST(CommitImport, ARollbackThatMeetsAChangedFileKeepsTheStagingFolder) {
    Fixture f;
    write_file(f.platform / "zeta.bin", "old zeta");
    Document document = f.load();
    std::string const loaded = document.text;
    Document edited = with_game(document, "new.bin");
    // While zeta.bin is being checked, another program rewrites alpha.zip, already swapped in,
    // and the operation then ends (here: the progress receiver throws).
    ProgressCallback const progress = [&](ImportProgress const& record) {
        // The report for zeta.bin comes before its swap and after that of alpha.zip, which makes
        // it the moment when alpha.zip is already new and its backup exists.
        if (record.stage == 4 && record.item == "zeta.bin") {
            write_file(f.platform / "alpha.zip", "someone else's alpha");
            throw std::runtime_error("receiver gone");
        }
    };
    ImportFiles files(document.root, nullptr, f.chooser, progress);
    std::string a = "alpha.zip", n = "new.bin", z = "zeta.bin";
    files.add(f.source("a", "new alpha"), a, 0, false);
    files.add(f.source("n", "new file"), n, 0, false);
    files.add(f.source("z", "new zeta"), z, 0, false);
    PayloadChanges changes;
    // The caller gets the recovery error and not the receiver's exception, because the staging
    // folder now holds the only copy of the old alpha.zip and its path has to be passed on.
    Error const failure = caught([&] { commit_import(document, edited, files, {}, nullptr, {}, &changes); });
    EXPECT_EQ(failure.code, "IMPORT_RECOVERY");
    EXPECT_EQ(std::string(failure.what()),
              "文件被其他程序修改，已保留替换前的备份，请检查：" + generic_utf8(files.staging));
    ASSERT_TRUE(fs::is_directory(files.staging));
    // The changed file stays as the other program left it, its backup stays in staging, the
    // rest is restored.
    EXPECT_EQ(read_file(f.platform / "alpha.zip"), "someone else's alpha");
    EXPECT_EQ(read_file(files.planned.at("alpha.zip").backup), "alpha");
    EXPECT_FALSE(fs::exists(f.platform / "new.bin"));
    // Its swap had not happened yet, so the old content is simply still there.
    EXPECT_EQ(read_file(f.platform / "zeta.bin"), "old zeta");
    EXPECT_EQ(document.text, loaded);
    // The written list is filled before the commit starts, so it is no record of what happened.
    EXPECT_EQ(changes.written, (std::vector<std::string>{"alpha.zip", "new.bin", "zeta.bin"}));
}

TEST(CommitImport, AnUnchangedConfigurationIsNotSavedButStillCheckedOnDisk) {
    Fixture f;
    Document document = f.load();
    {
        // A plain copy without a new game: its text equals the loaded text, so there is nothing to
        // save.
        Document edited(document);
        ImportFiles files(document.root, nullptr, f.chooser, f.progress);
        std::string target = "extra.bin";
        files.add(f.source("e", "extra"), target, 0, false);
        // A save that wrote the same bytes again would show as a different identity, which
        // comparing the text would miss.
        FileIdentity const config = file_identity(f.platform / config_file_name);
        commit_import(document, edited, files, {}, nullptr, {}, nullptr);
        EXPECT_EQ(file_identity(f.platform / config_file_name), config);
        EXPECT_EQ(read_file(f.platform / "extra.bin"), "extra");
        EXPECT_FALSE(document.dirty);
    }
    {
        Document edited(document);
        ImportFiles files(document.root, nullptr, f.chooser, f.progress);
        std::string target = "alpha.zip";
        files.add(f.source("a", "new alpha"), target, 0, false);
        // Written after the load and after planning. Although this commit has no change to save,
        // it must not put files into a library whose configuration is no longer the one that was
        // loaded.
        write_file(f.platform / config_file_name, std::string(config_text) + "# edited elsewhere\n");
        Error const failure = caught([&] { commit_import(document, edited, files, {}, nullptr, {}, nullptr); });
        EXPECT_EQ(failure.code, "CONFLICT");
        EXPECT_EQ(std::string(failure.what()), "配置已被其他程序修改，请重新打开目录");
        // The planned replacement is not in effect after the conflict.
        EXPECT_EQ(read_file(f.platform / "alpha.zip"), "alpha");
        EXPECT_FALSE(fs::exists(files.staging));
    }
}

// A save that fails although the new configuration reached the disk (here another program wrote
// the same text just before the move that puts the first configuration of a scanned folder in
// place, which then refuses to replace it): nothing is rolled back, the document is read again
// from disk and the staging folder with the backups stays.
TEST(CommitImport, ASaveFailingAfterTheNewConfigurationReachedTheDiskKeepsEverything) {
    // A platform folder without a configuration file, which load_platform scans instead. The
    // members are built before the constructor body runs, so `files` is given a folder that does
    // not exist yet; nothing is planned until the body has created and loaded it. `files` comes
    // last because it takes the path and both callbacks.
    struct Scanned {
        TempDir dir;
        fs::path platform = dir / "platform";
        Document document;
        Document edited;
        ConflictCallback chooser = [](ImportConflict const&) { return ConflictChoice::replace; };
        ProgressCallback progress;
        ImportFiles files{platform, nullptr, chooser, progress};
        Scanned() {
            write_file(platform / "alpha.zip", "alpha");
            document = load_platform(platform);
            edited = with_game(document, "new.bin");
            write_file(dir / "a", "new alpha");
            write_file(dir / "n", "new file");
            std::string a = "alpha.zip", n = "new.bin";
            files.add(dir / "a", a, 0, false);
            files.add(dir / "n", n, 0, false);
        }
    };
    // The step that moves the new configuration into place: the one whose failure the save reports.
    std::uint64_t move_step = 0;
    // The number of the step is searched for instead of written down: each run fails one step
    // later until the save reports that it could not create the configuration. The limit of 40
    // keeps the search finite.
    for (std::uint64_t n = 1; move_step == 0 && n < 40; ++n) {
        Scanned s;
        ASSERT_EQ(s.document.format, "ROM");
        os::faults::Scope faults;
        os::faults::fail_at(n, std::make_error_code(std::errc::io_error));
        try {
            commit_import(s.document, s.edited, s.files, {}, nullptr, {}, nullptr);
        } catch (std::exception const& failure) {
            if (std::string(failure.what()) == "无法创建配置，请重新打开目录") {
                move_step = n;
            }
        }
    }
    // Zero means that no step gave that message, and the second part would then have no place to
    // intervene.
    ASSERT_NE(move_step, 0u);

    Scanned s;
    // Kept before the commit, as the text that the other program will write and that the document
    // must hold afterwards.
    std::string const new_text = s.edited.text;
    // The same setup as in the search, so `move_step` points at the same move again.
    os::faults::Scope faults;
    os::faults::act_before(move_step, [&] { write_file(s.platform / config_file_name, new_text); });
    Error const failure = caught([&] { commit_import(s.document, s.edited, s.files, {}, nullptr, {}, nullptr); });
    EXPECT_EQ(failure.code, "IO_WRITE");
    EXPECT_EQ(std::string(failure.what()), "无法创建配置，请重新打开目录");
    // The new files stay although an error was thrown: the configuration on disk already lists
    // new.bin, and rolling back would leave it pointing at a missing file.
    EXPECT_EQ(read_file(s.platform / "alpha.zip"), "new alpha");
    EXPECT_EQ(read_file(s.platform / "new.bin"), "new file");
    ASSERT_TRUE(fs::is_directory(s.files.staging));
    EXPECT_EQ(read_file(s.files.planned.at("alpha.zip").backup), "alpha");
    EXPECT_EQ(s.document.text, new_text);
    EXPECT_EQ(s.document.loaded_text, new_text);
    // The document started with the format "ROM"; the new value shows that it was read again from
    // the configuration now on disk.
    EXPECT_EQ(s.document.format, "Morvesk");
    EXPECT_FALSE(s.document.dirty);
}

// An exception of any type thrown by any callback, at any of its calls, ends the commit with the
// platform exactly as it was (or, from the last report on, fully committed), and passes through.
TEST(CommitImport, SurvivesAnExceptionFromAnyCallbackAtAnyCall) {
    for (int const which : {0, 1, 2}) { // progress, text progress, source check
        // There is no upper limit because the number of calls is not known beforehand. The loop
        // ends with the first run in which no exception comes out.
        for (int call = 1;; ++call) {
            SCOPED_TRACE("callback " + std::to_string(which) + " call " + std::to_string(call));
            Fixture f;
            Document document = f.load();
            std::string const loaded = document.text;
            Document edited = with_game(document, "new.bin");
            auto const before = testing::picture_tree(f.platform);
            int calls = 0;
            auto maybe_throw = [&](int kind) {
                // The counter advances only for the callback under test, since the first
                // comparison fails for the other two.
                if (kind == which && ++calls == call) {
                    throw 42; // not even a standard exception
                }
            };
            ProgressCallback const progress = [&](ImportProgress const&) { maybe_throw(0); };
            ImportFiles files(document.root, nullptr, f.chooser, progress);
            std::string a = "alpha.zip", n = "new.bin";
            // More than one chunk (262144 + 37856 bytes), so that a throw between two chunks of
            // the same file is covered as well.
            files.add(f.source("a", std::string(300000, 'a')), a, 0, false);
            files.add(f.source("n", "new file"), n, 0, false);
            bool threw = false;
            try {
                commit_import(
                    document, edited, files, [&](std::string const&) { maybe_throw(1); }, nullptr,
                    [&] { maybe_throw(2); }, nullptr);
            } catch (int) {
                threw = true;
            }
            // Nothing came out, so the commit is complete: the configuration on disk has to match
            // the updated document, and this callback is done.
            if (!threw) {
                EXPECT_EQ(read_file(f.platform / config_file_name), document.text);
                break;
            }
            // This holds for a throw during copying as well as during swapping, where files
            // already in place have to be put back.
            testing::expect_same_tree(before, testing::picture_tree(f.platform));
            EXPECT_EQ(document.text, loaded);
        }
    }
}

} // namespace
} // namespace vorn
