#pragma once

// A game's media and status. Media are named by the `cover` and `video` keys or, without them,
// found in the default layout: "media/" + the game's safe name or its ROM's stem + "/" + "cover" or
// "video" and an extension. The status word tells the list whether a game's files are sound.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <toml++/toml.h>

#include "core/document.hpp"

namespace vorn {

// What the window shows of one game.
struct GameFields {
    std::string name;
    std::string file;
    // Engaged when the game has the key at all (empty when its value is not a string).
    std::optional<std::string> cover;
    std::optional<std::string> video;
};

// The file state of one game: its status word and the cover and video it shows.
struct GameStatus {
    std::string status;
    std::string cover;
    std::string video;
};

// The file names of a default cover and video in a game's media folder, in the order they are
// looked for.
inline constexpr std::array<char const*, 3> cover_names = {"cover.png", "cover.webp", "cover.jpg"};
inline constexpr std::array<char const*, 3> video_names = {"video.mp4", "video.webm", "video.avi"};

// The status words, the first that applies winning.
inline constexpr char status_file_missing[] = "文件缺失";
inline constexpr char status_path_problem[] = "路径异常";
inline constexpr char status_dependency_problem[] = "依赖异常";
inline constexpr char status_file_problem[] = "文件异常";
inline constexpr char status_cover_missing[] = "封面缺失";
inline constexpr char status_video_missing[] = "视频缺失";
inline constexpr char status_ready[] = "就绪";

// Fills the given results that are still empty with the default media of a game: the first
// "cover.png", "cover.webp", "cover.jpg" (and "video.mp4", "video.webm", "video.avi") found as a
// regular file under "media/" + safe_file_name(name), then under "media/" + the stem of `file`.
// Invalid or linked candidates are passed over; file-system errors pass through.
void find_default_media(std::filesystem::path const& root, std::string const& name, std::string const& file,
                        std::string* cover, std::string* video);

// In the media folder `folder` (the package path "media/" + `candidate` under `root`), stores in
// `result`, when it is given and empty, the package path of the first of `names` that is a regular
// file reached without links.
void probe_media(std::filesystem::path const& root, std::filesystem::path const& folder, std::string const& candidate,
                 std::string* result, std::array<char const*, 3> const& names);

// The game's cover (`video` false) or video: the key's text when the game has the key, else the
// default medium found, else empty. std::out_of_range past the game count.
std::string media_path(Document const& document, std::uint64_t index, bool video);

GameFields read_game_fields(toml::table const& game);

// The status word and shown media of a game; never throws for problems of the game's files.
GameStatus game_status(std::filesystem::path const& root, GameFields const& fields);

// Empty when the game's file and everything its lists name are sound, else "文件缺失", "路径异常",
// "依赖异常" or "文件异常".
std::string file_problem_text(std::filesystem::path const& root, std::string const& file);

// The status word of the game at `index`, checking default media like explicit ones.
std::string game_status_at(Document const& document, std::uint64_t index);

} // namespace vorn
