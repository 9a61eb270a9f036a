/*
 * Exercises add_rom_files and import_games on real directories: a test writes a target platform
 * and some source files, loads the platform into a Document, runs one import and checks what came
 * of it. Results are read from four places that must agree: the returned MergeReport, the files on
 * disk, the Document in memory, and the questions and progress reports recorded by the callbacks.
 * Source files have to exist before the import runs, and expectations about unchanged state need
 * their snapshot taken before the call. For import_games, a second platform is written as a
 * package and its games are turned into ImportSource records. The final test repeats one import
 * with a callback throwing at successive calls to check that it is all or nothing.
 */
#include "library/import_games.hpp"

#include <gtest/gtest.h>

#include "core/document.hpp"
#include "core/error.hpp"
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

// The base supplies the chooser and progress callbacks together with what they record (questions,
// reports) and the answer a test may change between two imports. Each Fixture has a directory of
// its own, so tests and loop rounds share no files.
struct Fixture : testing::ImportRecorder {
    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order and this path is
    // built from dir.
    fs::path platform = dir / "platform";

    // The games text has to bring its own [[games]] headers and is placed after the platform's
    // keys, because in TOML a key after such a header belongs to that game. The empty array is
    // written only when there is no games text, since TOML forbids extending a literal array with
    // [[games]]. The launch "here" is the value that later tests compare a package's launch with.
    explicit Fixture(std::string const& games = "") {
        write_file(platform / config_file_name,
                   "platform = \"P\"\nlaunch = \"here\"\n" + (games.empty() ? "games = []\n" : games));
    }
    Document load() { return load_platform(platform); }
    // Reads the file on disk, so comparing it with document.text shows whether the saved and the
    // loaded state agree.
    std::string config() { return read_file(platform / config_file_name); }
};

TEST(AddRomFiles, AnOutsideRomIsCopiedWithTheCoverOfItsFolder) {
    Fixture f;
    write_file(f.dir / "picked" / "Star Quest.sfc", "rom bytes");
    // The upper-case extension is deliberate input: the copy is expected as cover.png.
    write_file(f.dir / "picked" / "media" / "Star Quest" / "cover.PNG", "cover bytes");
    // A second layout for media: the video lies in a shared videos folder and is matched by the
    // ROM's stem, yet ends up beside the cover in media/Star Quest.
    write_file(f.dir / "picked" / "videos" / "Star Quest.mp4", "video bytes");
    Document document = f.load();
    PayloadChanges changes;
    MergeReport const report =
        add_rom_files(document, {f.dir / "picked" / "Star Quest.sfc"}, {}, nullptr, f.chooser, f.progress, &changes);
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(read_file(f.platform / "Star Quest.sfc"), "rom bytes");
    EXPECT_EQ(read_file(f.platform / "media" / "Star Quest" / "cover.png"), "cover bytes");
    EXPECT_EQ(read_file(f.platform / "media" / "Star Quest" / "video.mp4"), "video bytes");
    // After a successful import the Document must already hold the text that was saved, so callers
    // can go on using it without loading again.
    EXPECT_EQ(f.config(), document.text);
    toml::table const& game = *game_table(document, 0);
    EXPECT_EQ(string_field(game, "name"), "Star Quest");
    EXPECT_EQ(string_field(game, "file"), "Star Quest.sfc");
    EXPECT_EQ(string_field(game, "cover"), "media/Star Quest/cover.png");
    EXPECT_EQ(string_field(game, "video"), "media/Star Quest/video.mp4");
    EXPECT_FALSE(game.contains("launch")); // the same launch as the platform's
    // A new id is not predictable, so just its length is checked: 32 hex digits and 4 hyphens make
    // 36 characters.
    EXPECT_EQ(string_field(game, "id").size(), 36u);
    // The comparison includes the order: media come before the ROM, with paths relative to the
    // platform. The configuration is not listed although it was rewritten.
    EXPECT_EQ(changes.written,
              (std::vector<std::string>{"media/Star Quest/cover.png", "media/Star Quest/video.mp4", "Star Quest.sfc"}));
    EXPECT_TRUE(f.questions.empty());

    // Progress: stage 0 before everything and before the game, the commit, then 7 once.
    ASSERT_GE(f.reports.size(), 4u);
    // The size assertion above stops the test before these indexes could run past the end. The
    // first report comes before any game is begun, so its item is empty while the total is already
    // known.
    EXPECT_EQ(f.reports[0].stage, 0);
    EXPECT_EQ(f.reports[0].item, "");
    EXPECT_EQ(f.reports[0].games_total, 1u);
    EXPECT_EQ(f.reports[1].stage, 0);
    EXPECT_EQ(f.reports[1].item, "Star Quest");
    EXPECT_EQ(f.reports[1].games_done, 0u);
    EXPECT_EQ(f.reports.back().stage, 7);
    EXPECT_EQ(f.reports.back().games_done, 1u);
    EXPECT_EQ(std::count_if(f.reports.begin(), f.reports.end(), [](auto const& r) { return r.stage == 7; }), 1);
}

// The counterpart of a pick from outside: nothing is copied, and the file key keeps the subfolder,
// "games/x.zip", instead of moving the ROM to the platform's root.
TEST(AddRomFiles, ARomInsideThePlatformIsRegisteredWhereItLies) {
    Fixture f;
    write_file(f.platform / "games" / "x.zip", "x");
    Document document = f.load();
    MergeReport const report =
        add_rom_files(document, {f.platform / "games" / "x.zip"}, {}, nullptr, f.chooser, f.progress, nullptr);
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(string_field(*game_table(document, 0), "file"), "games/x.zip");
    EXPECT_EQ(testing::tree_picture(f.platform).size(), 3u); // config, games, games/x.zip
    // The same Document is used again and now holds the game. Picking a registered ROM from inside
    // the platform is an error, while an outside ROM with a registered name leads to a question to
    // the chooser.
    Error const again =
        caught([&] { add_rom_files(document, {f.platform / "games" / "x.zip"}, {}, nullptr, f.chooser, {}, nullptr); });
    EXPECT_EQ(again.code, "DUPLICATE_FILE");
    EXPECT_EQ(std::string(again.what()), "游戏已经登记：games/x.zip");
}

// The refusals share one Fixture and one Document, so the two checks at the end cover them
// together: no refused pick may leave a file behind or alter the configuration.
TEST(AddRomFiles, RefusedPicks) {
    Fixture f;
    write_file(f.dir / "a.zip", "a");
    fs::create_directories(f.dir / "folder.zip");
    Document document = f.load();
    std::string const before = f.config();
    auto add = [&](std::vector<fs::path> const& files) {
        return caught([&] { add_rom_files(document, files, {}, nullptr, f.chooser, {}, nullptr); });
    };
    EXPECT_EQ(add({f.dir / "a.zip", f.dir / "a.zip"}).code, "DUPLICATE_FILE");
    // The "." segment makes the two paths differ as text while they name the same file, so a plain
    // string comparison would miss the duplicate.
    EXPECT_EQ(std::string(add({f.dir / "a.zip", f.dir / "." / "a.zip"}).what()), "重复选择 ROM");
    // Paths that differ only in letter case are one file on Windows and get one target anyway.
    write_file(f.dir / "A.ZIP", "a");
    EXPECT_EQ(add({f.dir / "a.zip", f.dir / "A.ZIP"}).code, "DUPLICATE_FILE");
    fs::remove(f.dir / "A.ZIP");
    EXPECT_EQ(add({f.dir / "missing.zip"}).code, "FILE_MISSING");
    // The directory carries a ROM-like extension to show that the name alone does not make it
    // acceptable.
    EXPECT_EQ(std::string(add({f.dir / "folder.zip"}).what()),
              "需要选择 ROM 文件：" + generic_utf8(f.dir / "folder.zip"));
    // Creating a link can fail, for instance on Windows without the needed privilege, so this case
    // is left out where the helper reports no success.
    if (testing::make_file_link(f.dir / "a.zip", f.dir / "link.zip")) {
        Error const link = add({f.dir / "link.zip"});
        EXPECT_EQ(link.code, "PATH_LINK");
        EXPECT_EQ(std::string(link.what()), "不能导入链接文件");
    }
    // The file really exists, so the refusal comes from its reserved name and not from a missing
    // source.
    write_file(f.dir / "metadata.txt", "not a rom");
    EXPECT_EQ(add({f.dir / "metadata.txt"}).code, "PATH_RESERVED");
    // Set before the call, so the import has to notice the flag by itself before it changes
    // anything. The other tests pass nullptr, which means the import cannot be cancelled.
    std::atomic<bool> cancelled = true;
    EXPECT_EQ(caught([&] { add_rom_files(document, {f.dir / "a.zip"}, {}, &cancelled, f.chooser, {}, nullptr); }).code,
              "CANCELLED");
    EXPECT_EQ(f.config(), before);
    // One entry is the configuration file alone.
    EXPECT_EQ(testing::tree_picture(f.platform).size(), 1u);
}

// Replacing works on the files of a registered game: its name, sort, id, description and own
// launch must survive, and a cover key is added because a cover came with the ROM.
TEST(AddRomFiles, ARegisteredFileNameIsAskedAndReplacesOnlyTheFiles) {
    Fixture f("\n[[games]]\nname = \"Old Name\"\nfile = \"game.zip\"\nsort = \"000001\"\nid = "
              "\"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9\"\ndescription = \"kept\"\nlaunch = \"own\"\n");
    write_file(f.dir / "picked" / "game.zip", "new rom");
    // An image beside the ROM with the same stem serves as its cover. Its target folder follows
    // the file's stem, media/game, and not the registered name "Old Name".
    write_file(f.dir / "picked" / "game.png", "new cover");
    Document document = f.load();
    MergeReport const report =
        add_rom_files(document, {f.dir / "picked" / "game.zip"}, {}, nullptr, f.chooser, f.progress, nullptr);
    // Asked although the registered game's ROM is missing on disk.
    ASSERT_EQ(f.questions.size(), 1u);
    // Kind 0 is the question asked when ROMs are copied; an import that does not copy them asks
    // with kind 3 instead.
    EXPECT_EQ(f.questions[0].kind, 0);
    EXPECT_EQ(f.questions[0].target, f.platform / "game.zip");
    EXPECT_EQ(report.added, 0u);
    EXPECT_EQ(report.replaced, 1u);
    toml::table const& game = *game_table(document, 0);
    EXPECT_EQ(string_field(game, "name"), "Old Name");
    EXPECT_EQ(string_field(game, "sort"), "000001");
    EXPECT_EQ(string_field(game, "id"), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    EXPECT_EQ(string_field(game, "description"), "kept");
    EXPECT_EQ(string_field(game, "launch"), "own");
    EXPECT_EQ(string_field(game, "cover"), "media/game/cover.png");
    EXPECT_EQ(read_file(f.platform / "game.zip"), "new rom");

    // The first import ran with the recorder's default answer, which replaced the file. From here
    // the chooser answers skip, and the ROM of the first import must stay.
    f.answer = ConflictChoice::skip;
    write_file(f.dir / "again" / "game.zip", "newer rom");
    MergeReport const skipped =
        add_rom_files(document, {f.dir / "again" / "game.zip"}, {}, nullptr, f.chooser, f.progress, nullptr);
    EXPECT_EQ(skipped.skipped, 1u);
    EXPECT_EQ(read_file(f.platform / "game.zip"), "new rom");
}

// A package platform at dir/"package" with the given configuration.
Document package(Fixture& f, std::string const& text) {
    // Writes nothing but the configuration. ROMs and media are left to the test, which is how a
    // package with missing files is made.
    write_file(f.dir / "package" / config_file_name, text);
    return load_platform(f.dir / "package");
}

// Turns each game of a loaded platform into a record, in configuration order. The table is a copy,
// so a test can rename a record without touching the source Document.
std::vector<ImportSource> records_of(Document const& source) {
    std::vector<ImportSource> records;
    for (std::size_t i = 0; i < game_count(source); ++i) {
        ImportSource record;
        // The base for the relative paths in the record: the file "shared.nes" stands for
        // shared.nes inside the package directory.
        record.root = source.root;
        record.table = *game_table(source, i);
        record.cover = string_field(record.table, "cover");
        record.video = string_field(record.table, "video");
        // This is the platform's launch, read from source.table. A launch of the game's own stays
        // inside record.table, and the import decides between the two.
        record.launch = string_field(source.table, "launch");
        records.push_back(std::move(record));
    }
    return records;
}

TEST(ImportGames, PackageModeTurnsMissingFilesIntoNotes) {
    Fixture f;
    fs::path const p = f.dir / "package";
    // The cue sheet exists but the track.bin it refers to is never written, so the game fails
    // through a dependency and not through its own file.
    write_file(p / "disc.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    fs::create_directories(p / "folder game");
    write_file(p / "good.nes", "good");
    // Each game has a different defect: Folder is a directory, Disc lacks its track, and Good has
    // its ROM but names a cover that does not exist.
    Document const source = package(f, "platform = \"Pkg\"\nlaunch = \"there\"\n\n"
                                       "[[games]]\nname = \"Folder\"\nfile = \"folder game\"\n\n"
                                       "[[games]]\nname = \"Disc\"\nfile = \"disc.cue\"\n\n"
                                       "[[games]]\nname = \"Good\"\nfile = \"good.nes\"\ncover = \"gone.png\"\n"
                                       "id = \"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9\"\n");
    Document document = f.load();
    std::vector<ImportSource> records = records_of(source);
    MergeReport const report =
        import_games(document, records, true, {}, nullptr, f.chooser, f.progress, {}, true, nullptr, false);
    // The counts overlap. Skipped is 2 for Folder and Disc, but missing_sources is 1 because a
    // directory is unsupported and not missing. Good counts as added and also raises
    // missing_media, since a lost cover does not stop a game.
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(report.skipped, 2u);
    EXPECT_EQ(report.missing_sources, 1u);
    EXPECT_EQ(report.missing_media, 1u);
    // Notes follow the order of the records, and the assertion guards the indexes below.
    ASSERT_EQ(report.notes.size(), 3u);
    EXPECT_EQ(report.notes[0], "Folder：目录型游戏暂不转换，已跳过：folder game");
    EXPECT_TRUE(report.notes[1].starts_with("Disc：缺 ROM 或依赖，已跳过。")) << report.notes[1];
    EXPECT_EQ(report.notes[2], "Good：缺封面，继续导入。gone.png");
    toml::table const& game = *game_table(document, 0);
    EXPECT_FALSE(game.contains("cover"));
    EXPECT_NE(string_field(game, "id"), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"); // always a fresh id
    EXPECT_EQ(string_field(game, "launch"), "there");                            // the package's launch
    EXPECT_EQ(read_file(f.platform / "good.nes"), "good");

    // Outside package mode the missing track fails the whole import.
    std::vector<ImportSource> strict = records_of(source);
    // Drops Folder, so that the missing track of Disc is the first obstacle the strict import
    // meets.
    strict.erase(strict.begin());
    std::string const before = f.config();
    EXPECT_EQ(caught([&] {
                  import_games(document, strict, false, {}, nullptr, f.chooser, {}, {}, true, nullptr, false);
              }).code,
              "FILE_MISSING");
    EXPECT_EQ(f.config(), before);
}

// With ROM copying off, the file key still identifies a game, so a record whose file is registered
// is a conflict even though no such ROM exists on either side.
TEST(ImportGames, WithoutCopyingRomsARegisteredFileIsAskedAsAGameRecord) {
    Fixture f("\n[[games]]\nname = \"Old\"\nfile = \"shared.nes\"\n");
    write_file(f.dir / "package" / "media" / "New" / "cover.png", "cover");
    Document const source =
        package(f, "platform = \"Pkg\"\nlaunch = \"here\"\n\n[[games]]\nname = \"New\"\nfile = \"shared.nes\"\n");
    Document document = f.load();
    // Two games of the import with the same file, as two package platforms can bring them.
    std::vector<ImportSource> records = records_of(source);
    records.push_back(records_of(source).front());
    // Only the name differs, so the final name tells which record was applied last.
    records.back().table.insert_or_assign("name", "Again");
    MergeReport const report =
        import_games(document, records, true, {}, nullptr, f.chooser, f.progress, {}, false, nullptr, false);
    // The first question is about the game already in the platform, so earlier_source is empty.
    // The second is about the record imported just before, and earlier_source names that record's
    // ROM.
    ASSERT_EQ(f.questions.size(), 2u);
    EXPECT_EQ(f.questions[0].kind, 3);
    EXPECT_TRUE(f.questions[0].earlier_source.empty());
    EXPECT_EQ(f.questions[1].kind, 3);
    EXPECT_EQ(f.questions[1].earlier_source, f.dir / "package" / "shared.nes");
    // Counts answered conflicts and not games: both records went into the same single entry.
    EXPECT_EQ(report.replaced, 2u);
    EXPECT_FALSE(fs::exists(f.platform / "shared.nes")); // no ROM copied or checked
    EXPECT_EQ(read_file(f.platform / "media" / "New" / "cover.png"), "cover");
    toml::table const& game = *game_table(document, 0);
    EXPECT_EQ(string_field(game, "name"), "Again"); // later records override key by key
    // Neither record names a cover. It is found in the package under media/New, and the key
    // survives the second record.
    EXPECT_EQ(string_field(game, "cover"), "media/New/cover.png");
    EXPECT_FALSE(game.contains("launch")); // an empty launch text removes the key
}

TEST(ImportGames, ForeignPlatformsAreSavedEvenWhenNothingChanged) {
    {
        TempDir dir;
        write_file(dir / "p" / "metadata.pegasus.txt", "collection: Peg\n\ngame: A\nfile: a.nes\n");
        write_file(dir / "p" / "a.nes", "a");
        Document document = load_platform(dir / "p");
        ASSERT_EQ(document.format, "Pegasus");
        write_file(dir / "pkg" / "a.nes", "other a");
        // Built by hand instead of with records_of, leaving cover, video and launch empty.
        std::vector<ImportSource> records(1);
        records[0].root = dir / "pkg";
        records[0].table.insert("name", "A");
        records[0].table.insert("file", "a.nes");
        ConflictCallback const skip = [](ImportConflict const&) { return ConflictChoice::skip; };
        std::vector<ImportSource> none;
        // The last argument is true in both calls of this block. With no records it has no effect,
        // so an empty import does not convert the platform.
        MergeReport const nothing = import_games(document, none, true, {}, nullptr, skip, {}, {}, true, nullptr, true);
        EXPECT_EQ(nothing.added, 0u);
        EXPECT_FALSE(fs::exists(dir / "p" / config_file_name)); // no record given: nothing saved
        MergeReport const skipped =
            import_games(document, records, true, {}, nullptr, skip, {}, {}, true, nullptr, true);
        // Here a record was given but skipped. The platform's ROM stays as it was, yet the
        // configuration is written in the native format and the Document's format changes with it.
        EXPECT_EQ(skipped.skipped, 1u);
        EXPECT_EQ(read_file(dir / "p" / "a.nes"), "a");
        EXPECT_EQ(read_file(dir / "p" / config_file_name), document.text);
        EXPECT_EQ(document.format, "Morvesk");
    }
    {
        // The same skip on a platform that is already native: there is nothing to convert, so the
        // file must not be rewritten.
        Fixture f("\n[[games]]\nname = \"A\"\nfile = \"a.nes\"\n");
        write_file(f.dir / "package" / "a.nes", "a");
        Document const source =
            package(f, "platform = \"Pkg\"\nlaunch = \"here\"\n\n[[games]]\nname = \"A\"\nfile = \"a.nes\"\n");
        Document document = f.load();
        // Taken before the import and compared by identity, because a comparison of text would not
        // notice a rewrite with equal bytes.
        FileIdentity const config = file_identity(f.platform / config_file_name);
        f.answer = ConflictChoice::skip;
        std::vector<ImportSource> records = records_of(source);
        MergeReport const report =
            import_games(document, records, true, {}, nullptr, f.chooser, f.progress, {}, true, nullptr, true);
        EXPECT_EQ(report.skipped, 1u);
        EXPECT_EQ(file_identity(f.platform / config_file_name), config);
        EXPECT_EQ(f.reports.back().stage, 7);
    }
}

// A game without a launch of its own keeps the launch of the platform it comes from when that
// differs from the target platform's ("here"). A platform without one gives the game none (a blank
// launch would fail the import as an invalid value).
TEST(ImportGames, AGameKeepsTheLaunchOfItsPlatformWhereTheTwoDiffer) {
    // The rows cover a launch that differs (kept), none at all, one equal to the target's "here"
    // (left out as redundant), and a game's own launch, which wins with or without one on the
    // platform.
    struct Case {
        char const* package_launch; // nullptr: no launch key
        char const* own;            // nullptr: the game has none
        char const* expected;       // nullptr: no launch key
    } const cases[] = {
        {"there", nullptr, "there"}, {nullptr, nullptr, nullptr}, {"here", nullptr, nullptr},
        {"there", "mine", "mine"},   {nullptr, "mine", "mine"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.package_launch ? c.package_launch : "(none)") + " / " + (c.own ? c.own : "(none)"));
        Fixture f;
        write_file(f.dir / "package" / "g.nes", "g");
        std::string text = "platform = \"Pkg\"\n";
        // A null pointer leaves the key out entirely, which is not the same as writing an empty
        // value. The line has to come before [[games]] to belong to the platform; the one added
        // after the header belongs to the game.
        if (c.package_launch) {
            text += "launch = " + toml_quote(c.package_launch) + "\n";
        }
        text += "\n[[games]]\nname = \"G\"\nfile = \"g.nes\"\n";
        if (c.own) {
            text += "launch = " + toml_quote(c.own) + "\n";
        }
        Document const source = package(f, text);
        Document document = f.load();
        std::vector<ImportSource> records = records_of(source);
        import_games(document, records, true, {}, nullptr, f.chooser, {}, {}, true, nullptr, false);
        toml::table const& game = *game_table(document, 0);
        EXPECT_EQ(game.contains("launch"), c.expected != nullptr);
        // Guards the comparison too: a null expected must not be compared with a string.
        if (c.expected) {
            EXPECT_EQ(string_field(game, "launch"), c.expected);
        }
    }
}

TEST(ImportGames, AReservedFileFailsAlsoInPackageMode) {
    Fixture f;
    // No metadata.txt is written, and the error is still PATH_RESERVED: the name is refused before
    // the missing file could become a mere note, as package mode would otherwise treat it.
    Document const source = package(f, "platform = \"Pkg\"\n\n[[games]]\nname = \"M\"\nfile = \"metadata.txt\"\n");
    Document document = f.load();
    std::vector<ImportSource> records = records_of(source);
    Error const error = caught(
        [&] { import_games(document, records, true, {}, nullptr, f.chooser, f.progress, {}, true, nullptr, false); });
    EXPECT_EQ(error.code, "PATH_RESERVED");
    EXPECT_EQ(std::string(error.what()), "请选择 ROM，不要选择配置或工作文件：metadata.txt");
    for (ImportProgress const& record : f.reports) {
        EXPECT_NE(record.stage, 7); // no stage 7 after a failure
    }
}

// Whatever a callback throws, wherever it throws, the platform is either exactly as before (and
// the document too) or, from the final report on, completely imported.
TEST(AddRomFiles, SurvivesAnExceptionFromAnyCallbackAtAnyCall) {
    for (int const which : {0, 1, 2}) { // progress, text progress, conflict
        bool completed = false;
        // Moves the throw one call further each round. If a callback is called five times, rounds
        // 1 to 5 throw and round 6 runs through, which sets completed and ends the loop. The bound
        // of 200 keeps a never-completing import from looping forever.
        for (int call = 1; !completed && call < 200; ++call) {
            SCOPED_TRACE("callback " + std::to_string(which) + " call " + std::to_string(call));
            // Every round starts anew, because the previous one may have ended with the import
            // done. The game b.nes is a conflict and a.nes is new, so undoing has to cover both a
            // replaced file and added ones.
            Fixture f("\n[[games]]\nname = \"B\"\nfile = \"b.nes\"\n");
            write_file(f.platform / "b.nes", "old b");
            write_file(f.dir / "in" / "a.nes", std::string(300000, 'a'));
            write_file(f.dir / "in" / "b.nes", "new b");
            write_file(f.dir / "in" / "a.png", "cover");
            Document document = f.load();
            std::string const loaded = document.text;
            // Has to follow the last write to the platform, as it is the state an undone import
            // must return to.
            auto const before = testing::picture_tree(f.platform);
            int calls = 0;
            // The count rises only for the callback under test, since the comparison before &&
            // stops the others from reaching ++calls.
            auto maybe_throw = [&](int kind) {
                if (kind == which && ++calls == call) {
                    throw std::logic_error("callback failed");
                }
            };
            ProgressCallback const progress = [&](ImportProgress const&) { maybe_throw(0); };
            TextCallback const text = [&](std::string const&) { maybe_throw(1); };
            ConflictCallback const chooser = [&](ImportConflict const&) {
                maybe_throw(2);
                return ConflictChoice::replace;
            };
            try {
                add_rom_files(document, {f.dir / "in" / "a.nes", f.dir / "in" / "b.nes"}, text, nullptr, chooser,
                              progress, nullptr);
                completed = true;
            } catch (std::logic_error const&) {
                auto const now = testing::picture_tree(f.platform);
                // The configuration tells which side of the save the throw fell on: a completed
                // import registers a.nes and so changes its content.
                if (now.at(config_file_name).content == before.at(config_file_name).content) {
                    // Compares the whole tree and not just the ROMs, so a leftover working file or
                    // an empty media folder would fail as well.
                    testing::expect_same_tree(before, now);
                    EXPECT_EQ(document.text, loaded);
                } else {
                    // Only the final report comes after the save: the document holds the new state.
                    EXPECT_EQ(document.text, now.at(config_file_name).content);
                    EXPECT_EQ(read_file(f.platform / "b.nes"), "new b");
                }
            }
        }
        // Fails if the bound was reached with a throw in every round, in which case the sweep did
        // not cover all calls.
        EXPECT_TRUE(completed);
    }
}

} // namespace
} // namespace vorn
