#include "core/paths.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_control(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool is_blank(std::string_view text) {
    for (char c : text) {
        if (!is_space(c)) {
            return false;
        }
    }
    return true;
}

// Well-formed UTF-8 by the same rule as the configuration texts, except that NUL bytes are
// characters like any other here.
bool well_formed_utf8(std::string_view text) {
    std::size_t start = 0;
    while (true) {
        std::size_t nul = text.find('\0', start);
        if (!is_strict_utf8(text.substr(start, nul == std::string_view::npos ? nul : nul - start))) {
            return false;
        }
        if (nul == std::string_view::npos) {
            return true;
        }
        start = nul + 1;
    }
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

void check_package_path(std::string_view path) {
    if (is_blank(path) || path.front() == '/' || path.find(':') != std::string_view::npos ||
        path.find('\\') != std::string_view::npos) {
        throw Error("PATH_INVALID", "需要包内相对路径：" + std::string(path));
    }
    for (char c : path) {
        if (is_control(c)) {
            throw Error("PATH_INVALID", "路径包含控制字符");
        }
    }
    if (path.back() == '/') {
        throw Error("PATH_INVALID", "路径末尾不能是 /");
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == ".") {
            throw Error("PATH_INVALID", "路径包含空段或 .");
        }
        if (segment == "..") {
            throw Error("PATH_OUTSIDE_ROOT", "路径不能越出包目录");
        }
        start = end + 1;
    }
}

std::string_view without_leading_dot_slash(std::string_view path) {
    while (path.starts_with("./")) {
        path.remove_prefix(2);
    }
    return path;
}

std::string trim_space(std::string const& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) {
        ++begin;
    }
    while (end > begin && is_space(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string path_key(std::string const& path) {
    std::string key;
    path_key_into(path, key);
    return key;
}

void path_key_into(std::string const& path, std::string& key) {
    std::string lowered;
    std::string_view text = path;
    if (!is_ascii(path)) {
        if (!well_formed_utf8(path)) {
            throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "path_key");
        }
        lowered = os::lower_invariant(path);
        text = lowered;
    }
    // Lower-cased (the invariant mapping folds exactly A-Z among the ASCII characters), with "/"
    // separators, and each segment without the trailing dots and blanks that Windows drops when it
    // opens a name: "a.zip." and "a.zip " open "a.zip".
    key.clear();
    key.reserve(text.size());
    std::size_t segment_start = 0;
    auto end_segment = [&] {
        while (key.size() > segment_start && (key.back() == '.' || key.back() == ' ')) {
            key.pop_back();
        }
    };
    for (char c : text) {
        if (c == '\\' || c == '/') {
            end_segment();
            key.push_back('/');
            segment_start = key.size();
        } else {
            key.push_back(ascii_lower(c));
        }
    }
    end_segment();
}

bool is_device_name(std::string_view segment) {
    std::string_view stem = segment.substr(0, segment.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    if (stem.size() != 3 && stem.size() != 4) {
        return false;
    }
    std::string folded;
    for (char c : stem) {
        folded.push_back(ascii_lower(c));
    }
    if (folded == "con" || folded == "prn" || folded == "aux" || folded == "nul") {
        return true;
    }
    return folded.size() == 4 && (folded.starts_with("com") || folded.starts_with("lpt")) && folded[3] >= '1' &&
           folded[3] <= '9';
}

bool entry_present(fs::path const& location) {
    std::error_code ignored;
    return fs::symlink_status(location, ignored).type() != fs::file_type::not_found;
}

PickedFile examine_picked_file(fs::path const& file) {
    std::error_code error;
    fs::file_type type = fs::file_type::none;
    if (os::is_link(file, error, nullptr, &type)) {
        return PickedFile::link;
    }
    if (error) {
        throw fs::filesystem_error("examine_picked_file", file, error);
    }
    if (type != fs::file_type::none) {
        // No link: its status is that of the entry itself, which the query told.
        return type == fs::file_type::regular ? PickedFile::regular : PickedFile::other;
    }
    return fs::is_regular_file(fs::status(file, error)) ? PickedFile::regular : PickedFile::other;
}

namespace {

// UTF-16 code units of well-formed UTF-8: one per character, two for one above U+FFFF.
std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (char c : utf8) {
        auto const byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? 1 : 0;
        units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
}

constexpr std::size_t segment_units_limit = 255;
constexpr std::size_t path_units_limit = 32767;

[[noreturn]] void too_long() {
    throw Error("PATH_INVALID", "路径或其中的名称过长");
}

} // namespace

void check_segments_placeable(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t const end = std::min(path.find('/', start), path.size());
        std::string_view const segment = path.substr(start, end - start);
        if (is_device_name(segment)) {
            throw Error("PATH_INVALID", "路径包含 Windows 保留名称：" + std::string(path));
        }
        if (segment.size() > segment_units_limit && utf16_units(segment) > segment_units_limit) {
            too_long();
        }
        start = end + 1;
    }
}

void check_joined_length(fs::path const& root, std::string_view path) {
    // Every unit is at least one byte (or one wide character), so most paths need no count.
    if (root.native().size() + 1 + path.size() <= path_units_limit) {
        return;
    }
#ifdef _WIN32
    std::size_t const root_units = root.native().size();
#else
    std::size_t const root_units = utf16_units(root.native());
#endif
    if (root_units + 1 + utf16_units(path) > path_units_limit) {
        too_long();
    }
}

namespace {

// The scopes alive on this thread, and the canonical roots they have been asked for.
thread_local int root_scopes = 0;
thread_local std::map<fs::path::string_type, fs::path> scoped_roots;

} // namespace

CanonicalRootScope::CanonicalRootScope() {
    ++root_scopes;
}

CanonicalRootScope::~CanonicalRootScope() {
    if (--root_scopes == 0) {
        scoped_roots.clear();
    }
}

fs::path canonical_root(fs::path const& root) {
    if (root_scopes == 0) {
        return fs::canonical(root);
    }
    auto known = scoped_roots.find(root.native());
    if (known == scoped_roots.end()) {
        known = scoped_roots.emplace(root.native(), fs::canonical(root)).first;
    }
    return known->second;
}

fs::path canonical_file(fs::path const& file) {
    fs::path const folder = file.parent_path();
    fs::path const name = file.filename();
    if (folder.empty() || name.empty() || name == "." || name == "..") {
        return fs::canonical(file);
    }
    return canonical_root(folder) / name;
}

fs::path resolve_in_root(fs::path const& root, std::string_view path, bool require_file) {
    fs::file_type ignored = fs::file_type::none;
    return resolve_in_root(root, path, require_file, ignored);
}

fs::path resolve_in_root(fs::path const& root, std::string_view path, bool require_file, fs::file_type& type) {
    type = fs::file_type::none;
    check_package_path(path);
    check_segments_placeable(path);
    fs::path result = canonical_root(root);
    check_joined_length(result, path);
    std::size_t start = 0;
    // Component by component; below a missing one nothing exists, so no link either, and the rest
    // is joined at once (a path of many components would otherwise cost one query per component).
    while (start < path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        result /= utf8_path(path.substr(start, end - start));
        std::error_code error;
        bool missing = false;
        // The last query's answer is the entry's own type (no link) or that nothing is there;
        // below a missing component nothing is there either.
        bool link = os::is_link(result, error, &missing, &type);
        if (error) {
            throw fs::filesystem_error("resolve_in_root", result, error);
        }
        if (link) {
            throw Error("PATH_LINK", "不支持链接：" + std::string(path));
        }
        if (missing && end < path.size()) {
            result /= utf8_path(path.substr(end + 1));
            break;
        }
        start = end + 1;
    }
    if (require_file && type != fs::file_type::regular) {
        std::error_code ignored;
        if (!fs::is_regular_file(fs::status(result, ignored))) {
            throw Error("FILE_MISSING", "文件缺失：" + std::string(path));
        }
    }
    return result;
}

bool is_within(fs::path const& path, fs::path const& base) {
    fs::path relative = path.lexically_relative(base);
    if (relative.empty()) {
        return false;
    }
    return *relative.begin() != "..";
}

bool is_forbidden_name_character(char c) {
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*': return true;
    default: return static_cast<unsigned char>(c) < 0x20;
    }
}

bool is_windows_file_name(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ' || is_device_name(name)) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), is_forbidden_name_character);
}

void check_windows_file_names(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t const end = std::min(path.find('/', start), path.size());
        if (!is_windows_file_name(path.substr(start, end - start))) {
            throw Error("PATH_INVALID", "Windows 无法保存这个文件名：" + std::string(path));
        }
        start = end + 1;
    }
}

std::string safe_file_name(std::string name) {
    for (char& c : name) {
        if (is_forbidden_name_character(c) || is_control(c)) {
            c = '_';
        }
    }
    constexpr std::size_t limit = 180;
    if (name.size() > limit) {
        std::size_t k = limit;
        while (k > 0 && (static_cast<unsigned char>(name[k]) & 0xC0) == 0x80) {
            --k;
        }
        name.resize(k);
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    if (name.empty()) {
        return "未命名游戏";
    }
    if (is_device_name(name)) {
        name.insert(name.begin(), '_');
    }
    return name;
}

std::string disk_spelling(fs::path const& root, std::atomic<bool> const* cancel,
                          std::map<std::string, std::string>& spellings, std::set<fs::path>& listed_folders,
                          std::string const& path, fs::path* location, fs::file_type* type) {
    fs::path current = root;
    // What the link checks of the last step saw of the current folder (nothing yet of the root).
    fs::file_type current_type = fs::file_type::none;
    for (fs::path const& component : utf8_path(path)) {
        check_cancelled(cancel);
        if (listed_folders.insert(current).second &&
            (current_type != fs::file_type::none ? current_type == fs::file_type::directory
                                                 : fs::is_directory(current))) {
            for (fs::directory_entry const& entry : fs::directory_iterator(current)) {
                check_cancelled(cancel);
                std::string spelled = generic_utf8(entry.path().lexically_relative(root));
                spellings.try_emplace(path_key(spelled), std::move(spelled));
            }
        }
        std::string candidate = generic_utf8((current / component).lexically_relative(root));
        auto found = spellings.find(path_key(candidate));
        current = found != spellings.end() ? root / utf8_path(found->second) : root / utf8_path(candidate);
        fs::path resolved = resolve_in_root(root, generic_utf8(current.lexically_relative(root)), false, current_type);
        if (location != nullptr) {
            *location = std::move(resolved);
        }
        if (type != nullptr) {
            *type = current_type;
        }
    }
    return generic_utf8(current.lexically_relative(root));
}

std::vector<fs::path> path_ancestors(fs::path const& path) {
    fs::path stop = path.root_path();
#ifdef _WIN32
    // Only Windows paths have UNC shares; above a share lies the server, which is no folder.
    std::wstring_view share = unc_share_root(path.native());
    if (!share.empty()) {
        stop = fs::path(std::wstring(share));
    }
#endif
    std::vector<fs::path> result;
    fs::path current = path;
    if (!current.empty() && current.filename().empty()) {
        current = current.parent_path();
    }
    while (!current.empty()) {
        result.push_back(current);
        if (current == stop) {
            break;
        }
        fs::path parent = current.parent_path();
        if (parent == current) {
            break;
        }
        current = std::move(parent);
    }
    return result;
}

std::wstring_view unc_share_root(std::wstring_view path) {
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() < 2 || !separator(path[0]) || !separator(path[1])) {
        return {};
    }
    std::size_t server = 2;
    if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && separator(path[3])) {
        auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
        if (path[2] != L'?' || path.size() < 8 || upper(path[4]) != L'U' || upper(path[5]) != L'N' ||
            upper(path[6]) != L'C' || !separator(path[7])) {
            return {};
        }
        server = 8;
    }
    std::size_t after_server = server;
    while (after_server < path.size() && !separator(path[after_server])) {
        ++after_server;
    }
    if (after_server == server || after_server >= path.size()) {
        return {};
    }
    std::size_t share = after_server + 1;
    if (share >= path.size() || separator(path[share])) {
        return {};
    }
    std::size_t end = share;
    while (end < path.size() && !separator(path[end])) {
        ++end;
    }
    return path.substr(0, end);
}

bool is_reserved_path(std::string const& key) {
    return key == "morvesk.toml" || key == "metadata.pegasus.txt" || key == "metadata.txt" || key == "gamelist.xml" ||
           key.starts_with(".morvesk");
}

} // namespace vorn
