/*
 * Checks how a game's cover or video is looked up on disk, listed for a new game and set from a
 * chosen file. The lookup tests build small folder trees and compare the relative path that comes
 * back, with a cache of folder listings filled on the way. The tests that set a file start from
 * MediaFixture, a platform with one game that also records questions and progress reports, and
 * load it into a Document. They then compare the document's text, the configuration on disk and
 * the media files, which must agree after a change and stay as they were after a refusal.
 */
#include "library/media_files.hpp"

#include <gtest/gtest.h>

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

// Whether this file system tells names apart by case (two entries differing only in case).
bool case_sensitive(fs::path const& dir) {
    // If the file is also found under the name in capitals, the file system folds case. The probe
    // is removed before returning, so that a test's folder has no stray entry in its listing.
    write_file(dir / "case-probe", "");
    bool const sensitive = !fs::exists(dir / "CASE-PROBE");
    fs::remove(dir / "case-probe");
    return sensitive;
}

// A case with two files fixes which of two rules goes first, and both files would be accepted
// alone. For example, media/Game/cover.jpg beats media/Game/boxFront.png even though png beats jpg
// in the covers folder, so the base name is weighed before the extension.
TEST(FindMedia, CandidatesInTheirOrder) {
    struct Case {
        char const* title;
        std::vector<std::string> files;
        // Relative to the source root. A folder in it, as in sub/Game.zip, gives the lookup two
        // places to start from: that folder first and then the root.
        std::string rom;
        bool video;
        // Relative to the source root with forward slashes, also when the file lies beside a ROM
        // in a subfolder. An empty string means that nothing was found.
        std::string expected;
    } const cases[] = {
        {"media folder before an image beside the ROM",
         {"media/Game/boxFront.png", "Game.png"},
         "Game.zip",
         false,
         "media/Game/boxFront.png"},
        {"cover before boxFront",
         {"media/Game/boxFront.png", "media/Game/cover.jpg"},
         "Game.zip",
         false,
         "media/Game/cover.jpg"},
        {"png before jpg", {"covers/Game.jpg", "covers/Game.png"}, "Game.zip", false, "covers/Game.png"},
        {"the stem beside the ROM before the image folders",
         {"images/Game.png", "Game.webp"},
         "Game.zip",
         false,
         "Game.webp"},
        {"the ROM's folder before the source root",
         {"media/Game/cover.png", "sub/media/Game/box_front.png"},
         "sub/Game.zip",
         false,
         "sub/media/Game/box_front.png"},
        {"the source root when the ROM's folder has none",
         {"videos/Game.mkv"},
         "sub/Game.zip",
         true,
         "videos/Game.mkv"},
        {"videos by extension order",
         {"media/Game/video.mov", "media/Game/video.webm"},
         "Game.zip",
         true,
         "media/Game/video.webm"},
        {"a video is no cover", {"media/Game/video.mp4"}, "Game.zip", false, ""},
        {"the safe name of the stem", {"media/A_B/cover.png"}, "A?B.zip", false, "media/A_B/cover.png"},
        {"nothing", {"Other.png"}, "Game.zip", false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        // Both the folder and the cache are new for each case, since files left from an earlier
        // case would be candidates and an old listing would hide new ones.
        TempDir dir;
        for (std::string const& file : c.files) {
            // Only the listed files are written, never the ROM, so the lookup has to work from the
            // ROM's name alone. That also lets the case with A?B.zip run where such a file cannot
            // exist.
            write_file(dir / file, file);
        }
        FolderListings cache;
        EXPECT_EQ(find_media(cache, dir.path(), c.rom, c.video), c.expected);
    }
}

// The lookup ignores case when it matches names but returns what the folder listing holds, so that
// the path also opens the file on a case-sensitive system.
TEST(FindMedia, TakesTheSpellingOnDiskAndPassesOverLinks) {
    TempDir dir;
    write_file(dir / "Media" / "GAME" / "COVER.PNG", "c");
    FolderListings cache;
    EXPECT_EQ(find_media(cache, dir.path(), "game.zip", false), "Media/GAME/COVER.PNG");
    // Every folder on the way was listed once into the cache.
    EXPECT_TRUE(cache.contains(dir.path()));
    // The listing keeps the spelling on disk, Media, although the lookup started from a lower-case
    // ROM name.
    EXPECT_EQ(cache.at(dir.path()), (std::vector<std::string>{"Media"}));

    TempDir outside;
    write_file(outside / "Game.png", "linked");
    // Where links cannot be made this half is left out, as there is nothing to pass over.
    if (testing::make_folder_link(outside.path(), dir / "images")) {
        // This picture has the right stem but lies in a folder that is searched for videos, so a
        // cover lookup must not take it.
        write_file(dir / "videos" / "Game.png", "not a video");
        // The first cache still holds the root's listing from before images and videos were there,
        // so a new one is needed to see them.
        FolderListings fresh;
        EXPECT_EQ(find_media(fresh, dir.path(), "Game.zip", false), "Media/GAME/COVER.PNG");
        // While Media exists it wins by order alone, which proves little about the link. With it
        // gone, the linked images/Game.png and videos/Game.png are the only pictures left, and the
        // empty result shows that neither is taken.
        fs::remove_all(dir / "Media");
        FolderListings again;
        EXPECT_EQ(find_media(again, dir.path(), "Game.zip", false), "");
    }
}

TEST(FindMedia, AnExactNameWinsOverOneThatDiffersInCase) {
    TempDir dir;
    // On a file system that folds case, the three writes below would all land in one file.
    if (!case_sensitive(dir.path())) {
        GTEST_SKIP() << "names differing only in case cannot both exist here";
    }
    // Game.png is written second and is also the middle one in byte order, so a lookup that simply
    // took the first or the last entry would fail the first check.
    write_file(dir / "covers" / "game.png", "lower");
    write_file(dir / "covers" / "Game.png", "upper");
    write_file(dir / "covers" / "GAME.png", "capitals");
    FolderListings cache;
    EXPECT_EQ(find_media(cache, dir.path(), "Game.zip", false), "covers/Game.png");
    // No entry is spelled gAME.png, so all three match only by ignoring case. Capitals have the
    // lower byte values (G is 0x47 and g is 0x67, A is 0x41 and a is 0x61), which puts GAME.png
    // ahead of Game.png and game.png.
    EXPECT_EQ(find_media(cache, dir.path(), "gAME.zip", false), "covers/GAME.png"); // first in byte order
}

TEST(NewGamePayload, DependenciesThenCoverThenVideo) {
    TempDir dir;
    // The track is found through the FILE line of this disc list, and it is listed ahead of the
    // disc list that names it.
    write_file(dir / "Disc.cue", "FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    write_file(dir / "Disc.bin", "data");
    write_file(dir / "media" / "Disc" / "cover.jpg", "c");
    write_file(dir / "videos" / "Disc.mp4", "v");
    EXPECT_EQ(new_game_payload(dir.path(), "Disc.cue", false), (std::vector<std::string>{"Disc.bin", "Disc.cue"}));
    // The flag adds the media. They are found by the stem Disc, in two different folders.
    EXPECT_EQ(new_game_payload(dir.path(), "Disc.cue", true),
              (std::vector<std::string>{"Disc.bin", "Disc.cue", "media/Disc/cover.jpg", "videos/Disc.mp4"}));
    // Media are optional: with the flag set but no files to find, the list is just shorter.
    fs::remove_all(dir / "media");
    fs::remove_all(dir / "videos");
    EXPECT_EQ(new_game_payload(dir.path(), "Disc.cue", true), (std::vector<std::string>{"Disc.bin", "Disc.cue"}));
    // A track that the disc list names is not optional. The call fails rather than returning a
    // list with a gap.
    fs::remove(dir / "Disc.bin");
    EXPECT_EQ(caught([&] { new_game_payload(dir.path(), "Disc.cue", true); }).code, "FILE_MISSING");
}

// A platform with one game inside a larger temporary folder, which leaves room beside it for files
// from outside the platform. The base supplies the chooser and progress callbacks and keeps what
// they were given.
struct MediaFixture : testing::ImportRecorder {
    TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    fs::path platform = dir / "platform";

    // The name varies because the media folder is derived from it, while the ROM stays alpha.zip.
    // The game is written without an id, so that a test can see one being added.
    explicit MediaFixture(std::string const& name = "Alpha") {
        write_file(platform / config_file_name,
                   "platform = \"P\"\n\n[[games]]\nname = " + toml_quote(name) + "\nfile = \"alpha.zip\"\n");
        write_file(platform / "alpha.zip", "rom");
    }
};

// The name in the platform comes from the game and the kind of media, not from the picked file.
// "A:B?" gives the folder A_B_, with each character that is unfit for a file name replaced by an
// underscore, and Clip.MP4 becomes video.mp4 with its extension in lower case.
TEST(SetMedia, CopiesAnOutsideFileIntoTheGamesMediaFolder) {
    MediaFixture f("A:B?");
    Document document = load_platform(f.platform);
    write_file(f.dir / "picked" / "Clip.MP4", "video bytes");
    PayloadChanges changes;
    set_media(document, 0, f.dir / "picked" / "Clip.MP4", true, nullptr, f.chooser, f.progress, &changes);
    EXPECT_EQ(read_file(f.platform / "media" / "A_B_" / "video.mp4"), "video bytes");
    EXPECT_EQ(read_file(f.platform / config_file_name), document.text);
    EXPECT_NE(document.text.find("video = \"media/A_B_/video.mp4\""), std::string::npos);
    EXPECT_NE(document.text.find("id = "), std::string::npos); // a real change gives the game an id
    // Paths are relative to the platform. Nothing is listed as removed, since the game had no
    // video before.
    EXPECT_EQ(changes.written, (std::vector<std::string>{"media/A_B_/video.mp4"}));
    EXPECT_TRUE(changes.removed.empty());
    ASSERT_FALSE(f.reports.empty());
    EXPECT_EQ(f.reports.back().stage, 7);
    // The order at the end is fixed: a report with stage 6 and then, last of all, one with stage
    // 7.
    EXPECT_EQ(f.reports[f.reports.size() - 2].stage, 6);
    EXPECT_TRUE(f.questions.empty());
}

// A picked file that already lies in the platform is recorded by its relative path and not copied,
// so no media folder comes into being.
TEST(SetMedia, AFileInsideThePlatformIsUsedWhereItLies) {
    MediaFixture f;
    write_file(f.platform / "art" / "Box.png", "box");
    Document document = load_platform(f.platform);
    set_media(document, 0, f.platform / "art" / "Box.png", false, nullptr, f.chooser, f.progress, nullptr);
    EXPECT_NE(document.text.find("cover = \"art/Box.png\""), std::string::npos);
    EXPECT_FALSE(fs::exists(f.platform / "media"));
    EXPECT_EQ(read_file(f.platform / config_file_name), document.text);

    // The configuration also lies inside the platform, so the rule above would accept it. It is
    // refused by name, because a game whose cover is the configuration would put that file at risk
    // in later operations on the media.
    Error const reserved =
        caught([&] { set_media(document, 0, f.platform / config_file_name, false, nullptr, f.chooser, {}, nullptr); });
    EXPECT_EQ(reserved.code, "PATH_RESERVED");
    EXPECT_EQ(std::string(reserved.what()), "不能使用配置或工作文件作为素材");
}

TEST(SetMedia, AnExistingTargetIsAskedAbout) {
    for (ConflictChoice const answer : {ConflictChoice::skip, ConflictChoice::replace}) {
        MediaFixture f;
        // The folder is spelled Media, while a new one would be called media. The existing target
        // must be found in spite of that, and the question must name it as it is spelled on disk.
        write_file(f.platform / "Media" / "Alpha" / "cover.png", "old cover");
        write_file(f.dir / "new.png", "new cover");
        Document document = load_platform(f.platform);
        std::string const before = document.text;
        f.answer = answer;
        set_media(document, 0, f.dir / "new.png", false, nullptr, f.chooser, f.progress, nullptr);
        ASSERT_EQ(f.questions.size(), 1u);
        EXPECT_EQ(f.questions[0].kind, 2);
        EXPECT_EQ(f.questions[0].target, f.platform / "Media" / "Alpha" / "cover.png");
        // Empty because the clash is with a file that was already there, not with one that came
        // earlier in the same operation.
        EXPECT_TRUE(f.questions[0].earlier_source.empty());
        // Skipping ends the operation before anything happens: the text is unchanged, so the game
        // gets no id either, and not even a final report is made.
        if (answer == ConflictChoice::skip) {
            EXPECT_EQ(read_file(f.platform / "Media" / "Alpha" / "cover.png"), "old cover");
            EXPECT_EQ(document.text, before);
            EXPECT_TRUE(f.reports.empty());
        } else {
            EXPECT_EQ(read_file(f.platform / "Media" / "Alpha" / "cover.png"), "new cover");
            // The configuration names the file in the spelling found on disk.
            EXPECT_NE(document.text.find("cover = \"Media/Alpha/cover.png\""), std::string::npos);
        }
    }
}

TEST(SetMedia, RefusedChoices) {
    MediaFixture f;
    Document document = load_platform(f.platform);
    std::string const before = read_file(f.platform / config_file_name);
    fs::create_directories(f.dir / "folder");
    struct Case {
        // The platform has one game, so 1 is the first index out of range. That case picks a file
        // that exists, which leaves the index as the only reason to refuse. A folder is treated
        // like a file that is not there.
        unsigned long long index;
        fs::path file;
        char const* code;
        char const* message;
    } cases[] = {
        {1, f.platform / "alpha.zip", "SELECTION_INVALID", "游戏选择无效"},
        {0, f.dir / "missing.png", "FILE_MISSING", "素材文件缺失"},
        {0, f.dir / "folder", "FILE_MISSING", "素材文件缺失"},
    };
    for (Case const& c : cases) {
        Error const error =
            caught([&] { set_media(document, c.index, c.file, false, nullptr, f.chooser, {}, nullptr); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(std::string(error.what()), c.message);
    }
    // Written outside the link check because the collision below needs it too, also on systems
    // without links.
    write_file(f.dir / "real.png", "x");
    if (testing::make_file_link(f.dir / "real.png", f.dir / "link.png")) {
        Error const error =
            caught([&] { set_media(document, 0, f.dir / "link.png", false, nullptr, f.chooser, {}, nullptr); });
        EXPECT_EQ(error.code, "PATH_LINK");
        EXPECT_EQ(std::string(error.what()), "不能导入链接素材");
    }
    // With nobody to ask, an occupied target is an error. It is neither overwritten nor skipped
    // silently.
    ConflictCallback const nobody;
    write_file(f.platform / "media" / "Alpha" / "cover.png", "old");
    EXPECT_EQ(caught([&] { set_media(document, 0, f.dir / "real.png", false, nullptr, nobody, {}, nullptr); }).code,
              "IMPORT_COLLISION");
    EXPECT_EQ(read_file(f.platform / config_file_name), before);
}

// Setting a cover over an existing one: whatever the progress or conflict callback throws at
// whatever call, the platform is exactly as before, or (only the final report is left) the new
// cover is in place and saved.
TEST(SetMedia, SurvivesAnExceptionFromAnyCallbackAtAnyCall) {
    // Only the chosen callback counts its calls and throws, while the other one behaves normally.
    for (int const which : {0, 1}) { // progress, conflict
        bool completed = false;
        // The call that throws moves one further in each round until a run gets through. If the
        // callback is called three times, rounds 1 to 3 throw and round 4 completes. The bound
        // keeps the loop finite, and the check after it fails if no run ever completed.
        for (int call = 1; !completed && call < 100; ++call) {
            SCOPED_TRACE("callback " + std::to_string(which) + " call " + std::to_string(call));
            MediaFixture f;
            write_file(f.platform / "media" / "Alpha" / "cover.png", "old cover");
            write_file(f.dir / "new.png", std::string(300000, 'n'));
            Document document = load_platform(f.platform);
            std::string const loaded = document.text;
            auto const before = testing::picture_tree(f.platform);
            int calls = 0;
            auto maybe_throw = [&](int kind) {
                if (kind == which && ++calls == call) {
                    // An int is not a std::exception, so clean-up that relied on catching that
                    // type would be missed here. It must also arrive unchanged to reach the
                    // handler below.
                    throw 3;
                }
            };
            try {
                set_media(
                    document, 0, f.dir / "new.png", false, nullptr,
                    [&](ImportConflict const&) {
                        maybe_throw(1);
                        return ConflictChoice::replace;
                    },
                    [&](ImportProgress const&) { maybe_throw(0); }, nullptr);
                completed = true;
            } catch (int) {
                auto const now = testing::picture_tree(f.platform);
                // The saved configuration decides which state applies. If it still has the old
                // text, the whole tree and the document in memory must be the old ones. Otherwise
                // the change counts as made, and the document, the new cover and the removal of
                // the work folder must all be complete.
                if (now.at(config_file_name).content == loaded) {
                    testing::expect_same_tree(before, now);
                    EXPECT_EQ(document.text, loaded);
                } else {
                    EXPECT_EQ(document.text, now.at(config_file_name).content);
                    EXPECT_EQ(now.at("media/Alpha/cover.png").content, std::string(300000, 'n'));
                    EXPECT_TRUE(testing::work_folders(now, {".morvesk-import-"}).empty());
                }
            }
        }
        EXPECT_TRUE(completed);
    }
}

} // namespace
} // namespace vorn
