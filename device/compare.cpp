/*
 * Compares two byte streams block by block, stopping at the first difference. One loop lets the
 * device set the pace and asks the local file for as many bytes; the other tops up both sides
 * before comparing, as either may deliver short pieces. Both sides share one buffer, half each.
 */
#include "device/compare.hpp"

#include <cstring>
#include <fstream>

#include "core/error.hpp"
#include "core/io_buffer.hpp"
#include "core/text.hpp"

namespace vorn::device {

namespace {

// Fills `block` from `reader` until it holds `transfer_block` bytes or the reader ends.
std::size_t fill_block(BlockReader const& reader, char* block) {
    std::size_t filled = 0;
    while (filled < transfer_block) {
        std::size_t const got = reader(block + filled, transfer_block - filled);
        if (got == 0) {
            break;
        }
        filled += got;
    }
    // Less than a full block therefore means the reader has ended.
    return filled;
}

} // namespace

bool same_as_local_file(BlockReader const& device, std::filesystem::path const& local) {
    std::ifstream file(local, std::ios::binary);
    if (!file) {
        throw Error("IO_READ", "无法读取上传的本地文件：" + generic_utf8(local));
    }
    IoBuffer const blocks(2 * transfer_block);
    char* const remote = blocks.data();
    char* const mine = remote + transfer_block;
    for (;;) {
        std::size_t const n = device(remote, transfer_block);
        // Asking for 0 bytes at the device's end would hide a longer file: with 8 device bytes and
        // 10 local ones, the second round gets 1 against 0 and returns false.
        std::size_t const want = n == 0 ? 1 : n;
        file.read(mine, static_cast<std::streamsize>(want));
        std::size_t const got = static_cast<std::size_t>(file.gcount());
        // Hitting the end sets eof and fail together, which is a length difference for the next
        // check, not an error.
        if (file.bad() || (file.fail() && !file.eof())) {
            throw Error("IO_READ", "无法校验上传的本地文件：" + generic_utf8(local));
        }
        if (got != n) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (std::memcmp(remote, mine, n) != 0) {
            return false;
        }
    }
}

bool same_blocks(BlockReader const& a, BlockReader const& b) {
    IoBuffer const blocks(2 * transfer_block);
    char* const first = blocks.data();
    char* const second = first + transfer_block;
    for (;;) {
        std::size_t const n = fill_block(a, first);
        std::size_t const m = fill_block(b, second);
        // Lengths go first, so only bytes filled on both sides are compared.
        if (n != m || std::memcmp(first, second, n) != 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
    }
}

} // namespace vorn::device
