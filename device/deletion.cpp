#include "device/deletion.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "core/order.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"
#include "device/commit.hpp"
#include "device/platforms.hpp"
#include "library/deletion.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void invalid_selection() {
    throw Error("SELECTION_INVALID", "游戏选择无效");
}

// A key that names equal ignoring case (Windows' ordinal comparison, which upper-cases each UTF-16
// unit) always share: ASCII letters lowered, the two letters outside ASCII whose upper case is
// ASCII (dotless i, long s) taken as it, every other unit as a mark. Names with one key are then
// told apart by the comparison itself.
std::string fold_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        bool valid = true;
        char32_t const cp = utf8::decode(name, i, valid);
        if (!valid) {
            key.push_back('\x02');
        } else if (cp < 0x80) {
            key.push_back(ascii_lower(static_cast<char>(cp)));
        } else if (cp == 0x131) {
            key.push_back('i');
        } else if (cp == 0x17F) {
            key.push_back('s');
        } else {
            key.append(cp >= 0x10000 ? 2 : 1, '\x01');
        }
    }
    return key;
}

std::uint32_t hash_of(std::string_view text) {
    std::size_t const full = std::hash<std::string_view>{}(text);
    return static_cast<std::uint32_t>(full ^ (full >> 32));
}

// Positions of a listing by a hash of their names, in one flat open-addressed array: a lookup is
// one probe sequence, not a walk through separately allocated nodes.
class PositionTable {
public:
    template <typename Hash>
    void build(std::size_t count, Hash const& hash) {
        std::size_t capacity = 16;
        while (capacity < 2 * count) {
            capacity *= 2;
        }
        slots_.assign(capacity, 0);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t const h = hash(i);
            std::size_t at = h & (capacity - 1);
            while (slots_[at] != 0) {
                at = (at + 1) & (capacity - 1);
            }
            slots_[at] = std::uint64_t(h) << 32 | (i + 1);
        }
    }

    bool built() const { return !slots_.empty(); }

    // Calls `visit` with each position stored under `hash` until it returns true.
    template <typename Visit>
    void visit(std::uint32_t hash, Visit const& visit) const {
        std::size_t const mask = slots_.size() - 1;
        for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
            if (std::uint32_t(slots_[at] >> 32) == hash && visit(std::size_t(slots_[at] & 0xFFFFFFFFU) - 1)) {
                return;
            }
        }
    }

private:
    std::vector<std::uint64_t> slots_; // hash << 32 | position + 1; 0 for a free slot
};

// One listed folder of a missing-ROM scan. Its names are indexed so that a lookup costs a hash of
// the name rather than a comparison with every entry, and each subfolder found in it keeps its own
// listing once it is listed, so that a game's path is followed without building folder paths.
class ListedFolder {
public:
    ListedFolder(std::string path, std::vector<Storage::Entry> entries)
        : path_(std::move(path)), entries_(std::move(entries)), children_(entries_.size(), nullptr) {
        exact_.build(entries_.size(), [&](std::size_t i) { return hash_of(entries_[i].name); });
    }

    std::string const& path() const { return path_; }
    Storage::Entry const& entry(std::size_t index) const { return entries_[index]; }
    ListedFolder*& child(std::size_t index) { return children_[index]; }

    // The position of the entry named exactly `name`, else of the first equal to it ignoring case;
    // npos for none.
    std::size_t find(std::string_view name) {
        std::size_t found = npos;
        exact_.visit(hash_of(name), [&](std::size_t i) {
            found = entries_[i].name == name ? i : npos;
            return found != npos;
        });
        if (found != npos || entries_.empty()) {
            return found;
        }
        if (!folded_.built()) {
            folded_.build(entries_.size(), [&](std::size_t i) { return hash_of(fold_key(entries_[i].name)); });
        }
        folded_.visit(hash_of(fold_key(name)), [&](std::size_t i) {
            if (i < found && same_name_ignore_case(entries_[i].name, name)) {
                found = i;
            }
            return false; // the first in listing order is wanted, not the first found
        });
        return found;
    }

    static constexpr std::size_t npos = std::size_t(-1);

private:
    std::string path_;
    std::vector<Storage::Entry> entries_;
    std::vector<ListedFolder*> children_;
    PositionTable exact_;
    PositionTable folded_; // by fold key, made at the first name not found exactly
};

// A planned file on the handheld, with its identity text when the plan was made (empty for one the
// handheld did not list as a file).
struct PlannedFile {
    std::string device;
    std::string identity;
};

} // namespace

fs::path new_work_folder_beside(Library const& library, std::string_view prefix) {
    return library.root.parent_path() / (std::string(prefix) + new_uuid());
}

std::vector<std::uint64_t> Library::missing_rom_games(Storage& storage, Document const& platform) const {
    std::string const base = require_platform_in_library(*this, platform.root);
    // The listing cache: each device folder listed at most once in the scan.
    std::map<std::string, ListedFolder> listings;
    auto listed = [&](std::string path) -> ListedFolder& {
        std::vector<Storage::Entry> entries = storage.list(path);
        std::string key = path;
        return listings.try_emplace(std::move(key), std::move(path), std::move(entries)).first->second;
    };
    ListedFolder& top = listed(base);
    std::vector<std::uint64_t> missing;
    std::size_t const count = game_count(platform);
    for (std::size_t index = 0; index < count; ++index) {
        std::string const file = string_field(*game_table(platform, index), "file");
        check_package_path(file);
        ListedFolder* folder = &top;
        for (std::size_t start = 0;;) {
            std::size_t const slash = file.find('/', start);
            std::string_view const component =
                std::string_view(file).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            std::size_t const found = folder->find(component);
            if (found == ListedFolder::npos) {
                missing.push_back(index);
                break;
            }
            if (slash == std::string::npos) {
                break;
            }
            Storage::Entry const& entry = folder->entry(found);
            if (!entry.directory) {
                throw Error("DEVICE_PATH", "ROM 的父路径不是目录：" + file);
            }
            ListedFolder*& child = folder->child(found);
            if (child == nullptr) {
                std::string path = device_path_join(folder->path(), entry.name);
                auto const known = listings.find(path);
                child = known != listings.end() ? &known->second : &listed(std::move(path));
            }
            folder = child;
            start = slash + 1;
        }
    }
    return missing;
}

void Library::delete_selected_games(Storage& storage, Document& platform, std::uint64_t index) {
    if (index >= game_count(platform)) {
        invalid_selection();
    }
    delete_games(storage, platform, {index}, false, std::nullopt, {});
}

void Library::remove_missing_rom_games(Storage& storage, Document& platform,
                                       std::vector<std::uint64_t> const& positions) {
    if (positions.empty()) {
        return;
    }
    delete_games(storage, platform, positions, true, std::nullopt, {});
}

void Library::delete_games(Storage& storage, Document& platform, std::vector<std::uint64_t> const& positions,
                           bool missing_rom, std::optional<std::vector<std::string>> const& limit,
                           std::function<void()> const& after_save) {
    if (!missing_rom && positions.empty()) {
        invalid_selection();
    }
    Document edited(platform);
    remove_games(edited, positions);
    std::string const path = require_platform_in_library(*this, platform.root);

    TempFolderGuard const work(new_work_folder_beside(*this, "Morvesk-delete-"));
    Library scratch;
    scratch.root = work.path();
    Document copy(platform);
    copy.root = path.empty() ? work.path() : work.path() / utf8_path(path);
    fs::create_directories(copy.root);
    scratch.read_tree(storage, path, {});

    std::vector<std::string> files =
        missing_rom ? plan_missing_rom_cleanup(copy, positions) : plan_game_deletion(copy, positions.front());
    if (limit) {
        std::erase_if(files, [&](std::string const& file) {
            return std::find(limit->begin(), limit->end(), file) == limit->end();
        });
    }
    std::vector<std::string> const folders = exclusive_files(copy, positions);

    // What each planned file is now, so that one another program changes before it is deleted is
    // kept.
    std::vector<PlannedFile> planned;
    for (std::string const& file : files) {
        PlannedFile& entry = planned.emplace_back(PlannedFile{device_path_join(path, file), {}});
        auto const listed = scratch.entries.find(entry.device);
        if (listed != scratch.entries.end() && !listed->second) {
            entry.identity = storage.identity(entry.device);
        }
    }

    bool taken = false;
    try {
        save_and_commit(storage, edited, taken);
    } catch (...) {
        if (taken) {
            // The handheld took the new configuration before the failure.
            platform = std::move(edited);
        }
        throw;
    }
    platform = std::move(edited);
    if (after_save) {
        after_save();
    }

    for (PlannedFile const& file : planned) {
        auto const listed = scratch.entries.find(file.device);
        if (listed == scratch.entries.end()) {
            continue;
        }
        try {
            if (listed->second) {
                throw Error("DEVICE_PATH", "不删除 ROM 或素材路径上的目录");
            }
            if (identity_shows_content(file.identity) && storage.identity(file.device) != file.identity) {
                throw Error("FILE_CHANGED", "文件已被其他程序修改");
            }
            storage.remove_file(file.device);
        } catch (std::exception const& cause) {
            throw Error("DEVICE_DELETE", "掌机上的游戏记录已移除，但文件删除未完成：" + file.device +
                                             "\n请保持连接，检查权限后手动清理剩余文件。\n" + cause.what());
        }
        entries.erase(file.device);
        std::error_code ignored;
        fs::remove(root / utf8_path(file.device), ignored);
    }

    for (std::string const& folder : folders) {
        std::string const device = device_path_join(path, folder);
        auto const listed = scratch.entries.find(device);
        if (listed == scratch.entries.end() || !listed->second) {
            continue;
        }
        try {
            if (storage.remove_empty_directory(device)) {
                entries.erase(device);
                std::error_code ignored;
                fs::remove(root / utf8_path(device), ignored);
            }
        } catch (std::exception const& cause) {
            throw Error("DEVICE_DELETE",
                        "掌机上的游戏记录已移除，但媒体目录清理未完成：" + device + "\n" + cause.what());
        }
    }
}

} // namespace vorn::device
