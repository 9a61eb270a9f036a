/*
 * Turns a failing Windows result into a thrown error carrying its code.
 */
#include "device/hresult.hpp"

#include <cstdio>

#include "core/error.hpp"

namespace vorn::device {

void check_hresult(std::int32_t result, std::string const& message) {
    if (result >= 0) {
        return;
    }
    char suffix[24];
    // Going through 32 unsigned bits keeps eight digits: -1 gives 0xffffffff.
    std::snprintf(suffix, sizeof suffix, " (0x%08lx)", static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
    throw Error("DEVICE_IO", message + suffix);
}

} // namespace vorn::device
