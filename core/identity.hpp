#pragma once

// File identity: how the library operations recognise that a game or media file changed behind
// their back. A rewrite in place shows in the size or the last-write time, a replacement under the
// same name in the file index, a file from another volume in the volume serial.

#include <cstdint>
#include <filesystem>

namespace vorn {

struct FileIdentity {
    std::uint64_t size = 0;
    std::uint64_t volume_serial = 0;
    std::uint64_t file_index = 0;
    std::uint64_t last_write = 0; // 100-nanosecond intervals since 1601-01-01 (UTC)

    friend bool operator==(FileIdentity const&, FileIdentity const&) = default;
};

// The identity of a regular file, read from a handle on the entry itself (a link is never
// followed) that shuts nobody out. "IO_READ" when it cannot be opened, or when it is a folder or a
// link or other reparse point.
FileIdentity file_identity(std::filesystem::path const& file);

// What `remove_if_unchanged` did.
enum class Removal { removed, changed, gone };

// Removes the regular file `file` when it still has `identity`, examined through the very handle
// (or opened folder) that removes it, so that a file another program swaps in, or a folder on the
// way swapped for a link, is never what goes: that is `changed`, and nothing is removed. `gone`
// when nothing is there; any other failure throws std::filesystem::filesystem_error.
Removal remove_if_unchanged(std::filesystem::path const& file, FileIdentity const& identity);

// A path with the identity taken when it was examined.
struct FileSnapshot {
    std::filesystem::path path;
    FileIdentity identity;

    // Throws "SOURCE_CHANGED" unless the path (links followed) is still a regular file with the
    // same identity.
    void verify() const;
};

} // namespace vorn
