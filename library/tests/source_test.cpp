/*
 * Tests finding game platforms from a chosen folder, and importing an ES-DE installation whose
 * ROMs, gamelists and covers lie in separate trees. Helpers write small installations and turn the
 * returned documents into paths relative to the test folder. Discovery is started from a platform,
 * a system's ROM folder, the base folder, the data folder, the ROMs root or a plain tree of
 * folders, and gives a list of loaded documents in each case. The error tests check the code and
 * often the message, and for unfinished operations also that the source stays untouched.
 */
#include "library/source.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/text.hpp"
#include "library/tests/fixture.hpp"
#include "library/tests/recovery_cases.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;
using testing::tree_picture;
using testing::write_file;

// The path is written as ./file, relative to the system's ROM folder and not to the gamelist, and
// the file name doubles as the title.
std::string gamelist(std::string const& file) {
    return "<?xml version=\"1.0\"?>\n<gameList>\n  <game>\n    <path>./" + file + "</path>\n    <name>" + file +
           "</name>\n  </game>\n</gameList>\n";
}

// An ES-DE installation in `base`: ROM folders under `roms`, gamelists under `data`/gamelists and,
// unless `media` is empty, covers under `media`.
void write_installation(fs::path const& base, std::string const& roms, std::string const& data,
                        std::vector<std::string> const& systems, std::string const& media = "") {
    // An empty `data` puts gamelists straight into `base`, because appending an empty path adds no
    // folder. One test relies on this.
    for (std::string const& system : systems) {
        write_file(base / utf8_path(roms) / utf8_path(system) / "game.zip", "rom");
        write_file(base / utf8_path(data) / "gamelists" / utf8_path(system) / "gamelist.xml", gamelist("game.zip"));
        if (!media.empty()) {
            // The cover shares the stem of the ROM, which is how game.png is matched to game.zip.
            write_file(base / utf8_path(media) / utf8_path(system) / "covers/game.png", "png");
        }
    }
}

// Document roots are canonical, so `base` is made canonical as well: lexically_relative compares
// text only, and a temporary folder reached through a link would otherwise give a chain of ".."
// parts. A document rooted at `base` itself yields ".".
std::vector<std::string> roots(std::vector<Document> const& documents, fs::path const& base) {
    std::vector<std::string> result;
    for (Document const& d : documents) {
        result.push_back(generic_utf8(d.root.lexically_relative(fs::canonical(base))));
    }
    return result;
}

TEST(DiscoverSource, PlatformMarkersGoToTheWalk) {
    for (char const* marker : {"morvesk.toml", "metadata.pegasus.txt", "gamelist.xml"}) {
        TempDir dir;
        // A complete installation sits beside the marker, so two readings of the folder compete.
        // The marker wins: the result is one document rooted at the folder itself and not at
        // ROMs/nes.
        write_installation(dir.path(), "ROMs", "ES-DE", {"nes"});
        write_file(dir / "a.nes", "");
        // The body has to suit the marker's format, since the file is parsed and not merely
        // noticed.
        std::string const text = std::string(marker) == "morvesk.toml"   ? "platform = \"X\"\ngames = []\n"
                                 : std::string(marker) == "gamelist.xml" ? gamelist("a.nes")
                                                                         : "collection: X\n\ngame: A\nfile: a.nes\n";
        write_file(dir / marker, text);
        auto documents = discover_source(dir.path(), {});
        ASSERT_EQ(documents.size(), 1u) << marker;
        EXPECT_EQ(roots(documents, dir.path()), (std::vector<std::string>{"."})) << marker;
    }
}

TEST(DiscoverSource, OneSystemsRomFolder) {
    for (char const* roms : {"ROMs", "roms", "Roms"}) {
        TempDir dir;
        // The chosen nes folder holds only a ROM. Its gamelist must be found through the ES-DE
        // folder beside the ROMs root, whichever of the three spellings that root has.
        write_installation(dir.path(), roms, "ES-DE", {"nes", "snes"}, "ES-DE/downloaded_media");
        auto documents = discover_source(dir / roms / "nes", {});
        ASSERT_EQ(documents.size(), 1u) << roms;
        Document const& d = documents[0];
        EXPECT_EQ(d.format, "ES-DE");
        EXPECT_EQ(d.root, fs::canonical(dir / roms / "nes"));
        // root and source_path point into different trees: game files are relative to the ROM
        // folder, while the metadata was read from the gamelist in the data folder.
        EXPECT_EQ(d.source_path, fs::canonical(dir / "ES-DE/gamelists/nes/gamelist.xml"));
        // The key is the game's file, a line break and the media field. The value is the system's
        // media folder, not the image. The count is asserted first because at() throws on a
        // missing key.
        ASSERT_EQ(d.media_sources.count("game.zip\ncover"), 1u) << roms;
        EXPECT_EQ(d.media_sources.at("game.zip\ncover"), fs::canonical(dir / "ES-DE/downloaded_media/nes"));
    }
}

TEST(DiscoverSource, InstallationFromItsBaseFolder) {
    // `data` is the place that must be chosen, with an empty string meaning that gamelists lies
    // directly in the base folder. The first two rows also plant a competing place.
    struct Case {
        char const* data;
        std::vector<std::string> others; // other data places that must lose
    } const cases[] = {
        {"ES-DE", {".emulationstation"}},
        {"ES-DE/ES-DE", {".emulationstation"}},
        {".emulationstation", {}},
        {"", {}},
    };
    for (Case const& c : cases) {
        TempDir dir;
        write_installation(dir.path(), "ROMs", c.data, {"nes", "NES2", "gb"});
        for (std::string const& other : c.others) {
            // The decoy's only system has no ROM folder, so picking the wrong data place could not
            // produce the roots expected below.
            write_file(dir / (other + "/gamelists/other/gamelist.xml"), gamelist("x.zip"));
        }
        // Three folders that are no systems: CLEANUP, a dot folder even though it holds a
        // gamelist, and a folder without gamelist.xml. They must neither add a document nor fail
        // the import.
        fs::create_directories(dir.path() / c.data / "gamelists/CLEANUP");
        write_file(dir.path() / c.data / "gamelists/.cache/gamelist.xml", gamelist("x.zip"));
        fs::create_directories(dir.path() / c.data / "gamelists/empty");
        auto documents = discover_source(dir.path(), {});
        // The order is by bytes, so the upper-case NES2 comes before gb and nes.
        EXPECT_EQ(roots(documents, dir.path()), (std::vector<std::string>{"ROMs/NES2", "ROMs/gb", "ROMs/nes"}))
            << c.data;
    }
}

TEST(DiscoverSource, DataFolderOrRomsRootChosen) {
    for (char const* chosen : {".emulationstation", "ES-DE", "ROMs"}) {
        TempDir dir;
        // When the ROMs root is chosen, the data folder has to be found next to it, here ES-DE. In
        // the other two rounds the chosen folder is the data folder, and the ROMs root has to be
        // found.
        std::string const data = std::string(chosen) == "ROMs" ? "ES-DE" : chosen;
        write_installation(dir.path(), "ROMs", data, {"nes"}, data + "/downloaded_media");
        auto documents = discover_source(dir / chosen, {});
        EXPECT_EQ(roots(documents, dir.path()), (std::vector<std::string>{"ROMs/nes"})) << chosen;
        // The single media source shows that the covers inside the data folder were found without
        // the caller naming them.
        EXPECT_EQ(documents.at(0).media_sources.size(), 1u) << chosen;
    }
}

TEST(DiscoverSource, FallsBackToTheWalk) {
    TempDir dir;
    write_file(dir / "NES/a.nes", "");
    write_file(dir / "GB/b.gb", "");
    std::vector<std::string> seen;
    // There is neither a marker nor an installation here, so the folders are walked. Three reports
    // match the three folders: the chosen one, GB and NES.
    auto documents = discover_source(dir.path(), [&](std::string const& f) { seen.push_back(f); });
    EXPECT_EQ(roots(documents, dir.path()), (std::vector<std::string>{"GB", "NES"}));
    EXPECT_EQ(seen.size(), 3u);
    TempDir empty;
    // A tree without games raises an error instead of returning an empty list.
    EXPECT_EQ(caught([&] { discover_source(empty.path(), {}); }).code, "NO_GAMES");
}

TEST(DiscoverSource, ChosenFolderMustBeARealFolder) {
    TempDir dir;
    EXPECT_EQ(caught([&] { discover_source(dir / "missing", {}); }).code, "ESDE_LAYOUT");
    write_file(dir / "file", "");
    EXPECT_EQ(caught([&] { discover_source(dir / "file", {}); }).code, "ESDE_LAYOUT");
    fs::create_directories(dir / "real");
    // The folder behind the link holds a ROM, so the refusal below is due to the link and not to
    // missing games.
    write_file(dir / "real/a.nes", "");
    if (testing::make_folder_link(dir / "real", dir / "linked")) {
        EXPECT_EQ(caught([&] { discover_source(dir / "linked", {}); }).code, "PATH_LINK");
    }
}

TEST(DiscoverSource, ASourceWithAnUnfinishedOperationIsRefusedUntouched) {
    TempDir dir;
    // GB's record is marked COMMITTED and the one in NES is not, so the refusal is checked on both
    // sides of an operation's commit.
    write_file(dir / "NES/morvesk.toml", testing::config_before);
    testing::write_record(dir / "NES", testing::trash({}, {"a.nes"}, {{"a.nes", "rom a"}}));
    write_file(dir / "GB/morvesk.toml", testing::config_after);
    testing::write_record(dir / "GB",
                          testing::staged_delete({"COMMITTED"}, {"b.gb"}, {{"b.gb", "staged for deletion"}}));
    auto const before = tree_picture(dir.path());
    // Discovery may neither finish nor undo the operation, so one snapshot must hold after all
    // three choices. The folder at the end of the message depends on the choice, which is why only
    // its opening is compared.
    for (fs::path const& chosen : {dir.path(), dir / "NES", dir / "GB"}) {
        Error e = caught([&] { discover_source(chosen, {}); });
        EXPECT_EQ(e.code, "RECOVERY_REQUIRED");
        EXPECT_TRUE(std::string(e.what()).starts_with("游戏包中有未完成的操作，请先将此目录作为游戏库打开："));
        EXPECT_EQ(tree_picture(dir.path()), before);
    }

    // A system's ROM folder of an ES-DE installation is a source platform as well, whether the
    // installation, its ROMs root or the system's own folder is chosen.
    TempDir esde;
    write_installation(esde.path(), "ROMs", "ES-DE", {"gb", "nes"});
    testing::write_record(esde / "ROMs/nes", testing::staged_delete({"COMMITTED"}, {"game.zip"}, {{"game.zip", "r"}}));
    auto const installation = tree_picture(esde.path());
    // Whatever was chosen, the message must end with ROMs/nes, the folder that has to be opened as
    // a library before the import can go on.
    for (fs::path const& chosen : {esde.path(), esde / "ROMs", esde / "ROMs/nes"}) {
        Error e = caught([&] { discover_source(chosen, {}); });
        EXPECT_EQ(e.code, "RECOVERY_REQUIRED") << chosen;
        EXPECT_EQ(std::string(e.what()), "游戏包中有未完成的操作，请先将此目录作为游戏库打开：" +
                                             generic_utf8(fs::canonical(esde / "ROMs/nes")));
        EXPECT_EQ(tree_picture(esde.path()), installation);
    }
    // The record in nes blocks only the choices that include nes; its neighbour in the same
    // installation still loads.
    EXPECT_EQ(discover_source(esde / "ROMs/gb", {}).size(), 1u);
}

TEST(ImportEsdeLibrary, Layouts) {
    TempDir dir;
    write_installation(dir.path(), "ROMs", "ES-DE", {"nes"}, "ES-DE/downloaded_media");
    // gb has a gamelist but no ROM folder. nes alone would load, yet the import is refused as a
    // whole and the message names the folder that was not found.
    write_file(dir / "ES-DE/gamelists/gb/gamelist.xml", gamelist("x.zip"));
    Error e = caught([&] { import_esde_library(dir / "ROMs", dir / "ES-DE", {}, {}); });
    EXPECT_EQ(e.code, "ESDE_LAYOUT");
    EXPECT_EQ(std::string(e.what()), "找不到 ES-DE 平台 ROM 目录：" + generic_utf8(fs::canonical(dir / "ROMs")) +
                                         "/gb，请选择对应的 ROMs 根目录或单个平台");

    TempDir cleanup;
    fs::create_directories(cleanup / "ROMs");
    // Both folders hold a gamelist.xml, yet neither counts as a system, so the data folder is
    // reported as having none.
    write_file(cleanup / "ES-DE/gamelists/CLEANUP/gamelist.xml", gamelist("x.zip"));
    write_file(cleanup / "ES-DE/gamelists/.cache/gamelist.xml", gamelist("x.zip"));
    e = caught([&] { import_esde_library(cleanup / "ROMs", cleanup / "ES-DE", {}, {}); });
    EXPECT_EQ(e.code, "ESDE_LAYOUT");
    EXPECT_EQ(std::string(e.what()), "此 ES-DE 资料目录没有 gamelist.xml");

    // The gamelists folder chosen directly, and a missing downloaded_media.
    TempDir direct;
    write_installation(direct.path(), "ROMs", "ES-DE", {"nes", "gb"});
    // Progress names the canonical gamelist folder of a system, once per system and in byte order:
    // gb, then nes.
    std::vector<std::string> seen;
    auto documents = import_esde_library(direct / "ROMs", direct / "ES-DE/gamelists", {},
                                         [&](std::string const& f) { seen.push_back(f); });
    EXPECT_EQ(roots(documents, direct.path()), (std::vector<std::string>{"ROMs/gb", "ROMs/nes"}));
    EXPECT_TRUE(documents[0].media_sources.empty());
    std::string const gamelists = generic_utf8(fs::canonical(direct / "ES-DE/gamelists"));
    EXPECT_EQ(seen, (std::vector<std::string>{gamelists + "/gb", gamelists + "/nes"}));

    // A given media folder replaces the search.
    write_file(direct / "elsewhere/nes/covers/game.png", "png");
    // Index 1 is nes, because gb sorts first.
    documents = import_esde_library(direct / "ROMs", direct / "ES-DE", direct / "elsewhere", {});
    EXPECT_EQ(documents.at(1).media_sources.at("game.zip\ncover"), fs::canonical(direct / "elsewhere/nes"));

    // One broken gamelist fails the whole import; each system was reported once, up to it.
    write_file(direct / "ROMs/snes/game.zip", "rom");
    // The closing tag </pat> does not match <path>. It stands on the third line of the text, the
    // number the message must give.
    write_file(direct / "ES-DE/gamelists/snes/gamelist.xml", "<gameList>\n<game>\n<path>a</pat>\n");
    // wii sorts after snes and would fail too, as it has no ROM folder. It is never reported, so
    // the import stops at the first failing system.
    write_file(direct / "ES-DE/gamelists/wii/gamelist.xml", gamelist("x.zip"));
    // Drops the two reports of the earlier import, which would otherwise precede the new ones.
    seen.clear();
    e = caught([&] {
        import_esde_library(direct / "ROMs", direct / "ES-DE", {}, [&](std::string const& f) { seen.push_back(f); });
    });
    EXPECT_EQ(e.code, "ESDE_XML");
    EXPECT_TRUE(std::string(e.what()).starts_with("ES-DE XML 第 3 行：")) << e.what();
    EXPECT_EQ(seen, (std::vector<std::string>{gamelists + "/gb", gamelists + "/nes", gamelists + "/snes"}));
    // With both faulty systems gone the import would succeed again, so the exception below can
    // only come from the callback.
    fs::remove_all(direct / "ES-DE/gamelists/snes");
    fs::remove_all(direct / "ES-DE/gamelists/wii");

    // A progress callback that throws ends the import.
    EXPECT_THROW(import_esde_library(direct / "ROMs", direct / "ES-DE", {},
                                     [](std::string const&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
}

} // namespace
} // namespace vorn
