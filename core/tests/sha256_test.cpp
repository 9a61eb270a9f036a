/*
 * Checks SHA-256 hashing at three levels: the compression functions, the incremental hasher and
 * the hashing of whole files. Published digests pin the portable path, which then serves as the
 * reference for the x86 path and for the file tests. The file tests also record what the progress
 * callback receives, so they fix the chunk size of 262144 bytes, the order of reads and the points
 * at which the cancel flag is looked at.
 */
#include "core/sha256.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

using sha256_detail::compress_portable;
using sha256_detail::compress_x86;
using sha256_detail::digest_with;

struct Known {
    std::string input;
    char const* digest;
};

// The empty input must stay first, since the empty-file test takes its digest by index 0. The
// 56-byte input needs a second block for its padding (56 + 1 + 8 = 65 bytes), and a million bytes
// fill exactly 15625 blocks, so the padding gets a block of its own.
std::vector<Known> known_digests() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256, KnownDigestsOnEveryPath) {
    for (auto const& k : known_digests()) {
        EXPECT_EQ(digest_with(compress_portable, k.input.data(), k.input.size()), k.digest);
        // The x86 path may run only where the processor has the instructions; elsewhere the other
        // two checks still count.
        if (sha256_detail::x86_available()) {
            EXPECT_EQ(digest_with(compress_x86, k.input.data(), k.input.size()), k.digest);
        }
        Sha256 sha;
        sha.update(k.input.data(), k.input.size());
        EXPECT_EQ(sha.finish_hex(), k.digest);
    }
}

TEST(Sha256, PathsAgreeOnRandomInputsOfEveryLength) {
    if (!sha256_detail::x86_available()) {
        GTEST_SKIP() << "this processor has no SHA extensions";
    }
    // The fixed seed gives the same bytes on each run, so a length that fails can be reproduced.
    std::mt19937 random(12345);
    std::string data;
    // 300 bytes are four blocks and 44 bytes, so each possible remainder of a 64-byte block occurs
    // several times.
    for (std::size_t length = 0; length <= 300; ++length) {
        data.resize(length);
        for (char& c : data) {
            c = static_cast<char>(random());
        }
        EXPECT_EQ(digest_with(compress_x86, data.data(), length), digest_with(compress_portable, data.data(), length))
            << length;
    }
}

TEST(Sha256, PiecewiseUpdatesMatchOneUpdate) {
    std::string data(1000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats only after 256 bytes, so neighbouring 64-byte blocks differ and a
        // block lost or swapped changes the digest.
        data[i] = static_cast<char>(i * 7);
    }
    Sha256 whole;
    whole.update(data.data(), data.size());
    std::string expected = whole.finish_hex();
    // Sizes below, at and just above one block, and one that spans several: 333 gives three pieces
    // and a last one of a single byte.
    for (std::size_t piece : {1U, 3U, 63U, 64U, 65U, 333U}) {
        Sha256 sha;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            sha.update(data.data() + at, std::min(piece, data.size() - at));
        }
        EXPECT_EQ(sha.finish_hex(), expected) << piece;
    }
}

TEST(FileSha256, HashesInChunksWithProgress) {
    testing::TempDir dir;
    std::string content(262144 * 2 + 5, 'a');
    testing::write_file(dir / "rom.bin", content);
    std::vector<std::uint64_t> reads;
    std::string digest = file_sha256(dir / "rom.bin", nullptr, [&](std::uint64_t n) { reads.push_back(n); });
    EXPECT_EQ(digest, digest_with(compress_portable, content.data(), content.size()));
    // The callback gets the size of each read, not a running total.
    EXPECT_EQ(reads, (std::vector<std::uint64_t>{262144, 262144, 5}));

    testing::write_file(dir / "empty.bin", "");
    reads.clear();
    EXPECT_EQ(file_sha256(dir / "empty.bin", nullptr, [&](std::uint64_t n) { reads.push_back(n); }),
              known_digests()[0].digest);
    // An empty file reports no progress at all, not a read of zero bytes.
    EXPECT_TRUE(reads.empty());
}

TEST(FileSha256, CancellationIsSeenBeforeEveryRead) {
    testing::TempDir dir;
    testing::write_file(dir / "rom.bin", std::string(262144 * 3, 'b'));
    std::atomic<bool> cancel{true};
    int calls = 0;
    Error before = testing::caught([&] { file_sha256(dir / "rom.bin", &cancel, [&](std::uint64_t) { ++calls; }); });
    EXPECT_EQ(before.code, "CANCELLED");
    EXPECT_EQ(calls, 0);

    // The count is still 0 here, which the expected single call below relies on.
    cancel = false;
    Error during = testing::caught([&] {
        file_sha256(dir / "rom.bin", &cancel, [&](std::uint64_t) {
            ++calls;
            cancel = true;
        });
    });
    EXPECT_EQ(during.code, "CANCELLED");
    EXPECT_EQ(calls, 1); // stopped at the next 256 KiB boundary
}

// Each chunk is read while the one before it is hashed; the reads, their progress and the cancel
// checks still come one after the other, for files ending on a chunk boundary and past it.
TEST(FileSha256, ReadingAheadKeepsTheOrderOfReads) {
    testing::TempDir dir;
    for (std::size_t size : {262144UL, 262144UL * 3, 262144UL * 4 + 1}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // Moving on by one chunk adds 32 to each byte, modulo 256, so a chunk hashed twice or
            // out of order changes the digest.
            content[i] = static_cast<char>((i * 2654435761U) >> 13);
        }
        testing::write_file(dir / "rom.bin", content);
        std::vector<std::uint64_t> reads;
        EXPECT_EQ(file_sha256(dir / "rom.bin", nullptr, [&](std::uint64_t n) { reads.push_back(n); }),
                  digest_with(compress_portable, content.data(), content.size()));
        std::vector<std::uint64_t> expected(size / 262144, 262144);
        if (size % 262144 != 0) {
            expected.push_back(size % 262144);
        }
        EXPECT_EQ(reads, expected) << size;

        std::atomic<bool> cancel{false};
        int calls = 0;
        Error e = testing::caught([&] {
            file_sha256(dir / "rom.bin", &cancel, [&](std::uint64_t) {
                if (++calls == 2) {
                    cancel = true;
                }
            });
        });
        // One chunk never reaches the second callback, so the flag stays clear. The larger sizes
        // still have a read to come after it, and that is where the flag is seen.
        EXPECT_EQ(e.code, size > 262144 * 2 ? "CANCELLED" : "NO_ERROR") << size;
        EXPECT_EQ(calls, std::min<int>(2, static_cast<int>(expected.size()))) << size;
    }
}

TEST(FileSha256, MissingFileIsAReadError) {
    testing::TempDir dir;
    // An empty progress function is passed here, with no cancel flag either.
    Error e = testing::caught([&] { file_sha256(dir / "none.bin", nullptr, {}); });
    EXPECT_EQ(e.code, "IO_READ");
    EXPECT_EQ(std::string(e.what()), "无法读取：" + generic_utf8(dir / "none.bin"));
}

} // namespace
} // namespace vorn
