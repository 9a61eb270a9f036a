/*
 * Checks that two byte streams are compared by content, however the device splits its data into
 * pieces. An in-memory reader stands in for the device and can fail partway; its data is compared
 * with a local file or with a second reader. Generated text several transfer blocks long puts
 * differences past the first block, at the very end or in the length alone.
 */
#include "device/compare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/error.hpp"
#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::device {
namespace {

using vorn::testing::caught;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// A reader over `bytes` that hands out at most `piece` bytes a call and fails once `fail_after`
// bytes have gone.
BlockReader reader(std::string const& bytes, std::size_t piece, std::size_t fail_after = std::string::npos) {
    auto position = std::make_shared<std::size_t>(0);
    // The position is shared, so copies of this callable continue one stream instead of each
    // restarting it. At the end of the bytes n is 0, which marks the end of data.
    return [bytes, piece, fail_after, position](char* buffer, std::size_t size) {
        // Tested before copying, so a call may overshoot the limit: full pieces of 4096 with a
        // limit of 70000 deliver 73728 bytes, and the next call throws.
        if (*position >= fail_after) {
            throw Error("DEVICE_IO", "读取掌机文件进行校验失败 (0x80004005)");
        }
        std::size_t const n = std::min({size, piece, bytes.size() - *position});
        std::memcpy(buffer, bytes.data() + *position, n);
        *position += n;
        return n;
    };
}

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // i * 7 alone repeats every 256 bytes; the second term shifts each 65536-byte stretch, so
        // byte 0 is 0 but byte 65536 is 1.
        text[i] = static_cast<char>(i * 7 + i / 65536);
    }
    return text;
}

TEST(SameAsLocalFile, ComparesWhateverPiecesTheDeviceDelivers) {
    TempDir dir;
    std::string const big = pattern(3 * transfer_block + 17);
    struct Case {
        char const* name;
        std::string device;
        std::string local;
        bool same;
    };
    std::string changed_late = big;
    changed_late[2 * transfer_block + 5] ^= 1;
    for (Case const& c : {
             Case{"equal", big, big, true},
             Case{"both empty", "", "", true},
             Case{"local one byte longer", big, big + "x", false},
             Case{"local one byte shorter", big, big.substr(0, big.size() - 1), false},
             Case{"local empty", "abc", "", false},
             Case{"a byte changed in the third block", big, changed_late, false},
         }) {
        for (std::size_t piece : {transfer_block, std::size_t{1000}, std::size_t{1}}) {
            // One-byte pieces would need a call per byte, so only the short cases use them.
            if (piece == 1 && c.device.size() > 100000) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            write_file(dir / "local", c.local);
            EXPECT_EQ(same_as_local_file(reader(c.device, piece), dir / "local"), c.same);
        }
    }
}

TEST(SameAsLocalFile, FailsWhenEitherSideCannotBeRead) {
    TempDir dir;
    Error const missing = caught([&] { same_as_local_file(reader("abc", 10), dir / "missing"); });
    EXPECT_EQ(missing.code, "IO_READ");
    EXPECT_EQ(std::string(missing.what()), "无法读取上传的本地文件：" + generic_utf8(dir / "missing"));
    write_file(dir / "local", pattern(100000));
    EXPECT_EQ(caught([&] { same_as_local_file(reader(pattern(100000), 4096, 70000), dir / "local"); }).code,
              "DEVICE_IO");
}

TEST(SameBlocks, FillsEachBlockBeforeComparing) {
    std::string const big = pattern(2 * transfer_block + 3);
    EXPECT_TRUE(same_blocks(reader(big, 999), reader(big, transfer_block)));
    EXPECT_TRUE(same_blocks(reader("", 10), reader("", 10)));
    // The shorter side ends exactly on a block boundary, so only the following read reveals the
    // difference; both argument orders are tried.
    EXPECT_FALSE(same_blocks(reader(big, 999), reader(big.substr(0, transfer_block), 77)));
    EXPECT_FALSE(same_blocks(reader(big.substr(0, transfer_block), 77), reader(big, 999)));
    std::string other = big;
    other.back() ^= 1;
    EXPECT_FALSE(same_blocks(reader(big, 5000), reader(other, 5000)));
    EXPECT_EQ(caught([&] { same_blocks(reader(big, 5000), reader(big, 5000, 10000)); }).code, "DEVICE_IO");
}

} // namespace
} // namespace vorn::device
