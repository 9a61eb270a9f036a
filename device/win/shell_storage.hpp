#pragma once

// The handheld through the Windows Shell: a portable device's folder has no file-system path and
// is reached only through Shell items. ShellStorage holds the item of the bound folder, turns
// device paths into items by enumerating folders, and keeps the items it found in a cache keyed
// by device path, so that operations after a listing find their items without enumerating again.
//
// One object per command, created and used on one thread with a single-threaded COM apartment
// and destroyed at the command's end, so no cached item outlives the command that found it.

#include <windows.h>

#include <shobjidl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "device/session.hpp"
#include "device/storage.hpp"
#include "device/win/com_ptr.hpp"

namespace vorn::device {

class ShellStorage : public Storage {
public:
    // Takes over the bound folder's item; a null one fails "DEVICE_LOCATION".
    explicit ShellStorage(ComPtr<IShellItem> root);
    // Releases every cached item, then the root.
    ~ShellStorage() override;

    // The item at `path`, with a reference of its own for the caller. The empty path is the bound
    // folder itself (never cached, never checked). Otherwise the path is checked, looked up in
    // the cache, else its parent is resolved (every ancestor enters the cache) and enumerated:
    // an exact name wins at once; a name equal ignoring case is taken when it is the only one
    // ("DEVICE_NAME" for two or more) and cached under the path as the caller wrote it; nothing
    // found fails "DEVICE_MISSING" naming the first missing ancestor.
    ComPtr<IShellItem> resolve(std::string const& path);

    // Whether the cache holds `path`, and how many items it holds.
    bool cached(std::string const& path) const { return items_.contains(path); }
    std::size_t cached_items() const { return items_.size(); }

    std::vector<Entry> list(std::string const& dir) override;
    std::string read(std::string const& path, std::uint64_t max_bytes) override;
    void write(std::string const& path, std::string const& bytes) override;
    void rename(std::string const& path, std::string const& new_name) override;
    void remove_file(std::string const& path) override;
    bool remove_empty_directory(std::string const& path) override;
    void create_directory(std::string const& path) override;
    void copy(std::string const& source, std::string const& target) override;
    void upload(std::filesystem::path const& local, std::string const& target) override;
    void download(std::string const& path, std::filesystem::path const& local) override;
    bool verify(std::string const& path, std::filesystem::path const& local) override;
    std::string identity(std::string const& path) override;
    void remove_tree(std::string const& path) override;
    bool same_content(std::string const& a, std::string const& b) override;

private:
    void cache(std::string const& path, ComPtr<IShellItem> item);
    ComPtr<IStream> open_verify_stream(std::filesystem::path const& folder, std::string const& path,
                                       wchar_t const* label);

    ComPtr<IShellItem> root_;
    std::map<std::string, ComPtr<IShellItem>> items_;
};

// A new storage on the session's bound folder, rebuilt from its identifier list; fails
// "DEVICE_IO" when the Shell cannot (the handheld is no longer connected, say).
std::unique_ptr<ShellStorage> open_storage(Session const& session);

// Opens Explorer on the item at `path`: with `select`, on its folder with the item selected (a
// game's file); without, on the item itself (a platform folder; the empty path is the bound one).
void reveal_in_explorer(ShellStorage& storage, std::string const& path, bool select);

// The place of `item` inside the storage's bound folder as a relative path of its names (which
// must pass the package path check), or none when the item lies outside it.
std::optional<std::filesystem::path> relative_device_path(ShellStorage& storage, IShellItem* item);

} // namespace vorn::device
