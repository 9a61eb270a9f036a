#pragma once

// Local temporary folders and files of the device code: each named with a new UUID in the system
// temporary folder and removed when its use ends, errors ignored.

#include <filesystem>
#include <string_view>

namespace vorn::device {

// The system temporary folder joined with `prefix` and a new lower-case UUID. Only the path is
// made; whoever uses it creates it.
std::filesystem::path new_temp_path(std::string_view prefix);

// Removes `path` with everything below it (links are removed, never entered), ignoring every
// error; a missing path is nothing to do.
void remove_quietly(std::filesystem::path const& path) noexcept;

// Removes a local folder (or file) with all its contents when it leaves scope, on success and on
// failure alike, ignoring every error of that removal.
class TempFolderGuard {
public:
    explicit TempFolderGuard(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFolderGuard() { remove_quietly(path_); }
    TempFolderGuard(TempFolderGuard const&) = delete;
    TempFolderGuard& operator=(TempFolderGuard const&) = delete;
    std::filesystem::path const& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vorn::device
