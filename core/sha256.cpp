/*
 * Hashes bytes with SHA-256 in a streaming way. Input passes through feed, which completes a
 * partly filled 64-byte block, compresses whole blocks directly from the caller's memory and keeps
 * the remainder in the Sha256 object; finish sends the padding down the same path and prints the
 * state as hex. The compression function travels as a parameter: update and finish_hex pass the
 * one chosen for this processor, digest_with passes whichever its caller names. Both
 * implementations read and leave the state as the words a to h, so they are interchangeable
 * between calls. file_sha256 drives the same object over a file.
 */
#include "core/sha256.hpp"

#include <cstring>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VORN_SHA_X86 1
#endif

#include "core/error.hpp"
#include "core/io_buffer.hpp"
#include "core/text.hpp"

namespace vorn {
namespace sha256_detail {
namespace {

// The 16-byte alignment is required: compress_x86 reads four constants at a time with
// _mm_load_si128, which faults on an unaligned address.
alignas(16) constexpr std::uint32_t round_constants[64] = {
    0x428a2f98U, 0x71374491U, 0xb5c0fbcfU, 0xe9b5dba5U, 0x3956c25bU, 0x59f111f1U, 0x923f82a4U, 0xab1c5ed5U,
    0xd807aa98U, 0x12835b01U, 0x243185beU, 0x550c7dc3U, 0x72be5d74U, 0x80deb1feU, 0x9bdc06a7U, 0xc19bf174U,
    0xe49b69c1U, 0xefbe4786U, 0x0fc19dc6U, 0x240ca1ccU, 0x2de92c6fU, 0x4a7484aaU, 0x5cb0a9dcU, 0x76f988daU,
    0x983e5152U, 0xa831c66dU, 0xb00327c8U, 0xbf597fc7U, 0xc6e00bf3U, 0xd5a79147U, 0x06ca6351U, 0x14292967U,
    0x27b70a85U, 0x2e1b2138U, 0x4d2c6dfcU, 0x53380d13U, 0x650a7354U, 0x766a0abbU, 0x81c2c92eU, 0x92722c85U,
    0xa2bfe8a1U, 0xa81a664bU, 0xc24b8b70U, 0xc76c51a3U, 0xd192e819U, 0xd6990624U, 0xf40e3585U, 0x106aa070U,
    0x19a4c116U, 0x1e376c08U, 0x2748774cU, 0x34b0bcb5U, 0x391c0cb3U, 0x4ed8aa4aU, 0x5b9cca4fU, 0x682e6ff3U,
    0x748f82eeU, 0x78a5636fU, 0x84c87814U, 0x8cc70208U, 0x90befffaU, 0xa4506cebU, 0xbef9a3f7U, 0xc67178f2U,
};

// `n` must be 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Built from single bytes, so neither the host's byte order nor the alignment of `p` matters: 61
// 62 63 80 gives 0x61626380. Each byte is widened first because shifting a promoted int by 24
// could reach its sign bit.
std::uint32_t load_be32(unsigned char const* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

} // namespace

void compress_portable(std::uint32_t* state, unsigned char const* blocks, std::size_t count) {
    for (std::size_t b = 0; b < count; ++b, blocks += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = load_be32(blocks + 4 * i);
        }
        // Each new word draws on four earlier ones, so w[16] comes from w[0], w[1], w[9] and
        // w[14]. The sums are meant to wrap modulo 2^32, which unsigned arithmetic guarantees.
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], bb = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            std::uint32_t ch = (e & f) ^ (~e & g);
            std::uint32_t t1 = h + s1 + ch + round_constants[i] + w[i];
            std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            std::uint32_t maj = (a & bb) ^ (a & c) ^ (bb & c);
            std::uint32_t t2 = s0 + maj;
            // The variables move down one place starting from h, so each assignment still reads
            // the old value of its neighbour; e must take d before d is overwritten by c.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = bb;
            bb = a;
            a = t1 + t2;
        }
        // The state from before the block is added back in, and the sum is the starting state of
        // the next block.
        state[0] += a;
        state[1] += bb;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if VORN_SHA_X86

// The SHA extensions keep the state as two vectors, ABEF and CDGH; each instruction pair runs
// four rounds, and the message schedule advances four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_x86(std::uint32_t* state, unsigned char const* blocks,
                                                              std::size_t count) {
    // Reverses the bytes inside each 32-bit lane, since the message words are big-endian and x86
    // loads them little-endian.
    __m128i const byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<__m128i const*>(state));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(state + 4));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);               // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);         // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);      // CDGH

    for (std::size_t b = 0; b < count; ++b, blocks += 64) {
        __m128i const abef = state0;
        __m128i const cdgh = state1;
        // A ring of the latest 16 schedule words. Group g runs rounds 4g to 4g+3 with w[g & 3],
        // and the entry for words no longer needed is reused for upcoming ones.
        __m128i w[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(blocks + 16 * g)), byte_swap);
            }
            __m128i msg =
                _mm_add_epi32(w[g & 3], _mm_load_si128(reinterpret_cast<__m128i const*>(round_constants + 4 * g)));
            // Runs two rounds on the low two words of msg. The result is the new ABEF and the old
            // ABEF serves as the new CDGH, so the two variables trade roles here and trade back at
            // the second call.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            // Group 3 is the first with all 16 input words loaded and makes words 16 to 19; group
            // 14 makes 60 to 63, the last ones.
            if (g >= 3 && g <= 14) {
                // Words 4(g+1) .. 4(g+1)+3 of the schedule.
                __m128i shifted = _mm_alignr_epi8(w[g & 3], w[(g - 1) & 3], 4);
                w[(g + 1) & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(w[(g + 1) & 3], shifted), w[g & 3]);
            }
            // Brings the upper two words into the low half, the only part the round instruction
            // reads.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            // First half of a schedule step, completed two groups later: group 1 prepares words 16
            // to 19 for group 3, group 12 prepares 60 to 63 for group 14. It has to follow the
            // block above, which still reads the old w[(g - 1) & 3].
            if (g >= 1 && g <= 12) {
                w[(g - 1) & 3] = _mm_sha256msg1_epu32(w[(g - 1) & 3], w[g & 3]);
            }
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }

    // Undoes the shuffles made on entry, so that the words are stored in the order a to h again.
    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

bool x86_available() {
    // The processor is queried once, on the first call; initialisation of a local static is
    // thread-safe. All three features are needed because compress_x86 is compiled to use them.
    static bool const available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) {
            return false;
        }
        bool ssse3 = (c & (1U << 9)) != 0;
        bool sse41 = (c & (1U << 19)) != 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
            return false;
        }
        bool sha = (b & (1U << 29)) != 0;
        return ssse3 && sse41 && sha;
    }();
    return available;
}

#else

// Keeps the same interface on other processors, with the same digests.
void compress_x86(std::uint32_t* state, unsigned char const* blocks, std::size_t count) {
    compress_portable(state, blocks, count);
}

bool x86_available() {
    return false;
}

#endif

namespace {

Compress chosen() {
    static Compress const compress = x86_available() ? compress_x86 : compress_portable;
    return compress;
}

// Keeps `pending` below 64 between calls. With 60 bytes pending and 100 arriving, 4 complete the
// block, 64 are compressed in place and 32 are stored.
void feed(Sha256& sha, Compress compress, char const* data, std::size_t size) {
    auto const* bytes = reinterpret_cast<unsigned char const*>(data);
    sha.total += size;
    if (sha.pending != 0) {
        std::size_t take = std::min<std::size_t>(size, 64 - static_cast<std::size_t>(sha.pending));
        std::memcpy(sha.block.data() + sha.pending, bytes, take);
        sha.pending += take;
        bytes += take;
        size -= take;
        // Still short of a block, so the whole input has been consumed.
        if (sha.pending < 64) {
            return;
        }
        compress(sha.state.data(), sha.block.data(), 1);
        sha.pending = 0;
    }
    // Whole blocks straight from the input, without copying.
    std::size_t whole = size / 64;
    if (whole != 0) {
        compress(sha.state.data(), bytes, whole);
        bytes += whole * 64;
        size -= whole * 64;
    }
    if (size != 0) {
        std::memcpy(sha.block.data(), bytes, size);
        sha.pending = size;
    }
}

std::string finish(Sha256& sha, Compress compress) {
    // Taken before the padding goes through feed, which would count it as message bytes.
    std::uint64_t bits = sha.total * 8;
    unsigned char padding[72] = {0x80};
    // Pads until 8 bytes remain in a block for the length: 3 pending gives 53, 60 pending gives 60
    // and spills into a second block. The longest case, 56 pending, gives 64, which with the
    // length fills the 72 bytes.
    std::size_t pad = (sha.pending < 56 ? 56 : 120) - static_cast<std::size_t>(sha.pending);
    for (int i = 0; i < 8; ++i) {
        padding[pad + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    std::uint64_t const total = sha.total;
    feed(sha, compress, reinterpret_cast<char const*>(padding), pad + 8);
    sha.total = total;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint32_t word : sha.state) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            text.push_back(hex[(word >> shift) & 0x0F]);
        }
    }
    return text;
}

} // namespace

// Passing compress_x86 on an x86 processor requires x86_available() to be true.
std::string digest_with(Compress compress, char const* data, std::size_t size) {
    Sha256 sha;
    feed(sha, compress, data, size);
    return finish(sha, compress);
}

} // namespace sha256_detail

void Sha256::update(char const* data, std::size_t size) {
    sha256_detail::feed(*this, sha256_detail::chosen(), data, size);
}

std::string Sha256::finish_hex() {
    return sha256_detail::finish(*this, sha256_detail::chosen());
}

std::string file_sha256(std::filesystem::path const& file, std::atomic<bool> const* cancel,
                        std::function<void(std::uint64_t)> const& progress) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        throw Error("IO_READ", "无法读取：" + generic_utf8(file));
    }
    // The size is a multiple of 64, so full reads leave nothing pending and are compressed without
    // a copy.
    IoBuffer buffer(262144);
    Sha256 sha;
    while (true) {
        check_cancelled(cancel);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually fails for being short yet still delivers bytes, so they are hashed
        // before the stream is tested. An empty file gives a count of 0 and no progress call.
        auto count = static_cast<std::size_t>(in.gcount());
        sha.update(buffer.data(), count);
        if (count != 0 && progress) {
            progress(count);
        }
        if (!in) {
            break;
        }
    }
    // A short last read sets failbit together with eofbit: only a stop before the end is an error.
    if (in.bad() || !in.eof()) {
        throw Error("IO_READ", "读取失败：" + generic_utf8(file));
    }
    return sha.finish_hex();
}

} // namespace vorn
