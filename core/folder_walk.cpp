/*
 * Lists what a folder walk may visit at one level and supplies the tests that keep the walk
 * bounded. The listing filters by kind and folder name, drops links, then sorts by a UTF-16 key
 * kept beside the path. Recursion is left to the caller, which passes its level to
 * `check_walk_depth`.
 */
#include "core/folder_walk.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// The name of a folder entry in UTF-16 code units.
std::u16string utf16_name(fs::path const& entry) {
#ifdef _WIN32
    std::wstring const native = entry.filename().native();
    return std::u16string(native.begin(), native.end());
#else
    // UTF-8 bytes would sort differently: U+1F600 starts with F0, after the EF of U+FF21, but as
    // the surrogate D83D it comes first.
    std::string const name = generic_utf8(entry.filename());
    std::u16string units;
    units.reserve(name.size());
    // The loop has no step of its own; `decode` advances `i`.
    for (std::size_t i = 0; i < name.size();) {
        bool valid = true;
        char32_t cp = utf8::decode(name, i, valid);
        utf8::append_utf16(cp, units);
    }
    return units;
#endif
}

// The entry is a link by its attributes (reparse point) or by its own status. Attributes that
// cannot be read count as no reparse point.
bool is_linked_entry(fs::directory_entry const& entry) {
    std::error_code error;
    if (os::is_link(entry.path(), error)) {
        return true;
    }
    return entry.is_symlink(error);
}

} // namespace

// Level 12 passes, level 13 throws.
void check_walk_depth(int depth) {
    if (depth > walk_depth_limit) {
        throw Error("SCAN_LIMIT", "目录嵌套过深");
    }
}

bool is_walked_folder_name(std::string const& name) {
    return !name.empty() && name.front() != '.' && name != "save" && name != "saves" && name != "media" &&
           name != "gamelists" && name != "downloaded_media";
}

std::vector<WalkedEntry> walked_entries(fs::path const& folder, WalkedKinds kinds) {
    bool const files = kinds != WalkedKinds::folders;
    bool const folders = kinds != WalkedKinds::files;
    std::vector<std::pair<std::u16string, WalkedEntry>> keyed;
    for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
        std::error_code error;
        bool const is_folder = entry.is_directory(error);
        // Both kind tests follow links, so a linked folder or file still gets through here and has
        // to be dropped by the link test below. An entry whose kind cannot be read counts as
        // neither kind and is skipped.
        if (is_folder ? !folders || !is_walked_folder_name(generic_utf8(entry.path().filename()))
                      : !files || !entry.is_regular_file(error)) {
            continue;
        }
        if (is_linked_entry(entry)) {
            continue;
        }
        keyed.emplace_back(utf16_name(entry.path()), WalkedEntry{entry.path(), is_folder});
    }
    std::sort(keyed.begin(), keyed.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    std::vector<WalkedEntry> entries;
    entries.reserve(keyed.size());
    for (auto& item : keyed) {
        entries.push_back(std::move(item.second));
    }
    return entries;
}

// "Game.ISO" gives ".iso", "a.tar.GZ" gives ".gz".
std::string lowered_extension(fs::path const& name) {
    return ascii_lowered(generic_utf8(name.extension()));
}

} // namespace vorn
