#pragma once

// Reading and decoding one cover off the user-interface thread: the cover's local file (a
// handheld cover first copied into a temporary folder of its own), the size and pixel limits,
// WebP recognised by its header and decoded with libwebp straight to the box it is shown in, and
// the sizes covers are scaled to.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "ui/cover_types.hpp"
#include "ui/cover_wall_geometry.hpp"

namespace vorn::ui {

// "RIFF", four bytes, "WEBP".
bool is_webp(std::uint8_t const* data, std::size_t size);

// Whether width × height (in 64 bits) is within the pixel limit.
bool pixels_acceptable(std::uint64_t width, std::uint64_t height);

struct DecodedCover {
    int width = 0;
    int height = 0;
    // Premultiplied BGRA, top-down, stride width × 4.
    std::vector<std::uint8_t> pixels;
};

// Decodes a still WebP image scaled down (never up, shape kept) into `max_width` × `max_height`;
// none for an animated, damaged, empty or too large image. One decode runs at a time.
std::optional<DecodedCover> decode_webp_thumbnail(std::uint8_t const* data, std::size_t size, int max_width,
                                                  int max_height);

// The size a WebP decode scales to (double precision).
PixelSize webp_output_size(int width, int height, int max_width, int max_height);

// The size a cover bitmap is scaled to: with `fit` shrunk into the box with its shape kept
// (single precision), else the box itself.
PixelSize cover_target_size(int width, int height, int box_width, int box_height, bool fit);

// The local file a request is read from. A handheld cover (a request with `fetch`) is copied into
// a new "Morvesk-cover-" folder in `temp_root` first; that folder goes, with everything in it,
// when this does. Raises when the path is refused or the copy fails.
class CoverFile {
public:
    CoverFile(CoverRequest const& request, std::filesystem::path const& temp_root);
    ~CoverFile();
    CoverFile(CoverFile const&) = delete;
    CoverFile& operator=(CoverFile const&) = delete;

    std::filesystem::path const& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

// The size of a cover file when it is between 1 byte and 32 MiB; none otherwise, also when it
// cannot be read.
std::optional<std::uint64_t> cover_file_size(std::filesystem::path const& file);

// Reads the whole file into `target` (`size` bytes); false when the stream fails.
bool read_cover_file(std::filesystem::path const& file, std::uint8_t* target, std::uint64_t size);

} // namespace vorn::ui
