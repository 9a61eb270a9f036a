#pragma once

// What the device library remembers between commands for one bound handheld, and the local
// mirror of the handheld's platforms that the window and the library operations work on.
//
// Every key is a device path (see device/storage.hpp) with the segments in the case the
// handheld reports; the bound folder itself (the empty path) is never a key. Keys compare byte
// for byte.

#include <filesystem>
#include <map>
#include <string>

namespace vorn::device {

struct Library {
    // Every configuration or foreign metadata file read from or committed to the handheld: its
    // bytes as last read or written, under its path with the last segment lower-cased in ASCII.
    std::map<std::string, std::string> texts;
    // For a configuration whose replacement is saved but whose previous copy may still lie on the
    // handheld: the device path of that previous copy, under the configuration's key.
    std::map<std::string, std::string> pending_cleanup;
    // Every device path the mirror holds: true for a folder, false for a file.
    std::map<std::string, bool> entries;
    // The local mirror folder.
    std::filesystem::path root;
};

} // namespace vorn::device
