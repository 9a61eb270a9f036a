#pragma once

// File access to a handheld library. Every operation names files and folders by a device path:
// UTF-8 text with "/" as its only separator, relative to the bound library folder; the empty
// path stands for the bound folder itself. Every non-empty path passes `check_package_path`
// before the device is touched, so a refused path fails with "PATH_INVALID" or
// "PATH_OUTSIDE_ROOT" first. No operation ever overwrites an existing item.
//
// Names are looked up exactly first; a name that matches only without regard to case (Windows'
// ordinal comparison) is taken when it is the only such match in its folder, and two or more
// such matches fail with "DEVICE_NAME".
//
// Implementations: ShellStorage (device/win/, the Windows Shell) in the program, FolderStorage
// (device/testing/, a local folder) in tests and benchmarks. One object is used on one thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::device {

class Storage {
public:
    // One child of a listed folder.
    struct Entry {
        std::string name;       // UTF-8, as the device spells it
        bool directory = false; // the device reports the child as a folder
        friend bool operator==(Entry const&, Entry const&) = default;
    };

    Storage() = default;
    Storage(Storage const&) = delete;
    Storage& operator=(Storage const&) = delete;
    virtual ~Storage() = default;

    // ---- Queries ---------------------------------------------------------------------------

    // Every child of `dir`, in the device's order. A link among them fails the whole listing
    // ("DEVICE_LINK"); so does a child whose name Windows cannot represent (empty, ".", "..",
    // holding "/" or "\") and two children of exactly one name ("DEVICE_NAME").
    virtual std::vector<Entry> list(std::string const& dir) = 0;

    // The whole content of a file; more than `max_bytes` (equal is allowed) fails "DEVICE_SIZE".
    virtual std::string read(std::string const& path, std::uint64_t max_bytes) = 0;

    // ---- Changes ---------------------------------------------------------------------------

    // Creates a new file holding exactly `bytes`; an existing exact name fails "DEVICE_CONFLICT".
    // Not read back here.
    virtual void write(std::string const& path, std::string const& bytes) = 0;

    // Renames a file or folder inside its folder to the bare `new_name`; a name that exists
    // ignoring case (the item itself included) fails "DEVICE_CONFLICT". Confirmed by listing.
    virtual void rename(std::string const& path, std::string const& new_name) = 0;

    // Deletes a file; a missing one is nothing to do; a folder or link fails "DEVICE_PATH".
    // Confirmed by listing.
    virtual void remove_file(std::string const& path) = 0;

    // Deletes a folder only when it exists and lists empty; true when it was deleted. A link or
    // anything but a plain folder found under the name fails "DEVICE_PATH".
    virtual bool remove_empty_directory(std::string const& path) = 0;

    // Creates a new folder; a name that exists ignoring case fails "DEVICE_CONFLICT". Confirmed
    // by listing.
    virtual void create_directory(std::string const& path) = 0;

    // Copies a device file to a new device path ("DEVICE_CONFLICT" when the target's name exists
    // ignoring case, "DEVICE_PATH" for a folder or link as the source). Confirmed by resolving.
    virtual void copy(std::string const& source, std::string const& target) = 0;

    // Copies a local regular file to a new device path; "DEVICE_CONFLICT" as `copy`. Not read
    // back here.
    virtual void upload(std::filesystem::path const& local, std::string const& target) = 0;

    // Copies a device file to `local`, which must not exist yet and afterwards exists as a
    // regular file.
    virtual void download(std::string const& path, std::filesystem::path const& local) = 0;

    // Whether the device file holds exactly the bytes of the local file.
    virtual bool verify(std::string const& path, std::filesystem::path const& local) = 0;

    // The identity text of a device item: the same text while the item is unchanged. Parts that
    // cannot be had are left out, so the text may be empty or name the item without its size and
    // time; such a text says nothing about a change of content. Never fails on its own account.
    virtual std::string identity(std::string const& path) = 0;

    // Deletes a folder with everything in it; a file or link fails "DEVICE_PATH". Confirmed by
    // listing.
    virtual void remove_tree(std::string const& path) = 0;

    // Whether two device files hold the same bytes; a folder or link fails "DEVICE_PATH".
    virtual bool same_content(std::string const& a, std::string const& b) = 0;
};

} // namespace vorn::device
