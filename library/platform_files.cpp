#include "library/platform_files.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/dependencies.hpp"
#include "core/error.hpp"
#include "core/media.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::array<char const*, 3> cover_names = {"cover.png", "cover.webp", "cover.jpg"};
constexpr std::array<char const*, 3> video_names = {"video.mp4", "video.webm", "video.avi"};

bool wanted(std::string const* result) {
    return result != nullptr && result->empty();
}

std::string_view last_segment(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_missing(fs::path const& location) {
    std::error_code ignored;
    return fs::symlink_status(location, ignored).type() == fs::file_type::not_found;
}

bool is_regular(fs::path const& location) {
    std::error_code ignored;
    return fs::is_regular_file(fs::status(location, ignored));
}

} // namespace

fs::path const& PlatformFiles::canonical_root() {
    if (!canonical_known_) {
        canonical_ = fs::canonical(root_);
        canonical_known_ = true;
    }
    return canonical_;
}

PlatformFiles::Folder const& PlatformFiles::folder(std::string const& relative) {
    auto found = folders_.find(relative);
    if (found != folders_.end()) {
        return found->second;
    }
    fs::path location = canonical_root() / utf8_path(relative);
    location.make_preferred();
    std::error_code error;
    Folder state;
    state.link = os::is_link(location, error);
    if (error) {
        throw fs::filesystem_error("resolve_in_root", location, error);
    }
    // Below anything but a folder nothing exists: the later components are neither links nor
    // present, as the system reports for them.
    state.missing = !state.link && !fs::is_directory(fs::status(location, error));
    return folders_.emplace(relative, state).first->second;
}

fs::path PlatformFiles::resolve(std::string_view path, bool require_file) {
    check_package_path(path);
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find('/', start), path.size());
        if (is_device_name(path.substr(start, end - start))) {
            throw Error("PATH_INVALID", "路径包含 Windows 保留名称：" + std::string(path));
        }
        start = end + 1;
    }
    fs::path location = canonical_root() / utf8_path(path);
    location.make_preferred();
    bool gone = false;
    std::string prefix;
    for (std::size_t end = path.find('/'); end != std::string_view::npos; end = path.find('/', end + 1)) {
        prefix.assign(path.substr(0, end));
        Folder const& state = folder(prefix);
        if (state.link) {
            throw Error("PATH_LINK", "不支持链接：" + std::string(path));
        }
        if (state.missing) {
            gone = true;
            break;
        }
    }
    if (!gone) {
        std::error_code error;
        bool link = os::is_link(location, error);
        if (error) {
            throw fs::filesystem_error("resolve_in_root", location, error);
        }
        if (link) {
            throw Error("PATH_LINK", "不支持链接：" + std::string(path));
        }
    }
    if (require_file && (gone || !is_regular(location))) {
        throw Error("FILE_MISSING", "文件缺失：" + std::string(path));
    }
    last_gone_ = gone;
    return location;
}

bool PlatformFiles::exists(fs::path const& location) {
    return !is_missing(location);
}

std::vector<std::string> PlatformFiles::dependencies(std::string const& file, bool keep_missing, bool* missing_list) {
    if (disc_list_kind(last_segment(file)) != DiscListKind::none) {
        // Lists are read rarely and in full; their own walk handles depth, cycles and limits.
        return collect_dependencies(root_, file, keep_missing, missing_list);
    }
    fs::path const location = resolve(file, false);
    bool const gone = last_gone_;
    if (keep_missing && (gone || is_missing(location))) {
        return {file};
    }
    if (gone || !is_regular(location)) {
        throw Error("FILE_MISSING", "文件缺失：" + file);
    }
    return {file};
}

bool PlatformFiles::is_directory(fs::path const& location) {
    std::error_code ignored;
    return fs::is_directory(fs::status(location, ignored));
}

void PlatformFiles::default_media(std::string const& name, std::string const& file, std::string* cover,
                                  std::string* video) {
    std::array<std::string, 2> const candidates = {safe_file_name(name), generic_utf8(utf8_path(file).stem())};
    std::string tried;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::string const& candidate = candidates[i];
        if (!wanted(cover) && !wanted(video)) {
            return;
        }
        std::string key = path_key(candidate);
        if (i > 0 && key == tried) {
            continue;
        }
        tried = std::move(key);
        fs::path location;
        try {
            location = resolve("media/" + candidate, false);
        } catch (Error const&) {
            continue;
        }
        if (last_gone_ || !is_directory(location)) {
            continue;
        }
        probe_media(root_, location, candidate, cover, cover_names);
        probe_media(root_, location, candidate, video, video_names);
    }
}

std::pair<std::string, std::string> PlatformFiles::media(Document const& document, std::uint64_t index) {
    toml::table const& game = *game_table(document, static_cast<std::size_t>(index));
    std::pair<std::string, std::string> result;
    bool const has_cover = game.contains("cover");
    bool const has_video = game.contains("video");
    if (has_cover) {
        result.first = string_field(game, "cover");
    }
    if (has_video) {
        result.second = string_field(game, "video");
    }
    if (!has_cover || !has_video) {
        default_media(string_field(game, "name"), string_field(game, "file"), has_cover ? nullptr : &result.first,
                      has_video ? nullptr : &result.second);
    }
    return result;
}

std::set<std::string> PlatformFiles::game_files(Document const& document, std::uint64_t index, bool keep_missing,
                                                bool* missing_list) {
    toml::table const& game = *game_table(document, static_cast<std::size_t>(index));
    std::set<std::string> files;
    for (std::string& file : dependencies(string_field(game, "file"), keep_missing, missing_list)) {
        files.insert(std::move(file));
    }
    auto [cover, video] = media(document, index);
    for (std::string* medium : {&cover, &video}) {
        if (medium->empty()) {
            continue;
        }
        fs::path const location = resolve(*medium, false);
        bool const gone = last_gone_;
        if (!keep_missing || !(gone || is_missing(location))) {
            if (gone || !is_regular(location)) {
                throw Error("FILE_MISSING", "文件缺失：" + *medium);
            }
        }
        files.insert(std::move(*medium));
    }
    return files;
}

} // namespace vorn
