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

bool wanted(std::string const* result) {
    return result != nullptr && result->empty();
}

std::string_view last_segment(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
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

bool PlatformFiles::walk(std::string_view path) {
    check_package_path(path);
    check_segments_placeable(path);
    check_joined_length(canonical_root(), path);
    for (std::size_t end = path.find('/'); end != std::string_view::npos; end = path.find('/', end + 1)) {
        prefix_.assign(path.substr(0, end));
        Folder const& state = folder(prefix_);
        if (state.link) {
            throw Error("PATH_LINK", "不支持链接：" + std::string(path));
        }
        if (state.missing) {
            return true;
        }
    }
    return false;
}

fs::path PlatformFiles::location_of(std::string_view path) {
    fs::path location = canonical_root() / utf8_path(path);
    location.make_preferred();
    return location;
}

void PlatformFiles::refuse_final_link(fs::path const& location, std::string_view path, bool* missing) {
    std::error_code error;
    bool const link = os::is_link(location, error, missing);
    if (error) {
        throw fs::filesystem_error("resolve_in_root", location, error);
    }
    if (link) {
        throw Error("PATH_LINK", "不支持链接：" + std::string(path));
    }
}

fs::path PlatformFiles::resolve(std::string_view path, bool require_file) {
    bool const gone = walk(path);
    fs::path location = location_of(path);
    if (!gone) {
        refuse_final_link(location, path);
    }
    if (require_file && (gone || !is_regular(location))) {
        throw Error("FILE_MISSING", "文件缺失：" + std::string(path));
    }
    return location;
}

bool PlatformFiles::present(std::string_view path) {
    if (walk(path)) {
        return false;
    }
    bool missing = false;
    refuse_final_link(location_of(path), path, &missing);
    return !missing;
}

bool PlatformFiles::exists(fs::path const& location) {
    return entry_present(location);
}

fs::file_type PlatformFiles::entry_type(std::string const& path) {
    auto known = entry_types_.find(path);
    if (known != entry_types_.end()) {
        return known->second;
    }
    fs::file_type type = fs::file_type::not_found;
    if (!walk(path)) {
        fs::path const location = location_of(path);
#ifdef _WIN32
        // Windows also counts junctions and other reparse points as links, which only the seam
        // reports; once the entry is known to be none, its status is that of the entry itself.
        refuse_final_link(location, path);
        std::error_code ignored;
        type = fs::status(location, ignored).type();
#else
        // A POSIX link is exactly what lstat reports as one, so one query answers both questions.
        std::error_code error;
        type = fs::symlink_status(location, error).type();
        if (type == fs::file_type::none) {
            throw fs::filesystem_error("resolve_in_root", location, error);
        }
        if (type == fs::file_type::symlink) {
            throw Error("PATH_LINK", "不支持链接：" + path);
        }
#endif
        if (type == fs::file_type::none) {
            type = fs::file_type::unknown;
        }
    }
    entry_types_.emplace(path, type);
    return type;
}

std::vector<std::string> PlatformFiles::dependencies(std::string const& file, bool keep_missing, bool* missing_list) {
    if (disc_list_kind(last_segment(file)) != DiscListKind::none) {
        // Lists are read rarely and in full; their own walk handles depth, cycles and limits.
        return collect_dependencies(root_, file, keep_missing, missing_list);
    }
    fs::file_type const type = entry_type(file);
    if (type == fs::file_type::regular || (keep_missing && type == fs::file_type::not_found)) {
        return {file};
    }
    throw Error("FILE_MISSING", "文件缺失：" + file);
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
        std::string const folder_text = "media/" + candidate;
        try {
            if (walk(folder_text)) {
                continue;
            }
        } catch (Error const&) {
            continue;
        }
        fs::path const location = location_of(folder_text);
        try {
            refuse_final_link(location, folder_text);
        } catch (Error const&) {
            continue;
        }
        if (!is_directory(location)) {
            continue;
        }
        probe_media(root_, location, candidate, cover, cover_names);
        probe_media(root_, location, candidate, video, video_names);
    }
}

std::pair<std::string, std::string> PlatformFiles::media(Document const& document, std::uint64_t index) {
    if (media_of_ != &document) {
        media_of_ = &document;
        media_.clear();
    }
    if (index < media_.size() && media_[index]) {
        return *media_[index];
    }
    if (media_.size() <= index) {
        media_.resize(game_count(document));
    }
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
    if (index < media_.size()) {
        media_[index] = result;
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
        fs::file_type const type = entry_type(*medium);
        if (type != fs::file_type::regular && !(keep_missing && type == fs::file_type::not_found)) {
            throw Error("FILE_MISSING", "文件缺失：" + *medium);
        }
        files.insert(std::move(*medium));
    }
    return files;
}

} // namespace vorn
