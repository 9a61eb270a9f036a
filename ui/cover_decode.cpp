/*
 * Brings a cover to a local path, checks its file size, reads it and decodes WebP data into
 * premultiplied BGRA pixels. A CoverFile must outlive the reading, because its destructor removes
 * the folder with the fetched copy. cover_file_size gives the byte count that read_cover_file then
 * expects, and the decoder checks the image header before it allocates pixels.
 */
#include "ui/cover_decode.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

#include "core/paths.hpp"
#include "core/uuid.hpp"

namespace vorn::ui {

namespace {

// One WebP decode at a time across all loaders.
std::mutex g_webp_mutex;

} // namespace

bool is_webp(std::uint8_t const* data, std::size_t size) {
    // The length is tested first because the second comparison reads up to byte 11.
    return data != nullptr && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool pixels_acceptable(std::uint64_t width, std::uint64_t height) {
    // In 64 bits: two 32-bit sides can multiply past any 32-bit limit.
    return width * height <= max_cover_pixels;
}

PixelSize webp_output_size(int width, int height, int max_width, int max_height) {
    // The smaller factor wins: 1024 × 2048 into 64 × 80 gives 0.0625 and 0.0390625, so 40 × 80.
    // Both sides must be positive, and a side that truncates to 0 becomes 1.
    double s = std::min({static_cast<double>(max_width) / width, 1.0, static_cast<double>(max_height) / height});
    return PixelSize{std::max(1, static_cast<int>(width * s)), std::max(1, static_cast<int>(height * s))};
}

PixelSize cover_target_size(int width, int height, int box_width, int box_height, bool fit) {
    if (!fit) {
        return PixelSize{box_width, box_height};
    }
    float s = std::min({static_cast<float>(box_height) / static_cast<float>(height),
                        static_cast<float>(box_width) / static_cast<float>(width), 1.0f});
    return PixelSize{std::max(1, static_cast<int>(static_cast<float>(width) * s)),
                     std::max(1, static_cast<int>(static_cast<float>(height) * s))};
}

std::optional<DecodedCover> decode_webp_thumbnail(std::uint8_t const* data, std::size_t size, int max_width,
                                                  int max_height) {
    if (max_width <= 0 || max_height <= 0 || data == nullptr || size < 1 || size > max_cover_file_bytes) {
        return std::nullopt;
    }
    // Held until the return, so the cheap argument checks come before it.
    std::lock_guard lock(g_webp_mutex);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return std::nullopt;
    }
    // This parses only the header, so the dimensions are known before any memory is spent on them.
    if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) {
        return std::nullopt;
    }
    int width = config.input.width;
    int height = config.input.height;
    if (width <= 0 || height <= 0 || config.input.has_animation ||
        !pixels_acceptable(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return std::nullopt;
    }
    PixelSize out = webp_output_size(width, height, max_width, max_height);
    DecodedCover decoded;
    decoded.width = out.width;
    decoded.height = out.height;
    std::size_t stride = static_cast<std::size_t>(out.width) * 4;
    decoded.pixels.assign(stride * static_cast<std::size_t>(out.height), 0);
    config.output.colorspace = MODE_bgrA;
    // libwebp writes straight into decoded.pixels, which must not be resized before the decode
    // ends.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = decoded.pixels.size();
    if (out.width != width || out.height != height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width;
        config.options.scaled_height = out.height;
    }
    VP8StatusCode status = WebPDecode(data, size, &config);
    // Runs before the status check so that both outcomes pass through it; external pixels are left
    // alone.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        return std::nullopt;
    }
    return decoded;
}

CoverFile::CoverFile(CoverRequest const& request, std::filesystem::path const& temp_root) {
    // Resolved before the folder is made, so a refused path leaves nothing behind.
    std::filesystem::path resolved = resolve_in_root(request.root, request.file, !request.fetch);
    if (!request.fetch) {
        path_ = std::move(resolved);
        return;
    }
    folder_ = temp_root / ("Morvesk-cover-" + new_uuid());
    // Creates one level only: temp_root must exist already, or this raises.
    std::filesystem::create_directory(folder_);
    try {
        path_ = folder_ / resolved.filename();
        request.fetch(path_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the folder is removed here.
        // The error code keeps a failed removal from replacing the original exception.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
}

CoverFile::~CoverFile() {
    // Empty for a local cover, whose own file must stay.
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::optional<std::uint64_t> cover_file_size(std::filesystem::path const& file) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size < 1 || size > max_cover_file_bytes) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

bool read_cover_file(std::filesystem::path const& file, std::uint8_t* target, std::uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    in.read(reinterpret_cast<char*>(target), static_cast<std::streamsize>(size));
    // A file that has shrunk since it was measured ends early and gives false.
    return !in.fail() && !in.bad() && static_cast<std::uint64_t>(in.gcount()) == size;
}

} // namespace vorn::ui
