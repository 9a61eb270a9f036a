#pragma once

// WebP images made for the tests with libwebp's encoder: still pictures of a given size and an
// animated file made of such a picture.

#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::ui::testing {

// A still lossy WebP of `width` × `height` whose pixel (x, y) is `colour(x, y, rgb)`.
template <typename Colour>
std::string webp_encoded(int width, int height, Colour&& colour) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            colour(x, y, &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3]);
        }
    }
    std::uint8_t* out = nullptr;
    std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 80, &out);
    std::string bytes(reinterpret_cast<char const*>(out), size);
    WebPFree(out);
    return bytes;
}

// A colour ramp: red across, blue down.
inline std::string webp_still(int width, int height) {
    return webp_encoded(width, height, [&](int x, int y, std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
        p[1] = 96;
        p[2] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
    });
}

// One colour all over.
inline std::string webp_solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return webp_encoded(width, height, [&](int, int, std::uint8_t* p) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    });
}

namespace detail {
inline void put24(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>((v >> 16) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
    put24(s, v);
    s += static_cast<char>((v >> 24) & 0xFF);
}
inline void chunk(std::string& s, char const* tag, std::string const& payload) {
    s.append(tag, 4);
    put32(s, static_cast<std::uint32_t>(payload.size()));
    s += payload;
    if (payload.size() % 2 != 0) {
        s += '\0';
    }
}
} // namespace detail

// An animated WebP of two frames of `width` × `height` (the extended format with its animation
// flag, an ANIM chunk and two ANMF frames holding a still picture's bitstream).
inline std::string webp_animated(int width, int height) {
    std::string still = webp_still(width, height);
    std::string frame_data = still.substr(12); // the still's "VP8 " chunk
    std::string vp8x;
    vp8x += static_cast<char>(0x02); // animation
    vp8x.append(3, '\0');
    detail::put24(vp8x, static_cast<std::uint32_t>(width - 1));
    detail::put24(vp8x, static_cast<std::uint32_t>(height - 1));
    std::string anim;
    detail::put32(anim, 0xFFFFFFFF);
    anim += '\0';
    anim += '\0';
    std::string frame;
    detail::put24(frame, 0);
    detail::put24(frame, 0);
    detail::put24(frame, static_cast<std::uint32_t>(width - 1));
    detail::put24(frame, static_cast<std::uint32_t>(height - 1));
    detail::put24(frame, 100);
    frame += '\0';
    frame += frame_data;
    std::string body = "WEBP";
    detail::chunk(body, "VP8X", vp8x);
    detail::chunk(body, "ANIM", anim);
    detail::chunk(body, "ANMF", frame);
    detail::chunk(body, "ANMF", frame);
    std::string file = "RIFF";
    detail::put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

} // namespace vorn::ui::testing
