#pragma once

// Path rules: what a path inside a configuration may look like, how two such paths are compared,
// how one is located under a platform folder without following links, how a game's name becomes a
// file name, and which paths no operation may touch.
//
// A package path is platform-relative UTF-8 text with "/" as its only separator. Its path key is
// the comparison form: invariantly lower-cased, with the trailing dots and blanks of every segment
// dropped as Windows drops them, so that every spelling that opens one file gets one key.

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Throws "PATH_INVALID" or "PATH_OUTSIDE_ROOT" unless `path` is a valid package path: not blank,
// no leading "/", no ":" or "\", no control bytes, no trailing "/", no empty, "." or ".." segment.
// Never touches the disk.
void check_package_path(std::string_view path);

// `path` without the "./" it begins with, as often as it is repeated: the form in which foreign
// metadata writes paths relative to its own folder.
std::string_view without_leading_dot_slash(std::string_view path);

// `text` without spaces, tabs, carriage returns and line feeds at either end.
std::string trim_space(std::string const& text);

// The comparison key of a package path. Throws std::system_error (illegal byte sequence) for
// ill-formed UTF-8.
std::string path_key(std::string const& path);

// path_key into `key`, replacing what it held, so that a loop can reuse one buffer.
void path_key_into(std::string const& path, std::string& key);

// Whether a segment names a Windows device (CON, PRN, AUX, NUL, COM1-9, LPT1-9) whatever its
// extension: the part before the first ".", without trailing blanks, ignoring ASCII case.
bool is_device_name(std::string_view segment);

// Throws "PATH_INVALID" unless every segment of the package path can name an entry on a Windows
// volume: a segment that names a device fails with the path in the message, one of more than 255
// UTF-16 units without it (such a path may be a megabyte long).
void check_segments_placeable(std::string_view path);

// Throws "PATH_INVALID" (without the path) when `path` joined below the folder `root` would be
// longer than a Windows path can be: 32767 UTF-16 units.
void check_joined_length(std::filesystem::path const& root, std::string_view path);

// The location of the package path `path` under the canonical form of `root`. Refuses a symbolic
// link, junction or other reparse point at every component ("PATH_LINK") and, as
// `check_segments_placeable` and `check_joined_length` do, a path no Windows volume can hold
// ("PATH_INVALID"); with `require_file`, anything but a regular file ("FILE_MISSING"). A missing
// `root` fails with the standard file-system error.
std::filesystem::path resolve_in_root(std::filesystem::path const& root, std::string_view path, bool require_file);

// The same, and in `type` what its checks learned of the entry at the result on the way: its type
// when it is no link (not_found when nothing is there), or none when they did not tell it (on
// Windows), so that a caller asks the file system about it only then.
std::filesystem::path resolve_in_root(std::filesystem::path const& root, std::string_view path, bool require_file,
                                      std::filesystem::file_type& type);

// While one lives on a thread, the canonical form of each root that `canonical_root` is asked
// for on that thread (so every `resolve_in_root`) is taken from the file system once and then
// reused: an operation that resolves many paths below the same folders opens one for its
// duration, and scopes opened inside it share its answers. Nothing outlives the outermost scope.
class CanonicalRootScope {
public:
    CanonicalRootScope();
    CanonicalRootScope(CanonicalRootScope const&) = delete;
    CanonicalRootScope& operator=(CanonicalRootScope const&) = delete;
    ~CanonicalRootScope();
};

// std::filesystem::canonical(root), asked once per root inside a `CanonicalRootScope`.
std::filesystem::path canonical_root(std::filesystem::path const& root);

// std::filesystem::canonical(file) for a file that is no link itself: its folder's canonical form
// (through `canonical_root`) joined with its name.
std::filesystem::path canonical_file(std::filesystem::path const& file);

// Whether an entry of any kind lies at `location`, links not followed. An entry that cannot be
// examined counts as present, so that nothing is put in its place.
bool entry_present(std::filesystem::path const& location);

// What a file the user picked is, looked at without following a link at its last component: a
// regular file, a link (symbolic link, junction or other reparse point), or anything else (nothing
// there, a folder, a device). A failure to examine it is thrown as the file-system error.
enum class PickedFile { regular, link, other };
PickedFile examine_picked_file(std::filesystem::path const& file);

// Whether `path` is `base` or lies below it, compared lexically (names exactly, nothing resolved).
bool is_within(std::filesystem::path const& path, std::filesystem::path const& base);

// Whether Windows refuses `c` in a file or folder name: < > : " / \ | ? * and the bytes below 0x20.
bool is_forbidden_name_character(char c);

// Whether Windows can hold `name` as the name of one file or folder: no character it forbids in
// names, no "." or blank as its last character (Windows drops those when it opens a name, so such
// an entry can be made but never opened again by its name) and no device name.
bool is_windows_file_name(std::string_view name);

// Throws "PATH_INVALID" "Windows 无法保存这个文件名：" + `path` unless every segment of the
// package path passes `is_windows_file_name`. Never touches the disk.
void check_windows_file_names(std::string_view path);

// A game name made usable as a file or folder name: forbidden characters become "_", at most 180
// bytes, no trailing dots or blanks, "未命名游戏" when empty, "_" before a Windows device name.
std::string safe_file_name(std::string name);

// `path` (a valid package path) with each component that exists under `root`, or was spelled
// earlier in the same plan, spelled as found there. `spellings` maps path keys to spellings and
// `listed_folders` remembers the folders already listed into it, so that each folder is listed
// once per plan. Refuses links like `resolve_in_root`; tests `cancel` before each component and
// each listed entry.
// `location` and `type`, when given, receive what the last of its link checks returned: the
// result of resolve_in_root(root, spelled path, false) and the type it saw.
std::string disk_spelling(std::filesystem::path const& root, std::atomic<bool> const* cancel,
                          std::map<std::string, std::string>& spellings,
                          std::set<std::filesystem::path>& listed_folders, std::string const& path,
                          std::filesystem::path* location = nullptr, std::filesystem::file_type* type = nullptr);

// The same on the caches of an import plan: any object with the members `root`, `cancel`,
// `spellings` and `listed_folders` of the types above.
template <typename Plan>
requires requires(Plan& plan, std::string const& path) {
    disk_spelling(plan.root, plan.cancel, plan.spellings, plan.listed_folders, path);
}
std::string disk_spelling(Plan& files, std::string const& path) {
    return disk_spelling(files.root, files.cancel, files.spellings, files.listed_folders, path);
}

// `path` and each of its parents, nearest first, never climbing above a UNC share.
std::vector<std::filesystem::path> path_ancestors(std::filesystem::path const& path);

// The leading \\server\share (or \\?\UNC\server\share) part of a UNC path; empty for any other.
// "\" and "/" both count as separators.
std::wstring_view unc_share_root(std::wstring_view path);

// Whether a path key names the configuration, a foreign metadata file at the top of the platform
// folder, or anything whose path begins with ".morvesk".
bool is_reserved_path(std::string const& key);

} // namespace vorn
