/*
 * Checks how a library folder is turned into a list of platforms, and what happens when one of
 * them cannot be read. The tests build a small tree in a temporary folder, run discover or
 * load_platform on it, and compare the listed folders, the loaded fields or the error code and
 * text. Three helpers carry most of this: one writes configuration text, one reduces a discovery
 * to relative folder names, one reduces a document to its file names. Later tests add the order in
 * which sources are tried, the ROM scan, recovery of pending records and the read-only mode. The
 * last test runs the platform ordering on documents made in memory, without a disk.
 */
#include "library/discovery.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/save.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "importers/esde.hpp"
#include "importers/pegasus.hpp"
#include "library/tests/fixture.hpp"
#include "library/tests/recovery_cases.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::read_file;
using testing::TempDir;
using testing::tree_picture;
using testing::write_file;

// Builds the smallest configuration the tests need. Games are numbered from 0, so config("NES",
// "", 2) holds G0 with g0.nes and G1 with g1.nes. Only the text is made; the named ROM files are
// not created.
std::string config(std::string const& platform, std::string const& sort = "", int games = 1) {
    std::string text = "platform = " + toml_quote(platform) + "\n";
    // The sort key has to be written before the first [[games]] header, because in TOML a key
    // after that header belongs to the game and not to the platform.
    if (!sort.empty()) {
        text += "sort = " + toml_quote(sort) + "\n";
    }
    if (games == 0) {
        return text + "games = []\n";
    }
    for (int i = 0; i < games; ++i) {
        text += "\n[[games]]\nname = \"G" + std::to_string(i) + "\"\nfile = \"g" + std::to_string(i) + ".nes\"\n";
    }
    return text;
}

// The platform folders found, relative to the library, in listed order.
std::vector<std::string> found(fs::path const& library) {
    std::vector<std::string> names;
    // lexically_relative compares path text without touching the disk, so the names come out right
    // only while d.root starts with the path passed in. The library folder itself comes out as
    // ".".
    for (Document const& d : discover(library, {})) {
        names.push_back(generic_utf8(d.root.lexically_relative(library)));
    }
    return names;
}

// Keeps the order of the games in the table, so an expected list checks the order as well as the
// content.
std::vector<std::string> game_files(Document const& d) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < game_count(d); ++i) {
        files.push_back(string_field(*game_table(d, i), "file"));
    }
    return files;
}

// A configuration in the library root ends the walk there: NES has its own configuration and is
// still not listed.
TEST(Discover, LibraryRootWithConfigurationIsTheOnlyPlatform) {
    TempDir dir;
    write_file(dir / "morvesk.toml", config("Root"));
    write_file(dir / "NES/morvesk.toml", config("NES"));
    EXPECT_EQ(found(dir.path()), (std::vector<std::string>{"."}));
}

TEST(Discover, WhichFoldersAreListed) {
    TempDir dir;
    write_file(dir / "Empty/morvesk.toml", config("Empty", "", 0)); // listed without games
    write_file(dir / "Roms/a.gba", "");                             // listed by its ROM
    write_file(dir / "Nothing/readme.txt", "");                     // no ROM: not listed
    write_file(dir / "Mixed/loose.nes", "");                        // its subfolder yields a platform
    write_file(dir / "Mixed/Inner/morvesk.toml", config("Inner"));
    write_file(dir / "Deep/x/y/z.sfc", "");
    write_file(dir / "Media/m.nes", ""); // the skipped names are case-sensitive
    write_file(dir / "Saves/s.nes", "");
    // A folder is listed by the ROMs directly inside it, so z.sfc yields Deep/x/y and not Deep.
    // Mixed is absent although it holds loose.nes, because Mixed/Inner was found below it.
    EXPECT_EQ(found(dir.path()),
              (std::vector<std::string>{"Deep/x/y", "Empty", "Media", "Mixed/Inner", "Roms", "Saves"}));

    // A library of its own is needed here, since one listed platform would prevent NO_GAMES. Each
    // folder holds a ROM, so a single name that was not skipped would make the test fail.
    TempDir skipped;
    for (char const* name : {"media", "saves", "save", "gamelists", "downloaded_media", ".git", ".morvesk"}) {
        write_file(skipped / (std::string(name) + "/a.nes"), "");
    }
    EXPECT_EQ(caught([&] { discover(skipped.path(), {}); }).code, "NO_GAMES");
}

// Platforms with a sort text come first, compared as bytes and not as numbers: "10" precedes "9"
// because '1' is below '9'. A and b have no sort text and follow in the order of the walk.
TEST(Discover, OrderOfTheWalkAndOfSortTexts) {
    TempDir dir;
    write_file(dir / "b/morvesk.toml", config("b"));
    write_file(dir / "A/morvesk.toml", config("A"));
    write_file(dir / "c/morvesk.toml", config("c", "9"));
    write_file(dir / "d/morvesk.toml", config("d", "10"));
    write_file(dir / "E/morvesk.toml", config("E", "\xC3\xA9")); // bytes above 0x7F sort last
    EXPECT_EQ(found(dir.path()), (std::vector<std::string>{"d", "c", "E", "A", "b"}));
}

TEST(Discover, SiblingsAreWalkedInUtf16Order) {
    TempDir dir;
    // U+FF21 (one UTF-16 unit above the surrogates) sorts after U+1F3AE (a surrogate pair), unlike
    // in UTF-8 byte order.
    write_file(dir / "\xEF\xBC\xA1/a.nes", "");
    // U+1F3AE is the pair D83C DFAE in UTF-16, and D83C is below FF21, so it comes first. In UTF-8
    // its first byte F0 is above EF, which would give the reverse order.
    write_file(dir / "\xF0\x9F\x8E\xAE/a.nes", "");
    write_file(dir / "a/a.nes", "");
    write_file(dir / "B/a.nes", "");
    EXPECT_EQ(found(dir.path()), (std::vector<std::string>{"B", "a", "\xF0\x9F\x8E\xAE", "\xEF\xBC\xA1"}));
}

// The callback gets the library root first and a parent before its children. A is reported because
// the walk enters it, but its configuration stops the walk from going on to A/sub.
TEST(Discover, ProgressNamesEveryWalkedFolderOnly) {
    TempDir dir;
    write_file(dir / "A/morvesk.toml", config("A"));
    write_file(dir / "A/sub/x.nes", ""); // inside a platform: not walked
    write_file(dir / "B/C/c.nes", "");
    write_file(dir / "media/m.nes", "");
    write_file(dir / ".hidden/h.nes", "");
    std::vector<std::string> seen;
    discover(dir.path(), [&](std::string const& folder) { seen.push_back(folder); });
    std::string const root = generic_utf8(dir.path());
    EXPECT_EQ(seen, (std::vector<std::string>{root, root + "/A", root + "/B", root + "/B/C"}));
    // An empty callback is allowed, and most tests here rely on that.
    EXPECT_NO_THROW(discover(dir.path(), {}));
}

// A platform twelve levels below the library is still found. One level more raises an error for
// the whole discovery instead of quietly leaving the folder out.
TEST(Discover, DepthLimit) {
    TempDir dir;
    std::string twelve = "1/2/3/4/5/6/7/8/9/10/11/12";
    write_file(dir / (twelve + "/morvesk.toml"), config("deep"));
    EXPECT_EQ(found(dir.path()), (std::vector<std::string>{twelve}));

    TempDir deeper;
    write_file(deeper / (twelve + "/13/morvesk.toml"), config("too deep"));
    Error e = caught([&] { discover(deeper.path(), {}); });
    EXPECT_EQ(e.code, "SCAN_LIMIT");
    EXPECT_EQ(std::string(e.what()), "目录嵌套过深");
}

TEST(Discover, NothingFound) {
    TempDir dir;
    write_file(dir / "sub/readme.txt", "");
    Error e = caught([&] { discover(dir.path(), {}); });
    EXPECT_EQ(e.code, "NO_GAMES");
    EXPECT_EQ(std::string(e.what()), "此目录没有配置或可识别的 ROM");
    // The same empty result is an error from discover and an empty list from discover_or_empty.
    EXPECT_TRUE(discover_or_empty(dir.path(), {}).empty());
    // A loose ROM in the root makes the library folder itself the platform, since its subfolder
    // yields none.
    write_file(dir / "root.gba", "");
    EXPECT_EQ(found(dir.path()), (std::vector<std::string>{"."}));
}

TEST(Discover, AnyFailingPlatformFailsTheWholeDiscovery) {
    // The loop adds 31,999 segments to the first, giving a dotted key of 32,000 segments. In TOML
    // each segment before the last opens one more nested table.
    std::string deep_key = "a";
    for (int i = 1; i < 32000; ++i) {
        deep_key += ".a";
    }
    std::string const mark = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        char const* code;
    } const cases[] = {
        {"platform = \"X\"\ngames = [\n", "TOML_SYNTAX"},
        {"games = []\n", "FIELD_REQUIRED"},
        {"platform = \"X\"\ngames = []\n\xFF", "UTF8"},
        // Refused before the parser, which would run out of stack building or freeing the tree.
        {"platform = \"X\"\ngames = []\n" + deep_key + " = 1\n", "TOML_SYNTAX"},
        {"platform = \"X\"\ngames = []\n[" + deep_key + "]\n", "TOML_SYNTAX"},
        // Three marks load (one each for the load, the parse and the parser); a fourth is refused.
        {mark + mark + mark + mark + config("X"), "TOML_SYNTAX"},
    };
    // A is valid in each case, so a discovery that merely dropped B would return a list and fail
    // the test.
    for (Case const& c : cases) {
        TempDir dir;
        write_file(dir / "A/morvesk.toml", config("A"));
        write_file(dir / "B/morvesk.toml", c.text);
        EXPECT_EQ(caught([&] { discover(dir.path(), {}); }).code, c.code) << c.text;
        // Only the absence of games may become an empty list; a platform that fails to load must
        // still raise its error.
        EXPECT_EQ(caught([&] { discover_or_empty(dir.path(), {}); }).code, c.code) << c.text;
    }
    // A library folder that does not exist is reported with the standard filesystem exception, not
    // with an Error and its code.
    TempDir missing;
    EXPECT_THROW(discover(missing / "nowhere", {}), fs::filesystem_error);
}

TEST(Discover, AFailingPlatformNamesTheFileItLoaded) {
    // Each case: the file of platform B, what it holds, and the failure of its loader on its own.
    struct Case {
        char const* file;
        std::string text;
        std::function<void(fs::path const& folder)> load;
    };
    // The text is captured by value because the returned function outlives the parameter of parse.
    // The folder argument is ignored, as these two failures come from the text alone.
    auto parse = [](std::string text) { return [text](fs::path const&) { validate_config(parse_config_text(text)); }; };
    std::string const broken_header = "platform = \"B\"\n[[games]\nname = \"G\"\n";
    std::string const no_platform = "games = []\n";
    std::string const pegasus = "collection: B\ngame: A\nfile: a.nes\n  \nnot a key line\n";
    std::string const gamelist = "<?xml version=\"1.0\"?>\n<gameList><game><name>No path</name></game></gameList>\n";
    Case const cases[] = {
        {"morvesk.toml", broken_header, parse(broken_header)},
        {"morvesk.toml", no_platform, parse(no_platform)},
        {"metadata.pegasus.txt", pegasus, [&](fs::path const& folder) { import_pegasus(folder, pegasus); }},
        {"gamelist.xml", gamelist,
         [](fs::path const& folder) { import_esde_gamelist(folder, folder / "gamelist.xml", {}); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        write_file(dir / "A/morvesk.toml", config("A"));
        write_file(dir / "B" / c.file, c.text);
        // The expected message holds the resolved path, which can differ from the temporary path
        // if that passes through a link. canonical needs an existing folder, so this has to follow
        // the write.
        fs::path const folder = fs::canonical(dir / "B");
        Error const alone = caught([&] { c.load(folder); });
        // Stops the case if the loader accepts the text on its own, as there would then be no
        // failure to compare with.
        ASSERT_NE(alone.code, "NO_ERROR");
        Error const e = caught([&] { discover(dir.path(), {}); });
        EXPECT_EQ(e.code, alone.code);
        // Discovery keeps the loader's code and message and adds the path of the file on a line of
        // its own.
        EXPECT_EQ(std::string(e.what()), std::string(alone.what()) + "\n" + generic_utf8(folder / c.file));
    }

    // A configuration that is a folder: the refusal names only the entry.
    TempDir dir;
    fs::create_directories(dir / "P/morvesk.toml");
    Error const missing = caught([&] { discover(dir.path(), {}); });
    EXPECT_EQ(missing.code, "FILE_MISSING");
    EXPECT_EQ(std::string(missing.what()),
              "文件缺失：morvesk.toml\n" + generic_utf8(fs::canonical(dir / "P") / "morvesk.toml"));

    // A message that gives the path already gets it once.
    TempDir bad;
    write_file(bad / "B/morvesk.toml", "platform = \"B\"\ngames = []\n\xFF");
    std::string const text = caught([&] { discover(bad.path(), {}); }).what();
    std::string const path = generic_utf8(fs::canonical(bad / "B") / "morvesk.toml");
    EXPECT_NE(text.find(path), std::string::npos) << text;
    // Equal first and last positions mean the path occurs once. They would also be equal if it
    // were absent, which is why the check above comes first.
    EXPECT_EQ(text.find(path), text.rfind(path)) << text;
}

TEST(Discover, LinkedFoldersAndFilesAreNeverWalkedOrScanned) {
    TempDir dir;
    TempDir outside;
    write_file(outside / "platform/morvesk.toml", config("Outside"));
    write_file(outside / "rom.nes", "");
    write_file(dir / "Real/a.nes", "");
    // Creating links can be refused by the system or the account, so the test is skipped then
    // instead of failing.
    if (!testing::make_folder_link(outside / "platform", dir / "Linked") ||
        !testing::make_file_link(outside / "rom.nes", dir / "Real/linked.nes")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    auto platforms = discover(dir.path(), {});
    // A single platform shows that the linked folder was not entered; the single file below shows
    // that the linked ROM was not scanned.
    ASSERT_EQ(platforms.size(), 1u);
    EXPECT_EQ(game_files(platforms[0]), (std::vector<std::string>{"a.nes"}));
}

TEST(LoadPlatform, ReadsTheConfigurationAsStored) {
    TempDir dir;
    std::string const text = config("NES");
    write_file(dir / "morvesk.toml", "\xEF\xBB\xBF" + text);
    // The added "." and the trailing separator check that the root is stored in resolved form,
    // however the caller spells the path.
    Document d = load_platform(dir / "." / "");
    EXPECT_EQ(d.root, fs::canonical(dir.path()));
    EXPECT_EQ(d.source_path, d.root / "morvesk.toml");
    // loaded_text keeps the bytes of the file with the byte order mark, while text holds the
    // configuration without it.
    EXPECT_EQ(d.loaded_text, "\xEF\xBB\xBF" + text);
    EXPECT_EQ(d.text, text);
    EXPECT_EQ(d.format, "Morvesk");
    EXPECT_FALSE(d.dirty);
    EXPECT_EQ(string_field(d.table, "platform"), "NES");
}

TEST(LoadPlatform, EveryByteOrderMarkTheLoadSkipsACopySkipsToo) {
    std::string const mark = "\xEF\xBB\xBF";
    // Three is the largest number of marks that loads; the failing cases of discovery above cover
    // the fourth.
    for (int marks = 1; marks <= 3; ++marks) {
        SCOPED_TRACE(std::to_string(marks) + " marks");
        TempDir dir;
        std::string leading;
        for (int i = 0; i < marks; ++i) {
            leading += mark;
        }
        write_file(dir / "morvesk.toml", leading + config("NES", "", 2));
        Document const loaded = load_platform(dir.path());
        Document copy(loaded);
        EXPECT_EQ(copy.table, loaded.table);
        // An edit and a save of the copy, as every operation makes them.
        edit_game(copy, 1, {{"name", "Renamed"}});
        save_document(copy);
        // The result is read back from disk and not from the copy. The second of two games was
        // edited, so a change that landed on the wrong table would show in G0.
        Document const again = load_platform(dir.path());
        EXPECT_EQ(string_field(*game_table(again, 1), "name"), "Renamed");
        EXPECT_EQ(string_field(*game_table(again, 0), "name"), "G0");
    }
}

TEST(LoadPlatform, ConfigurationThatIsNoRegularFile) {
    TempDir dir;
    fs::create_directories(dir / "P/morvesk.toml");
    // A folder that takes the name of the configuration is an error; the load does not fall back
    // to another source.
    EXPECT_EQ(caught([&] { discover(dir.path(), {}); }).code, "FILE_MISSING");
    TempDir linked;
    write_file(linked / "real.toml", config("L"));
    // A linked configuration is refused even though its target is a valid file in the same folder.
    // This part runs only where links can be created.
    if (testing::make_file_link(linked / "real.toml", linked / "morvesk.toml")) {
        EXPECT_EQ(caught([&] { load_platform(linked.path()); }).code, "PATH_LINK");
    }
}

// The folders differ only in their metadata files, which shows the order of choice: morvesk.toml,
// then metadata.pegasus.txt, then gamelist.xml. metadata.txt is read as Pegasus too.
TEST(LoadPlatform, SourcePrecedence) {
    std::string const pegasus = "collection: Peg\n\ngame: A\nfile: a.nes\n";
    std::string const gamelist =
        "<?xml version=\"1.0\"?>\n<gameList><game><path>./b.nes</path><name>B</name></game></gameList>\n";
    TempDir dir;
    for (char const* folder : {"all", "foreign", "esde", "txt"}) {
        write_file(dir / folder / "a.nes", "");
        write_file(dir / folder / "b.nes", "");
    }
    write_file(dir / "all/morvesk.toml", config("Own"));
    write_file(dir / "all/metadata.pegasus.txt", pegasus);
    write_file(dir / "all/gamelist.xml", gamelist);
    write_file(dir / "foreign/metadata.pegasus.txt", pegasus);
    write_file(dir / "foreign/gamelist.xml", gamelist);
    write_file(dir / "esde/gamelist.xml", gamelist);
    write_file(dir / "txt/metadata.txt", pegasus);

    EXPECT_EQ(load_platform(dir / "all").format, "Morvesk");
    Document foreign = load_platform(dir / "foreign");
    EXPECT_EQ(foreign.format, "Pegasus");
    EXPECT_EQ(foreign.root, fs::canonical(dir / "foreign"));
    EXPECT_EQ(foreign.loaded_text, pegasus);
    Document esde = load_platform(dir / "esde");
    EXPECT_EQ(esde.format, "ES-DE");
    EXPECT_EQ(esde.source_path, fs::canonical(dir / "esde/gamelist.xml"));
    // The gamelist names only b.nes. A ROM scan would have listed a.nes as well, so this proves
    // where the games came from.
    EXPECT_EQ(game_files(esde), (std::vector<std::string>{"b.nes"}));
    EXPECT_EQ(load_platform(dir / "txt").format, "Pegasus");

    // Each is a platform folder for the walk, listed whatever it holds.
    EXPECT_EQ(found(dir.path()), (std::vector<std::string>{"all", "esde", "foreign", "txt"}));
}

// With no game entries, the extensions line selects the files. It matches without regard to case,
// so "gba" takes b.GBA, and it reaches into subfolders, so sub/a.zip belongs to this platform
// instead of forming another.
TEST(LoadPlatform, APegasusCollectionWithoutGameBlocksListsTheFilesItSelects) {
    TempDir dir;
    write_file(dir / "GBA/metadata.txt", "collection: Game Boy Advance\nextensions: gba, zip\nlaunch: am start\n");
    write_file(dir / "GBA/b.GBA", "");
    write_file(dir / "GBA/sub/a.zip", "");
    write_file(dir / "GBA/media/b/boxFront.png", "");
    auto platforms = discover(dir.path(), {});
    ASSERT_EQ(platforms.size(), 1u);
    EXPECT_EQ(platforms[0].format, "Pegasus");
    EXPECT_EQ(string_field(platforms[0].table, "platform"), "Game Boy Advance");
    EXPECT_EQ(game_files(platforms[0]), (std::vector<std::string>{"b.GBA", "sub/a.zip"}));
    // The cover is found through the media folder named after the ROM without its extension, and
    // is stored relative to the platform folder.
    EXPECT_EQ(string_field(*game_table(platforms[0], 0), "cover"), "media/b/boxFront.png");
}

// As with the configuration, a folder under a metadata name raises an error instead of letting the
// load move on to the next source.
TEST(LoadPlatform, ForeignMetadataThatIsNoRegularFile) {
    TempDir dir;
    fs::create_directories(dir / "P/metadata.pegasus.txt");
    fs::create_directories(dir / "Q/gamelist.xml");
    EXPECT_EQ(caught([&] { load_platform(dir / "P"); }).code, "FILE_MISSING");
    EXPECT_EQ(caught([&] { load_platform(dir / "Q"); }).code, "FILE_MISSING");
}

TEST(LoadPlatform, RomScan) {
    TempDir dir;
    fs::path folder = dir / "Game Boy";
    // Extensions match without regard to case, so Game.NES and z.ZIP count. The name .nes is all
    // stem and has no extension, and game.bin is left out while game.cue is kept.
    for (char const* name : {"Game.NES", "a.b.nes", ".nes", "game.cue", "game.bin", "game.chd", "z.ZIP", "notes.txt",
                             "Zelda.gb", "readme"}) {
        write_file(folder / name, "");
    }
    // Neither of these may be listed: a folder with a ROM extension is not a file, and the scan
    // does not go into subfolders.
    fs::create_directories(folder / "folder.nes");
    write_file(folder / "sub/deeper.nes", "");
    Document d = load_platform(folder);
    EXPECT_EQ(d.root, fs::canonical(folder));
    EXPECT_EQ(d.format, "ROM");
    // A scanned platform has no file behind it yet, so it starts as changed, with no source path
    // and no loaded text.
    EXPECT_TRUE(d.dirty);
    EXPECT_TRUE(d.source_path.empty());
    EXPECT_TRUE(d.loaded_text.empty());
    EXPECT_EQ(d.table["format_version"].value<std::int64_t>(), 1);
    EXPECT_EQ(string_field(d.table, "platform"), "Game Boy");
    // The order is by bytes, so capitals come first: Game.NES and Zelda.gb precede a.b.nes.
    EXPECT_EQ(game_files(d),
              (std::vector<std::string>{"Game.NES", "Zelda.gb", "a.b.nes", "game.chd", "game.cue", "z.ZIP"}));
    EXPECT_EQ(string_field(*game_table(d, 0), "name"), "Game");
    // Only the last extension is removed for the name, so a.b.nes becomes "a.b".
    EXPECT_EQ(string_field(*game_table(d, 2), "name"), "a.b");
    EXPECT_EQ(string_field(*game_table(d, 0), "id").size(), 36u);
    EXPECT_NE(string_field(*game_table(d, 0), "id"), string_field(*game_table(d, 1), "id"));
    EXPECT_EQ(d.text, format_config_text(d.table));
    EXPECT_EQ(rom_extensions().size(), 32u);
    EXPECT_FALSE(rom_extensions().contains(".bin"));
}

TEST(LoadPlatform, RecoversRecordsBeforeReadingTheConfiguration) {
    TempDir dir;
    write_file(dir / "NES/morvesk.toml", testing::config_before);
    // The record is unfinished, so loading undoes it and a.nes is back in the platform folder.
    testing::write_record(dir / "NES", testing::trash({}, {"a.nes"}, {{"a.nes", "rom a"}}));
    auto platforms = discover(dir.path(), {});
    ASSERT_EQ(platforms.size(), 1u);
    EXPECT_EQ(read_file(dir / "NES/a.nes"), "rom a");

    // A scanned folder is recovered too.
    TempDir scanned;
    testing::write_record(scanned / "GB", testing::staged_delete({"COMMITTED"}, {"x.gb"}, {{"x.gb", "x"}}));
    // Gives the folder a ROM to be listed by. The committed delete is completed instead of undone,
    // and its record folder is gone afterwards.
    write_file(scanned / "GB/y.gb", "");
    EXPECT_EQ(found(scanned.path()), (std::vector<std::string>{"GB"}));
    EXPECT_FALSE(fs::exists(scanned / "GB/.morvesk/delete"));
}

TEST(LoadPlatform, ReadOnlyModeChangesNothingAndRefusesUnfinishedRecords) {
    TempDir dir;
    write_file(dir / "NES/morvesk.toml", testing::config_before);
    testing::write_record(dir / "NES", testing::trash({}, {"a.nes"}, {{"a.nes", "rom a"}}));
    write_file(dir / "GB/morvesk.toml", testing::config_after);
    testing::write_record(dir / "GB", testing::trash({"COMMITTED"}, {"b.gb"}, {{"b.gb", "rom b"}}));
    // Taken after the setup and before the first call, so that a change made by a refused or a
    // successful read would show.
    auto const before = tree_picture(dir.path());

    // GB passes with its committed record, and the unfinished one in NES makes the discovery fail.
    // The message names the folder that has to be opened first.
    Error e = caught([&] { discover(dir.path(), {}, Records::refuse); });
    EXPECT_EQ(e.code, "RECOVERY_REQUIRED");
    EXPECT_EQ(std::string(e.what()),
              "游戏包中有未完成的操作，请先将此目录作为游戏库打开：" + generic_utf8(dir / "NES"));
    EXPECT_EQ(tree_picture(dir.path()), before);

    // A committed trash record is a finished operation and does not stand in the way.
    EXPECT_EQ(load_platform(dir / "GB", Records::refuse).format, "Morvesk");
    EXPECT_EQ(tree_picture(dir.path()), before);

    // Opened as a library once, the folder reads as a source.
    discover(dir.path(), {});
    EXPECT_EQ(discover(dir.path(), {}, Records::refuse).size(), 2u);
}

TEST(PlatformSortLess, SortTextsFirstInByteOrder) {
    // Fills only the text and the table. The text is parsed but not validated, which is why the
    // documents with just a sort key are accepted.
    auto doc = [](std::string const& text) {
        Document d;
        d.text = text;
        d.table = parse_config_text(text);
        return d;
    };
    Document none = doc("platform = \"A\"\ngames = []\n");
    Document number = doc("platform = \"A\"\nsort = 3\ngames = []\n"); // not a string: no sort text
    Document ten = doc("sort = \"10\"\n");
    Document nine = doc("sort = \"9\"\n");
    Document prefix = doc("sort = \"1\"\n");
    EXPECT_TRUE(platform_sort_less(ten, nine));
    // A text that is the beginning of another sorts before it, so "1" precedes "10".
    EXPECT_TRUE(platform_sort_less(prefix, ten));
    EXPECT_TRUE(platform_sort_less(nine, none));
    EXPECT_FALSE(platform_sort_less(none, nine));
    // Neither precedes the other, so a numeric sort counts as none and the two are equivalent,
    // leaving their order to the caller's sort.
    EXPECT_FALSE(platform_sort_less(none, number));
    EXPECT_FALSE(platform_sort_less(number, none));
    // Standard sorting requires that an element is not less than itself.
    EXPECT_FALSE(platform_sort_less(ten, ten));
}

} // namespace
} // namespace vorn
