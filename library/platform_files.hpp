#pragma once

// The file questions a planning pass asks of one platform folder: where a recorded path lies,
// which files a game depends on, its cover and video. The answers are those of `resolve_in_root`,
// `collect_dependencies`, `media_path` and `game_files`; a pass over 100000 games asks them once
// per game, so the canonical platform folder is taken once and what is learned about the folders
// on the way (a link, missing, present) is remembered for the rest of the pass. Only the kind of
// each entry is looked at, never a size or a content other than that of a disc list, so the
// planners work on a mirror of placeholder files too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/document.hpp"

namespace vorn {

class PlatformFiles {
public:
    // The folder is made canonical on first use, so that a pass that resolves nothing never
    // needs it to exist.
    explicit PlatformFiles(std::filesystem::path root) : root_(std::move(root)) {}
    PlatformFiles(PlatformFiles const&) = delete;
    PlatformFiles& operator=(PlatformFiles const&) = delete;

    std::filesystem::path const& root() const { return root_; }

    // resolve_in_root(root, path, require_file).
    std::filesystem::path resolve(std::string_view path, bool require_file);

    // resolve_in_root(root, path, false) and whether anything is there: one query of the last
    // component answers both its link check and whether it exists (a folder counts).
    bool present(std::string_view path);

    // Whether something exists at a location `resolve` returned (links are not followed).
    bool exists(std::filesystem::path const& location);

    // The kind of the entry at a recorded path (not_found when nothing is there), after the
    // checks of resolve_in_root; remembered for the rest of the pass, since a planning pass asks
    // about the same files more than once.
    std::filesystem::file_type entry_type(std::string const& path);

    // collect_dependencies(root, file, keep_missing, missing_list).
    std::vector<std::string> dependencies(std::string const& file, bool keep_missing, bool* missing_list);

    // media_path(document, index, false) and media_path(document, index, true), found together.
    std::pair<std::string, std::string> media(Document const& document, std::uint64_t index);

    // game_files(document, index, keep_missing, missing_list).
    std::set<std::string> game_files(Document const& document, std::uint64_t index, bool keep_missing,
                                     bool* missing_list);

private:
    struct Folder {
        bool link = false;
        bool missing = false;
    };
    // What the listing of a folder says of its entries, taken once a pass asks about a second
    // entry in it: a pass over a platform asks about every ROM of its folders, and one listing
    // answers them all.
    struct Listing {
        unsigned asked = 0;
        bool listed = false;
        // By name exactly as on disk: 1 a link, 0 no link with its type; entries whose kind the
        // listing does not say are left out.
        std::unordered_map<std::string, std::pair<signed char, std::filesystem::file_type>> entries;
    };

    std::filesystem::path const& canonical_root();
    // The link checks of resolve_in_root for the folders on the way to `path`; true when one of
    // them is missing (or no folder), so that nothing exists at the path.
    bool walk(std::string_view path);
    std::filesystem::path location_of(std::string_view path);
    // The link check of the last component; `missing`, when given, receives whether nothing is
    // there, which the same query tells.
    void refuse_final_link(std::filesystem::path const& location, std::string_view path, bool* missing = nullptr);

    // What entry_type answers, asked anew.
    std::filesystem::file_type query_type(std::string const& path);
    // The state of a folder on the way to an entry, `relative` being its "/" text.
    Folder const& folder(std::string const& relative);
    // What the listing of the folder of `path` (past the walk) says of its entry: true with
    // `type` set when it says it, PATH_LINK for a link, false when the entry must be asked about.
    bool listed_type(std::string const& path, std::filesystem::file_type& type);
    // The default media of a game, as find_default_media finds them.
    void default_media(std::string const& name, std::string const& file, std::string* cover, std::string* video);

    std::filesystem::path root_;
    std::filesystem::path canonical_;
    bool canonical_known_ = false;
    std::unordered_map<std::string, Folder> folders_;
    std::unordered_map<std::string, Listing> listings_;
    std::unordered_map<std::string, std::filesystem::file_type> entry_types_;
    // The last answer of entry_type, if any (elements stay where they are while the map grows).
    std::pair<std::string const, std::filesystem::file_type> const* last_type_ = nullptr;
    // The media found for each game of the document last asked about.
    Document const* media_of_ = nullptr;
    std::vector<std::optional<std::pair<std::string, std::string>>> media_;
    std::string prefix_;
};

} // namespace vorn
