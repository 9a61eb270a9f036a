#include "importers/esde.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "importers/folder_index.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// pugixml's default options plus document type declarations, which are then refused.
constexpr unsigned int parse_options = pugi::parse_default | pugi::parse_doctype;
static_assert(parse_options == 0x274);

// The first character reference in the text (outside comments, CDATA sections, processing
// instructions and document type declarations, where none is decoded) that names no character
// UTF-8 can hold: NUL, a surrogate or a number above U+10FFFF. pugixml would decode these into a
// NUL that cuts the text short or into bytes that are no character. Returns the offset of its "&",
// or npos. A reference that is not well formed stays text for the parser, as it does here.
std::size_t invalid_character_reference(std::string_view xml) {
    auto skip_past = [&](std::size_t from, std::string_view end) {
        std::size_t const found = xml.find(end, from);
        return found == std::string_view::npos ? xml.size() : found + end.size();
    };
    // The next "<" and the next "&" at or after `at`, each searched for again only once passed:
    // a search for either of two bytes would test every byte of the text against both.
    std::size_t at = 0;
    std::size_t next_tag = xml.find('<');
    std::size_t next_reference = xml.find('&');
    while (at < xml.size()) {
        if (next_tag < at) {
            next_tag = xml.find('<', at);
        }
        if (next_reference < at) {
            next_reference = xml.find('&', at);
        }
        std::size_t const next = std::min(next_tag, next_reference);
        if (next == std::string_view::npos) {
            break;
        }
        std::string_view const rest = xml.substr(next);
        if (rest.starts_with("<!--")) {
            at = skip_past(next + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = skip_past(next + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            at = skip_past(next + 2, "?>");
        } else if (rest.starts_with("<!")) {
            at = skip_past(next + 2, ">");
        } else if (rest.starts_with("&#")) {
            bool const hex = rest.size() > 2 && rest[2] == 'x';
            std::size_t digit = hex ? 3 : 2;
            std::uint64_t value = 0;
            std::size_t digits = 0;
            for (; digit < rest.size(); ++digit, ++digits) {
                char const c = rest[digit];
                int d = -1;
                if (c >= '0' && c <= '9') {
                    d = c - '0';
                } else if (hex && ((c | ' ') >= 'a' && (c | ' ') <= 'f')) {
                    d = (c | ' ') - 'a' + 10;
                } else {
                    break;
                }
                value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d), 0x110000);
            }
            if (digits > 0 && digit < rest.size() && rest[digit] == ';' &&
                (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)) {
                return next;
            }
            at = next + 2;
        } else {
            at = next + 1;
        }
    }
    return std::string_view::npos;
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

constexpr std::array<char const*, 4> cover_categories = {"covers", "miximages", "screenshots", "3dboxes"};
constexpr std::array<char const*, 3> cover_extensions = {".jpg", ".png", ".webp"};
constexpr std::array<char const*, 1> video_categories = {"videos"};
constexpr std::array<char const*, 7> video_extensions = {".mp4", ".mkv", ".avi", ".wmv", ".mov", ".webm", ".m4v"};

// Whether the text, read as a path, is a drive path with a root directory ("D:/x") or a network
// path ("//server/x"). Decided on the text, so that every build reads these paths alike.
bool is_absolute_esde(std::string_view text) {
    if (text.size() >= 3 && text[1] == ':' && text[2] == '/' && static_cast<unsigned char>(text[0]) < 0x80 &&
        text[0] != '/') {
        return true;
    }
    return text.size() >= 3 && text[0] == '/' && text[1] == '/' && text[2] != '/';
}

// The mapped elements of a game, in the order of the table under which they are kept.
enum Field { f_path, f_name, f_desc, f_sortname, f_image, f_thumbnail, f_video, field_count };
constexpr std::array<std::string_view, field_count> field_names = {"path",  "name",      "desc", "sortname",
                                                                   "image", "thumbnail", "video"};

int field_of(std::string_view name) {
    for (int i = 0; i < field_count; ++i) {
        if (field_names[static_cast<std::size_t>(i)] == name) {
            return i;
        }
    }
    return -1;
}

// What an ancestor of an absolute ES-DE path is on disk, asked once per conversion.
enum class Ancestor : unsigned char { absent, other_folder, root_folder, unknown };
using AncestorCache = std::unordered_map<fs::path::string_type, Ancestor>;

// One conversion: the platform folder with its index, the media folder with its index, and the
// ancestors already compared with the platform folder.
struct Conversion {
    fs::path root;
    FolderIndex root_index;
    fs::path media;
    std::unique_ptr<FolderIndex> media_index_own;
    FolderIndex* media_index = nullptr;
    std::string media_prefix; // media folder relative to the platform folder, with "/"
    bool media_inside = false;
    AncestorCache is_root;
    // Whether each category folder of the media folder (the cover categories in order, then the
    // video one) is no folder, so that nothing below it needs looking up: -1 while not known.
    std::array<signed char, 5> category_absent{-1, -1, -1, -1, -1};
    std::string candidate; // reused from probe to probe

    explicit Conversion(fs::path const& canonical_root) : root(canonical_root), root_index(canonical_root) {}

    void set_media(fs::path folder) {
        media = std::move(folder);
        if (media.empty()) {
            return;
        }
        if (media == root) {
            media_index = &root_index;
        } else {
            media_index_own = std::make_unique<FolderIndex>(media);
            media_index = media_index_own.get();
        }
        fs::path relative = media.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != "..") {
            media_inside = true;
            if (relative != ".") {
                media_prefix = generic_utf8(relative) + "/";
            }
        }
    }
};

// The deepest ancestor of `whole` (its parent, its parent's parent, and so on up to the root
// directory) that is a folder and the same object as `root`, as the number of leading components
// of `whole` (`parts`) that name it; nothing when there is none.
//
// The ancestors are asked from the top down, and the first one that is missing or not a folder
// ends the walk: nothing below it can be a folder either. An ancestor longer than any path the
// system can open is not asked. So a path of a million components costs what its existing part
// costs, instead of one disk query and one copy of the path per component.
std::optional<std::size_t> folder_of_root(fs::path const& whole, std::vector<fs::path> const& parts,
                                          fs::path const& root, AncestorCache* cache) {
    constexpr std::size_t longest_path = 32767;
    if (parts.size() < 2) {
        return std::nullopt;
    }
    // A root name alone ("D:" before "D:/") is no ancestor of a path that has a root directory.
    std::size_t first = whole.has_root_name() && whole.has_root_directory() ? 2 : 1;
    fs::path prefix;
    for (std::size_t k = 0; k < first; ++k) {
        prefix /= parts[k];
    }
    std::optional<std::size_t> found;
    for (std::size_t k = first; k < parts.size(); ++k) {
        if (k > first) {
            prefix /= parts[k - 1];
        }
        if (prefix.native().size() > longest_path) {
            break;
        }
        Ancestor what = Ancestor::unknown;
        auto known = cache != nullptr ? cache->find(prefix.native()) : AncestorCache::iterator();
        if (cache != nullptr && known != cache->end()) {
            what = known->second;
        } else {
            std::error_code error;
            fs::file_status status = fs::status(prefix, error);
            if (status.type() == fs::file_type::not_found || (!error && status.type() != fs::file_type::directory)) {
                what = Ancestor::absent;
            } else if (!error) {
                bool same = fs::equivalent(prefix, root, error);
                what = error ? Ancestor::unknown : same ? Ancestor::root_folder : Ancestor::other_folder;
            }
            if (cache != nullptr) {
                cache->emplace(prefix.native(), what);
            }
        }
        if (what == Ancestor::absent) {
            break;
        }
        if (what == Ancestor::root_folder) {
            found = k;
        }
    }
    return found;
}

// `whole` relative to its first `depth` components, with "/" separators. The components are
// joined in one pass (appending them one by one to a path reparses the whole path on Windows);
// a component that would restart the path goes the standard way.
std::string relative_to_prefix(fs::path const& whole, std::vector<fs::path> const& parts, std::size_t depth) {
    std::string text;
    for (std::size_t k = depth; k < parts.size(); ++k) {
        if (parts[k].has_root_name() || parts[k].has_root_directory()) {
            fs::path prefix;
            for (std::size_t i = 0; i < depth; ++i) {
                prefix /= parts[i];
            }
            return generic_utf8(whole.lexically_relative(prefix));
        }
        if (k > depth) {
            text.push_back('/');
        }
        text += generic_utf8(parts[k]);
    }
    return text;
}

template <typename Resolve>
std::string esde_path(fs::path const& root, std::string value, AncestorCache* cache, Resolve&& resolve) {
    std::string text = trim_space(value);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    text.erase(0, text.size() - without_leading_dot_slash(text).size());
    if (is_absolute_esde(text)) {
        std::string_view rest = text;
        std::size_t start = 0;
        while (start <= rest.size()) {
            std::size_t end = std::min(rest.find('/', start), rest.size());
            if (rest.substr(start, end - start) == "..") {
                throw Error("PATH_OUTSIDE_ROOT", "ES-DE 路径不能包含 ..：" + text);
            }
            start = end + 1;
        }
        fs::path whole = utf8_path(text);
        std::vector<fs::path> parts(whole.begin(), whole.end());
        std::optional<std::size_t> depth = folder_of_root(whole, parts, root, cache);
        bool inside = depth.has_value();
        if (inside) {
            text = relative_to_prefix(whole, parts, *depth);
        }
        if (!inside) {
            throw Error("PATH_OUTSIDE_ROOT", "ES-DE 路径不在所选平台目录内：" + text);
        }
    }
    check_package_path(text);
    resolve(text);
    return text;
}

// The stem path of a game's file: the file without the extension of its last component, as the
// standard path defines it (from the last "." of the last component, unless that is its first
// character; "." and ".." have none). Worked out on the text: the file is a package path already.
std::string stem_path(std::string const& file) {
    std::size_t const name = file.rfind('/') + 1; // 0 without a folder
    std::size_t const dot = file.rfind('.');
    if (dot == std::string::npos || dot <= name || file.compare(name, std::string::npos, "..") == 0) {
        return file;
    }
    return file.substr(0, dot);
}

// Whether nothing can lie below the category folder of the media folder: it is missing or no
// folder. A category that is a link, or cannot be told, is not passed over: its candidates then
// meet the failure they always met.
bool category_absent(Conversion& conversion, std::size_t slot, std::string_view category) {
    signed char& known = conversion.category_absent[slot];
    if (known < 0) {
        try {
            known = conversion.media_index->find(category) != FolderIndex::Kind::directory ? 1 : 0;
        } catch (Error const&) {
            known = 0;
        }
    }
    return known == 1;
}

// The cover or video of a game found in the media folder, as stored in the document.
std::optional<std::string> find_medium(Conversion& conversion, Document& document, std::string const& file,
                                       bool video) {
    if (conversion.media_index == nullptr) {
        return std::nullopt;
    }
    std::string const stem = stem_path(file);
    std::string& candidate = conversion.candidate;
    auto make = [&](char const* category, std::string_view extension) {
        candidate.assign(category);
        candidate += '/';
        candidate += stem;
        candidate += extension;
    };
    auto search = [&](auto const& categories, auto const& extensions,
                      std::size_t first_slot) -> std::optional<std::string> {
        std::string_view longest;
        for (std::string_view extension : extensions) {
            longest = extension.size() > longest.size() ? extension : longest;
        }
        for (std::size_t c = 0; c < categories.size(); ++c) {
            char const* category = categories[c];
            // The first candidate meets the path rules before anything is looked up, as always.
            make(category, extensions[0]);
            conversion.media_index->check(candidate);
            if (category_absent(conversion, first_slot + c, category)) {
                // Nothing is found below a category that is no folder, and the path rules are all
                // that looking there would apply. The candidates of a category differ only in
                // their extension (a dot and a few ASCII letters), so every rule but the lengths
                // answers for all as for the first, and the longest is refused whenever any is.
                make(category, longest);
                conversion.media_index->check(candidate);
                continue;
            }
            for (std::size_t e = 0; e < extensions.size(); ++e) {
                if (e > 0) {
                    make(category, extensions[e]);
                }
                if (conversion.media_index->find(candidate) == FolderIndex::Kind::file) {
                    return candidate;
                }
            }
        }
        return std::nullopt;
    };
    std::optional<std::string> found = video ? search(video_categories, video_extensions, cover_categories.size())
                                             : search(cover_categories, cover_extensions, 0);
    if (!found) {
        return std::nullopt;
    }
    if (conversion.media_inside) {
        return conversion.media_prefix + *found;
    }
    document.media_sources[file + "\n" + (video ? "video" : "cover")] = conversion.media;
    return found;
}

// Settles the media folder when none is given: the first of downloaded_media/<platform name>,
// downloaded_media and the platform folder that holds a category folder. The chosen candidate is
// resolved below the platform folder without following links.
fs::path media_folder(fs::path const& root) {
    std::string name = generic_utf8(root.filename());
    std::array<std::string, 3> const candidates = {"downloaded_media/" + name, "downloaded_media", ""};
    for (std::string const& rel : candidates) {
        fs::path candidate = rel.empty() ? root : root / utf8_path(rel);
        bool qualifies = false;
        for (char const* category : {"covers", "videos", "miximages", "screenshots", "3dboxes"}) {
            std::error_code ignored;
            if (fs::is_directory(candidate / category, ignored)) {
                qualifies = true;
                break;
            }
        }
        if (!qualifies) {
            continue;
        }
        if (!rel.empty()) {
            resolve_in_root(root, rel, false);
        }
        return check_esde_dir(candidate);
    }
    return {};
}

void add_extra(toml::table& extras, std::string const& name, std::string value) {
    toml::node* existing = extras.get(name);
    if (existing == nullptr) {
        extras.insert(name, std::move(value));
    } else if (toml::array* list = existing->as_array()) {
        list->push_back(std::move(value));
    } else {
        toml::array both;
        both.push_back(existing->as_string()->get());
        both.push_back(std::move(value));
        extras.insert_or_assign(name, std::move(both));
    }
}

toml::table read_game(Conversion& conversion, Document& document, pugi::xml_node game) {
    toml::table attributes;
    for (pugi::xml_attribute attribute : game.attributes()) {
        if (!attributes.contains(attribute.name())) {
            attributes.insert(attribute.name(), std::string(attribute.value()));
        }
    }
    std::array<std::optional<std::string>, field_count> fields;
    toml::table extras;
    for (pugi::xml_node child : game.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        int field = field_of(child.name());
        if (field >= 0) {
            std::string text = xml_element_text(child);
            auto& slot = fields[static_cast<std::size_t>(field)];
            if (slot && *slot != text) {
                throw Error("ESDE_XML", "ES-DE 游戏字段值冲突：" + std::string(child.name()));
            }
            slot = std::move(text);
            continue;
        }
        std::string value = child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })
                                ? xml_node_text(child)
                                : xml_element_text(child);
        add_extra(extras, child.name(), std::move(value));
    }
    auto const& path = fields[f_path];
    if (!path || is_blank(*path)) {
        throw Error("FIELD_REQUIRED", "ES-DE 游戏缺少 path：" + fields[f_name].value_or(""));
    }
    auto resolve = [&](std::string const& text) { conversion.root_index.find(text); };
    std::string file = esde_path(conversion.root, *path, &conversion.is_root, resolve);
    std::string name =
        fields[f_name] && !is_blank(*fields[f_name]) ? *fields[f_name] : generic_utf8(utf8_path(file).stem());
    toml::table table;
    table.insert("id", new_uuid());
    table.insert("name", std::move(name));
    table.insert("file", file);
    if (fields[f_sortname]) {
        table.insert("sort", *fields[f_sortname]);
    }
    if (fields[f_desc]) {
        table.insert("description", *fields[f_desc]);
    }
    std::optional<std::string> cover = find_medium(conversion, document, file, false);
    if (!cover) {
        auto const& image = fields[f_image];
        std::string const* text = image && !is_blank(*image) ? &*image
                                  : fields[f_thumbnail]      ? &*fields[f_thumbnail]
                                                             : nullptr;
        if (text != nullptr && !is_blank(*text)) {
            cover = esde_path(conversion.root, *text, &conversion.is_root, resolve);
        }
    }
    if (cover) {
        table.insert("cover", std::move(*cover));
    }
    std::optional<std::string> video = find_medium(conversion, document, file, true);
    if (!video && fields[f_video] && !is_blank(*fields[f_video])) {
        video = esde_path(conversion.root, *fields[f_video], &conversion.is_root, resolve);
    }
    if (video) {
        table.insert("video", std::move(*video));
    }
    for (Field field : {f_image, f_thumbnail, f_video}) {
        if (fields[field]) {
            extras.insert(std::string(field_names[field]), *fields[field]);
        }
    }
    if (!extras.empty()) {
        table.insert("x_esde", std::move(extras));
    }
    if (!attributes.empty()) {
        table.insert("x_esde_attributes", std::move(attributes));
    }
    return table;
}

} // namespace

fs::path check_esde_dir(fs::path const& dir) {
    std::error_code error;
    if (os::is_link(dir, error) && !error) {
        throw Error("PATH_LINK", "不支持链接目录：" + generic_utf8(dir));
    }
    if (fs::is_directory(dir, error)) {
        return fs::canonical(dir);
    }
    throw Error("ESDE_LAYOUT", "ES-DE 目录不存在：" + generic_utf8(dir));
}

std::string resolve_esde_path(fs::path const& root, std::string value) {
    return esde_path(root, std::move(value), nullptr,
                     [&](std::string const& text) { resolve_in_root(root, text, false); });
}

std::string xml_element_text(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) {
            throw Error("ESDE_XML", "ES-DE 文字字段内不能嵌套标签：" + std::string(node.name()));
        }
        text += child.value();
    }
    return text;
}

std::string xml_node_text(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw, pugi::encoding_auto, 0);
    return std::move(out).str();
}

Document import_esde_gamelist(fs::path const& platform, fs::path const& gamelist, fs::path const& media) {
    Document document;
    document.root = check_esde_dir(platform);
    fs::path gamelist_folder = gamelist.parent_path();
    fs::path folder = check_esde_dir(gamelist_folder.empty() ? fs::path(".") : gamelist_folder);
    document.source_path = resolve_in_root(folder, generic_utf8(gamelist.filename()), true);
    document.loaded_text = read_text_file(document.source_path);

    std::string_view xml = document.loaded_text;
    if (xml.starts_with("\xEF\xBB\xBF")) {
        xml.remove_prefix(3);
    }
    pugi::xml_document parsed;
    pugi::xml_parse_result result = parsed.load_buffer(xml.data(), xml.size(), parse_options, pugi::encoding_utf8);
    if (!result) {
        auto offset = static_cast<std::size_t>(
            std::clamp<std::ptrdiff_t>(result.offset, 0, static_cast<std::ptrdiff_t>(xml.size())));
        auto line = std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
        throw Error("ESDE_XML", "ES-DE XML 第 " + std::to_string(line) + " 行：" + result.description());
    }
    if (std::size_t const bad = invalid_character_reference(xml); bad != std::string_view::npos) {
        auto line = std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(bad), '\n') + 1;
        throw Error("ESDE_XML",
                    "ES-DE XML 第 " + std::to_string(line) + " 行：Character reference names no valid character");
    }

    pugi::xml_node list;
    for (pugi::xml_node node : parsed.children()) {
        if (node.type() == pugi::node_element && std::string_view(node.name()) == "gameList") {
            if (list) {
                throw Error("ESDE_XML", "ES-DE XML 必须包含唯一的 gameList 标签");
            }
            list = node;
        }
    }
    if (!list) {
        throw Error("ESDE_XML", "ES-DE XML 必须包含唯一的 gameList 标签");
    }

    std::string const platform_name = generic_utf8(document.root.filename());
    toml::array top_kept; // the top-level elements other than the gameList
    for (pugi::xml_node node : parsed.children()) {
        if (node.type() == pugi::node_doctype) {
            throw Error("ESDE_XML", "ES-DE XML 不支持 DTD 或自定义实体");
        }
        if (node.type() == pugi::node_element && node != list) {
            top_kept.push_back(xml_node_text(node));
        }
    }

    // Each game is written out as soon as it is read, and its table dropped. When a text needs
    // the escaped layout, which the formatter chooses for the whole configuration, the conversion
    // runs once more and keeps the whole tree: the same games, errors and media in the same order.
    for (bool const streamed : {true, false}) {
        document.media_sources.clear();
        toml::array kept_document = top_kept;
        toml::array kept_folders;
        toml::array games;
        // The configuration is about as long as the gamelist.
        GamesTextWriter writer(streamed ? xml.size() + xml.size() / 4 : 0);
        bool escaped = false;
        {
            // The folder listings are dropped before the text is written.
            Conversion conversion(document.root);
            conversion.set_media(media.empty() ? media_folder(document.root) : check_esde_dir(media));
            for (pugi::xml_node child : list.children()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                std::string_view name = child.name();
                if (name == "game") {
                    toml::table game = read_game(conversion, document, child);
                    if (!streamed) {
                        games.push_back(std::move(game));
                    } else if (!writer.add(std::move(game))) {
                        escaped = true;
                        break;
                    }
                } else if (name == "folder") {
                    kept_folders.push_back(xml_node_text(child));
                } else {
                    kept_document.push_back(xml_node_text(child));
                }
            }
        }
        if (escaped) {
            continue;
        }
        toml::table table;
        table.insert("format_version", 1);
        table.insert("platform", platform_name);
        if (!kept_document.empty()) {
            table.insert("x_esde_document", std::move(kept_document));
        }
        if (!kept_folders.empty()) {
            table.insert("x_esde_folders", std::move(kept_folders));
        }
        if (streamed) {
            std::optional<std::string> text = writer.finish(std::move(table));
            if (!text) {
                continue;
            }
            document.text = std::move(*text);
        } else {
            table.insert("games", std::move(games));
            document.text = format_config_text(table);
        }
        break;
    }
    parsed.reset();

    document.format = "ES-DE";
    document.dirty = true;
    document.table = parse_config_text(document.text);
    validate_config(document.table);
    return document;
}

} // namespace vorn
