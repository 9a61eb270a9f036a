#include "core/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <system_error>

#ifdef __linux__
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <unistd.h>
#endif

namespace vorn {

#ifdef __linux__
namespace {

// Random bytes drawn from the kernel in blocks: getentropy gives up to 256 bytes a call, sixteen
// UUIDs' worth. The standard random device may pick a hardware instruction that a virtual machine
// traps (tens of microseconds a draw), and even with its getentropy token it asks the kernel once
// per 32 bits; an import draws a UUID per game. Each thread keeps its own block, and a forked
// child drops what it inherited, so that no two processes hand out the same bytes.
struct RandomBlock {
    std::array<unsigned char, 256> bytes{};
    std::size_t used = 256;
};

thread_local RandomBlock random_block;

void forget_block() {
    random_block.used = random_block.bytes.size();
}

void draw(unsigned char* out, std::size_t size) {
    static bool const registered = [] { return ::pthread_atfork(nullptr, nullptr, forget_block) == 0; }();
    (void)registered;
    RandomBlock& block = random_block;
    if (block.bytes.size() - block.used < size) {
        if (::getentropy(block.bytes.data(), block.bytes.size()) != 0) {
            throw std::system_error(errno, std::generic_category(), "getentropy");
        }
        block.used = 0;
    }
    std::memcpy(out, block.bytes.data() + block.used, size);
    // Bytes handed out are not kept.
    std::memset(block.bytes.data() + block.used, 0, size);
    block.used += size;
}

} // namespace
#endif

std::string new_uuid() {
    std::array<unsigned char, 16> bytes{};
#ifdef __linux__
    draw(bytes.data(), bytes.size());
#else
    // The standard random device draws from rand_s on Windows; each draw gives 32 random bits, so
    // every bit is used.
    std::random_device source;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = source();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<unsigned char>((word >> (8 * k)) & 0xFFU);
        }
    }
#endif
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
