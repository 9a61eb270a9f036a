#include "core/uuid.hpp"

#include <array>
#include <random>

namespace vorn {

std::string new_uuid() {
    std::random_device source;
    std::array<unsigned char, 16> bytes{};
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(source() & 0xFFU);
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
