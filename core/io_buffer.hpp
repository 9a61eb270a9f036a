#pragma once

// One buffer for large reads and writes, aligned to the 4 KiB page. A plain allocation of a few
// hundred KiB is served by a mapping of its own and starts 16 bytes past a page boundary; reading a
// file into such a buffer costs about twice as much as into an aligned one.

#include <cstddef>
#include <new>

namespace vorn {

class IoBuffer {
public:
    explicit IoBuffer(std::size_t size) : data_(static_cast<char*>(::operator new(size, alignment))), size_(size) {}
    IoBuffer(IoBuffer const&) = delete;
    IoBuffer& operator=(IoBuffer const&) = delete;
    ~IoBuffer() { ::operator delete(data_, alignment); }

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    static constexpr std::align_val_t alignment{4096};
    char* data_;
    std::size_t size_;
};

} // namespace vorn
