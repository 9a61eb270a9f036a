/*
 * Gives tests private folders on disk and whole-file reads and writes that keep bytes exactly as
 * given, since both streams open in binary mode. A TempDir owns its folder from constructor to
 * destructor, and paths built from it are only useful while it lives.
 */
#include "tests/support/temp_dir.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/text.hpp"
#include "core/uuid.hpp"

namespace vorn::testing {

TempDir::TempDir() : path_(std::filesystem::temp_directory_path() / ("dalvane-test-" + new_uuid())) {
    std::filesystem::create_directories(path_);
    // canonical() needs an existing path, so it must follow the creation; path() then holds no
    // symbolic links.
    path_ = std::filesystem::canonical(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::operator/(std::string_view relative) const {
    return path_ / utf8_path(relative);
}

void write_file(std::filesystem::path const& file, std::string_view bytes) {
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + generic_utf8(file));
    }
}

std::string read_file(std::filesystem::path const& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read test file " + generic_utf8(file));
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace vorn::testing
