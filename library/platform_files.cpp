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

bool PlatformFiles::listed_type(std::string const& path, fs::file_type& type) {
    std::size_t const slash = path.rfind('/');
    std::string const folder_text = slash == std::string::npos ? std::string() : path.substr(0, slash);
    Listing& listing = listings_[folder_text];
    if (!listing.listed) {
        if (++listing.asked < 2) {
            return false;
        }
        listing.listed = true;
        std::vector<os::ListedEntry> entries;
        // The walk found every folder on the way to be a folder and no link. A folder that cannot
        // be listed leaves every entry to its own query, as before.
        if (!os::list_directory(folder_text.empty() ? canonical_root() : location_of(folder_text), entries)) {
            listing.entries.reserve(entries.size());
            // Most of them will be asked about and remembered.
            entry_types_.reserve(entry_types_.size() + entries.size());
            for (os::ListedEntry& entry : entries) {
                if (entry.link == 1 || (entry.link == 0 && entry.type != fs::file_type::none)) {
                    listing.entries.emplace(std::move(entry.name), std::pair{entry.link, entry.type});
                }
            }
        }
    }
    // Only the very name: Windows would also open other spellings (another case, a short name),
    // which are asked about one by one; so is a name the listing does not hold.
    auto found = listing.entries.find(std::string(last_segment(path)));
    if (found == listing.entries.end()) {
        return false;
    }
    if (found->second.first == 1) {
        throw Error("PATH_LINK", "不支持链接：" + path);
    }
    type = found->second.second;
    return true;
}

fs::file_type PlatformFiles::entry_type(std::string const& path) {
    // A planner mostly asks about the same file twice in a row (its kind, then its dependencies).
    if (last_type_ != nullptr && last_type_->first == path) {
        return last_type_->second;
    }
    auto known = entry_types_.find(path);
    if (known == entry_types_.end()) {
        fs::file_type const type = query_type(path);
        known = entry_types_.emplace(path, type).first;
    }
    last_type_ = &*known;
    return known->second;
}

fs::file_type PlatformFiles::query_type(std::string const& path) {
    fs::file_type type = fs::file_type::not_found;
    if (!walk(path) && !listed_type(path, type)) {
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

void PlatformFiles::default_media(std::string const& name, std::string const& file, std::string* cover,
                                  std::string* video) {
    // Every candidate lies in the folder media: when it is known to be missing or a link, none is
    // there (each would be passed over below).
    if (auto media = folders_.find("media"); media != folders_.end() && (media->second.missing || media->second.link)) {
        return;
    }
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
        // The checks of resolve_in_root, then whether a folder is there.
        try {
            if (query_type(folder_text) != fs::file_type::directory) {
                continue;
            }
        } catch (Error const&) {
            continue;
        }
        fs::path const location = location_of(folder_text);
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
