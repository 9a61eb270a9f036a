/*
 * Chooses the storage at run time by the hook, else at compile time by platform; the hook is
 * tested on each call, so changing it affects the next opening.
 */
#include "device/open.hpp"

#include "core/error.hpp"

#ifdef _WIN32
#include "device/win/shell_storage.hpp"
#endif

namespace vorn::device {

namespace faults {
std::function<std::unique_ptr<Storage>(Session const&)> open_storage;
} // namespace faults

std::unique_ptr<Storage> open_device_storage(Session const& session) {
    if (faults::open_storage) {
        return faults::open_storage(session);
    }
#ifdef _WIN32
    return open_storage(session);
#else
    throw Error("DEVICE_IO", "此系统无法访问掌机");
#endif
}

} // namespace vorn::device
