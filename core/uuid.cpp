#include "core/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace vorn {

std::string new_uuid() {
    // The kernel's generator. libstdc++'s default token on Linux prefers the processor's own
    // generator, which costs about 0.6 ms to open and 40 us a draw on this kind of machine, and a
    // conversion draws one id per game. On Windows the default is the system's generator.
#ifdef _WIN32
    std::random_device source;
#else
    std::random_device source("getentropy");
#endif
    std::array<unsigned char, 16> bytes{};
    // Each draw gives 32 random bits; the source can be slow (a hardware seed instruction that
    // retries), so every bit is used.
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

} // namespace vorn
