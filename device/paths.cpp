/*
 * Splits and joins device paths and looks names up in folder listings that the caller has already
 * fetched; nothing here touches the handheld. Lookups work in two tiers: a byte-for-byte match
 * wins, and only without one does the comparison ignoring case decide. The listing check refuses
 * exact duplicates alone, so names that differ just in case pass it and become an error only when
 * a lookup cannot choose between them.
 */
#include "device/paths.hpp"

#include <set>

#include "core/error.hpp"
#include "core/os.hpp"

namespace vorn::device {

SplitPath split_device_path(std::string_view path) {
    // Splits at the last slash: "Nes/media/a.png" gives "Nes/media" and "a.png". A trailing slash
    // would give an empty name.
    std::size_t const slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {std::string(), std::string(path)};
    }
    return {std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

std::string device_path_join(std::string_view folder, std::string_view name) {
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    if (!folder.empty()) {
        joined.append(folder);
        joined.push_back('/');
    }
    joined.append(name);
    return joined;
}

bool same_name_ignore_case(std::string_view a, std::string_view b) {
    return os::compare_ignore_case(a, b) == 0;
}

void check_listed_names(std::string_view dir, std::vector<Storage::Entry> const& entries) {
    for (Storage::Entry const& entry : entries) {
        std::string const& name = entry.name;
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
            throw Error("DEVICE_NAME", "掌机上有 Windows 无法表示的文件名：" + name);
        }
    }
    if (entries.size() < 2) {
        return;
    }
    // The views point into the names in `entries`, which outlives the set, so no name is copied.
    std::set<std::string_view> seen;
    for (Storage::Entry const& entry : entries) {
        if (!seen.insert(entry.name).second) {
            throw Error("DEVICE_NAME", "掌机上有 Windows 无法区分的同名文件：" + device_path_join(dir, entry.name));
        }
    }
}

std::optional<Storage::Entry> match_entry(std::vector<Storage::Entry> const& entries, std::string_view name,
                                          std::string_view path) {
    // Trying the exact name first lets "game.bin" be found even when "Game.bin" lies beside it;
    // asking for "GAME.bin" there matches both below and fails.
    if (Storage::Entry const* exact = exact_entry(entries, name)) {
        return *exact;
    }
    Storage::Entry const* candidate = nullptr;
    // The scan goes on after a first match, since only the whole listing shows that it is the only
    // one.
    for (Storage::Entry const& entry : entries) {
        if (same_name_ignore_case(entry.name, name)) {
            if (candidate != nullptr) {
                throw Error("DEVICE_NAME", "掌机上有 Windows 无法区分的同名文件：" + std::string(path));
            }
            candidate = &entry;
        }
    }
    if (candidate == nullptr) {
        return std::nullopt;
    }
    return *candidate;
}

// The pointer refers into `entries` and is valid only while that vector lives unchanged.
Storage::Entry const* exact_entry(std::vector<Storage::Entry> const& entries, std::string_view name) {
    for (Storage::Entry const& entry : entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

bool has_exact_entry(std::vector<Storage::Entry> const& entries, std::string_view name) {
    return exact_entry(entries, name) != nullptr;
}

// Several matches are no error here, unlike in `match_entry`: the first one settles the answer.
bool any_same_ignore_case(std::vector<Storage::Entry> const& entries, std::string_view name) {
    for (Storage::Entry const& entry : entries) {
        if (same_name_ignore_case(entry.name, name)) {
            return true;
        }
    }
    return false;
}

} // namespace vorn::device
