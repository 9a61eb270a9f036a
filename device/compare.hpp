#pragma once

// The comparison loops behind `verify` and `same_content`, over any source of blocks, so that
// one implementation serves the Shell's streams and the local test storage. They hold two
// blocks of 64 KiB and never a whole file.

#include <cstddef>
#include <filesystem>
#include <functional>

namespace vorn::device {

// The block size of every read from the handheld.
inline constexpr std::size_t transfer_block = 65536;

// Reads up to `size` bytes into `buffer` and returns how many it delivered, 0 only at the end.
// A failure is thrown. Pieces shorter than asked for are allowed anywhere.
using BlockReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Whether `device` delivers exactly the bytes of the local file `local`. The local side reads as
// many bytes as the device delivered each time (one byte at the device's end, to catch a longer
// local file), so short pieces do not disturb the comparison. A local file that cannot be opened
// fails "IO_READ" "无法读取上传的本地文件：" + its path, one that fails while it is read
// "IO_READ" "无法校验上传的本地文件：" + its path.
bool same_as_local_file(BlockReader const& device, std::filesystem::path const& local);

// Whether `a` and `b` deliver the same bytes: each block is filled from its reader until it is
// full or the reader reports its end, then the two are compared.
bool same_blocks(BlockReader const& a, BlockReader const& b);

} // namespace vorn::device
