/*
 * Checks that a package of games can be merged into an existing platform or imported as a new one,
 * and that a refused or interrupted attempt leaves the library as it was. Fixture puts a package
 * and a library side by side; a test loads the package, runs the operation with recording
 * callbacks, and then compares the report, the document and the folders. A loaded package is tied
 * to its configuration on disk, so a test that edits that file afterwards gets SOURCE_CHANGED.
 * Further tests refuse links on the path of an ES-DE source, throw from each callback in turn, and
 * create a folder just before the final rename.
 */
#include "library/package.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "core/document.hpp"
#include "core/error.hpp"
#include "core/os.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/source.hpp"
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

// The cover of One lies outside the media folder, so a merge has to rename it, and Two names no
// cover. The keys sort and launch belong to the platform and are treated differently from each
// other when a new platform is made.
constexpr char package_text[] = "platform = \"Snes\"\nsort = \"3\"\nlaunch = \"am start -n a/b\"\n\n"
                                "[[games]]\nname = \"One\"\nfile = \"one.sfc\"\ncover = \"art/one.png\"\n\n"
                                "[[games]]\nname = \"Two\"\nfile = \"two.sfc\"\n";

// The package and the library are siblings, so neither contains the other, which a merge would
// refuse. The library starts out empty, and some tests rely on that to show that nothing was left
// behind.
struct Fixture : testing::ImportRecorder {
    TempDir dir;
    // This path and the next are built from dir and so have to follow it in the declaration order.
    fs::path library = dir / "library";
    fs::path source = dir / "package";

    Fixture() {
        fs::create_directories(library);
        write_file(source / config_file_name, package_text);
        write_file(source / "one.sfc", "one");
        write_file(source / "two.sfc", "two");
        write_file(source / "art" / "one.png", "cover one");
    }
    // Each call reads the package again as it is now. A test that rewrites the configuration calls
    // this afterwards, unless it wants the merge to find the source changed.
    Document package() { return load_platform(source, Records::refuse); }
    // Each call writes the configuration again before loading it, so the target starts without
    // games whatever it recorded before.
    Document target() {
        write_file(library / "Snes" / config_file_name, "platform = \"Snes\"\ngames = []\n");
        return load_platform(library / "Snes");
    }
};

TEST(MergePackage, MergesAndAppendsTheWarningsAfterTheNotes) {
    Fixture f;
    Document package = f.package();
    package.warnings = {"converted note"};
    // No game in the package's configuration names this ROM. It is neither added, as the count
    // stays at 2, nor mentioned in the notes, which hold just the package's own warning.
    write_file(f.source / "three.sfc", "three");
    Document target = f.target();
    MergeReport const report = merge_package(target, package, {}, nullptr, f.chooser, f.progress, true, nullptr);
    EXPECT_EQ(report.added, 2u);
    EXPECT_EQ(report.notes, (std::vector<std::string>{"converted note"}));
    EXPECT_EQ(read_file(f.library / "Snes" / "one.sfc"), "one");
    // The cover changes its place and name on the way, from art/one.png to the folder of its game
    // under media.
    EXPECT_EQ(read_file(f.library / "Snes" / "media" / "One" / "cover.png"), "cover one");
    // The package sets launch once for its platform. In a merge the value goes to the game itself,
    // where it cannot affect games that the target already has.
    EXPECT_EQ(string_field(*game_table(target, 0), "launch"), "am start -n a/b");
    EXPECT_EQ(read_file(f.library / "Snes" / config_file_name), target.text);
}

TEST(MergePackage, FoldersThatContainEachOtherAreRefusedBeforeAnyFile) {
    Fixture f;
    Document const package = f.package();
    // The folders used as targets below need a configuration of their own to be loaded as
    // platforms.
    write_file(f.source / "sub" / config_file_name, "platform = \"Sub\"\ngames = []\n");
    write_file(f.dir / config_file_name, "platform = \"Top\"\ngames = []\n");
    // These are the three ways to overlap: the target is the package, lies inside it, or contains
    // it.
    for (fs::path const& folder : std::vector<fs::path>{f.source, f.source / "sub", f.dir.path()}) {
        SCOPED_TRACE(generic_utf8(folder));
        Document target = load_platform(folder);
        std::string const before = target.text;
        Error const error = caught([&] { merge_package(target, package, {}, nullptr, f.chooser, {}, true, nullptr); });
        EXPECT_EQ(error.code, "IMPORT_OVERLAP");
        EXPECT_EQ(std::string(error.what()), "来源包与目标平台不能互相包含");
        EXPECT_EQ(target.text, before);
    }
    // Checked on disk as well, because an unchanged text alone would not show that a ROM had
    // already been copied.
    EXPECT_FALSE(fs::exists(f.source / "sub" / "one.sfc"));

    // Media outside the package that lie inside the target.
    Document target = f.target();
    Document outside = f.package();
    // The key is the game's ROM, a line break and the name of the field. The package folder itself
    // does not overlap with the target here, so the different message shows that the place of the
    // media is checked on its own.
    outside.media_sources["one.sfc\ncover"] = fs::canonical(f.library / "Snes");
    EXPECT_EQ(
        std::string(caught([&] { merge_package(target, outside, {}, nullptr, f.chooser, {}, true, nullptr); }).what()),
        "来源媒体与目标平台不能互相包含");
}

TEST(MergePackage, AnInvalidPackageOrAChangedSourceFails) {
    Fixture f;
    Document target = f.target();
    Document broken = f.package();
    // The table is changed in memory only. The files are still those of a good package, so the
    // error must come from the check of the document.
    broken.table.insert_or_assign("games", "not a list");
    EXPECT_EQ(caught([&] { merge_package(target, broken, {}, nullptr, f.chooser, {}, true, nullptr); }).code,
              "FIELD_TYPE");

    Document const package = f.package();
    // A trailing comment changes no game and no value, yet it is enough to refuse the merge: the
    // text is what counts, not what it parses to.
    write_file(f.source / config_file_name, std::string(package_text) + "# edited\n");
    Error const changed = caught([&] { merge_package(target, package, {}, nullptr, f.chooser, {}, true, nullptr); });
    EXPECT_EQ(changed.code, "SOURCE_CHANGED");
    EXPECT_EQ(std::string(changed.what()), "来源配置已改变，请重新选择导入目录");
    EXPECT_FALSE(fs::exists(f.library / "Snes" / "one.sfc"));
}

TEST(MergePackage, TheSourceIsCheckedAgainBeforeTheLibraryChanges) {
    Fixture f;
    Document target = f.target();
    Document const package = f.package();
    std::string const before = read_file(f.library / "Snes" / config_file_name);
    // The package's configuration is edited while its files are being copied.
    ProgressCallback const progress = [&](ImportProgress const& record) {
        // By the time the first file is reported done, the check at the start of the merge has
        // passed. Only a second check, made before the configuration is saved, can notice this
        // edit.
        if (record.stage == 1 && record.files_done == 1) {
            write_file(f.source / config_file_name, std::string(package_text) + "# edited\n");
        }
    };
    EXPECT_EQ(caught([&] { merge_package(target, package, {}, nullptr, f.chooser, progress, true, nullptr); }).code,
              "SOURCE_CHANGED");
    EXPECT_EQ(read_file(f.library / "Snes" / config_file_name), before);
    // One entry means that the configuration is alone in the folder again, with neither copied
    // files nor a work folder beside it.
    EXPECT_EQ(testing::tree_picture(f.library / "Snes").size(), 1u);
}

// An ES-DE installation in dir: ROMs/nes/game.zip, its gamelist under ES-DE/gamelists/nes and its
// cover under ES-DE/downloaded_media/nes, outside the package's platform folder.
Document esde_package(fs::path const& dir) {
    std::string const gamelist = "<?xml version=\"1.0\"?>\n<gameList>\n  <game>\n    <path>./game.zip</path>\n"
                                 "    <name>Game</name>\n  </game>\n</gameList>\n";
    // The files are written just once for a folder, so a second call would read the installation
    // as it then stands and not undo changes made to it.
    if (!fs::exists(dir / "ROMs")) {
        write_file(dir / "ROMs" / "nes" / "game.zip", "esde rom");
        write_file(dir / "ES-DE" / "gamelists" / "nes" / "gamelist.xml", gamelist);
        write_file(dir / "ES-DE" / "downloaded_media" / "nes" / "covers" / "game.png", "esde cover");
    }
    std::vector<Document> documents = import_esde_library(dir / "ROMs", dir / "ES-DE", {}, {});
    EXPECT_EQ(documents.size(), 1u);
    // EXPECT does not stop the function, so at() is what ends the test with an exception if no
    // platform was found. The document is moved out of the vector, which is about to go away.
    return std::move(documents.at(0));
}

TEST(MergePackage, AnEsdePackageBringsItsOutsideMediaAndIsCheckedForChanges) {
    {
        Fixture f;
        Document const package = esde_package(f.dir.path());
        ASSERT_EQ(package.format, "ES-DE");
        // Without media from outside the package folder, the checks on the copied cover would not
        // test what they are meant to.
        ASSERT_FALSE(package.media_sources.empty());
        // The target is called Snes and the package comes from the folder nes. The merge goes into
        // the platform it is given, whatever the names.
        Document target = f.target();
        MergeReport const report = merge_package(target, package, {}, nullptr, f.chooser, f.progress, true, nullptr);
        EXPECT_EQ(report.added, 1u);
        EXPECT_EQ(read_file(f.library / "Snes" / "game.zip"), "esde rom");
        EXPECT_EQ(string_field(*game_table(target, 0), "cover"), "media/Game/cover.png");
        EXPECT_EQ(read_file(f.library / "Snes" / "media" / "Game" / "cover.png"), "esde cover");
        // The cover now lies inside the platform and is named by a relative path, so the target
        // keeps no reference to the ES-DE folders.
        EXPECT_TRUE(target.media_sources.empty());
        EXPECT_EQ(read_file(f.library / "Snes" / config_file_name), target.text);
    }
    // What changed since the package was read: the gamelist's text, its folder or the media folder
    // (now links to copies), each caught before anything in the target changes.
    struct Case {
        char const* what;
        std::function<bool(fs::path const&)> change;
        char const* code;
        char const* message; // the start of it
    };
    // Each change that puts a link in place of an entry puts the entry back where links cannot be
    // made, and reports whether it changed anything.
    auto relink = [](fs::path const& folder) {
        // The folder nes becomes nes.real and nes becomes a link to it. Every file can still be
        // read with the same bytes, so the link itself is all there is to notice.
        fs::path const moved = folder.parent_path() / (generic_utf8(folder.filename()) + ".real");
        fs::rename(folder, moved);
        if (testing::make_folder_link(moved, folder)) {
            return true;
        }
        fs::rename(moved, folder);
        return false;
    };
    std::vector<Case> const cases{
        {"gamelist edited",
         [](fs::path const& dir) {
             // An XML comment leaves the list of games as it was, but the file's text differs from
             // what was read.
             std::ofstream(dir / "ES-DE" / "gamelists" / "nes" / "gamelist.xml", std::ios::app) << "<!-- x -->\n";
             return true;
         },
         "SOURCE_CHANGED", "来源配置已改变，请重新选择导入目录"},
        {"gamelist folder became a link",
         [&](fs::path const& dir) { return relink(dir / "ES-DE" / "gamelists" / "nes"); }, "PATH_LINK",
         "ES-DE 来源目录已变为链接："},
        {"media folder became a link",
         [&](fs::path const& dir) { return relink(dir / "ES-DE" / "downloaded_media" / "nes"); }, "PATH_LINK",
         "ES-DE 来源目录已变为链接："},
        {"gamelist became a link",
         [](fs::path const& dir) {
             // The file moves to the top of the test's folder and a link takes its place. Its
             // folder stays a real one, which sets this case apart from the two before it.
             fs::path const xml = dir / "ES-DE" / "gamelists" / "nes" / "gamelist.xml";
             fs::rename(xml, dir / "gamelist.xml");
             if (testing::make_file_link(dir / "gamelist.xml", xml)) {
                 return true;
             }
             fs::rename(dir / "gamelist.xml", xml);
             return false;
         },
         "PATH_LINK", "ES-DE 来源 XML 已变为链接"},
    };
    for (Case const& c : cases) {
        // Each change is made at two moments: before the merge, where the first check must see it,
        // and after the first copied file, where only the check before saving can.
        for (bool const during : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (during ? " during the copy" : " before the merge"));
            Fixture f;
            Document const package = esde_package(f.dir.path());
            Document target = f.target();
            std::string const before = target.text;
            bool changed = false;
            if (!during) {
                changed = c.change(f.dir.path());
            }
            ProgressCallback const progress = [&](ImportProgress const& record) {
                // The flag makes sure that the change is made once, since more than one report may
                // match the stage and the count. A second relink would wrap the link in another
                // one.
                if (during && record.stage == 1 && record.files_done == 1 && !changed) {
                    changed = c.change(f.dir.path());
                }
            };
            Error const error =
                caught([&] { merge_package(target, package, {}, nullptr, f.chooser, progress, true, nullptr); });
            // The link cases may not be possible on this system and are then passed over. Editing
            // the gamelist needs no links, so if that case ends up here, the awaited report never
            // came and the test must fail.
            if (!changed) {
                EXPECT_NE(std::string(c.code), "SOURCE_CHANGED") << "the change was never made";
                continue; // no links on this system
            }
            EXPECT_EQ(error.code, c.code);
            // Some of these messages go on with the path of the folder, which differs from run to
            // run, so only the start is compared.
            EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << error.what();
            EXPECT_EQ(target.text, before);
            // The folder must hold the configuration with its old text and nothing else. That also
            // rules out files copied before a change that came in the middle of the merge.
            EXPECT_EQ(testing::tree_picture(f.library / "Snes"),
                      (std::map<std::string, std::string>{{config_file_name, before}}));
        }
    }
}

// A package may name files that another system holds but Windows cannot. In every package format,
// whichever file of a game carries the name (its ROM, a track its disc list names, its cover, whose
// name in the library takes the source's extension), the import fails naming it before any file
// reaches the library, and a new platform leaves nothing behind.
TEST(MergePackage, NamesWindowsCannotHoldAreRefusedBeforeAnythingIsCopied) {
    auto toml_text = [](std::string const& text) {
        std::string quoted = "\"";
        for (char const c : text) {
            if (c == '"' || c == '\\') {
                quoted += '\\';
                // The cast matters where char is signed: a byte from 0x80 up would be negative
                // there, compare as less than 0x20, and be escaped as if it were a control
                // character.
                quoted += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // Room for the backslash, the u, four digits and the closing null, seven in all.
                // The value is below 0x20, so four digits always suffice.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
        return quoted + "\"";
    };
    auto xml_text = [](std::string const& text) {
        std::string escaped;
        for (char const c : text) {
            switch (c) {
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '&': escaped += "&amp;"; break;
            default: escaped += c;
            }
        }
        return escaped;
    };
    // Where the system cannot make a file of that name (Windows), the package names it all the same.
    auto try_write = [](fs::path const& file, std::string const& bytes) {
        // Errors are ignored on purpose here, and a stream that could not open its file drops what
        // is written to it. A name that cannot be made leaves the disk without that file and does
        // not end the test.
        std::error_code ignored;
        fs::create_directories(file.parent_path(), ignored);
        std::ofstream(file, std::ios::binary) << bytes;
    };
    // The package folder, holding a good game and the game "Bad" whose ROM is `rom`; each format
    // returns the package platform.
    struct Format {
        char const* what;
        // Called when dir/package already holds good.nes and, where the system allows it, the bad
        // file. It adds what the format needs to name both games and returns the package as
        // loaded.
        std::function<Document(fs::path const& dir, std::string const& rom)> make;
    };
    // The first four formats name the ROM in text, so the name reaches the reader even if the file
    // could not be made. The ROM folder has no text and ignores the argument, so there the name
    // can come only from a file on disk.
    std::vector<Format> const formats{
        {"own format",
         [&](fs::path const& dir, std::string const& rom) {
             write_file(dir / "package" / config_file_name,
                        "platform = \"Nes\"\n[[games]]\nname = \"Good\"\nfile = \"good.nes\"\n"
                        "[[games]]\nname = \"Bad\"\nfile = " +
                            toml_text(rom) + "\n");
             return load_platform(dir / "package", Records::refuse);
         }},
        {"Pegasus",
         [&](fs::path const& dir, std::string const& rom) {
             // The name is written as it is, without quoting, so what the reader makes of blanks
             // at its end depends on the format.
             write_file(dir / "package" / "metadata.pegasus.txt",
                        "collection: Nes\n\ngame: Good\nfile: good.nes\n\ngame: Bad\nfile: " + rom + "\n");
             return load_platform(dir / "package", Records::refuse);
         }},
        {"ES-DE gamelist",
         [&](fs::path const& dir, std::string const& rom) {
             write_file(dir / "package" / "gamelist.xml", "<?xml version=\"1.0\"?>\n<gameList>\n"
                                                          "  <game><path>./good.nes</path><name>Good</name></game>\n"
                                                          "  <game><path>./" +
                                                              xml_text(rom) +
                                                              "</path><name>Bad</name></game>\n</gameList>\n");
             return load_platform(dir / "package", Records::refuse);
         }},
        {"ES-DE data folders",
         [&](fs::path const& dir, std::string const& rom) {
             fs::create_directories(dir / "ROMs");
             // In this layout the ROMs lie apart from the gamelists, so the prepared folder is
             // moved into place as the system nes, along with the files already in it.
             fs::rename(dir / "package", dir / "ROMs" / "nes");
             write_file(dir / "ES-DE" / "gamelists" / "nes" / "gamelist.xml",
                        "<?xml version=\"1.0\"?>\n<gameList>\n"
                        "  <game><path>./good.nes</path><name>Good</name></game>\n"
                        "  <game><path>./" +
                            xml_text(rom) + "</path><name>Bad</name></game>\n</gameList>\n");
             std::vector<Document> documents = import_esde_library(dir / "ROMs", dir / "ES-DE", {}, {});
             EXPECT_EQ(documents.size(), 1u);
             return std::move(documents.at(0));
         }},
        {"ROM folder",
         [&](fs::path const& dir, std::string const&) { return load_platform(dir / "package", Records::refuse); }},
    };
    struct Case {
        // Serves as the file to create, as the path to write into the package, and as the text
        // that the loaded game must still carry to count.
        std::string rom;
        char const* message; // null: "Windows 无法保存这个文件名：" + the ROM's name
    };
    // Names ending in a dot or a blank and names with a character reserved by Windows get the
    // common message, and so does a folder that ends in a dot, as in sub./q.nes. The last two have
    // messages of their own, because the colon and the control character already make the path
    // invalid.
    std::vector<Case> const cases{
        {"a.nes.", nullptr},
        {"b.nes ", nullptr},
        {"e|f.nes", nullptr},
        {"g\"h.nes", nullptr},
        {"i?j.nes", nullptr},
        {"k*l.nes", nullptr},
        {"m<n.nes", nullptr},
        {"o>p.nes", nullptr},
        {"sub./q.nes", nullptr},
        {"q:r.nes", "需要包内相对路径：q:r.nes"},
        {"c\x01d.nes", "路径包含控制字符"},
    };
    // Counts refusals both while the package is read and while it is merged, so that the test
    // cannot pass by skipping every case.
    std::size_t refused = 0;
    for (Format const& format : formats) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(format.what) + ": " + c.rom);
            TempDir dir;
            write_file(dir / "package" / "good.nes", "good");
            try_write(dir / "package" / utf8_path(c.rom), "bad");
            Document package;
            // Without an exception, caught returns an error with the code NO_ERROR, which is how a
            // package that could be read is told apart below.
            Error const unread = caught([&] { package = format.make(dir.path(), c.rom); });
            if (unread.code != "NO_ERROR") {
                // Refused as the package is read (the path, or the name a scan makes of it), which is
                // earlier still.
                EXPECT_TRUE(unread.code == "PATH_INVALID" || unread.code == "FIELD_VALUE") << unread.code;
                ++refused;
                continue;
            }
            bool named = false;
            // The comparison is exact. A name that lost its last blank on the way is a different,
            // harmless name, and such a package has nothing to refuse.
            for (std::size_t i = 0; i < game_count(package); ++i) {
                named = named || string_field(*game_table(package, i), "file") == c.rom;
            }
            if (!named) {
                // Formats that cannot carry the name (Pegasus trims blanks, a scan takes only ROM
                // extensions and only files that exist) bring nothing in; the own format carries all.
                EXPECT_STRNE(format.what, "own format");
                continue;
            }
            ++refused;
            fs::path const library = dir / "library";
            write_file(library / "Nes" / config_file_name, "platform = \"Nes\"\ngames = []\n");
            Document target = load_platform(library / "Nes");
            std::string const before = target.text;
            // No chooser and no progress callback are given. The refusal must not depend on anyone
            // being asked.
            Error const error = caught([&] { merge_package(target, package, {}, nullptr, {}, {}, true, nullptr); });
            EXPECT_EQ(error.code, "PATH_INVALID");
            EXPECT_EQ(std::string(error.what()),
                      c.message ? std::string(c.message) : "Windows 无法保存这个文件名：" + c.rom);
            EXPECT_EQ(target.text, before);
            EXPECT_EQ(testing::tree_picture(library / "Nes"),
                      (std::map<std::string, std::string>{{config_file_name, before}}));

            // The same package is now imported as a new platform. The folder Nes has to go first,
            // or the call would fail because the target exists and never come to the name.
            fs::remove_all(library / "Nes");
            MergeReport report;
            EXPECT_EQ(caught([&] { import_platform(library, package, report, {}, nullptr, {}, {}, true); }).code,
                      "PATH_INVALID");
            // Neither the new platform nor a work folder may be left, so the library is as empty
            // as before the call.
            EXPECT_TRUE(fs::is_empty(library));
        }
    }
    // There are eleven names, and the own format must carry each of them, so it alone accounts for
    // this many refusals. How many the other formats add depends on the system.
    EXPECT_GE(refused, 11u);

    // The other files of a game: a track that its disc list names, and a cover whose name in the
    // library ends in the source's extension, here a lone ".".
    struct Other {
        char const* what;
        char const* game; // the game's keys beside its name
        std::map<std::string, std::string> files;
        // The track is reported under its name in the package. The cover is reported under the
        // name that it would get in the library, since that is the one that cannot be held:
        // art/cover.png. has a lone dot as its extension, which gives media/Good/cover. as the
        // target.
        char const* refused;
    };
    std::vector<Other> const others{
        {"track of a disc list",
         "file = \"disc.cue\"\n",
         {{"disc.cue", "FILE \"track.bin.\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"},
          {"track.bin.", "track"}},
         "track.bin."},
        {"cover",
         "file = \"good.nes\"\ncover = \"art/cover.png.\"\n",
         {{"art/cover.png.", "cover"}},
         "media/Good/cover."},
    };
    for (Other const& other : others) {
        SCOPED_TRACE(other.what);
        TempDir dir;
        write_file(dir / "package" / "good.nes", "good");
        // These may fail to be written, like the names above. The package names them in either
        // case.
        for (auto const& [name, bytes] : other.files) {
            try_write(dir / "package" / utf8_path(name), bytes);
        }
        // The good game First stands ahead of the bad one. A merge that checked names game by game
        // while copying would already have brought first.nes into the library, and the check of
        // the folder would show it.
        write_file(dir / "package" / config_file_name,
                   std::string("platform = \"Nes\"\n[[games]]\nname = \"First\"\nfile = \"first.nes\"\n"
                               "[[games]]\nname = \"Good\"\n") +
                       other.game);
        write_file(dir / "package" / "first.nes", "first");
        Document const package = load_platform(dir / "package", Records::refuse);
        write_file(dir / "library" / "Nes" / config_file_name, "platform = \"Nes\"\ngames = []\n");
        Document target = load_platform(dir / "library" / "Nes");
        std::string const before = target.text;
        Error const error = caught([&] { merge_package(target, package, {}, nullptr, {}, {}, true, nullptr); });
        EXPECT_EQ(error.code, "PATH_INVALID");
        EXPECT_EQ(std::string(error.what()), std::string("Windows 无法保存这个文件名：") + other.refused);
        EXPECT_EQ(testing::tree_picture(dir / "library" / "Nes"),
                  (std::map<std::string, std::string>{{config_file_name, before}}));
    }
}

// Merging into a platform that already has some of the package's games: whatever a callback
// throws at whatever call, the target is exactly as before, or (only the final report is left)
// completely merged.
TEST(MergePackage, SurvivesAnExceptionFromAnyCallbackAtAnyCall) {
    // The round for each callback ends when a run gets through without reaching the call that
    // throws. That run then confirms the expected counts, one game replaced and one added.
    for (int const which : {0, 1, 2}) { // progress, text progress, conflict
        bool completed = false;
        for (int call = 1; !completed && call < 200; ++call) {
            SCOPED_TRACE("callback " + std::to_string(which) + " call " + std::to_string(call));
            Fixture f;
            // The target already has One with its ROM, and a cover that lies in the default place
            // but is not named in the configuration. Bringing in One therefore meets existing
            // files, while Two is new.
            write_file(f.library / "Snes" / config_file_name,
                       "platform = \"Snes\"\n\n[[games]]\nname = \"One\"\nfile = \"one.sfc\"\n");
            write_file(f.library / "Snes" / "one.sfc", "old one");
            write_file(f.library / "Snes" / "media" / "One" / "cover.png", "old cover");
            Document target = load_platform(f.library / "Snes");
            std::string const loaded = target.text;
            Document const package = f.package();
            auto const before = testing::picture_tree(f.library / "Snes");
            int calls = 0;
            auto maybe_throw = [&](int kind) {
                if (kind == which && ++calls == call) {
                    // Differs from the errors that the merge raises itself, as only this type is
                    // caught below. Any other exception ends the test as a failure.
                    throw std::logic_error("callback failed");
                }
            };
            try {
                MergeReport const report = merge_package(
                    target, package, [&](std::string const&) { maybe_throw(1); }, nullptr,
                    [&](ImportConflict const&) {
                        maybe_throw(2);
                        return ConflictChoice::replace;
                    },
                    [&](ImportProgress const&) { maybe_throw(0); }, true, nullptr);
                completed = true;
                EXPECT_EQ(report.replaced, 1u);
                EXPECT_EQ(report.added, 1u);
            } catch (std::logic_error const&) {
                auto const now = testing::picture_tree(f.library / "Snes");
                // The configuration on disk tells the two permitted states apart. With the old
                // text, the tree must equal the one recorded before, including the ROM and cover
                // that were to be replaced. With new text, the replaced files must have their new
                // content and the work folder must be gone.
                if (now.at(config_file_name).content == loaded) {
                    testing::expect_same_tree(before, now);
                    EXPECT_EQ(target.text, loaded);
                } else {
                    EXPECT_EQ(target.text, now.at(config_file_name).content);
                    EXPECT_EQ(read_file(f.library / "Snes" / "one.sfc"), "one");
                    EXPECT_EQ(read_file(f.library / "Snes" / "media" / "One" / "cover.png"), "cover one");
                    EXPECT_TRUE(testing::work_folders(now, {".morvesk-import-"}).empty());
                }
            }
        }
        EXPECT_TRUE(completed);
    }
}

TEST(RequireEsdeFolderNotLink, RefusesALinkAnywhereOnThePath) {
    TempDir dir;
    fs::create_directories(dir / "real" / "gamelists" / "snes");
    EXPECT_NO_THROW(require_esde_folder_not_link(dir / "real" / "gamelists" / "snes"));
    // Parts of the path that do not exist are no links, so they pass. This function does not
    // report missing folders.
    EXPECT_NO_THROW(require_esde_folder_not_link(dir / "real" / "missing" / "deeper"));
    if (!testing::make_folder_link(dir / "real", dir / "linked")) {
        GTEST_SKIP() << "no links here";
    }
    // The link is in the middle of the path and the folders below it are real ones. The message
    // names the part that is the link and not the whole path that was asked about.
    Error const error = caught([&] { require_esde_folder_not_link(dir / "linked" / "gamelists" / "snes"); });
    EXPECT_EQ(error.code, "PATH_LINK");
    EXPECT_EQ(std::string(error.what()), "ES-DE 来源目录已变为链接：" + generic_utf8(dir / "linked"));

    // An ES-DE package whose gamelist folder became a link.
    Document package;
    package.format = "ES-DE";
    package.root = dir / "real";
    package.source_path = dir / "linked" / "gamelists" / "snes" / "gamelist.xml";
    // There is no gamelist.xml in that folder, so PATH_LINK also shows that the folders are
    // checked before the file is read.
    EXPECT_EQ(caught([&] { check_esde_source(package); }).code, "PATH_LINK");
    // The folder is a real one from here on, so that the link is the XML file itself, which has a
    // message of its own.
    write_file(dir / "real" / "gamelist.xml", "<gameList/>");
    fs::create_symlink(dir / "real" / "gamelist.xml", dir / "real" / "link.xml");
    package.source_path = dir / "real" / "link.xml";
    EXPECT_EQ(std::string(caught([&] { check_esde_source(package); }).what()), "ES-DE 来源 XML 已变为链接");
}

TEST(ImportPlatform, BuildsTheNewPlatformAndMovesItIntoPlace) {
    Fixture f;
    // The configuration names no cover for Two, and this file lies where the cover of a game with
    // that name is looked for. It must be brought along all the same. It is written before the
    // package is loaded.
    write_file(f.source / "media" / "Two" / "cover.png", "shared"); // Two's default cover
    Document const package = f.package();
    MergeReport report;
    std::vector<std::string> stages;
    ProgressCallback const progress = [&](ImportProgress const& record) {
        f.reports.push_back(record);
        // Nothing shows in the library before the last report.
        EXPECT_EQ(fs::exists(f.library / "Snes"), record.stage == 7);
    };
    Document const platform = import_platform(f.library, package, report, {}, nullptr, f.chooser, progress, true);
    // The returned root has its links resolved, so the expected path is built from the canonical
    // library folder. Comparing with f.library would fail where the temporary folder is reached
    // through a link.
    EXPECT_EQ(platform.root, fs::canonical(f.library) / "Snes");
    EXPECT_EQ(platform.source_path, platform.root / config_file_name);
    EXPECT_EQ(report.added, 2u);
    EXPECT_EQ(read_file(platform.root / config_file_name), platform.text);
    // Unlike in a merge, launch stays with the platform, which is new and has no other games. The
    // sort key of the package is not taken over.
    EXPECT_EQ(string_field(platform.table, "launch"), "am start -n a/b");
    EXPECT_FALSE(platform.table.contains("sort"));
    EXPECT_EQ(read_file(platform.root / "two.sfc"), "two");
    EXPECT_EQ(read_file(platform.root / "media" / "Two" / "cover.png"), "shared");
    // Exactly one stage 7, at the end, with the counters of the report before it.
    ASSERT_GE(f.reports.size(), 2u);
    EXPECT_EQ(std::count_if(f.reports.begin(), f.reports.end(), [](auto const& r) { return r.stage == 7; }), 1);
    EXPECT_EQ(f.reports.back().stage, 7);
    // The last report adds no progress of its own. It repeats the file count of the report before
    // it, which already included all the work.
    EXPECT_EQ(f.reports.back().files_done, f.reports[f.reports.size() - 2].files_done);
    EXPECT_EQ(f.reports.back().games_done, 2u);
    // The library holds the new platform and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.library), fs::directory_iterator()), 1);
    // Loading the platform from its final place gives the same text as the returned document, so
    // the caller can go on using that one.
    EXPECT_EQ(load_platform(platform.root).text, platform.text);
}

TEST(ImportPlatform, ConflictsNameTheFinalFolder) {
    Fixture f;
    // The two games have the same name and so the same media folder. Both covers are bound for
    // media/Same/cover.png, although their sources and ROMs differ.
    write_file(f.source / config_file_name,
               "platform = \"Snes\"\n\n"
               "[[games]]\nname = \"Same\"\nfile = \"one.sfc\"\ncover = \"art/one.png\"\n\n"
               "[[games]]\nname = \"Same\"\nfile = \"two.sfc\"\ncover = \"art/two.png\"\n");
    write_file(f.source / "art" / "two.png", "cover two");
    Document const package = f.package();
    MergeReport report;
    Document const platform = import_platform(f.library, package, report, {}, nullptr, f.chooser, {}, true);
    ASSERT_EQ(f.questions.size(), 1u);
    // The files are being put together in a work folder when the question is asked. The question
    // must still name the place where the user will find the file.
    EXPECT_EQ(f.questions[0].target, fs::canonical(f.library) / "Snes" / "media" / "Same" / "cover.png");
    // Names the first game's cover, because the clash is between two files of the same import and
    // not with one that was in the library before.
    EXPECT_EQ(f.questions[0].earlier_source, fs::canonical(f.source) / "art" / "one.png");
    EXPECT_EQ(read_file(platform.root / "media" / "Same" / "cover.png"), "cover two");
}

TEST(ImportPlatform, RefusalsLeaveNoWorkFolder) {
    Fixture f;
    // An empty folder without a configuration is enough to refuse the import.
    fs::create_directories(f.library / "Snes");
    MergeReport report;
    Error const exists =
        caught([&] { import_platform(f.library, f.package(), report, {}, nullptr, f.chooser, {}, true); });
    EXPECT_EQ(exists.code, "TARGET_EXISTS");
    EXPECT_EQ(std::string(exists.what()), "同名平台目录已存在但未匹配到平台，请检查游戏库中的平台名称");
    // Has to go before the next cases, which would otherwise stop at the same error and never get
    // to the name.
    fs::remove(f.library / "Snes");
    Document nameless = f.package();
    nameless.table.erase("platform"); // as a converted package without a name can come
    EXPECT_EQ(caught([&] { import_platform(f.library, nameless, report, {}, nullptr, f.chooser, {}, true); }).code,
              "PLATFORM_NAME");
    // The slash would turn the platform's name into two folders, one inside the other, so it
    // cannot serve as the name of one.
    write_file(f.source / config_file_name, "platform = \"A/B\"\ngames = []\n");
    EXPECT_EQ(caught([&] { import_platform(f.library, f.package(), report, {}, nullptr, f.chooser, {}, true); }).code,
              "PLATFORM_NAME");
    // Covers all the refusals at once, as a work folder left by any of them would still be here.
    EXPECT_TRUE(fs::is_empty(f.library));
}

TEST(ImportPlatform, NothingImportedLeavesNothing) {
    Fixture f;
    // The configuration still names both ROMs. The package can be loaded without them, and the
    // games are then skipped during the import.
    fs::remove(f.source / "one.sfc");
    fs::remove(f.source / "two.sfc");
    MergeReport report;
    Document const platform = import_platform(f.library, f.package(), report, {}, nullptr, f.chooser, f.progress, true);
    // An empty root is how the caller learns that no platform was made. It is not an error, and
    // the final report still comes.
    EXPECT_TRUE(platform.root.empty());
    EXPECT_EQ(report.skipped, 2u);
    EXPECT_EQ(report.missing_sources, 2u);
    EXPECT_TRUE(fs::is_empty(f.library));
    EXPECT_EQ(f.reports.back().stage, 7);

    // A package without games becomes an empty platform.
    write_file(f.source / config_file_name, "platform = \"Empty\"\ngames = []\n");
    Document const empty = import_platform(f.library, f.package(), report, {}, nullptr, f.chooser, {}, true);
    // Having no games at all differs from having games of which none could be brought in. The
    // first makes a platform, and the second makes none.
    EXPECT_EQ(empty.root, fs::canonical(f.library) / "Empty");
    EXPECT_EQ(game_count(load_platform(empty.root)), 0u);
}

// The final rename never replaces: a folder of the platform's name that appears just before it,
// even an empty one, stays as it is.
TEST(ImportPlatform, AFolderThatAppearsJustBeforeTheRenameIsNotReplaced) {
    // Filled by a first import that runs undisturbed and counts its steps that change the disk.
    // The second import must make the same steps, which is why it starts from an equal fixture.
    std::uint64_t steps = 0;
    {
        Fixture f;
        MergeReport report;
        os::faults::Scope faults;
        import_platform(f.library, f.package(), report, {}, nullptr, f.chooser, {}, true);
        steps = os::faults::mutations();
    }
    Fixture f;
    Document const package = f.package();
    MergeReport report;
    // Begins after the package is loaded, so that the steps counted are those of the import. With
    // a total of 20, for example, the folder would appear before step 19, the rename, and step 20
    // would remove the work folder.
    os::faults::Scope faults;
    // The last two steps are the rename and the removal of the emptied work folder.
    os::faults::act_before(steps - 1, [&] { fs::create_directory(f.library / "Snes"); });
    Error const error = caught([&] { import_platform(f.library, package, report, {}, nullptr, f.chooser, {}, true); });
    // The code is the same as for a folder that was there from the start, but the message differs,
    // which shows that the early check had passed and the rename itself was refused.
    EXPECT_EQ(error.code, "TARGET_EXISTS");
    EXPECT_EQ(std::string(error.what()), "导入期间同名平台目录已被创建");
    EXPECT_TRUE(fs::is_empty(f.library / "Snes"));
    // The only entry is the folder that appeared. The work folder has been removed although the
    // rename failed.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.library), fs::directory_iterator()), 1);
    EXPECT_EQ(report.added, 2u); // filled as soon as the merge finished
}

// A failure removes the work folder without following a link inside it.
TEST(ImportPlatform, TheWorkFolderIsRemovedWithoutFollowingLinks) {
    Fixture f;
    TempDir outside;
    write_file(outside / "keep.txt", "keep");
    Document const package = f.package();
    MergeReport report;
    bool linked = false;
    ProgressCallback const progress = [&](ImportProgress const& record) {
        // At this stage the files are in the work folder and the platform is not yet in place, so
        // the one entry in the library is the work folder. The link is put inside it without
        // knowing its name.
        if (record.stage == 6) {
            for (fs::directory_entry const& entry : fs::directory_iterator(f.library)) {
                linked = testing::make_folder_link(outside.path(), entry.path() / "escape");
            }
            // Starts the removal while the link is in the folder. The exception must also reach
            // the caller with its own type.
            throw std::runtime_error("window closed");
        }
    };
    EXPECT_THROW(import_platform(f.library, package, report, {}, nullptr, f.chooser, progress, true),
                 std::runtime_error);
    EXPECT_TRUE(fs::is_empty(f.library));
    // A removal that went through the link would have deleted this file. Without a link there is
    // nothing to learn from it.
    if (linked) {
        EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
    }
}

// Whatever a callback throws at whatever call, the library is left without the new platform and
// without a work folder, unless the platform was already in place (only the final report follows).
TEST(ImportPlatform, SurvivesAnExceptionFromAnyCallbackAtAnyCall) {
    for (int const which : {0, 1, 2}) { // progress, text progress, conflict
        bool completed = false;
        for (int call = 1; !completed && call < 200; ++call) {
            SCOPED_TRACE("callback " + std::to_string(which) + " call " + std::to_string(call));
            Fixture f;
            // Both games are called One. The first names art/one.png as its cover and the second
            // names none, so this file in the default place clashes with the first cover and the
            // conflict callback has something to decide.
            write_file(f.source / "media" / "One" / "cover.png", "clash"); // One: cover named twice
            write_file(
                f.source / config_file_name,
                "platform = \"Snes\"\n\n[[games]]\nname = \"One\"\nfile = \"one.sfc\"\ncover = \"art/one.png\"\n\n"
                "[[games]]\nname = \"One\"\nfile = \"two.sfc\"\n");
            // Loaded only after the configuration was rewritten, as the import would otherwise
            // stop because its source had changed.
            Document const package = f.package();
            int calls = 0;
            auto maybe_throw = [&](int kind) {
                if (kind == which && ++calls == call) {
                    throw 7;
                }
            };
            MergeReport report;
            try {
                import_platform(
                    f.library, package, report, [&](std::string const&) { maybe_throw(1); }, nullptr,
                    [&](ImportConflict const&) {
                        maybe_throw(2);
                        return ConflictChoice::replace;
                    },
                    [&](ImportProgress const&) { maybe_throw(0); }, true);
                completed = true;
            } catch (int) {
                // An exception may leave the library empty, or with a single entry that is the
                // platform itself under its final name. Loading it and finding both games shows
                // that it was complete when it was moved into place.
                std::vector<fs::path> entries(fs::directory_iterator(f.library), fs::directory_iterator{});
                if (!entries.empty()) {
                    ASSERT_EQ(entries.size(), 1u);
                    EXPECT_EQ(entries[0].filename(), "Snes");
                    EXPECT_EQ(game_count(load_platform(entries[0])), 2u);
                }
            }
        }
        // Fails if every round threw, so the sweep is known to have gone past the last call of the
        // callback.
        EXPECT_TRUE(completed);
    }
}

} // namespace
} // namespace vorn
