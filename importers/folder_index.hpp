#pragma once

// Many lookups of package paths below one folder, with the answers `resolve_in_root` gives, but
// each folder listed once: converting a large gamelist probes up to 19 media candidates per game,
// and asking the disk each time would cost several system calls per candidate.
//
// A lookup matches each component by its path key (the file system's case rule), preferring an
// entry spelled exactly like the component. Whether an entry is a link is asked once, when a
// lookup first passes through it. A folder that cannot be listed is probed entry by entry.
// The index holds what it has seen; it is meant to live for one conversion.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/os.hpp"

namespace vorn {

class FolderIndex {
public:
    enum class Kind { missing, file, directory, other };

    struct Entry {
        std::string name;                                           // as listed
        std::filesystem::path::string_type const* folder = nullptr; // where it was listed
        signed char link = -1;                                      // unknown until a lookup passes through the entry
        std::filesystem::file_type type = std::filesystem::file_type::none; // links followed; none = unknown

        std::filesystem::path path() const;
    };

    // `root` is made canonical once; a missing root fails with the standard file-system error.
    explicit FolderIndex(std::filesystem::path const& root);
    FolderIndex(FolderIndex const&) = delete;
    FolderIndex& operator=(FolderIndex const&) = delete;
    ~FolderIndex();

    std::filesystem::path const& root() const { return root_; }

    // What `resolve_in_root(root(), path, false)` would locate, and its type with links followed.
    // Throws as `resolve_in_root` does ("PATH_INVALID", "PATH_OUTSIDE_ROOT", "PATH_LINK").
    Kind find(std::string_view path);

    // The path rules that `find(path)` applies before it looks at the disk; throws as they do.
    void check(std::string_view path) const;

    // The entries of the folder `path`, in listing order, when `find(path)` says it is a directory,
    // else null; throws as `find` does, and as `entries` does for a folder that could not be listed.
    // Entries whose link state is unknown must go through `is_link` before they are trusted.
    std::vector<Entry>* directory(std::string_view path);

    // The entries of the folder `path` (a package path, or empty for the root), in listing order,
    // after `find(path)` said it is a directory. Entries whose link state is unknown must go
    // through `is_link` before they are trusted. A folder that could not be listed fails with the
    // standard file-system error of its listing.
    std::vector<Entry>& entries(std::string_view path);

    // Lists the folder `path` into `listed` (cleared first) and gives its location, when
    // `find(path)` says it is a directory, without keeping the listing; false when it is none.
    // Throws as `find` does, and with the standard file-system error of a listing that failed.
    bool list(std::string_view path, std::vector<os::ListedEntry>& listed, std::filesystem::path& location);

    // Whether an entry `list` gave for the folder at `location` is a regular file and no link or
    // reparse point (the disk is asked what the listing did not say).
    static bool is_plain_file(std::filesystem::path const& location, os::ListedEntry const& entry);

    // Whether the entry is a link or reparse point (asked once).
    bool is_link(Entry& entry);

    // The entry's type, links followed (asked once).
    Kind kind(Entry& entry);

private:
    struct Folder;

    // Hashing of string keys that also takes views, so that looking up a name copies nothing. It is
    // deliberately not noexcept: the standard maps then keep each key's hash beside it, and neither
    // walking a bucket nor growing the table hashes the stored names again.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    Folder& root_folder();
    Folder& folder(std::string const& key, Entry const* entry); // null: the root
    std::unique_ptr<Folder> read_folder(Entry const* entry);    // one not indexed yet
    Entry* child(Folder& folder, std::string_view name);
    // What `find` answers; `entry` and `key` receive the entry of the last component and the key
    // of the folder it would be.
    Kind walk(std::string_view path, Entry*& entry, std::string& key);

    std::filesystem::path root_;
    Folder* root_folder_ = nullptr;
    std::vector<os::ListedEntry> listing_; // reused from folder to folder
    std::unordered_map<std::string, std::unique_ptr<Folder>, KeyHash, std::equal_to<>> folders_;
};

} // namespace vorn
