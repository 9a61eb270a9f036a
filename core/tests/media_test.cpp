/*
 * Checks how a game's cover and video are looked up and how its status word is chosen, using real
 * files in temporary folders. Default media is searched by game name and then by ROM stem, while
 * an explicit key, even an empty one, takes the place of that search. The status tests then
 * combine ROM, cover and video problems to fix which word wins. Parts that need symbolic links are
 * skipped where the system refuses to create them.
 */
#include "core/media.hpp"

#include <gtest/gtest.h>

#include "core/schema.hpp"
#include "core/text.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

struct Found {
    std::string cover;
    std::string video;
};

// Both results start empty, so both are searched for; one that is still empty afterwards was not
// found.
Found defaults(fs::path const& root, std::string const& name, std::string const& file) {
    Found found;
    find_default_media(root, name, file, &found.cover, &found.video);
    return found;
}

TEST(FindDefaultMedia, TriesTheSafeNameThenTheRomStem) {
    TempDir dir;
    write_file(dir / "media/Zelda_ DX/cover.webp", "w");
    write_file(dir / "media/Zelda_ DX/cover.png", "p");
    write_file(dir / "media/zelda-rom/video.webm", "v");
    write_file(dir / "media/zelda-rom/cover.jpg", "j");
    Found found = defaults(dir.path(), "Zelda: DX", "roms/sub/zelda-rom.zip");
    // The folder for the name is tried first, and within it png wins over webp. Cover and video
    // are settled separately: that folder has no video, so only the video comes from the ROM
    // stem's folder.
    EXPECT_EQ(found.cover, "media/Zelda_ DX/cover.png");
    EXPECT_EQ(found.video, "media/zelda-rom/video.webm");

    // Results already filled or not asked for stay as they are.
    std::string cover = "given";
    find_default_media(dir.path(), "Zelda: DX", "roms/sub/zelda-rom.zip", &cover, nullptr);
    EXPECT_EQ(cover, "given");
    std::string video;
    find_default_media(dir.path(), "Zelda: DX", "roms/sub/zelda-rom.zip", nullptr, &video);
    EXPECT_EQ(video, "media/zelda-rom/video.webm");

    // Nothing there, no media folder, a file where the folder should be: nothing found.
    EXPECT_EQ(defaults(dir.path(), "Other", "other.zip").cover, "");
    // Here media/Plain is an ordinary file, so looking for a cover inside it must find nothing and
    // not fail.
    write_file(dir / "media/Plain", "not a folder");
    EXPECT_EQ(defaults(dir.path(), "Plain", "x.zip").cover, "");
    EXPECT_EQ(defaults(dir.path(), "Plain", "").video, "");
}

TEST(FindDefaultMedia, PassesOverLinksAndSearchesAFolderOnce) {
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere / "cover.png", "outside");
    write_file(dir / "media/Game/video.avi", "v");
    std::error_code error;
    fs::create_directory_symlink(elsewhere.path(), dir / "media/Linked", error);
    if (!error) {
        write_file(dir / "media/linked-rom/cover.jpg", "inside");
        // The linked folder does hold a cover.png, but it is passed over and the search goes on to
        // the ROM stem's folder.
        EXPECT_EQ(defaults(dir.path(), "Linked", "linked-rom.zip").cover, "media/linked-rom/cover.jpg");
        fs::create_symlink(elsewhere / "cover.png", dir / "media/Game/cover.png", error);
        if (!error) {
            // A link is passed over as well when the folder around it is real.
            EXPECT_EQ(defaults(dir.path(), "Game", "x.zip").cover, "");
        }
    }
#ifndef _WIN32
    // The ROM stem "game" has the path key of the name "Game": its folder is not searched again.
    write_file(dir / "media/game/cover.png", "p");
    EXPECT_EQ(defaults(dir.path(), "Game", "game.zip").cover, "");
    // Under another name the same folder is reached through the stem, which shows that the empty
    // result before was not due to a missing file.
    EXPECT_EQ(defaults(dir.path(), "Other", "game.zip").cover, "media/game/cover.png");
#endif
}

Document document_of(fs::path const& root, std::string text) {
    Document d;
    d.root = root;
    d.text = std::move(text);
    d.table = parse_config_text(d.text);
    validate_config(d.table);
    return d;
}

TEST(MediaPath, ExplicitKeyElseDefault) {
    TempDir dir;
    write_file(dir / "media/B/cover.png", "p");
    write_file(dir / "media/B/video.mp4", "v");
    Document d = document_of(dir.path(), "platform = \"P\"\n"
                                         "[[games]]\nname = \"A\"\nfile = \"a\"\ncover = \"c/a.png\"\n"
                                         "[[games]]\nname = \"B\"\nfile = \"b\"\n");
    // The last argument asks for the cover when false and the video when true. An explicit path is
    // returned as written: c/a.png does not exist here.
    EXPECT_EQ(media_path(d, 0, false), "c/a.png");
    EXPECT_EQ(media_path(d, 0, true), "");
    EXPECT_EQ(media_path(d, 1, false), "media/B/cover.png");
    EXPECT_EQ(media_path(d, 1, true), "media/B/video.mp4");
    EXPECT_THROW(media_path(d, 2, false), std::out_of_range);
}

TEST(ReadGameFields, EngagesMediaExactlyWhenTheKeyExists) {
    // Here file and video hold integers, which read as empty text. The media fields are still
    // engaged because their keys exist, and that matters: an engaged empty cover switches the
    // default search off, an absent one does not.
    toml::table const game = parse_config_text("name = \"N\"\nfile = 3\ncover = \"\"\nvideo = 1\n");
    GameFields fields = read_game_fields(game);
    EXPECT_EQ(fields.name, "N");
    EXPECT_EQ(fields.file, "");
    EXPECT_EQ(fields.cover, std::optional<std::string>(""));
    EXPECT_EQ(fields.video, std::optional<std::string>(""));
    GameFields bare = read_game_fields(parse_config_text("name = \"N\"\n"));
    EXPECT_FALSE(bare.cover.has_value());
    EXPECT_FALSE(bare.video.has_value());
}

struct StatusCase {
    char const* what;
    GameFields fields;
    char const* status;
};

TEST(GameStatus, TheFirstWordThatAppliesWins) {
    TempDir dir;
    write_file(dir / "rom.zip", "r");
    write_file(dir / "covers/ok.png", "c");
    write_file(dir / "videos/ok.mp4", "v");
    write_file(dir / "missing-track.cue", "FILE gone.bin BINARY\n");
    write_file(dir / "broken.cue", "FILE \"open BINARY\n");
    write_file(dir / "huge.gdi", "0\n");
    fs::create_directories(dir / "folder.zip");
    // Here {} stands for an absent key and "" for a key that is present but empty; neither counts
    // as missing media. A ROM problem is reported before a cover problem, and a cover problem
    // before a video problem. A path that leaves the folder gives a dependency error for the ROM,
    // but just a missing cover for the cover.
    std::vector<StatusCase> const cases = {
        {"all present", {"G", "rom.zip", "covers/ok.png", "videos/ok.mp4"}, "就绪"},
        {"nothing explicit", {"G", "rom.zip", {}, {}}, "就绪"},
        {"explicit empty cover", {"G", "rom.zip", "", {}}, "就绪"},
        {"missing ROM and cover", {"G", "gone.zip", "covers/no.png", {}}, "文件缺失"},
        {"a folder as ROM", {"G", "folder.zip", {}, {}}, "文件缺失"},
        {"track missing", {"G", "missing-track.cue", {}, {}}, "文件缺失"},
        {"sheet syntax", {"G", "broken.cue", "covers/no.png", {}}, "依赖异常"},
        {"gdi count", {"G", "huge.gdi", {}, {}}, "依赖异常"},
        {"path leaves the folder", {"G", "../rom.zip", {}, {}}, "依赖异常"},
        {"cover and video missing", {"G", "rom.zip", "covers/no.png", "videos/no.mp4"}, "封面缺失"},
        {"cover outside", {"G", "rom.zip", "../ok.png", {}}, "封面缺失"},
        {"video missing", {"G", "rom.zip", "covers/ok.png", "videos/no.mp4"}, "视频缺失"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(game_status(dir.path(), c.fields).status, c.status) << c.what;
        // file_problem_text knows only about the ROM, so it has to be empty for the cases whose
        // status is ready or concerns cover or video.
        EXPECT_EQ(file_problem_text(dir.path(), c.fields.file),
                  std::string(c.status) == "文件缺失" || std::string(c.status) == "依赖异常" ? c.status : "")
            << c.what;
    }
    // A platform folder that is gone is a file-system error.
    EXPECT_EQ(game_status(dir / "gone", {"G", "rom.zip", {}, {}}).status, "文件异常");
    EXPECT_EQ(file_problem_text(dir / "gone", "rom.zip"), "文件异常");

    std::error_code error;
    fs::create_directory_symlink(dir / "covers", dir / "linked", error);
    if (!error) {
        write_file(dir / "game.m3u", "linked/ok.png\n");
        // The file behind the link exists, yet a playlist entry that passes through the link is a
        // path error. The same path as a cover counts only as a missing cover.
        EXPECT_EQ(game_status(dir.path(), {"G", "game.m3u", {}, {}}).status, "路径异常");
        EXPECT_EQ(game_status(dir.path(), {"G", "rom.zip", "linked/ok.png", {}}).status, "封面缺失");
    }
}

TEST(GameStatus, ShowsExplicitElseDefaultMedia) {
    TempDir dir;
    write_file(dir / "rom.zip", "r");
    write_file(dir / "media/G/cover.jpg", "c");
    write_file(dir / "media/rom/video.mp4", "v");
    GameStatus s = game_status(dir.path(), {"G", "rom.zip", {}, {}});
    EXPECT_EQ(s.status, "就绪");
    EXPECT_EQ(s.cover, "media/G/cover.jpg");
    EXPECT_EQ(s.video, "media/rom/video.mp4");
    // The empty cover hides the default in media/G, and the missing explicit video is reported and
    // not replaced by the default in media/rom.
    GameStatus explicit_media = game_status(dir.path(), {"G", "rom.zip", "", "v/x.mp4"});
    EXPECT_EQ(explicit_media.status, "视频缺失");
    EXPECT_EQ(explicit_media.cover, "");
    EXPECT_EQ(explicit_media.video, "v/x.mp4");
    // The missing ROM decides the status; no media folder matches the name or the stem, so both
    // paths stay empty.
    GameStatus none = game_status(dir.path(), {"H", "other.zip", {}, {}});
    EXPECT_EQ(none.status, "文件缺失");
    EXPECT_EQ(none.cover, "");
    EXPECT_EQ(none.video, "");
}

TEST(GameStatusAt, UsesTheMediaOfTheDocument) {
    TempDir dir;
    write_file(dir / "a.zip", "a");
    write_file(dir / "b.zip", "b");
    write_file(dir / "media/A/cover.png", "c");
    Document d = document_of(dir.path(), "platform = \"P\"\n"
                                         "[[games]]\nname = \"A\"\nfile = \"a.zip\"\n"
                                         "[[games]]\nname = \"B\"\nfile = \"b.zip\"\nvideo = \"v.mp4\"\n"
                                         "[[games]]\nname = \"C\"\nfile = \"c.zip\"\n");
    // Game 0 has its default cover and no video at all, which still counts as ready; only the
    // explicit v.mp4 of game 1 can be missing.
    EXPECT_EQ(game_status_at(d, 0), "就绪");
    EXPECT_EQ(game_status_at(d, 1), "视频缺失");
    EXPECT_EQ(game_status_at(d, 2), "文件缺失");
    EXPECT_THROW(game_status_at(d, 3), std::out_of_range);
}

} // namespace
} // namespace vorn
