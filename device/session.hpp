#pragma once

// The bound handheld library: the bound folder's identifier list, its name for titles and
// messages, and the device library with its local mirror. Always held in shared ownership (the
// window, the task that opened it, status jobs and cover loads); the identifier list and the
// display name never change after construction, `library` is changed by one thread at a time.

#include <filesystem>
#include <string>

#include "device/library.hpp"
#include "device/location.hpp"

namespace vorn::device {

class Session {
public:
    // Takes over both. The mirror, `library.root`, is the system temporary folder /
    // "Morvesk-USB-" + a new UUID / "library"; nothing is created on disk here.
    Session(IdList id_list, std::wstring display_name);
    // Removes the whole "Morvesk-USB-" folder (links inside it are removed, never entered),
    // ignoring every error.
    ~Session();
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;

    IdList const id_list;
    std::wstring const display_name;
    Library library;

    // The "Morvesk-USB-" folder that holds the mirror; fixed for the life of the object, whatever
    // the opening command makes of the mirror's own name.
    std::filesystem::path const& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace vorn::device
