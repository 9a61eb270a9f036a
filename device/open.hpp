#pragma once

// The storage of the bound handheld for one command. Each command opens its own on its thread
// (on Windows the task thread's single-threaded COM apartment) and drops it when it ends.

#include <functional>
#include <memory>

#include "device/session.hpp"
#include "device/storage.hpp"

namespace vorn::device {

// The answer of `faults::open_storage` when it is set; otherwise, on Windows, a ShellStorage on
// the session's folder (`open_storage`). Elsewhere there is no Shell: without the hook this fails
// with "DEVICE_IO".
std::unique_ptr<Storage> open_device_storage(Session const& session);

} // namespace vorn::device

namespace vorn::device::faults {

// Empty in the program. Tests set it to hand task bodies a storage of their own.
extern std::function<std::unique_ptr<Storage>(Session const&)> open_storage;

} // namespace vorn::device::faults
