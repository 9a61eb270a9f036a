#include "core/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace vorn {

std::string new_uuid() {
    // The standard random device draws from rand_s on Windows. On Linux its default token may pick
    // a hardware instruction that a virtual machine traps (tens of microseconds a draw, and an
    // import draws a few UUIDs per file); the kernel's getentropy is as secure and much faster.
#ifdef __linux__
    std::random_device source("getentropy");
#else
    std::random_device source;
#endif
    std::array<unsigned char, 16> bytes{};
    // Each draw gives 32 random bits, so every bit is used.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = source();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<unsigned char>((word >> (8 * k)) & 0xFFU);
        }
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(hex[bytes[i] >> 4]);
        text.push_back(hex[bytes[i] & 0x0F]);
    }
    return text;
}

bool is_lower_uuid(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace vorn
