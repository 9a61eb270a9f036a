/*
 * Exercises cover decoding on generated WebP samples and the handling of cover files on disk. The
 * decoding half goes from recognising the header to choosing an output size and producing BGRA
 * pixels, and expects an empty result, not an exception, for input it refuses. The file half
 * builds a `CoverFile` from a request: with a `fetch` the cover is copied into a folder of its own
 * under the temp folder, without one the file is used where it lies. The object's lifetime is the
 * lifetime of that copy, so paths are inspected inside its scope and the temp folder after it.
 */
#include "ui/cover_decode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui/tests/webp_samples.hpp"

namespace vorn::ui {
namespace {

namespace fs = std::filesystem;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// The pointer leads into the string's own buffer, so it is valid only while that string lives
// unchanged; the tests keep each sample in a named variable for this reason.
auto bytes(std::string const& s) {
    return reinterpret_cast<std::uint8_t const*>(s.data());
}

TEST(CoverDecode, WebpIsRecognisedByItsHeaderOnly) {
    std::string webp = testing::webp_still(8, 8);
    EXPECT_TRUE(is_webp(bytes(webp), webp.size()));
    std::string riff_avi = "RIFF\x10\0\0\0AVI LIST";
    EXPECT_FALSE(is_webp(bytes(riff_avi), riff_avi.size()));
    std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    EXPECT_FALSE(is_webp(bytes(png), png.size()));
    // "RIFF", four size bytes and "WEBP" take 12 bytes, so 11 is one short of a whole header even
    // though the buffer holds more.
    EXPECT_FALSE(is_webp(bytes(webp), 11));
    EXPECT_FALSE(is_webp(nullptr, 100));
}

TEST(CoverDecode, WebpCoversAreDecodedStraightIntoTheirBox) {
    std::string webp = testing::webp_still(120, 160);
    struct Case {
        int box_width, box_height;
        int width, height;
    };
    // The tighter side sets the scale. In 60 × 1000 the width does: 60 / 120 is one half, and half
    // of 160 is 80. In 1 × 1 the width would come to 0.75 and is raised to 1, so no side becomes
    // 0.
    Case const cases[] = {
        {32, 42, 31, 42},     // shape kept: 42 / 160 of 120 is 31.5
        {216, 270, 120, 160}, // never enlarged
        {60, 1000, 60, 80},
        {1, 1, 1, 1},
    };
    for (Case const& c : cases) {
        std::optional<DecodedCover> d = decode_webp_thumbnail(bytes(webp), webp.size(), c.box_width, c.box_height);
        ASSERT_TRUE(d.has_value()) << c.box_width;
        EXPECT_EQ(d->width, c.width);
        EXPECT_EQ(d->height, c.height);
        // Four bytes per pixel with no padding between rows. It has to be an assertion that ends
        // the test, because the next line indexes into the buffer.
        ASSERT_EQ(d->pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        EXPECT_EQ(d->pixels[3], 255); // opaque, premultiplied BGRA
    }
    // The ramp runs from black-red on the left to red on the right: blue stays low in row 0.
    std::optional<DecodedCover> d = decode_webp_thumbnail(bytes(webp), webp.size(), 120, 160);
    // Row 0 starts at byte 0 and the image is at its full width of 120, so its last pixel starts
    // at 119 * 4 = 476.
    std::uint8_t const* last = &d->pixels[(120 - 1) * 4];
    EXPECT_GT(last[2], 200); // red
    EXPECT_LT(last[0], 60);  // blue
}

TEST(CoverDecode, WhatIsNotAStillWebpWithinTheLimitsGivesNothing) {
    std::string still = testing::webp_still(40, 40);
    std::string animated = testing::webp_animated(40, 40);
    std::string damaged = still.substr(0, still.size() / 2);
    std::string garbage = "RIFF\x20\0\0\0WEBPVP8 xxxxxxxxxxxxxxxx";
    EXPECT_FALSE(decode_webp_thumbnail(bytes(animated), animated.size(), 64, 64).has_value());
    EXPECT_FALSE(decode_webp_thumbnail(bytes(damaged), damaged.size(), 64, 64).has_value());
    EXPECT_FALSE(decode_webp_thumbnail(bytes(garbage), garbage.size(), 64, 64).has_value());
    EXPECT_FALSE(decode_webp_thumbnail(bytes(still), still.size(), 0, 64).has_value());
    EXPECT_FALSE(decode_webp_thumbnail(bytes(still), 0, 64, 64).has_value());
    // The size passed is far larger than the buffer, so the limit must be tested before a byte is
    // read.
    EXPECT_FALSE(decode_webp_thumbnail(bytes(still), max_cover_file_bytes + 1, 64, 64).has_value());
    // The same image with sound arguments decodes, which shows that the refusals above come from
    // the arguments alone.
    EXPECT_TRUE(decode_webp_thumbnail(bytes(still), still.size(), 64, 64).has_value());
}

TEST(CoverDecode, SizesAndPixelLimits) {
    // 64 bits: 65536 × 65536 wraps to 0 in 32.
    EXPECT_FALSE(pixels_acceptable(65536, 65536));
    // 8192 × 8192 is 67,108,864 pixels and still accepted; one more row is too much.
    EXPECT_TRUE(pixels_acceptable(8192, 8192));
    EXPECT_FALSE(pixels_acceptable(8192, 8193));
    EXPECT_EQ(webp_output_size(120, 160, 32, 42), (PixelSize{31, 42}));
    EXPECT_EQ(webp_output_size(3000, 10, 100, 100), (PixelSize{100, 1})); // at least one pixel
    EXPECT_EQ(cover_target_size(120, 160, 216, 270, true), (PixelSize{120, 160}));
    // The height is the tighter side: 1200 * 270 / 1600 is 202.5, cut to 202. With `false` as the
    // last argument the shape is ignored and the box itself is the size.
    EXPECT_EQ(cover_target_size(1200, 1600, 216, 270, true), (PixelSize{202, 270}));
    EXPECT_EQ(cover_target_size(1200, 1600, 32, 42, false), (PixelSize{32, 42}));
}

TEST(CoverFile, AHandheldCoverIsCopiedIntoAFolderThatGoesWithIt) {
    TempDir work;
    fs::path temp = work / "temp";
    fs::create_directories(temp);
    fs::create_directories(work / "mirror/media");
    write_file(work / "mirror/media/a.png", ""); // the mirror's placeholder
    CoverRequest request;
    request.root = work / "mirror";
    request.file = "media/a.png";
    fs::path seen;
    request.fetch = [&](fs::path const& local) {
        seen = local;
        write_file(local, "cover bytes");
    };
    {
        // The constructor runs the fetch, so `seen` is already set on the next line. The inner
        // scope ends the object before the temp folder is looked at.
        CoverFile file(request, temp);
        EXPECT_EQ(file.path(), seen);
        EXPECT_EQ(file.path().filename(), "a.png");
        EXPECT_EQ(file.path().parent_path().parent_path(), temp);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // folder name's prefix and leaves the rest of the name open.
        EXPECT_EQ(file.path().parent_path().filename().string().rfind("Morvesk-cover-", 0), 0u);
        EXPECT_EQ(cover_file_size(file.path()), 11u);
    }
    EXPECT_TRUE(fs::is_empty(temp));

    // A copy that fails leaves nothing behind either.
    request.fetch = [](fs::path const& local) {
        write_file(local, "part");
        // The exception leaves the constructor, so the object never comes to exist and its
        // destructor does not run; the folder with the partial copy has to go on this path as
        // well.
        throw Error("DEVICE_IO", "复制失败");
    };
    EXPECT_THROW(CoverFile(request, temp), Error);
    EXPECT_TRUE(fs::is_empty(temp));

    // A local cover must exist inside its platform folder.
    request.fetch = nullptr;
    request.file = "media/missing.png";
    EXPECT_THROW(CoverFile(request, temp), Error);
    request.file = "media/a.png";
    // Without a fetch there is no copy: the path is the original file's.
    EXPECT_EQ(CoverFile(request, temp).path(), work / "mirror/media/a.png");
    std::error_code no_links; // a system without links has nothing more to show here
    fs::create_directory_symlink(work / "mirror/media", work / "mirror/linked", no_links);
    if (!no_links) {
        request.file = "linked/a.png";
        // The link points back into the same platform folder and the file behind it exists, yet a
        // path that goes through a link is refused.
        EXPECT_THROW(CoverFile(request, temp), Error);
    }
}

TEST(CoverFile, OnlyFilesOfOneByteTo32MiBAreRead) {
    TempDir work;
    write_file(work / "empty.png", "");
    EXPECT_EQ(cover_file_size(work / "empty.png"), std::nullopt);
    EXPECT_EQ(cover_file_size(work / "missing.png"), std::nullopt);
    // Resizing sets the exact length without writing 32 MiB of content. The limit itself is still
    // accepted, one byte more is not.
    fs::resize_file(work / "empty.png", max_cover_file_bytes);
    EXPECT_EQ(cover_file_size(work / "empty.png"), max_cover_file_bytes);
    fs::resize_file(work / "empty.png", max_cover_file_bytes + 1);
    EXPECT_EQ(cover_file_size(work / "empty.png"), std::nullopt);

    write_file(work / "a.bin", "abcdef");
    std::uint8_t target[6] = {};
    EXPECT_TRUE(read_cover_file(work / "a.bin", target, 6));
    EXPECT_EQ(target[5], 'f');
    EXPECT_FALSE(read_cover_file(work / "a.bin", target, 7)); // shorter than it was
    EXPECT_FALSE(read_cover_file(work / "missing.bin", target, 6));
}

} // namespace
} // namespace vorn::ui
