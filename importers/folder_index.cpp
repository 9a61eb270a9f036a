/*
 * Answers questions about paths below one root from directory listings held in memory, reading a
 * folder the first time a lookup enters it. `walk` validates a path and follows it component by
 * component: `child` picks the entry, `folder` supplies the next listing, and `find`, `directory`
 * and `list` build on the result. `entries` takes similar steps without the path, link and type
 * checks, so it relies on an earlier `find`. Entries belong to their folder and have their link
 * state and type filled in on demand. Lookups therefore change shared state, and one index must
 * not be used from several threads at once.
 */
#include "importers/folder_index.hpp"

#include <algorithm>
#include <system_error>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

struct FolderIndex::Folder {
    // Kept as text: a path object also holds its components, and an index keeps one folder per
    // game of a large gamelist alive until the conversion ends.
    fs::path::string_type path;
    bool listed = false; // false: the listing failed, so entries are probed one by one
    std::error_code listing_error;
    bool hashed = false; // small folders are searched entry by entry instead
    // The names' path keys are made only when a name is first not found as spelled: most lookups
    // are spelled as the folder lists them.
    bool keyed = false;
    std::vector<Entry> entries;
    // Both maps hold indexes into `entries` rather than pointers, because an unlisted folder
    // appends entries as it is probed and the vector may move.
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> by_name;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> by_key;
};

namespace {

// The path key of a single name, or nothing when the name is not well-formed UTF-8 (such a name
// can only be matched exactly).
bool name_key(std::string const& name, std::string& key) {
    try {
        key = path_key(name);
        return true;
    } catch (std::system_error const&) {
        return false;
    }
}

} // namespace

fs::path FolderIndex::Entry::path() const {
#ifdef _WIN32
    return fs::path(*folder) / utf8_path(name);
#else
    // The same path made in one go: a name from a listing is one component, and on POSIX its
    // bytes are the native text.
    fs::path::string_type text;
    text.reserve(folder->size() + 1 + name.size());
    text += *folder;
    // A root such as "/" already ends in a slash, so "a" gives "/a" and not "//a".
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    text += name;
    return fs::path(std::move(text));
#endif
}

// Links in the root itself are resolved here, so the link checks in `walk` concern only components
// below it.
FolderIndex::FolderIndex(fs::path const& root) : root_(fs::canonical(root)) {}

// Defined here because destroying the `unique_ptr<Folder>` values needs the complete `Folder`,
// which the header only declares.
FolderIndex::~FolderIndex() = default;

FolderIndex::Folder& FolderIndex::root_folder() {
    if (root_folder_ == nullptr) {
        root_folder_ = &folder(std::string(), nullptr);
    }
    return *root_folder_;
}

// The key is empty for the root and otherwise a slash before each entry name, such as
// "/media/covers". Folders are held by pointer, so their addresses survive a rehash;
// `root_folder_` and each `Entry::folder` depend on that.
FolderIndex::Folder& FolderIndex::folder(std::string const& key, Entry const* entry) {
    auto [slot, fresh] = folders_.try_emplace(key);
    if (!fresh) {
        return *slot->second;
    }
    try {
        slot->second = read_folder(entry);
    } catch (...) {
        // Without this, a failed read would leave a null pointer under the key, and the next
        // lookup would dereference it.
        folders_.erase(slot);
        throw;
    }
    return *slot->second;
}

std::unique_ptr<FolderIndex::Folder> FolderIndex::read_folder(Entry const* entry) {
    auto made = std::make_unique<Folder>();
    fs::path where = entry != nullptr ? entry->path() : root_;
    made->path = where.native();
    // The shared buffer keeps its capacity between folders; the names are moved out of it below,
    // so its contents are of no use afterwards.
    std::vector<os::ListedEntry>& listed = listing_;
    listed.clear();
    std::error_code error = os::list_directory(where, listed);
    if (!error) {
        made->listed = true;
        made->entries.reserve(listed.size());
        for (os::ListedEntry& item : listed) {
            Entry& entry = made->entries.emplace_back();
            entry.name = std::move(item.name);
            entry.folder = &made->path;
            entry.link = item.link;
            // For a link or an unknown state the type stays `none`, which makes `kind` ask the
            // disk and follow the link.
            if (item.link == 0) {
                entry.type = item.type;
            }
        }
    }
    made->listing_error = error;
    // A game's own media folder holds a handful of files: scanning them beats building two maps.
    made->hashed = !made->listed || made->entries.size() > 8;
    if (made->hashed) {
        made->by_name.reserve(made->entries.size());
    }
    for (std::size_t i = 0; made->hashed && i < made->entries.size(); ++i) {
        made->by_name.try_emplace(made->entries[i].name, i);
    }
    return made;
}

namespace {

// The path keys of a hashed folder's names, in listing order (the first of equal keys counts).
template <typename Folder>
void key_names(Folder& folder) {
    if (folder.keyed) {
        return;
    }
    folder.by_key.reserve(folder.entries.size());
    std::string k;
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
        if (name_key(folder.entries[i].name, k)) {
            folder.by_key.try_emplace(k, i);
        }
    }
    folder.keyed = true;
}

} // namespace

// An exact spelling wins over an equal path key, even if the key match comes earlier in the
// listing. The returned pointer is good only until the next probe of the same unlisted folder,
// which may move its entries.
FolderIndex::Entry* FolderIndex::child(Folder& folder, std::string_view name) {
    if (!folder.hashed) {
        for (Entry& entry : folder.entries) {
            if (entry.name == name) {
                return &entry;
            }
        }
        std::string key;
        std::string other;
        if (!name_key(std::string(name), key)) {
            return nullptr;
        }
        for (Entry& entry : folder.entries) {
            if (name_key(entry.name, other) && other == key) {
                return &entry;
            }
        }
        return nullptr;
    }
    if (auto exact = folder.by_name.find(name); exact != folder.by_name.end()) {
        return &folder.entries[exact->second];
    }
    std::string text(name);
    std::string key;
    bool has_key = name_key(text, key);
    // Must run before a probed entry is added: it sets `keyed`, and from then on each new entry
    // puts its own key in the map.
    key_names(folder);
    if (has_key) {
        if (auto keyed = folder.by_key.find(key); keyed != folder.by_key.end()) {
            return &folder.entries[keyed->second];
        }
    }
    if (folder.listed) {
        return nullptr;
    }
    // Unlisted folder: ask the disk for this one name and remember the answer.
    Entry entry;
    // The entry takes the spelling that was asked for, since no listing supplies another. Only
    // names that exist are remembered; a missing one is probed again next time.
    entry.name = text;
    entry.folder = &folder.path;
    std::error_code error;
    fs::file_status own = fs::symlink_status(entry.path(), error);
    // Tested before `error`, which may also be set for a name that simply does not exist. Links
    // are not followed, so a dangling link is found here and left for `is_link`.
    if (own.type() == fs::file_type::not_found) {
        return nullptr;
    }
    if (error) {
        throw fs::filesystem_error("FolderIndex", entry.path(), error);
    }
    folder.entries.push_back(std::move(entry));
    std::size_t index = folder.entries.size() - 1;
    folder.by_name.try_emplace(text, index);
    if (has_key) {
        folder.by_key.try_emplace(key, index);
    }
    return &folder.entries[index];
}

bool FolderIndex::is_link(Entry& entry) {
    if (entry.link < 0) {
        std::error_code error;
        fs::path path = entry.path();
        bool link = os::is_link(path, error);
        if (error) {
            throw fs::filesystem_error("FolderIndex", path, error);
        }
        // Reached only on success, so after a failure the state stays unknown and the next call
        // asks again.
        entry.link = link ? 1 : 0;
    }
    return entry.link == 1;
}

FolderIndex::Kind FolderIndex::kind(Entry& entry) {
    if (entry.type == fs::file_type::none) {
        std::error_code ignored;
        entry.type = fs::status(entry.path(), ignored).type();
        // A failed status query also yields `none`; storing `not_found` makes it count as missing
        // and prevents another query.
        if (entry.type == fs::file_type::none) {
            entry.type = fs::file_type::not_found;
        }
    }
    switch (entry.type) {
    case fs::file_type::regular: return Kind::file;
    case fs::file_type::directory: return Kind::directory;
    case fs::file_type::not_found: return Kind::missing;
    default: return Kind::other;
    }
}

FolderIndex::Kind FolderIndex::find(std::string_view path) {
    Entry* entry = nullptr;
    std::string key;
    return walk(path, entry, key);
}

std::vector<FolderIndex::Entry>* FolderIndex::directory(std::string_view path) {
    Entry* entry = nullptr;
    std::string key;
    if (walk(path, entry, key) != Kind::directory) {
        return nullptr;
    }
    Folder& listed = folder(key, entry);
    if (!listed.listed) {
        throw fs::filesystem_error("directory_iterator", fs::path(listed.path), listed.listing_error);
    }
    return &listed.entries;
}

bool FolderIndex::list(std::string_view path, std::vector<os::ListedEntry>& listed, fs::path& location) {
    Entry* entry = nullptr;
    std::string key;
    if (walk(path, entry, key) != Kind::directory) {
        return false;
    }
    // Set before listing, so the caller's `location` has changed even when the listing throws.
    location = entry->path();
    listed.clear();
    if (std::error_code error = os::list_directory(location, listed)) {
        throw fs::filesystem_error("directory_iterator", location, error);
    }
    return true;
}

bool FolderIndex::is_plain_file(fs::path const& location, os::ListedEntry const& entry) {
    if (entry.link == 1) {
        return false;
    }
    fs::path const path = location / utf8_path(entry.name);
    if (entry.link < 0) {
        std::error_code error;
        bool const link = os::is_link(path, error);
        if (error) {
            throw fs::filesystem_error("FolderIndex", path, error);
        }
        if (link) {
            return false;
        }
    }
    // A listed type counts only when the listing itself ruled out a link; otherwise the disk
    // decides, and a failed query gives false.
    if (entry.link == 0 && entry.type != fs::file_type::none) {
        return entry.type == fs::file_type::regular;
    }
    std::error_code ignored;
    return fs::status(path, ignored).type() == fs::file_type::regular;
}

void FolderIndex::check(std::string_view path) const {
    check_package_path(path);
    check_segments_placeable(path);
    check_joined_length(root_, path);
}

// The key is built from entry names, not the requested spelling, so spellings that match the same
// entries share one cached folder. On `missing`, `entry` may be null or a earlier component: for
// "a.zip/b" with a file "a.zip" it is that file. Callers use it only after `directory`.
FolderIndex::Kind FolderIndex::walk(std::string_view path, Entry*& entry, std::string& key) {
    check(path);
    Folder* current = &root_folder();
    key.clear();
    key.reserve(path.size() + 1);
    std::size_t start = 0;
    while (true) {
        // For "a/bc" the ranges are 0 to 1, then 2 to 4: the last search finds no slash and is cut
        // to the path's size.
        std::size_t end = std::min(path.find('/', start), path.size());
        entry = child(*current, path.substr(start, end - start));
        if (entry == nullptr) {
            return Kind::missing;
        }
        // Must precede `kind`, which follows links and would report a linked folder as a plain
        // directory.
        if (is_link(*entry)) {
            throw Error("PATH_LINK", "不支持链接：" + std::string(path));
        }
        Kind type = kind(*entry);
        key += '/';
        key += entry->name;
        if (end == path.size()) {
            return type;
        }
        if (type != Kind::directory) {
            return Kind::missing;
        }
        current = &folder(key, entry);
        start = end + 1;
    }
}

std::vector<FolderIndex::Entry>& FolderIndex::entries(std::string_view path) {
    Folder* current = &root_folder();
    std::string key_so_far;
    std::size_t start = 0;
    while (!path.empty()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        Entry* entry = child(*current, path.substr(start, end - start));
        if (entry == nullptr) {
            throw Error("FILE_MISSING", "文件缺失：" + std::string(path));
        }
        key_so_far += '/';
        key_so_far += entry->name;
        current = &folder(key_so_far, entry);
        if (end == path.size()) {
            break;
        }
        start = end + 1;
    }
    // Only listed folders get past this point, and `child` appends only to unlisted ones, so later
    // lookups do not move the returned entries.
    if (!current->listed) {
        throw fs::filesystem_error("directory_iterator", fs::path(current->path), current->listing_error);
    }
    return current->entries;
}

} // namespace vorn
