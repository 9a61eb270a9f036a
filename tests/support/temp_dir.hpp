#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// owner leaves scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

// Writes `bytes` to `file`, creating its folders; replaces what was there.
void write_file(std::filesystem::path const& file, std::string_view bytes);

// The whole content of `file`.
std::string read_file(std::filesystem::path const& file);

} // namespace vorn::testing
