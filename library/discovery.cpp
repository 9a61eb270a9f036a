/*
 * Turns a library folder into a sorted list of loaded platform documents. The walk goes down from
 * the canonical root: a folder with a configuration or known metadata is loaded and not searched
 * further, and any other folder is loaded itself only when nothing below it yielded a platform.
 * Loading settles unfinished operations first, then takes the first source present: configuration,
 * Pegasus metadata, gamelist.xml, or a plain scan for ROM files. A load error ends the whole walk,
 * so one broken platform fails the discovery.
 */
#include "library/discovery.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "core/folder_walk.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "importers/esde.hpp"
#include "importers/pegasus.hpp"
#include "library/import_record.hpp"
#include "library/recovery.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Progress = std::function<void(std::string const&)>;

Document scan_roms(fs::path const& folder) {
    std::set<std::string> const& extensions = rom_extensions();
    toml::table table;
    table.insert("format_version", std::int64_t{1});
    table.insert("platform", generic_utf8(folder.filename()));
    toml::array games;
    for (WalkedEntry const& entry : walked_entries(folder, WalkedKinds::files)) {
        fs::path const name = entry.path.filename();
        // The set holds lower-case extensions with their dot, so the name is lowered first:
        // "Game.GBA" is matched as ".gba".
        if (!extensions.contains(lowered_extension(name))) {
            continue;
        }
        toml::table game;
        game.insert("name", generic_utf8(name.stem()));
        game.insert("file", generic_utf8(name));
        game.insert("id", new_uuid());
        games.push_back(std::move(game));
    }
    table.insert("games", std::move(games));

    Document document;
    document.root = folder;
    document.format = "ROM";
    // Nothing is on disk yet; the dirty flag makes `delete_game` save this document before it
    // plans a deletion.
    document.dirty = true;
    // The table is formatted and parsed back so that `text` and `table` agree. `save_without`
    // relies on this when it restores the tree from `text` after a failed save.
    document.text = format_config_text(table);
    document.table = parse_config_text(document.text);
    validate_config(document.table);
    return document;
}

Document read_configuration(fs::path const& folder) {
    Document document;
    document.root = folder;
    document.source_path = resolve_in_root(folder, config_file_name, true);
    document.loaded_text = read_text_file(document.source_path);
    std::string_view text = document.loaded_text;
    // A UTF-8 byte order mark is three bytes. It is dropped from the text to parse, while
    // `loaded_text` keeps what was read.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    document.text = std::string(text);
    document.format = "Morvesk";
    document.dirty = false;
    document.table = parse_config_text(document.text);
    validate_config(document.table);
    return document;
}

// Loads a platform from one configuration or metadata file. A failure names that file unless its
// message gives the whole path already: in a library of a hundred platforms, a syntax error alone
// does not say where to look.
template <typename Load>
Document loading_file(fs::path const& file, Load&& load) {
    try {
        return load();
    } catch (Error const& error) {
        std::string const path = generic_utf8(file);
        std::string const message = error.what();
        if (message.find(path) != std::string::npos) {
            throw;
        }
        // The code is carried over unchanged, because callers such as `discover_or_empty` decide
        // by it; only the message gains the path.
        throw Error(error.code, message + "\n" + path);
    }
}

// False as well when "games" is missing or is not an array.
bool has_games(Document const& document) {
    toml::array const* games = document.table["games"].as_array();
    return games != nullptr && !games->empty();
}

// Keeps references to the callback and the result list, so both must outlive it.
class Walk {
public:
    Walk(Progress const& progress, Records records, std::vector<Document>& found)
        : progress_(progress), records_(records), found_(found) {}

    void visit(fs::path const& folder, int depth) {
        check_walk_depth(depth);
        if (progress_) {
            progress_(generic_utf8(folder));
        }
        // Such a folder is kept even when it lists no games, unlike a scanned one below.
        if (is_platform_folder(folder)) {
            found_.push_back(load_platform(folder, records_));
            return;
        }
        std::vector<WalkedEntry> const subfolders = walked_entries(folder, WalkedKinds::folders);
        if (!subfolders.empty()) {
            std::size_t const before = found_.size();
            for (WalkedEntry const& subfolder : subfolders) {
                visit(subfolder.path, depth + 1);
            }
            // Growth means a platform was found somewhere below. With 3 documents before and 4
            // after, the folder counts as a mere container and ROMs lying directly in it are not
            // scanned; with 3 still, it is tried as a platform itself.
            if (found_.size() > before) {
                return;
            }
        }
        Document document = load_platform(folder, records_);
        if (has_games(document)) {
            found_.push_back(std::move(document));
        }
    }

private:
    Progress const& progress_;
    Records records_;
    std::vector<Document>& found_;
};

} // namespace

// Tests the same three sources that `load_platform` tries before scanning. A source added to one
// must be added to the other, or the walk would descend into a folder that can be loaded directly.
bool is_platform_folder(fs::path const& folder) {
    return entry_exists(folder / config_file_name) || !find_pegasus_metadata(folder).empty() ||
           entry_exists(folder / "gamelist.xml");
}

std::set<std::string> const& rom_extensions() {
    static std::set<std::string> const extensions = {
        ".zip", ".7z",  ".gba", ".gb",  ".gbc", ".nes", ".sfc", ".smc", ".n64",  ".z64", ".v64",
        ".nds", ".3ds", ".cia", ".iso", ".chd", ".cso", ".pbp", ".cue", ".gdi",  ".m3u", ".md",
        ".gen", ".sms", ".gg",  ".pce", ".a26", ".a78", ".nsp", ".xci", ".wbfs", ".rvz",
    };
    return extensions;
}

std::vector<Document> discover(fs::path const& library, Progress const& progress, Records records) {
    fs::path const root = fs::canonical(library);
    std::vector<Document> found;
    Walk(progress, records, found).visit(root, 0);
    if (found.empty()) {
        Document document = load_platform(root, records);
        if (!has_games(document)) {
            // `discover_or_empty` recognises an empty library by this code.
            throw Error("NO_GAMES", "此目录没有配置或可识别的 ROM");
        }
        found.push_back(std::move(document));
    }
    // Stable, so platforms with equal sort keys stay in the order the walk found them.
    std::stable_sort(found.begin(), found.end(), platform_sort_less);
    return found;
}

std::vector<Document> discover_or_empty(fs::path const& library, Progress const& progress) {
    try {
        return discover(library, progress);
    } catch (Error const& error) {
        if (error.code == "NO_GAMES") {
            return {};
        }
        throw;
    }
}

Document load_platform(fs::path const& folder, Records records) {
    fs::path const root = fs::canonical(folder);
    // Runs before a source is chosen, so that the checks below see the folder as recovery left it.
    // Without `Records::recover` nothing is repaired, and unfinished work is refused instead of
    // being loaded half done.
    if (records == Records::recover) {
        recover_operations(root);
        recover_imports(root);
    } else if (has_unfinished_operations(root) || has_unfinished_imports(root)) {
        throw Error("RECOVERY_REQUIRED", "游戏包中有未完成的操作，请先将此目录作为游戏库打开：" + generic_utf8(root));
    }
    if (entry_exists(root / config_file_name)) {
        return loading_file(root / config_file_name, [&] { return read_configuration(root); });
    }
    fs::path const metadata = find_pegasus_metadata(root);
    if (!metadata.empty()) {
        return loading_file(root / metadata.filename(), [&] {
            return import_pegasus(root, read_text_file(resolve_in_root(root, generic_utf8(metadata.filename()), true)));
        });
    }
    if (entry_exists(root / "gamelist.xml")) {
        return loading_file(root / "gamelist.xml", [&] {
            return import_esde_gamelist(root, resolve_in_root(root, "gamelist.xml", true), {});
        });
    }
    return scan_roms(root);
}

bool platform_sort_less(Document const& a, Document const& b) {
    std::string const left = string_field(a.table, "sort");
    std::string const right = string_field(b.table, "sort");
    // Exactly one key is empty: the platform that has a key comes first. Two empty keys compare
    // equal below. Keys are text, so "10" sorts before "9".
    if (left.empty() != right.empty()) {
        return !left.empty();
    }
    // std::string compares its bytes as unsigned characters.
    return left < right;
}

} // namespace vorn
