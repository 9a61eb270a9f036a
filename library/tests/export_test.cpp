/*
 * Exercises export_games and ExportPlan::add against real folders in temporary directories. The
 * export tests build a small library, load it, export a selection of game indices, and then read
 * the result back with load_platform or compare the error code. They also look at what a refused
 * or failed export leaves behind: no target of its own and no work folder beside it. Failures in
 * the middle of an export are set up through os::faults, which counts the export's changing steps,
 * so the step numbers used here depend on the order in which the export works.
 */
#include "library/export.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::game;
using testing::read_file;
using testing::TempDir;
using testing::tree_picture;
using testing::write_file;

// The leading comment line is test data too: the first test checks that it survives the export.
// The files are written before the platform is loaded, so media on disk can be found during the
// load.
Document platform(fs::path const& root, std::string const& games, std::map<std::string, std::string> const& files) {
    return testing::loaded_platform(root, "# my library\nplatform = \"NES\"\n" + games, files);
}

// The entries of a folder's parent whose names begin with the export's work name.
std::size_t work_folders(fs::path const& parent) {
    std::size_t count = 0;
    // Only direct children are looked at, so callers pass the folder that holds the export target.
    for (fs::directory_entry const& entry : fs::directory_iterator(parent)) {
        count += generic_utf8(entry.path().filename()).starts_with(".morvesk-export-") ? 1 : 0;
    }
    return count;
}

// Selections refer to the order of these games: 0 Mario, 1 mario, 2 Zelda, 3 Link. Mario and mario
// differ only in case and their cue sheets share one track, Zelda's cover is on disk but not in
// the configuration, and Link's video has no extension. `source` must stay declared before `doc`,
// whose initializer writes into it.
struct Fixture {
    TempDir source;
    TempDir out;
    Document doc = platform(source.path(),
                            game("Mario", "roms/mario.cue", "cover = \"art/Mario.PNG\"\n# kept comment\n") +
                                game("mario", "roms/mario2.cue") + game("Zelda", "zelda.nes") +
                                game("Link", "link.nes", "video = \"clips/link\"\n"),
                            {{"roms/mario.cue", "FILE \"disc.bin\" BINARY\n"},
                             {"roms/mario2.cue", "FILE \"disc.bin\" BINARY\n"},
                             {"roms/disc.bin", "shared track"},
                             {"art/Mario.PNG", "png"},
                             {"zelda.nes", "z"},
                             {"media/Zelda/cover.jpg", "zc"},
                             {"link.nes", "l"},
                             {"clips/link", "video without extension"}});
};

TEST(ExportGames, CopiesFilesMediaAndTheSelectedConfiguration) {
    Fixture f;
    std::vector<std::string> reports;
    std::string const before = read_file(f.source / config_file_name);
    // Game 1 is selected before game 0 on purpose: checks and copies follow the selection, while
    // the exported configuration keeps the order of the source.
    export_games(
        f.doc, f.out / "export", {1, 0, 2, 3}, [&](std::string const& line) { reports.push_back(line); }, nullptr);

    auto const picture = tree_picture(f.out / "export");
    EXPECT_EQ(picture.at("roms/mario.cue"), "FILE \"disc.bin\" BINARY\n");
    // No game names disc.bin; it is exported because the cue sheets refer to it.
    EXPECT_EQ(picture.at("roms/disc.bin"), "shared track");
    // The new path is built from the game's name, the key and the extension in lower case, so
    // art/Mario.PNG becomes media/Mario/cover.png.
    EXPECT_EQ(picture.at("media/Mario/cover.png"), "png");
    EXPECT_EQ(picture.at("media/Zelda/cover.jpg"), "zc");
    // Without an extension the name is the bare key, with no trailing dot.
    EXPECT_EQ(picture.at("media/Link/video"), "video without extension");
    EXPECT_EQ(work_folders(f.out.path()), 0U);

    Document exported = load_platform(f.out / "export");
    ASSERT_EQ(game_count(exported), 4U);
    // The source's layout and comments survive; the media keys point into the new folders.
    EXPECT_TRUE(exported.text.starts_with("# my library\n"));
    EXPECT_NE(exported.text.find("# kept comment"), std::string::npos);
    EXPECT_EQ(string_field(*game_table(exported, 0), "cover"), "media/Mario/cover.png");
    // The game at index 1 has no media, and must not pick up the cover of the game whose name
    // differs only in case.
    EXPECT_FALSE(game_table(exported, 1)->contains("cover"));
    EXPECT_EQ(string_field(*game_table(exported, 2), "cover"), "media/Zelda/cover.jpg");
    EXPECT_EQ(string_field(*game_table(exported, 3), "video"), "media/Link/video");

    // The source is untouched.
    EXPECT_EQ(read_file(f.source / config_file_name), before);
    EXPECT_EQ(reports.front(), "检查 mario");
    // Eight files are copied: three ROM files and two cue sheets' worth of entries are counted
    // with the shared track once, plus three media files. Game 1 comes first with its cue sheet
    // and the track, which makes Mario's cover the third.
    EXPECT_NE(std::find(reports.begin(), reports.end(), "3 / 8  media/Mario/cover.png"), reports.end());
}

TEST(ExportGames, MediaFolderNamesDoNotDependOnTheSelection) {
    Fixture f;
    // Game 1 ("mario") takes "mario (2)" because game 0 holds the key first, selected or not.
    write_file(f.source / "media/mario/video.mp4", "mv");
    // The fixture's own document was loaded before the video existed, so the folder is loaded
    // again.
    Document doc = load_platform(f.source.path());
    export_games(doc, f.out / "export", {1}, {}, nullptr);
    Document exported = load_platform(f.out / "export");
    // Only one game was exported, so source game 1 is now at index 0, yet its folder keeps the
    // number it has in the full library.
    EXPECT_EQ(string_field(*game_table(exported, 0), "video"), "media/mario (2)/video.mp4");
}

TEST(ExportGames, RefusalsBeforeAnythingIsWritten) {
    Fixture f;
    // The parent of the inner target has to exist, otherwise the case would meet a missing parent
    // instead of the rule about the source.
    fs::create_directories(f.source / "sub");
    write_file(f.out / "file", "x");
    struct Case {
        char const* title;
        fs::path target;
        std::vector<std::uint64_t> selection;
        char const* code;
    } const cases[] = {
        {"empty selection", f.out / "a", {}, "NO_SELECTION"},
        {"target exists", f.out / "file", {0}, "TARGET_EXISTS"},
        {"inside the source", f.source / "sub/export", {0}, "TARGET_INSIDE_SOURCE"},
        {"the source itself", f.source.path(), {0}, "TARGET_EXISTS"},
        {"index twice", f.out / "a", {0, 0}, "SELECTION_INVALID"},
        {"index past the end", f.out / "a", {4}, "SELECTION_INVALID"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(caught([&] { export_games(f.doc, c.target, c.selection, {}, nullptr); }).code, c.code);
        // Three of the cases aim at this path; for the others it simply stays absent.
        EXPECT_FALSE(fs::exists(f.out / "a"));
        EXPECT_EQ(work_folders(f.out.path()), 0U);
    }
    // A missing parent is not created. The failure is a filesystem_error, so it is tested by type
    // and not by code.
    EXPECT_THROW(export_games(f.doc, f.out / "missing/parent/x", {0}, {}, nullptr), fs::filesystem_error);
}

TEST(ExportGames, DanglingLinkCountsAsTheTarget) {
    Fixture f;
    std::error_code error;
    // The link's destination does not exist, so a plain existence check, which follows links,
    // would report the target as free.
    fs::create_symlink(f.out / "nowhere", f.out / "export", error);
    if (error) {
        GTEST_SKIP() << "no links here";
    }
    EXPECT_EQ(caught([&] { export_games(f.doc, f.out / "export", {0}, {}, nullptr); }).code, "TARGET_EXISTS");
    // Nothing may be written through the link either.
    EXPECT_FALSE(fs::exists(f.out / "nowhere"));
}

TEST(ExportGames, PlanCollisions) {
    ExportPlan plan;
    plan.add("a.bin", "a.bin");
    // The same source for the same target is no collision and adds no second copy.
    plan.add("a.bin", "a.bin");
    EXPECT_EQ(plan.copies.size(), 1U);
    // Targets are compared without regard to case: "A.BIN" meets the "a.bin" planned above, and
    // the source differs.
    EXPECT_EQ(caught([&] { plan.add("b.bin", "A.BIN"); }).code, "PATH_COLLISION");
    EXPECT_EQ(caught([&] { plan.add("c", "Morvesk.toml"); }).code, "PATH_RESERVED");
    EXPECT_EQ(caught([&] { plan.add("c", ".morvesk/x"); }).code, "PATH_RESERVED");
    // The export's own rule is narrower: metadata names and other work names are files like any other.
    plan.add("d", "gamelist.xml");
    plan.add("e", ".morvesk-import-x");
    EXPECT_EQ(caught([&] { plan.add("f", "../x"); }).code, "PATH_OUTSIDE_ROOT");

    // A ROM whose path equals another game's new media path.
    TempDir source;
    TempDir out;
    // Game A's ROM keeps its path media/B/cover.png, and game B's cover b.png is moved to exactly
    // that path.
    Document doc = platform(source.path(), game("A", "media/B/cover.png") + game("B", "b.nes", "cover = \"b.png\"\n"),
                            {{"media/B/cover.png", "a"}, {"b.nes", "b"}, {"b.png", "p"}});
    EXPECT_EQ(caught([&] { export_games(doc, out / "x", {0, 1}, {}, nullptr); }).code, "PATH_COLLISION");
}

TEST(ExportGames, MissingFilesFailAsTheirChecksReport) {
    Fixture f;
    // The file goes missing after the load, so the document still refers to it and the export
    // itself has to notice.
    fs::remove(f.source / "art/Mario.PNG");
    EXPECT_EQ(caught([&] { export_games(f.doc, f.out / "x", {0}, {}, nullptr); }).code, "FILE_MISSING");
    fs::remove(f.source / "zelda.nes");
    // Game 2 does not use the missing cover, so this failure comes from its own ROM.
    EXPECT_EQ(caught([&] { export_games(f.doc, f.out / "x", {2}, {}, nullptr); }).code, "FILE_MISSING");
    EXPECT_FALSE(fs::exists(f.out / "x"));
}

TEST(ExportGames, InlineGamesAreWrittenAnew) {
    TempDir source;
    TempDir out;
    // Both games sit in one inline array, so there is no [[games]] block per game that could be
    // carried over as text.
    write_file(
        source / config_file_name,
        "platform = \"NES\"\ngames = [{ name = \"A\", file = \"a.nes\" }, { name = \"B\", file = \"b.nes\" }]\n");
    write_file(source / "a.nes", "a");
    write_file(source / "b.nes", "b");
    write_file(source / "media/A/cover.webp", "w");
    Document doc = load_platform(source.path());
    export_games(doc, out / "x", {0}, {}, nullptr);
    Document exported = load_platform(out / "x");
    ASSERT_EQ(game_count(exported), 1U);
    EXPECT_EQ(string_field(*game_table(exported, 0), "cover"), "media/A/cover.webp");
    EXPECT_FALSE(fs::exists(out / "x/b.nes"));
}

TEST(ExportGames, CancelledOrFailedCopiesLeaveNothing) {
    struct Case {
        char const* title;
        // The fixture and the flag are passed in because the loop makes new ones for each case.
        std::function<void(Fixture&, std::atomic<bool>&)> arrange;
        char const* code;
    } const cases[] = {
        // The first copy is the cover: the work folder, "media", "media/Mario", then the copy's
        // creation, its write and its flush.
        {"cancelled during a copy",
         [](Fixture&, std::atomic<bool>& cancel) { os::faults::act_before(4, [&] { cancel = true; }); }, "CANCELLED"},
        {"source rewritten during its copy",
         [](Fixture& f, std::atomic<bool>&) {
             // The new content is longer than the old "png", so the change shows in the file's
             // size and does not depend on the clock's resolution.
             os::faults::act_before(4, [&] { write_file(f.source / "art/Mario.PNG", "a longer picture"); });
         },
         "SOURCE_CHANGED"},
        {"flush fails",
         [](Fixture&, std::atomic<bool>&) { os::faults::fail_at(6, std::make_error_code(std::errc::io_error)); },
         "IO_WRITE"},
        {"target appears before the final move",
         [](Fixture& f, std::atomic<bool>&) { os::faults::act_before(3, [&] { fs::create_directory(f.out / "x"); }); },
         "TARGET_EXISTS"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        Fixture f;
        std::atomic<bool> cancel = false;
        // The scope opens after the fixture is complete, so step 1 is the first change made by the
        // export.
        os::faults::Scope faults;
        c.arrange(f, cancel);
        EXPECT_EQ(caught([&] { export_games(f.doc, f.out / "x", {0}, {}, &cancel); }).code, c.code);
        EXPECT_EQ(work_folders(f.out.path()), 0U);
        if (std::string(c.code) != "TARGET_EXISTS") {
            EXPECT_FALSE(fs::exists(f.out / "x"));
        } else {
            // The folder belongs to whoever made it: it is neither removed nor filled.
            EXPECT_TRUE(fs::is_empty(f.out / "x"));
        }
    }
}

TEST(ExportGames, FinalMoveNeverReplacesAFolderThatAppeared) {
    // The final move is the last step: count the steps once, then let a folder appear at the target
    // just before it, after the last check.
    std::uint64_t steps = 0;
    {
        Fixture f;
        os::faults::Scope faults;
        export_games(f.doc, f.out / "x", {0, 2}, {}, nullptr);
        // Read while the scope is still open. The number fits the second run only because both use
        // the same fixture and the same selection.
        steps = os::faults::mutations();
    }
    Fixture f;
    os::faults::Scope faults;
    // An empty folder: a plain rename would replace it.
    os::faults::act_before(steps, [&] { fs::create_directory(f.out / "x"); });
    Error const failure = caught([&] { export_games(f.doc, f.out / "x", {0, 2}, {}, nullptr); });
    EXPECT_EQ(failure.code, "TARGET_EXISTS");
    EXPECT_STREQ(failure.what(), "目标目录已存在");
    EXPECT_TRUE(fs::is_empty(f.out / "x"));
    EXPECT_EQ(work_folders(f.out.path()), 0U);
}

} // namespace
} // namespace vorn
