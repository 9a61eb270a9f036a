#include "importers/pegasus.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/folder_walk.hpp"
#include "core/paths.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "importers/folder_index.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

bool is_trim_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_trim_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_trim_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_valid_key(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (char c : key) {
        if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_') {
            return false;
        }
    }
    return true;
}

bool is_option_like(std::string_view line) {
    if (line.size() >= 2 && line[0] == '-' && is_ascii_alnum(line[1])) {
        return true;
    }
    return line.size() >= 3 && line[0] == '-' && line[1] == '-' && is_ascii_alnum(line[2]);
}

// White space as the joining rule sees it.
bool is_join_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::unordered_map<std::string_view, std::string_view> const& aliases() {
    static std::unordered_map<std::string_view, std::string_view> const table = {
        {"file", "files"},
        {"command", "launch"},
        {"cwd", "workdir"},
        {"sort_title", "sort-by"},
        {"sort_name", "sort-by"},
        {"extensions", "extension"},
        {"directories", "directory"},
        {"ignore-extensions", "ignore-extension"},
        {"ignore-file", "ignore-files"},
        {"developers", "developer"},
        {"publishers", "publisher"},
        {"genres", "genre"},
        {"tags", "tag"},
        {"assets.boxfront", "assets.box_front"},
        {"assets.boxart2d", "assets.box_front"},
        {"assets.cover", "assets.box_front"},
    };
    return table;
}

std::string canonical_key(std::string_view candidate) {
    std::string key = ascii_lowered(candidate);
    auto alias = aliases().find(key);
    if (alias != aliases().end()) {
        key = alias->second;
    }
    return key;
}

bool is_list_key(std::string const& key) {
    static std::set<std::string, std::less<>> const lists = {
        "tag", "files", "genre", "extension", "directory", "developer", "publisher", "ignore-files", "ignore-extension",
    };
    return lists.contains(key) || key.starts_with("assets.");
}

// Whether a backslash-n in the text of `key` is a line break. A command and its working folder
// keep their text as written: there it is part of a Windows path, as in "cores\nestopia.dll".
bool breaks_lines(std::string const& key) {
    return key != "launch" && key != "workdir";
}

// A path item of a file or asset list as a package path: backslashes as slashes, without the
// leading "./" that names the metadata file's own folder. The path rules are checked later.
std::string package_item(std::string text) {
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    text.erase(0, text.size() - without_leading_dot_slash(text).size());
    return text;
}

// The file name of a package path without its last extension, as the standard library splits it.
std::string file_stem(std::string const& file) {
    return generic_utf8(utf8_path(file).stem());
}

} // namespace

fs::path find_pegasus_metadata(fs::path const& folder) {
    for (char const* name : {"metadata.pegasus.txt", "metadata.txt"}) {
        fs::path candidate = folder / name;
        if (fs::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

Error pegasus_error(std::size_t line, std::string const& game, std::string const& detail) {
    std::string message = "天马元数据第 " + std::to_string(line) + " 行";
    if (!game.empty()) {
        message += "（游戏：" + game + "）";
    }
    message += "：" + detail;
    return Error("PEGASUS_SYNTAX", message);
}

PegasusMetadata parse_pegasus(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    PegasusMetadata metadata;
    PegasusBlock* block = &metadata.collection;
    std::string field;
    std::string game;
    bool collection_seen = false;
    std::size_t number = 0;
    std::size_t position = 0;
    auto latest = [&]() -> PegasusValue& { return (*block)[field].back(); };
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string_view content = trimmed(line);
        if (content.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (field.empty()) {
                throw pegasus_error(number, game, "天马续行前缺少字段");
            }
            latest().emplace_back(content);
            continue;
        }
        std::size_t colon = line.find(':');
        bool has_colon = colon != std::string_view::npos;
        std::string_view candidate = has_colon ? trimmed(line.substr(0, colon)) : std::string_view();
        bool valid = is_valid_key(candidate);
        if (field == "description" || field == "summary") {
            if (!has_colon || (!valid && !candidate.empty())) {
                PegasusValue& value = latest();
                if (!value.empty() && value.back() != "." && content != ".") {
                    std::string piece;
                    piece.reserve(content.size() + 1);
                    piece += '\n';
                    piece += content;
                    value.push_back(std::move(piece));
                } else {
                    value.emplace_back(content);
                }
                continue;
            }
        } else if (field == "launch") {
            if (is_option_like(line) && !(has_colon && valid)) {
                latest().emplace_back(content);
                continue;
            }
        }
        if (!has_colon) {
            throw pegasus_error(number, game, "无法识别天马字段：" + std::string(line));
        }
        std::string key = canonical_key(candidate);
        if (key == "collection") {
            if (collection_seen) {
                throw Error("PEGASUS_COLLECTION", "请将多个 collection 拆为独立平台目录");
            }
            collection_seen = true;
            game.clear();
            block = &metadata.collection;
        }
        if (key.empty()) {
            throw pegasus_error(number, game, "天马字段名为空");
        }
        std::string_view value_text = trimmed(line.substr(colon + 1));
        if (key == "game") {
            metadata.games.emplace_back();
            block = &metadata.games.back();
            game = value_text;
        }
        PegasusValue& value = (*block)[key].emplace_back();
        field = std::move(key);
        if (!value_text.empty()) {
            value.emplace_back(value_text);
        }
    }
    return metadata;
}

std::string unescape_pegasus(std::string_view text, bool newline) {
    if (text.find_first_of("&\\") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '&' && text.substr(i, 6) == "&#x20;") {
            out.push_back(' ');
            i += 6;
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '_') {
            out.push_back(' ');
            i += 2;
        } else if (newline && c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            i += 2;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

std::string join_pegasus_lines(PegasusValue const& value, bool newline) {
    std::string text;
    for (std::string const& line : value) {
        if (line == ".") {
            text += "\n\n";
            continue;
        }
        std::string piece = unescape_pegasus(line, newline);
        if (!text.empty() && !piece.empty() && !is_join_space(text.back()) && !is_join_space(piece.front())) {
            text.push_back(' ');
        }
        text += piece;
    }
    return text;
}

std::vector<std::string> pegasus_list_value(PegasusBlock const& block, std::string const& key) {
    std::vector<std::string> items;
    auto found = block.find(key);
    if (found == block.end()) {
        return items;
    }
    for (PegasusValue const& value : found->second) {
        for (std::string const& line : value) {
            if (!line.empty()) {
                items.push_back(unescape_pegasus(line, false));
            }
        }
    }
    return items;
}

std::string pegasus_field_text(PegasusBlock const& block, std::string const& key) {
    auto found = block.find(key);
    if (found == block.end()) {
        return {};
    }
    std::string text;
    if (is_list_key(key)) {
        bool first = true;
        for (std::string const& item : pegasus_list_value(block, key)) {
            if (!first) {
                text.push_back('\n');
            }
            text += item;
            first = false;
        }
        return text;
    }
    bool const newline = breaks_lines(key);
    if (key.starts_with("x-") || key.starts_with("x_") || key.starts_with("x.")) {
        bool first = true;
        for (PegasusValue const& value : found->second) {
            if (!first) {
                text.push_back('\n');
            }
            text += join_pegasus_lines(value, newline);
            first = false;
        }
        return text;
    }
    text = join_pegasus_lines(found->second.front(), newline);
    for (std::size_t i = 1; i < found->second.size(); ++i) {
        if (join_pegasus_lines(found->second[i], newline) != text) {
            throw Error("PEGASUS_SYNTAX", "天马同一字段的值冲突：" + key);
        }
    }
    return text;
}

void pegasus_extra_key(toml::table& target, PegasusBlock const& block, std::set<std::string> const& known) {
    static constexpr char hex[] = "0123456789abcdef";
    for (auto const& entry : block) {
        std::string const& key = entry.first;
        if (known.contains(key)) {
            continue;
        }
        std::string name = "x_pegasus_";
        for (char c : key) {
            name.push_back(is_ascii_alnum(c) ? c : '_');
        }
        if (target.contains(name)) {
            name += "__";
            for (char c : key) {
                auto byte = static_cast<unsigned char>(c);
                name.push_back(hex[byte >> 4]);
                name.push_back(hex[byte & 0x0F]);
            }
            while (target.contains(name)) {
                name.push_back('_');
            }
        }
        target.insert(name, pegasus_field_text(block, key));
    }
}

namespace {

// The default media search of one conversion. The folder index answers for the platform folder
// and "media/" (listed once, each candidate looked up in that listing as the file system matches
// names); a candidate's own folder is listed into one reused buffer and only the names it holds
// for a cover and a video are kept, for the last two candidates (a game's cover and video, and the
// entries of a game with several files, ask about the same ones in a row).
class MediaSearch {
public:
    explicit MediaSearch(fs::path const& root) : index_(root) {}

    // The cover (`video` false) or video of a game found in media/<candidate>, or nothing.
    std::optional<std::string> find(std::string const& candidate, bool video) {
        Media const& media = look(candidate);
        std::string const& name = video ? media.video : media.cover;
        if (name.empty()) {
            return std::nullopt;
        }
        std::string text;
        text.reserve(media_prefix.size() + candidate.size() + 1 + name.size());
        text += media_prefix;
        text += candidate;
        text += '/';
        text += name;
        return text;
    }

private:
    static constexpr std::string_view media_prefix = "media/";

    // The file names that can stand as a cover, then those that can stand as a video, lowered,
    // each in the order of preference.
    static constexpr std::size_t cover_count = 12;
    static constexpr std::array<std::string_view, cover_count + 3> candidate_names = {
        "boxfront.png",   "boxfront.jpg", "boxfront.webp", "box_front.png", "box_front.jpg",
        "box_front.webp", "boxart2d.png", "boxart2d.jpg",  "boxart2d.webp", "cover.png",
        "cover.jpg",      "cover.webp",   "video.mp4",     "video.webm",    "video.avi",
    };

    // The listed names chosen in one media folder (empty: none).
    struct Media {
        std::string cover;
        std::string video;
    };

    struct Recent {
        bool used = false;
        std::string candidate;
        Media media;
    };

    static constexpr std::size_t shortest_name = std::ranges::min(candidate_names, {}, &std::string_view::size).size();
    static constexpr std::size_t longest_name = std::ranges::max(candidate_names, {}, &std::string_view::size).size();

    // The place of `name` among the candidate names, ignoring ASCII case, or -1.
    static int candidate_rank(std::string_view name) {
        if (name.size() < shortest_name || name.size() > longest_name) {
            return -1;
        }
        for (std::size_t i = 0; i < candidate_names.size(); ++i) {
            std::string_view wanted = candidate_names[i];
            if (wanted.size() != name.size()) {
                continue;
            }
            bool same = true;
            for (std::size_t k = 0; same && k < name.size(); ++k) {
                same = ascii_lower(name[k]) == wanted[k];
            }
            if (same) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // What media/<candidate> holds: nothing when it is no folder, is refused by the path rules or
    // passes through a link. In each folder the first regular file (no link) listed under each
    // candidate name counts, and the most preferred name present wins.
    Media const& look(std::string const& candidate) {
        for (Recent const& recent : recent_) {
            if (recent.used && recent.candidate == candidate) {
                return recent.media;
            }
        }
        Recent& slot = recent_[next_];
        next_ = 1 - next_;
        slot.used = true;
        slot.candidate = candidate;
        slot.media = Media();
        bool listed = false;
        try {
            rel_.assign(media_prefix);
            rel_ += candidate;
            listed = index_.list(rel_, listing_, location_);
        } catch (Error const&) {
            // A candidate refused by the path rules or a link: try the next one.
        }
        if (!listed) {
            return slot.media;
        }
        constexpr std::size_t none = static_cast<std::size_t>(-1);
        std::array<std::size_t, candidate_names.size()> chosen;
        chosen.fill(none);
        for (std::size_t k = 0; k < listing_.size(); ++k) {
            int const rank = candidate_rank(listing_[k].name);
            if (rank >= 0 && chosen[rank] == none && FolderIndex::is_plain_file(location_, listing_[k])) {
                chosen[rank] = k;
            }
        }
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            std::string& pick = i < cover_count ? slot.media.cover : slot.media.video;
            if (pick.empty() && chosen[i] != none) {
                pick = listing_[chosen[i]].name;
            }
        }
        return slot.media;
    }

    FolderIndex index_;
    std::array<Recent, 2> recent_;
    std::size_t next_ = 0;
    std::string rel_;
    std::vector<os::ListedEntry> listing_; // reused from folder to folder
    fs::path location_;
};

// The first item of an asset list as a package path; stored without looking at the disk.
std::optional<std::string> explicit_medium(PegasusBlock const& block, bool video) {
    std::vector<std::string> items = pegasus_list_value(block, video ? "assets.video" : "assets.box_front");
    if (items.empty()) {
        return std::nullopt;
    }
    return package_item(std::move(items.front()));
}

// The medium of one entry: the explicit asset when there is one, else the default search under
// the game's name and then under the stem of the entry's file (`stem`, worked out once for the
// cover and the video).
std::optional<std::string> entry_medium(MediaSearch& search, std::optional<std::string> const& explicit_item,
                                        std::string const& game_name, std::string const& file,
                                        std::optional<std::string>& stem, bool video) {
    if (explicit_item) {
        return explicit_item;
    }
    if (auto found = search.find(game_name, video)) {
        return found;
    }
    if (!stem) {
        stem = file_stem(file);
    }
    return search.find(*stem, video);
}

// The texts that every entry of one game repeats, worked out when the first entry is written.
struct GameShared {
    std::optional<std::string> sort;
    std::optional<std::string> description;
    std::optional<std::string> launch;
    std::optional<std::string> cover; // explicit
    std::optional<std::string> video; // explicit
    toml::table extras;
};

GameShared game_shared(PegasusBlock const& block) {
    GameShared shared;
    if (block.contains("sort-by")) {
        shared.sort = pegasus_field_text(block, "sort-by");
    }
    if (block.contains("description")) {
        shared.description = pegasus_field_text(block, "description");
    }
    if (block.contains("launch")) {
        std::string launch = pegasus_field_text(block, "launch");
        if (!trimmed(launch).empty()) {
            shared.launch = std::move(launch);
        }
    }
    shared.cover = explicit_medium(block, false);
    shared.video = explicit_medium(block, true);
    static std::set<std::string> const known = {"game", "files", "sort-by", "description", "launch"};
    pegasus_extra_key(shared.extras, block, known);
    return shared;
}

// The bytes of the keys and string values of a table of strings: a lower bound of what the
// formatter writes for it.
std::size_t written_at_least(toml::table const& table) {
    std::size_t bytes = 0;
    for (auto const& [key, value] : table) {
        bytes += key.str().size();
        if (auto const* text = value.as_string()) {
            bytes += text->get().size();
        }
    }
    return bytes;
}

// Every entry of a game with many files repeats the game's texts, so a small metadata file can
// describe a configuration far beyond the size any configuration may have. The conversion stops
// as soon as what it has built already exceeds it, with the error the finished text would meet.
void check_generated_size(std::size_t bytes) {
    if (bytes > text_limit) {
        throw Error("TEXT_LIMIT", "配置超过 32 MB");
    }
}

// What a collection selects of the files below its folder: those with one of its extensions
// ("extension", comma-separated, ASCII case ignored) or named by its file list ("files"), less
// those with an ignored extension or named by its ignore list. File names are compared by path
// key; a name the path rules refuse names no file below the folder. The metadata file itself (and
// any other file the platform keeps for its own description) is never a game, nor a file whose
// name is not UTF-8 (a POSIX file system allows any bytes).
class CollectionFiles {
public:
    explicit CollectionFiles(PegasusBlock const& collection)
        : extensions_(extension_items(collection, "extension")),
          ignored_extensions_(extension_items(collection, "ignore-extension")), files_(file_keys(collection, "files")),
          ignored_files_(file_keys(collection, "ignore-files")) {}

    // Whether the collection selects any file at all.
    bool selects_some() const { return !extensions_.empty() || !files_.empty(); }

    // The path key of the file with this package path and name when the collection selects it.
    std::optional<std::string> selected_key(std::string const& file, fs::path const& name) const {
        std::string extension = lowered_extension(name);
        if (!extension.empty()) {
            extension.erase(0, 1); // the dot
        }
        if (ignored_extensions_.contains(extension)) {
            return std::nullopt;
        }
        bool const by_extension = extensions_.contains(extension);
        if ((!by_extension && files_.empty()) || !is_strict_utf8(file)) {
            return std::nullopt; // a name no configuration can hold is no game
        }
        std::string key = path_key(file);
        if ((!by_extension && !files_.contains(key)) || ignored_files_.contains(key) || is_reserved_path(key)) {
            return std::nullopt;
        }
        return key;
    }

private:
    static std::set<std::string> extension_items(PegasusBlock const& block, std::string const& key) {
        std::set<std::string> items;
        for (std::string const& line : pegasus_list_value(block, key)) {
            std::size_t start = 0;
            while (start <= line.size()) {
                std::size_t end = std::min(line.find(',', start), line.size());
                std::string item = ascii_lowered(trim_space(line.substr(start, end - start)));
                if (!item.empty()) {
                    items.insert(std::move(item));
                }
                start = end + 1;
            }
        }
        return items;
    }

    static std::set<std::string> file_keys(PegasusBlock const& block, std::string const& key) {
        std::set<std::string> keys;
        for (std::string& item : pegasus_list_value(block, key)) {
            std::string path = package_item(std::move(item));
            try {
                check_package_path(path);
            } catch (Error const&) {
                continue;
            }
            keys.insert(path_key(path));
        }
        return keys;
    }

    std::set<std::string> extensions_;
    std::set<std::string> ignored_extensions_;
    std::set<std::string> files_;
    std::set<std::string> ignored_files_;
};

// Calls `take(path, name)` for every file below `folder` that the walk of a library takes, in
// path order, with its package path under the platform folder (`prefix` being that of `folder`
// with a trailing "/") and its file name.
template <typename Take>
void walk_platform_files(fs::path const& folder, std::string const& prefix, int depth, Take& take) {
    check_walk_depth(depth);
    for (WalkedEntry const& entry : walked_entries(folder, WalkedKinds::both)) {
        fs::path const name = entry.path.filename();
        std::string path = prefix + generic_utf8(name);
        if (entry.folder) {
            path.push_back('/');
            walk_platform_files(entry.path, path, depth + 1, take);
        } else {
            take(path, name);
        }
    }
}

// The warning for an entry whose ROM an earlier entry of the conversion has.
std::string duplicate_rom_warning(std::string const& name, std::string const& earlier, std::string const& file) {
    return name + "：ROM 路径与「" + earlier + "」重复，已自动跳过：" + file;
}

} // namespace

Document import_pegasus(fs::path const& folder, std::string text) {
    PegasusMetadata metadata = parse_pegasus(text);

    Document document;
    document.root = fs::canonical(folder);
    fs::path metadata_file = find_pegasus_metadata(document.root);
    document.source_path = metadata_file.empty() ? document.root / "metadata.pegasus.txt" : metadata_file;

    toml::table table;
    table.insert("format_version", 1);
    std::string platform = pegasus_field_text(metadata.collection, "collection");
    if (platform.empty()) {
        // The canonical folder's own name: the path as passed in may end in a separator.
        platform = generic_utf8(document.root.filename());
    }
    table.insert("platform", platform);
    if (metadata.collection.contains("sort-by")) {
        table.insert("sort", pegasus_field_text(metadata.collection, "sort-by"));
    }
    std::string launch = pegasus_field_text(metadata.collection, "launch");
    if (!trimmed(launch).empty()) {
        table.insert("launch", launch);
    }
    pegasus_extra_key(table, metadata.collection, {"collection", "launch", "sort-by"});

    std::size_t const top_generated = written_at_least(table);
    check_generated_size(top_generated);
    // Each entry is written out as soon as it is made, and its table dropped. When a text needs
    // the escaped layout, which the formatter chooses for the whole configuration, the conversion
    // runs once more and keeps the whole tree: the same entries, errors and warnings in order.
    struct Restart {};
    for (bool const streamed : {true, false}) {
        document.warnings.clear();
        std::size_t generated = top_generated;
        // The configuration is about as long as the metadata.
        GamesTextWriter writer(streamed ? text.size() + text.size() / 4 : 0);
        toml::array games;
        std::vector<std::string> names; // of the entries so far
        auto add_entry = [&](toml::table&& game, std::string name) {
            generated += written_at_least(game);
            check_generated_size(generated);
            if (!streamed) {
                games.push_back(std::move(game));
            } else if (!writer.add(std::move(game))) {
                throw Restart{};
            }
            names.push_back(std::move(name));
        };
        try {
            // The folder listings are dropped before the text is written.
            MediaSearch search(document.root);
            // The path key of each ROM taken so far -> the entry that has it.
            std::unordered_map<std::string, std::size_t> used;
            used.reserve(metadata.games.size());
            names.reserve(metadata.games.size());
            auto entry_name = [&names](std::size_t entry) { return names[entry]; };
            std::vector<std::string> files;
            std::vector<std::string> file_keys; // the path key of each of `files`
            for (PegasusBlock& block : metadata.games) {
                files.clear();
                file_keys.clear();
                for (std::string& item : pegasus_list_value(block, "files")) {
                    std::string file = package_item(std::move(item));
                    check_package_path(file);
                    std::string key = path_key(file);
                    // A game names a few files: a linear search beats a set.
                    if (std::find(file_keys.begin(), file_keys.end(), key) == file_keys.end()) {
                        files.push_back(std::move(file));
                        file_keys.push_back(std::move(key));
                    }
                }
                std::string game_name = pegasus_field_text(block, "game");
                if (files.empty()) {
                    throw Error("FIELD_REQUIRED", "天马游戏缺少 ROM：" + game_name);
                }
                std::optional<GameShared> shared;
                for (std::size_t i = 0; i < files.size(); ++i) {
                    std::string& file = files[i];
                    std::string name = files.size() == 1 ? game_name : game_name + " · " + file_stem(file);
                    auto [earlier, fresh] = used.try_emplace(std::move(file_keys[i]), names.size());
                    if (!fresh) {
                        document.warnings.push_back(duplicate_rom_warning(name, entry_name(earlier->second), file));
                        continue;
                    }
                    if (!shared) {
                        shared = game_shared(block);
                    }
                    std::optional<std::string> stem;
                    std::optional<std::string> cover =
                        entry_medium(search, shared->cover, game_name, file, stem, false);
                    std::optional<std::string> video = entry_medium(search, shared->video, game_name, file, stem, true);
                    toml::table game;
                    game.insert("name", name);
                    game.insert("file", std::move(file));
                    game.insert("id", new_uuid());
                    // The game's last entry takes the texts that the entries before it copied.
                    bool const last = i + 1 == files.size();
                    auto give = [last](std::string& text) {
                        if (last) {
                            return std::move(text);
                        }
                        return std::string(text);
                    };
                    if (shared->sort) {
                        game.insert("sort", give(*shared->sort));
                    }
                    if (shared->description) {
                        game.insert("description", give(*shared->description));
                    }
                    if (shared->launch) {
                        game.insert("launch", give(*shared->launch));
                    }
                    if (cover) {
                        game.insert("cover", std::move(*cover));
                    }
                    if (video) {
                        game.insert("video", std::move(*video));
                    }
                    for (auto& [key, value] : shared->extras) {
                        if (auto* extra = value.as_string(); extra != nullptr) {
                            game.insert(key, give(extra->get()));
                        } else {
                            game.insert(key, value);
                        }
                    }
                    add_entry(std::move(game), std::move(name));
                }
                // Done with: its memory serves the next games.
                block = PegasusBlock();
            }

            // The files the collection selects by extension or name, in the order of the walk. Those
            // a game block names already are passed over; two that differ only in case (on a file
            // system that tells them apart) meet as a duplicate.
            CollectionFiles const selection(metadata.collection);
            if (selection.selects_some()) {
                std::set<std::string> found; // path keys of the files taken here
                auto take = [&](std::string const& file, fs::path const& file_name) {
                    std::optional<std::string> selected = selection.selected_key(file, file_name);
                    if (!selected) {
                        return;
                    }
                    std::string& key = *selected;
                    std::string name = generic_utf8(file_name.stem());
                    auto [earlier, fresh] = used.try_emplace(key, names.size());
                    if (!fresh) {
                        if (found.contains(key)) {
                            document.warnings.push_back(duplicate_rom_warning(name, entry_name(earlier->second), file));
                        }
                        return;
                    }
                    found.insert(std::move(key));
                    check_game_count(names.size() + 1);
                    std::optional<std::string> cover = search.find(name, false);
                    std::optional<std::string> video = search.find(name, true);
                    toml::table game;
                    game.insert("name", name);
                    game.insert("file", file);
                    game.insert("id", new_uuid());
                    if (cover) {
                        game.insert("cover", std::move(*cover));
                    }
                    if (video) {
                        game.insert("video", std::move(*video));
                    }
                    add_entry(std::move(game), std::move(name));
                };
                walk_platform_files(document.root, std::string(), 0, take);
            }
        } catch (Restart const&) {
            metadata = parse_pegasus(text); // the game blocks were let go on the way
            continue;
        }
        if (streamed) {
            std::optional<std::string> written = writer.finish(table);
            if (!written) {
                metadata = parse_pegasus(text);
                continue;
            }
            document.text = std::move(*written);
        } else {
            table.insert("games", std::move(games));
            document.text = format_config_text(table);
        }
        break;
    }
    // The blocks are dropped before the text is parsed again, which can then reuse their memory.
    metadata = PegasusMetadata();
    table = toml::table();
    document.table = parse_config_text(document.text);
    validate_config(document.table);
    document.loaded_text = std::move(text);
    document.format = "Pegasus";
    document.dirty = true;
    return document;
}

} // namespace vorn
