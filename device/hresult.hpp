#pragma once

// Failing Windows results as errors. Throughout the device code, saying that a Windows call
// "fails with a message" means that its result and that message go to `check_hresult`.

#include <cstdint>
#include <string>

namespace vorn::device {

// Nothing for a result of 0 or more (success, S_FALSE included); for a negative one throws
// "DEVICE_IO" with `message` followed by " (0x" + the 32-bit value in eight lower-case
// hexadecimal digits + ")".
void check_hresult(std::int32_t result, std::string const& message);

} // namespace vorn::device
