#pragma once

// Device paths and the names in a listing: splitting and joining, the names a listing may hold,
// and finding one name in a listing as every device lookup does (exactly first, else the only
// match without regard to case).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/storage.hpp"

namespace vorn::device {

// A device path as its folder (empty for a top-level item) and its last segment.
struct SplitPath {
    std::string parent;
    std::string name;
};
SplitPath split_device_path(std::string_view path);

// `name` alone when `folder` is empty, else `folder` + "/" + `name`; nothing is normalised.
std::string device_path_join(std::string_view folder, std::string_view name);

// Whether two UTF-8 names are equal in Windows' ordinal comparison ignoring case.
bool same_name_ignore_case(std::string_view a, std::string_view b);

// Refuses a listing of `dir` that holds a name Windows cannot represent as one segment (empty,
// ".", "..", holding "/" or "\": "DEVICE_NAME" "掌机上有 Windows 无法表示的文件名：" + the name)
// or two entries of exactly one name ("DEVICE_NAME" "掌机上有 Windows 无法区分的同名文件：" +
// the entry's path), which no later lookup could tell apart.
void check_listed_names(std::string_view dir, std::vector<Storage::Entry> const& entries);

// The entry named exactly `name`, else the only one equal to it ignoring case; none when nothing
// matches. Two or more matches ignoring case (and none exact) fail "DEVICE_NAME"
// "掌机上有 Windows 无法区分的同名文件：" + `path`.
std::optional<Storage::Entry> match_entry(std::vector<Storage::Entry> const& entries, std::string_view name,
                                          std::string_view path);

// The entry named exactly `name`, or null.
Storage::Entry const* exact_entry(std::vector<Storage::Entry> const& entries, std::string_view name);
Storage::Entry const* exact_entry(std::vector<Storage::Entry>&& entries, std::string_view name) = delete;

// Whether an entry is named exactly `name`.
bool has_exact_entry(std::vector<Storage::Entry> const& entries, std::string_view name);

// Whether an entry's name equals `name` ignoring case.
bool any_same_ignore_case(std::vector<Storage::Entry> const& entries, std::string_view name);

} // namespace vorn::device
