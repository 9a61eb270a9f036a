// The benchmarks' comparer, a peer as fast as our own comparisons: whether two files hold the same
// bytes, both read with read(2) in 256 KiB blocks into page-aligned buffers and compared with
// memcmp. `cmp` compares byte by byte and costs about four times as much, which flatters ours.
//   dalvane_compare FILE1 FILE2
// exits 0 when the files are equal, 1 when they differ and 2 when one cannot be read.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/io_buffer.hpp"

namespace {

constexpr std::size_t block = 262144;

// Fills `buffer` up to `size` bytes or to the end of the file; -1 on a read error.
long fill(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t const n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE1 FILE2\n", argv[0]);
        return 2;
    }
    int const first = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    int const second = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    if (first < 0 || second < 0) {
        std::perror("dalvane_compare: open");
        return 2;
    }
    ::posix_fadvise(first, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(second, 0, 0, POSIX_FADV_SEQUENTIAL);
    vorn::IoBuffer a(block);
    vorn::IoBuffer b(block);
    while (true) {
        long const got_a = fill(first, a.data(), block);
        long const got_b = fill(second, b.data(), block);
        if (got_a < 0 || got_b < 0) {
            std::perror("dalvane_compare: read");
            return 2;
        }
        if (got_a != got_b || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(got_a)) != 0) {
            return 1;
        }
        if (got_a == 0) {
            return 0;
        }
    }
}
