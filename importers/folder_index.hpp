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

namespace vorn {

class FolderIndex {
public:
    enum class Kind { missing, file, directory, other };

    struct Entry {
        std::string name;                              // as listed
        std::filesystem::path const* folder = nullptr; // where it was listed
        signed char link = -1;                         // unknown until a lookup passes through the entry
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

    // The entries of the folder `path` (a package path, or empty for the root), in listing order,
    // after `find(path)` said it is a directory. Entries whose link state is unknown must go
    // through `is_link` before they are trusted. A folder that could not be listed fails with the
    // standard file-system error of its listing.
    std::vector<Entry>& entries(std::string_view path);

    // Whether the entry is a link or reparse point (asked once).
    bool is_link(Entry& entry);

    // The entry's type, links followed (asked once).
    Kind kind(Entry& entry);

private:
    struct Folder;

    Folder& folder(std::string const& key, Entry const* entry); // null: the root
    Entry* child(Folder& folder, std::string_view name);

    std::filesystem::path root_;
    std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
};

} // namespace vorn
