#pragma once

// One platform folder's configuration in memory: the exact text of its `morvesk.toml` (or of what
// it was converted from), the TOML tree parsed from that text, and what saving needs to tell
// whether another program changed the file meanwhile.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <toml++/toml.h>

namespace vorn {

struct Document {
    // The platform folder (absolute; canonical when a folder is loaded).
    std::filesystem::path root;
    // The file read or converted from: `morvesk.toml` or a foreign metadata file; empty for a
    // scanned folder or a new platform. After a save, `morvesk.toml`.
    std::filesystem::path source_path;
    // The bytes of `source_path` exactly as read (byte order mark included), or the text last
    // saved; empty when there was no file.
    std::string loaded_text;
    // The current configuration text, without a leading byte order mark.
    std::string text;
    // "Morvesk", "ROM", "Pegasus", "ES-DE" or "New".
    std::string format;
    // Media outside the platform folder: game `file` + "\n" + "cover" or "video" -> media folder.
    std::map<std::string, std::filesystem::path> media_sources;
    // Notes gathered while converting foreign metadata.
    std::vector<std::string> warnings;
    // The parse of `text`, with source positions that point into `text`.
    toml::table table;
    // Changes not yet saved.
    bool dirty = false;

    Document() = default;
    // Parses `text` again, so that the copy's tree carries source positions into the copy's own
    // text and shares nothing with the original.
    Document(Document const& other);
    Document(Document&&) = default;
    Document& operator=(Document&&) = default;
    Document& operator=(Document const&) = delete;
    ~Document() = default;
};

// The number of entries of `games` in a validated document.
std::size_t game_count(Document const& document);

// The game at `index` in file order; std::out_of_range when `index` is not below game_count().
// The pointer stays valid until the document's table is replaced or destroyed.
toml::table const* game_table(Document const& document, std::size_t index);

} // namespace vorn
