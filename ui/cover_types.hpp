#pragma once

// What the cover loaders are asked for and what they hand back: a cover request, the loaded
// bitmaps of its result, and the limits every cover keeps to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vorn::ui {

// Cover files above this size are not read.
inline constexpr std::uint64_t max_cover_file_bytes = 32u << 20;
// Images with more pixels than this are not decoded or scaled.
inline constexpr std::uint64_t max_cover_pixels = 67108864;

// A decoded, scaled cover. The window's bitmaps derive from it; tests use plain ones.
class CoverImage {
public:
    CoverImage(int width, int height) : width_(width), height_(height) {}
    virtual ~CoverImage() = default;
    CoverImage(CoverImage const&) = delete;
    CoverImage& operator=(CoverImage const&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // What the caches count for it: width × height × 4.
    std::uint64_t bytes() const {
        return static_cast<std::uint64_t>(width_ > 0 ? width_ : 0) *
               static_cast<std::uint64_t>(height_ > 0 ? height_ : 0) * 4;
    }

private:
    int width_;
    int height_;
};

// Copies a handheld cover to the local path it is given.
using CoverFetch = std::function<void(std::filesystem::path const& local)>;

struct CoverRequest {
    // Platform folder (for a handheld library its local mirror folder).
    std::filesystem::path root;
    // Cache key: the row's `cover_path`.
    std::filesystem::path key;
    // The cover path relative to `root`, as the game's `cover` value holds it (UTF-8).
    std::string file;
    std::uint64_t generation = 0;
    // The box in pixels the image is scaled into.
    int width = 0;
    int height = 0;
    // The preview request's serial; 0 for every other request.
    std::uint64_t preview_serial = 0;
    // The request serves the cover wall (background requests too).
    bool wall = false;
    // Empty for local files.
    CoverFetch fetch;
    // A preload request.
    bool background = false;
};

struct CoverResult {
    std::filesystem::path key;
    std::uint64_t generation = 0;
    std::uint64_t preview_serial = 0;
    bool wall = false;
    bool background = false;
    // Null when loading failed.
    std::unique_ptr<CoverImage> image;
    // The extra 64 × 80 thumbnail of a wall request.
    std::unique_ptr<CoverImage> thumbnail;
};

// A result of `request` without any image.
inline CoverResult failed_cover_result(CoverRequest const& request) {
    CoverResult result;
    result.key = request.key;
    result.generation = request.generation;
    result.preview_serial = request.preview_serial;
    result.wall = request.wall;
    result.background = request.background;
    return result;
}

} // namespace vorn::ui
