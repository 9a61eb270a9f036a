#pragma once

// SHA-256 (FIPS 180-4) of byte strings and files. On processors with the x86 SHA extensions the
// blocks are compressed with them; otherwise with the portable implementation.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vorn {

struct Sha256 {
    std::array<std::uint32_t, 8> state{0x6a09e667U, 0xbb67ae85U, 0x3c6ef372U, 0xa54ff53aU,
                                       0x510e527fU, 0x9b05688cU, 0x1f83d9abU, 0x5be0cd19U};
    std::array<unsigned char, 64> block{};
    std::uint64_t total = 0;
    std::uint64_t pending = 0;

    void update(char const* data, std::size_t size);
    // Completes the digest; call once.
    std::string finish_hex();
};

// The SHA-256 of a file's content as 64 lower-case hexadecimal digits, read in 256 KiB chunks.
// `cancel` is tested before every read; `progress` receives the byte count of each read.
std::string file_sha256(std::filesystem::path const& file, std::atomic<bool> const* cancel,
                        std::function<void(std::uint64_t)> const& progress);

namespace sha256_detail {

// Compresses `count` 64-byte blocks into `state`.
using Compress = void (*)(std::uint32_t* state, unsigned char const* blocks, std::size_t count);
void compress_portable(std::uint32_t* state, unsigned char const* blocks, std::size_t count);
void compress_x86(std::uint32_t* state, unsigned char const* blocks, std::size_t count);
// Whether this processor has the SHA extensions (and SSSE3 and SSE4.1 with them).
bool x86_available();
// The digest of `size` bytes through one compression function, for comparing the two.
std::string digest_with(Compress compress, char const* data, std::size_t size);

} // namespace sha256_detail

} // namespace vorn
