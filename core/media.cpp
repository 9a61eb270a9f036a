/*
 * Finds the cover and video of a game and condenses the state of its files into one status word.
 * An explicit key takes precedence over the default media folders, which are searched through
 * `find_default_media` and `probe_media`. Results travel through string pointers: null means not
 * asked for, and a filled string is left alone. The ROM and its dependencies are judged before the
 * media, so their problems win.
 */
#include "core/media.hpp"

#include <set>

#include "core/dependencies.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// A result that is already filled is no longer wanted, which is what makes the first hit win
// across folders and file names.
bool wanted(std::string const* result) {
    return result != nullptr && result->empty();
}

// Whether the package path names an existing regular file inside the platform folder.
bool present(fs::path const& root, std::string const& path) {
    try {
        resolve_in_root(root, path, true);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Cover and video are looked up independently, so the cover may come from the folder of the safe
// name and the video from the folder of the stem. For the file "roms/foo.zip" the second candidate
// is "foo".
void find_default_media(fs::path const& root, std::string const& name, std::string const& file, std::string* cover,
                        std::string* video) {
    std::array<std::string, 2> const candidates = {safe_file_name(name), generic_utf8(utf8_path(file).stem())};
    std::set<std::string> tried;
    for (std::string const& candidate : candidates) {
        if (!wanted(cover) && !wanted(video)) {
            return;
        }
        // When name and stem give the same key, the folder is probed once.
        if (!tried.insert(path_key(candidate)).second) {
            continue;
        }
        fs::path folder;
        fs::file_type type = fs::file_type::none;
        try {
            folder = resolve_in_root(root, "media/" + candidate, false, type);
        } catch (Error const&) {
            continue;
        }
        std::error_code ignored;
        // `resolve_in_root` may leave the type unset; the query then follows. If that fails too,
        // the type is no directory and the candidate is skipped.
        if (type == fs::file_type::none) {
            type = fs::status(folder, ignored).type();
        }
        if (type != fs::file_type::directory) {
            continue;
        }
        probe_media(root, folder, candidate, cover, cover_names);
        probe_media(root, folder, candidate, video, video_names);
    }
}

void probe_media(fs::path const& root, fs::path const& folder, std::string const& candidate, std::string* result,
                 std::array<char const*, 3> const& names) {
    if (!wanted(result)) {
        return;
    }
    for (char const* name : names) {
        std::error_code ignored;
        // This test follows links, so a hit still has to pass `resolve_in_root` below before it is
        // stored. A rejected "cover.png" leaves `result` empty and the loop goes on to
        // "cover.webp".
        if (!fs::is_regular_file(fs::status(folder / name, ignored))) {
            continue;
        }
        std::string relative = "media/" + candidate + "/" + name;
        try {
            resolve_in_root(root, relative, true);
        } catch (Error const&) {
            continue;
        }
        *result = std::move(relative);
        return;
    }
}

std::string media_path(Document const& document, std::uint64_t index, bool video) {
    toml::table const& game = *game_table(document, static_cast<std::size_t>(index));
    char const* key = video ? "video" : "cover";
    // The presence of the key decides, not its value: `cover = ""` gives an empty path and
    // switches the default search off.
    if (game.contains(key)) {
        return string_field(game, key);
    }
    std::string found;
    find_default_media(document.root, string_field(game, "name"), string_field(game, "file"), video ? nullptr : &found,
                       video ? &found : nullptr);
    return found;
}

GameFields read_game_fields(toml::table const& game) {
    GameFields fields;
    fields.name = string_field(game, "name");
    fields.file = string_field(game, "file");
    if (game.contains("cover")) {
        fields.cover = string_field(game, "cover");
    }
    if (game.contains("video")) {
        fields.video = string_field(game, "video");
    }
    return fields;
}

GameStatus game_status(fs::path const& root, GameFields const& fields) {
    GameStatus result;
    result.status = file_problem_text(root, fields.file);
    result.cover = fields.cover.value_or(std::string());
    result.video = fields.video.value_or(std::string());
    // Default media are searched even when the ROM has a problem, so the game can still show its
    // cover.
    if (!fields.cover || !fields.video) {
        try {
            find_default_media(root, fields.name, fields.file, fields.cover ? nullptr : &result.cover,
                               fields.video ? nullptr : &result.video);
        } catch (...) {
            // A failed search must not hide a problem already found in the ROM.
            if (result.status.empty()) {
                result.status = status_file_problem;
            }
        }
    }
    if (result.status.empty()) {
        // Only explicit paths are checked here, as default ones were resolved when they were
        // found. With both missing, the cover is reported.
        if (fields.cover && !fields.cover->empty() && !present(root, *fields.cover)) {
            result.status = status_cover_missing;
        } else if (fields.video && !fields.video->empty() && !present(root, *fields.video)) {
            result.status = status_video_missing;
        } else {
            result.status = status_ready;
        }
    }
    return result;
}

std::string file_problem_text(fs::path const& root, std::string const& file) {
    // The dependencies themselves are discarded; the call is made for the exception it throws. The
    // `Error` handler has to come first, because the catch-all would otherwise take its cases.
    try {
        (void)collect_dependencies(root, file, false, nullptr);
        return {};
    } catch (Error const& error) {
        if (error.code == "FILE_MISSING") {
            return status_file_missing;
        }
        if (error.code == "PATH_LINK") {
            return status_path_problem;
        }
        return status_dependency_problem;
    } catch (...) {
        return status_file_problem;
    }
}

// Stops at the first problem, so media are not looked up for a broken ROM. An exception from the
// default search reaches the caller, whereas `game_status` turns it into a status word.
std::string game_status_at(Document const& document, std::uint64_t index) {
    toml::table const& game = *game_table(document, static_cast<std::size_t>(index));
    std::string problem = file_problem_text(document.root, string_field(game, "file"));
    if (!problem.empty()) {
        return problem;
    }
    std::string cover = media_path(document, index, false);
    if (!cover.empty() && !present(document.root, cover)) {
        return status_cover_missing;
    }
    std::string video = media_path(document, index, true);
    if (!video.empty() && !present(document.root, video)) {
        return status_video_missing;
    }
    return status_ready;
}

} // namespace vorn
