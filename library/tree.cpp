#include "library/tree.hpp"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/os.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(char const* what, fs::path const& path, std::error_code error) {
    throw fs::filesystem_error(what, path, error);
}

// Nothing there, also when a component on the way is a file.
bool missing(std::error_code error) {
    return os::is_not_found(error) || error == std::errc::not_a_directory;
}

// Removes one entry that is not a folder to descend into: a file, or a link of any kind. A link
// to a folder on Windows (junction or directory symbolic link) is a directory entry and goes with
// RemoveDirectory, which removes the link and never its target.
void remove_leaf(fs::path const& path, os::FileInfo const& info) {
    std::error_code error = info.directory ? os::remove_empty_directory(path) : os::remove_file(path);
    if (error) {
        fail("remove_tree", path, error);
    }
}

} // namespace

bool entry_exists(fs::path const& path) {
    std::error_code error;
    return fs::status(path, error).type() != fs::file_type::not_found;
}

void remove_tree(fs::path const& path) {
    os::FileInfo top;
    if (std::error_code error = os::entry_info(path, top)) {
        if (missing(error)) {
            return;
        }
        fail("remove_tree", path, error);
    }
    if (!top.directory || top.reparse) {
        remove_leaf(path, top);
        return;
    }
    // Depth first without recursion, through folders held open: each is opened as itself inside
    // the one above it and its entries are removed through it, so that a folder swapped for a
    // link meanwhile is refused, never followed. Only the folders on the way down are open; the
    // subfolders of each wait as names until their turn.
    struct Level {
        os::HeldFolder folder;
        std::vector<std::string> subfolders;
    };
    std::vector<Level> levels;
    auto enter = [&](Level& level) {
        std::vector<os::ListedEntry> entries;
        if (std::error_code error = os::list_folder(level.folder, entries)) {
            fail("remove_tree", level.folder.path, error);
        }
        for (os::ListedEntry const& entry : entries) {
            os::FileInfo info;
            if (std::error_code error = os::entry_info(level.folder, entry.name, info)) {
                fail("remove_tree", level.folder.path / utf8_path(entry.name), error);
            }
            if (info.directory && !info.reparse) {
                level.subfolders.push_back(entry.name);
            } else if (std::error_code error = os::remove_entry(level.folder, entry.name, info)) {
                fail("remove_tree", level.folder.path / utf8_path(entry.name), error);
            }
        }
    };
    levels.emplace_back();
    if (std::error_code error = os::open_folder(path, levels.back().folder)) {
        fail("remove_tree", path, error);
    }
    enter(levels.back());
    while (!levels.empty()) {
        Level& current = levels.back();
        if (current.subfolders.empty()) {
            if (std::error_code error = os::remove_folder(current.folder)) {
                fail("remove_tree", current.folder.path, error);
            }
            levels.pop_back();
            continue;
        }
        std::string const name = std::move(current.subfolders.back());
        current.subfolders.pop_back();
        Level next;
        if (std::error_code error = os::open_folder(current.folder, name, next.folder)) {
            fail("remove_tree", current.folder.path / utf8_path(name), error);
        }
        levels.push_back(std::move(next));
        enter(levels.back());
    }
}

bool tree_holds_file(fs::path const& path) {
    os::FileInfo top;
    if (std::error_code error = os::entry_info(path, top)) {
        if (missing(error)) {
            return false;
        }
        fail("tree_holds_file", path, error);
    }
    if (!top.directory || top.reparse) {
        return true;
    }
    std::vector<fs::path> folders{path};
    while (!folders.empty()) {
        fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            os::FileInfo info;
            if (std::error_code probe = os::entry_info(it->path(), info)) {
                fail("tree_holds_file", it->path(), probe);
            }
            if (!info.directory || info.reparse) {
                return true;
            }
            folders.push_back(it->path());
        }
        if (error) {
            fail("tree_holds_file", folder, error);
        }
    }
    return false;
}

void create_folders(fs::path const& base, fs::path const& folder) {
    fs::path current = base;
    for (fs::path const& component : folder.lexically_relative(base)) {
        if (component == ".") {
            continue;
        }
        current /= component;
        if (entry_exists(current)) {
            continue;
        }
        if (std::error_code error = os::create_directory(current)) {
            fail("create_folders", current, error);
        }
    }
}

} // namespace vorn
