#include "library/deletion.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <unordered_set>

#include "core/dependencies.hpp"
#include "core/error.hpp"
#include "core/identity.hpp"
#include "core/order.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/platform_files.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void invalid_selection() {
    throw Error("SELECTION_INVALID", "游戏选择无效");
}

std::set<std::uint64_t> listed_positions(Document const& doc, std::vector<std::uint64_t> const& indices) {
    std::size_t const count = game_count(doc);
    std::set<std::uint64_t> listed;
    for (std::uint64_t index : indices) {
        if (index >= count || !listed.insert(index).second) {
            invalid_selection();
        }
    }
    return listed;
}

bool all_digits(std::string_view text, std::size_t at_least) {
    return text.size() >= at_least &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text after the dot of a name's extension: sav, srm, state and any digits, ss and at least one
// digit, rtc, mcr, sra, fla, eep. Lower case only: callers pass lower-cased text.
bool is_save_extension(std::string_view extension) {
    static constexpr std::string_view plain[] = {"sav", "srm", "rtc", "mcr", "sra", "fla", "eep"};
    if (std::find(std::begin(plain), std::end(plain), extension) != std::end(plain)) {
        return true;
    }
    if (extension.starts_with("state")) {
        return all_digits(extension.substr(5), 0);
    }
    if (extension.starts_with("ss")) {
        return all_digits(extension.substr(2), 1);
    }
    return false;
}

// The folder text of a recorded path: everything before its last "/", or empty.
std::string parent_text(std::string const& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The name of a file without its last extension; a name whose only dot is its first character
// stays whole.
std::string file_stem(std::string const& file) {
    std::size_t slash = file.rfind('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

using KeySet = std::set<std::string, std::less<>>;

// Whether an error says that a recorded path can name nothing on a Windows volume (a device name,
// an over-long name): such a file is absent, whatever the folder holds.
bool is_unplaceable(Error const& error) {
    return error.code == "PATH_INVALID";
}

// The files a game's `file` brings along as the planners count them (missing files kept): none
// for a folder, and none for a path that can name nothing, which is absent; a disc list of that
// kind leaves what it would list unknown, as a missing one does.
std::vector<std::string> rom_dependencies(PlatformFiles& files, std::string const& file, bool* missing_list) {
    try {
        if (files.entry_type(file) == fs::file_type::directory) {
            return {};
        }
        return files.dependencies(file, true, missing_list);
    } catch (Error const& error) {
        if (!is_unplaceable(error)) {
            throw;
        }
        std::string_view const name = std::string_view(file).substr(file.rfind('/') + 1);
        if (missing_list != nullptr && disc_list_kind(name) != DiscListKind::none) {
            *missing_list = true;
        }
        return {};
    }
}

// Whether a key can name a media folder candidate, one of its ancestors, or something inside one:
// every candidate lies below "media/".
bool under_media(std::string_view key) {
    return key == "media" || key.starts_with("media/");
}

} // namespace

void sort_deepest_first(std::vector<std::string>& folders) {
    std::sort(folders.begin(), folders.end(), [](std::string const& a, std::string const& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
}

bool is_save_file(std::string_view key) {
    if (key.starts_with("save/") || key.starts_with("saves/")) {
        return true;
    }
    // The pattern's extension holds neither "." nor "/", so it can only follow the last dot.
    std::size_t dot = key.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string_view extension = key.substr(dot + 1);
    return extension.find('/') == std::string_view::npos && is_save_extension(extension);
}

bool has_save_extension(std::string const& file_name) {
    std::string extension = os::lower_invariant(generic_utf8(utf8_path(file_name).filename().extension()));
    return extension.size() > 1 && is_save_extension(std::string_view(extension).substr(1));
}

bool is_reserved_or_save(std::string const& key) {
    return is_reserved_path(key) || is_save_file(key);
}

std::vector<std::uint64_t> missing_rom_games(Document const& doc) {
    // An unreachable folder must fail here rather than report every game as missing.
    { fs::directory_iterator listing(doc.root); }
    PlatformFiles files(doc.root);
    std::vector<std::uint64_t> missing;
    std::size_t const count = game_count(doc);
    for (std::size_t i = 0; i < count; ++i) {
        bool present = false;
        try {
            present = files.present(string_field(*game_table(doc, i), "file"));
        } catch (Error const& error) {
            if (!is_unplaceable(error)) {
                throw;
            }
            // No file of that name can exist.
        }
        if (!present) {
            missing.push_back(i);
        }
    }
    return missing;
}

namespace {

// A game's files as `game_files` counts them (missing files kept), where a path that can name
// nothing on a Windows volume stands for an absent file instead of failing the whole plan: such a
// game still holds every other file it names.
std::set<std::string> planned_files(PlatformFiles& files, Document const& doc, std::size_t index, bool* missing_list) {
    try {
        return files.game_files(doc, index, true, missing_list);
    } catch (Error const& error) {
        if (!is_unplaceable(error)) {
            throw;
        }
    }
    std::set<std::string> planned;
    for (std::string& dependency :
         rom_dependencies(files, string_field(*game_table(doc, index), "file"), missing_list)) {
        planned.insert(std::move(dependency));
    }
    auto [cover, video] = files.media(doc, index);
    for (std::string* medium : {&cover, &video}) {
        if (medium->empty()) {
            continue;
        }
        fs::file_type type = fs::file_type::not_found;
        try {
            type = files.entry_type(*medium);
        } catch (Error const& error) {
            if (!is_unplaceable(error)) {
                throw;
            }
            continue;
        }
        if (type != fs::file_type::regular && type != fs::file_type::not_found) {
            throw Error("FILE_MISSING", "文件缺失：" + *medium);
        }
        planned.insert(std::move(*medium));
    }
    return planned;
}

std::vector<std::string> plan_deletion(Document const& doc, std::uint64_t index, PlatformFiles& files) {
    std::size_t const count = game_count(doc);
    if (index >= count) {
        invalid_selection();
    }
    std::set<std::string> const mine = planned_files(files, doc, index, nullptr);
    // The game's own few keys are looked up for every file of the others, rather than the others'
    // keys (one per file of the platform) being collected first.
    KeySet mine_keys;
    for (std::string const& path : mine) {
        mine_keys.insert(path_key(path));
    }
    KeySet shared;
    bool missing_list = false;
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == index) {
            continue;
        }
        for (std::string const& file : planned_files(files, doc, i, &missing_list)) {
            path_key_into(file, key);
            if (mine_keys.contains(key)) {
                shared.insert(key);
            }
        }
    }
    if (missing_list) {
        return {};
    }
    std::vector<std::string> plan;
    for (std::string const& path : mine) {
        std::string const path_key_text = path_key(path);
        if (shared.contains(path_key_text)) {
            continue;
        }
        if (is_reserved_path(path_key_text)) {
            throw Error("PATH_RESERVED", "不能删除配置或工作文件");
        }
        plan.push_back(path);
    }
    return plan;
}

} // namespace

std::vector<std::string> plan_game_deletion(Document const& doc, std::uint64_t index) {
    PlatformFiles files(doc.root);
    return plan_deletion(doc, index, files);
}

std::vector<std::string> plan_missing_rom_cleanup(Document const& doc, std::vector<std::uint64_t> const& indices) {
    if (indices.empty()) {
        return {};
    }
    std::set<std::uint64_t> const listed = listed_positions(doc, indices);
    PlatformFiles files(doc.root);
    std::unordered_set<std::string> referenced;
    std::map<std::string, std::string> candidates; // key -> the first recorded spelling
    bool missing_list = false;
    std::size_t const count = game_count(doc);
    for (std::size_t i = 0; i < count; ++i) {
        bool const removed = listed.contains(i);
        std::string const file = string_field(*game_table(doc, i), "file");
        referenced.insert(path_key(file));
        for (std::string const& dependency : rom_dependencies(files, file, removed ? nullptr : &missing_list)) {
            referenced.insert(path_key(dependency));
        }
        auto const [cover, video] = files.media(doc, i);
        for (std::string const* medium : {&cover, &video}) {
            if (medium->empty()) {
                continue;
            }
            std::string key = path_key(*medium);
            if (removed) {
                candidates.try_emplace(std::move(key), *medium);
            } else {
                referenced.insert(std::move(key));
            }
        }
    }
    if (missing_list) {
        return {};
    }
    std::vector<std::string> plan;
    for (auto const& [key, path] : candidates) {
        if (referenced.contains(key)) {
            continue;
        }
        if (is_reserved_or_save(key)) {
            throw Error("PATH_RESERVED", "不能删除配置、工作文件或存档：" + path);
        }
        plan.push_back(path);
    }
    return plan;
}

namespace {

// The media folders a game would leave behind: the folders under "media/" holding its cover and
// video, and "media/" + its safe name and + its ROM's stem. `keys` receives the keys of what the
// game references there (its media files and those two folders) when it is not null.
std::vector<std::string> own_folders(Document const& doc, std::size_t index, PlatformFiles& files,
                                     std::vector<std::string>* keys) {
    toml::table const& game = *game_table(doc, index);
    std::vector<std::string> own;
    auto const [cover, video] = files.media(doc, index);
    for (std::string const* medium : {&cover, &video}) {
        if (medium->empty()) {
            continue;
        }
        if (keys != nullptr) {
            keys->push_back(path_key(*medium));
        }
        for (std::string folder = parent_text(*medium); path_key(folder).starts_with("media/");
             folder = parent_text(folder)) {
            own.push_back(folder);
        }
    }
    for (std::string const& name :
         {safe_file_name(string_field(game, "name")), file_stem(string_field(game, "file"))}) {
        std::string folder = "media/" + name;
        try {
            check_package_path(folder);
        } catch (Error const&) {
            continue;
        }
        if (keys != nullptr) {
            keys->push_back(path_key(folder));
        }
        own.push_back(std::move(folder));
    }
    return own;
}

std::vector<std::string> exclusive_folders(Document const& doc, std::vector<std::uint64_t> const& indices,
                                           PlatformFiles& files) {
    std::set<std::uint64_t> const listed = listed_positions(doc, indices);
    if (listed.empty()) {
        return {};
    }
    std::set<std::string> candidates;
    for (std::uint64_t i : listed) {
        std::vector<std::string> const own = own_folders(doc, static_cast<std::size_t>(i), files, nullptr);
        candidates.insert(own.begin(), own.end());
    }
    // The keys of the candidates, and of every folder above one. The keys the other games
    // reference are looked up in these few instead of being collected: a candidate goes when no
    // other game references it or a folder above it, or anything inside it.
    KeySet candidate_keys;
    KeySet watched;
    for (std::string const& folder : candidates) {
        std::string const key = path_key(folder);
        candidate_keys.insert(key);
        for (std::string up = key; !up.empty(); up = parent_text(up)) {
            watched.insert(up);
        }
    }
    KeySet referenced; // watched keys that another game references
    KeySet occupied;   // candidate keys below which another game references something
    auto other_references = [&](std::string const& key) {
        if (!under_media(key)) {
            return;
        }
        if (auto found = watched.find(key); found != watched.end()) {
            referenced.insert(*found);
        }
        for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
            std::string_view const folder = std::string_view(key).substr(0, slash);
            if (auto found = candidate_keys.find(folder); found != candidate_keys.end()) {
                occupied.insert(*found);
            }
        }
    };

    bool missing_list = false;
    std::size_t const count = game_count(doc);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        if (listed.contains(i)) {
            continue;
        }
        keys.clear();
        (void)own_folders(doc, i, files, &keys);
        std::string const file = string_field(*game_table(doc, i), "file");
        keys.push_back(path_key(file));
        for (std::string const& dependency : rom_dependencies(files, file, &missing_list)) {
            if (dependency != file) {
                keys.push_back(path_key(dependency));
            }
        }
        for (std::string const& key : keys) {
            other_references(key);
        }
    }
    if (missing_list) {
        return {};
    }
    std::vector<std::string> kept;
    for (std::string const& folder : candidates) {
        std::string const key = path_key(folder);
        bool used = occupied.contains(key);
        for (std::string up = key; !used && !up.empty(); up = parent_text(up)) {
            used = referenced.contains(up);
        }
        if (!used) {
            kept.push_back(folder);
        }
    }
    sort_deepest_first(kept);
    return kept;
}

// The document without the games, saved; `doc` is left as it was when anything fails. The games
// are cut from a document that borrows `doc`'s tree instead of parsing a copy of 100000 games
// only to read it: the cut reads the tree and replaces it, and a failure gives it back (or, once
// it is replaced, parses `doc`'s unchanged text again).
void save_without(Document& doc, std::vector<std::uint64_t> const& indices) {
    if (doc.text.empty()) {
        // No text to parse the tree from again: work on a copy.
        Document edited(doc);
        remove_games(edited, indices);
        save_document(edited);
        doc = std::move(edited);
        return;
    }
    Document edited;
    edited.root = doc.root;
    edited.source_path = doc.source_path;
    edited.loaded_text = doc.loaded_text;
    edited.text = doc.text;
    edited.format = doc.format;
    edited.media_sources = doc.media_sources;
    edited.warnings = doc.warnings;
    edited.dirty = doc.dirty;
    edited.table = std::move(doc.table);
    try {
        remove_games(edited, indices);
    } catch (...) {
        doc.table = std::move(edited.table);
        throw;
    }
    try {
        save_document(edited);
    } catch (...) {
        try {
            doc.table = parse_config_text(doc.text); // parsed before, so it parses again
        } catch (...) {
        }
        throw;
    }
    doc = std::move(edited);
}

void delete_planned(Document& doc, std::vector<std::uint64_t> const& indices, std::vector<std::string> const& files,
                    PlatformFiles& walk) {
    std::vector<std::string> const folders = exclusive_folders(doc, indices, walk);

    // What each planned file is now, so that a file another program replaces or rewrites after
    // this point is left alone.
    std::map<std::string, FileIdentity> planned;
    for (std::string const& path : files) {
        try {
            if (!entry_present(resolve_in_root(doc.root, path, false))) {
                continue;
            }
        } catch (Error const& error) {
            if (is_unplaceable(error)) {
                continue; // nothing of that name can be there
            }
            throw;
        }
        fs::path const location = resolve_in_root(doc.root, path, true);
        os::FileInfo info;
        if (std::error_code error = os::entry_info(location, info)) {
            throw fs::filesystem_error("delete_games", location, error);
        }
        if (info.links >= 2) {
            throw Error("PATH_LINK", "不删除硬链接文件");
        }
        planned[path] = file_identity(location);
    }

    save_without(doc, indices);

    for (auto const& [path, identity] : planned) {
        try {
            fs::path const location = resolve_in_root(doc.root, path, true);
            // Every field counts: a file replaced under the same name differs in its index even
            // when size and time stamp were carried over. The file removed is the one compared.
            switch (remove_if_unchanged(location, identity)) {
            case Removal::changed: throw Error("FILE_CHANGED", "文件已被其他程序修改");
            case Removal::gone: throw Error("IO_DELETE", "文件未删除");
            case Removal::removed: break;
            }
        } catch (std::exception const& failure) {
            throw Error("IO_DELETE", "游戏记录已移除，但文件删除未完成，请检查占用或权限：" +
                                         generic_utf8(doc.root / utf8_path(path)) + "\n" + failure.what());
        }
    }

    for (std::string const& folder : folders) {
        try {
            fs::path const location = resolve_in_root(doc.root, folder, false);
            if (fs::is_directory(fs::symlink_status(location)) && fs::is_empty(location)) {
                if (std::error_code error = os::remove_empty_directory(location)) {
                    throw fs::filesystem_error("delete_games", location, error);
                }
            }
        } catch (Error const& failure) {
            // A folder behind a link is passed over, and so is one whose name no volume holds.
            if (failure.code == "PATH_LINK" || is_unplaceable(failure)) {
                continue;
            }
            throw;
        } catch (std::exception const& failure) {
            throw Error("IO_DELETE", "游戏记录已移除，但媒体目录清理未完成：" + folder + "\n" + failure.what());
        }
    }
}

} // namespace

std::vector<std::string> exclusive_files(Document const& doc, std::vector<std::uint64_t> const& indices) {
    PlatformFiles files(doc.root);
    return exclusive_folders(doc, indices, files);
}

void delete_games(Document& doc, std::vector<std::uint64_t> const& indices, std::vector<std::string> const& files) {
    PlatformFiles walk(doc.root);
    delete_planned(doc, indices, files, walk);
}

void delete_game(Document& doc, std::uint64_t index) {
    if (index >= game_count(doc)) {
        invalid_selection();
    }
    if (doc.dirty || doc.format != "Morvesk") {
        save_document(doc);
    }
    // One walk for both passes over the platform: each folder and file is examined once.
    PlatformFiles walk(doc.root);
    std::vector<std::string> const plan = plan_deletion(doc, index, walk);
    delete_planned(doc, {index}, plan, walk);
}

void remove_missing_rom_games(Document& doc, std::vector<std::uint64_t> const& indices) {
    if (indices.empty()) {
        return;
    }
    std::vector<std::string> const plan = plan_missing_rom_cleanup(doc, indices);
    delete_games(doc, indices, plan);
}

} // namespace vorn
