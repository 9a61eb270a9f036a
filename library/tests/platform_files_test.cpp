/*
 * Builds a temporary platform folder with twenty games, each in a different file or media state,
 * and checks PlatformFiles against the core functions. Expected values are not written down: both
 * sides run on the same disk state and their results are compared, thrown errors included. One
 * PlatformFiles object serves the whole loop, so later games are asked after earlier ones, and the
 * order of the table is part of the test.
 */
#include "library/platform_files.hpp"

#include <gtest/gtest.h>

#include "core/dependencies.hpp"
#include "core/error.hpp"
#include "core/media.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// What a call returned, or the code of what it threw, as one comparable text.
template <typename F>
std::string outcome(F&& f) {
    try {
        auto const result = f();
        // Each item ends in a bar, so {"a", "b"} gives "ok:a|b|" and cannot pass for {"ab"}, which
        // gives "ok:ab|". An empty result is "ok:".
        std::string text = "ok:";
        for (auto const& item : result) {
            text += item + "|";
        }
        return text;
    } catch (Error const& e) {
        return "error:" + e.code;
    } catch (fs::filesystem_error const&) {
        // Only the kind of failure is kept, so differing messages or paths still compare equal.
        // Exceptions of other types leave this function and fail the test.
        return "filesystem_error";
    }
}

// The cached answers are those of the core's own functions, game by game, whatever state the
// files are in.
TEST(PlatformFiles, AnswersAsTheCoreDoes) {
    TempDir dir;
    TempDir outside;
    write_file(outside / "x.nes", "x");
    // The chain stops at the first link that cannot be made, and links is then false for all the
    // games that need one.
    bool const links = testing::make_folder_link(outside.path(), dir / "linked") &&
                       testing::make_file_link(outside / "x.nes", dir / "roms/link.nes") &&
                       testing::make_folder_link(outside.path(), dir / "roms/folder link");
    struct Game {
        char const* name;
        char const* file;
        char const* extra;
    } const games[] = {
        {"Plain", "roms/plain.nes", ""},
        {"Missing", "roms/missing.nes", ""},
        {"Folder", "roms/folder", ""},
        {"Below a file", "roms/plain.nes/x.nes", ""},
        {"Missing folder", "nowhere/x.nes", ""},
        {"Linked folder", "linked/x.nes", ""},
        {"Linked file", "roms/link.nes", ""},
        {"Cue", "roms/disc.cue", ""},
        {"Missing cue", "roms/gone.cue", ""},
        {"Default", "roms/stem.nes", ""},
        {"By stem", "roms/bystem.nes", ""},
        {"Explicit missing", "roms/p1.nes", "cover = \"art/none.png\"\n"},
        {"Explicit folder", "roms/p2.nes", "video = \"art\"\n"},
        {"No media", "roms/p3.nes", ""},
        {"Bad name <>", "roms/p4.nes", ""},
        {"CON", "roms/p5.nes", ""},
        // Asked after the folder roms was listed: answered from the listing where it holds the
        // very name, by the entry itself where not.
        {"Other case", "roms/upper.nes", ""},
        {"Folder link", "roms/folder link", ""},
        {"Linked cover", "roms/p7.nes", "cover = \"roms/link.nes\"\n"},
        {"Listed cover", "roms/p6.nes", "cover = \"roms/p1.nes\"\nvideo = \"roms/folder\"\n"},
    };
    // These are positions in the table above, counted from 0: 5 is "Linked folder", 18 is "Linked
    // cover". Inserting or moving a row means changing them.
    auto const needs_links = [](std::size_t i) { return i == 5 || i == 6 || i == 17 || i == 18; };
    std::string text = "platform = \"P\"\n";
    for (Game const& g : games) {
        // The extra keys come last, while the game's own table is still open, so they belong to
        // that game.
        text += "[[games]]\nname = " + toml_quote(g.name) + "\nfile = " + toml_quote(g.file) + "\n" + g.extra;
    }
    write_file(dir / config_file_name, text);
    for (char const* name : {"plain", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}) {
        write_file(dir / "roms" / (std::string(name) + ".nes"), "p");
    }
    // The game asks for upper.nes, so whether it is found depends on the file system's case rules;
    // the comparison holds either way.
    write_file(dir / "roms/Upper.nes", "u");
    fs::create_directories(dir / "roms/folder");
    write_file(dir / "roms/disc.cue", "FILE \"t1.bin\" BINARY\nFILE \"sub/t2.bin\" BINARY\n");
    write_file(dir / "roms/t1.bin", "1");
    write_file(dir / "roms/sub/t2.bin", "2");
    write_file(dir / "media/Default/cover.jpg", "c");
    write_file(dir / "media/Default/video.webm", "v");
    write_file(dir / "media/bystem/video.avi", "v");
    write_file(dir / "media/Bad name __/cover.png", "c");
    fs::create_directories(dir / "art");
    Document const doc = load_platform(dir.path());

    PlatformFiles files(doc.root);
    for (std::size_t i = 0; i < std::size(games); ++i) {
        SCOPED_TRACE(games[i].name);
        if (!links && needs_links(i)) {
            continue;
        }
        std::string const file = games[i].file;
        // outcome walks over a range, so the single path is wrapped in a vector; a bare string
        // would be split into characters.
        EXPECT_EQ(outcome([&] { return std::vector{generic_utf8(files.resolve(file, false))}; }),
                  outcome([&] { return std::vector{generic_utf8(resolve_in_root(doc.root, file, false))}; }));
        EXPECT_EQ(outcome([&] { return std::vector{generic_utf8(files.resolve(file, true))}; }),
                  outcome([&] { return std::vector{generic_utf8(resolve_in_root(doc.root, file, true))}; }));
        for (bool keep : {false, true}) {
            // Both flags start equal and carry over from the dependencies calls into the
            // game_files calls, for the two sides alike.
            bool ours_flag = false;
            bool core_flag = false;
            EXPECT_EQ(outcome([&] { return files.dependencies(file, keep, &ours_flag); }),
                      outcome([&] { return collect_dependencies(doc.root, file, keep, &core_flag); }));
            EXPECT_EQ(ours_flag, core_flag);
            EXPECT_EQ(outcome([&] { return files.game_files(doc, i, keep, &ours_flag); }),
                      outcome([&] { return game_files(doc, i, keep, &core_flag); }));
            EXPECT_EQ(ours_flag, core_flag);
        }
        // Media lookups run outside outcome, so an exception here fails the test, even for the
        // missing or badly named entries.
        auto const [cover, video] = files.media(doc, i);
        EXPECT_EQ(cover, media_path(doc, i, false));
        EXPECT_EQ(video, media_path(doc, i, true));
    }
}

} // namespace
} // namespace vorn
