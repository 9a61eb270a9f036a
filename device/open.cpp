#include "device/open.hpp"

#include "core/error.hpp"

namespace vorn::device {

namespace faults {
std::function<std::unique_ptr<Storage>(Session const&)> open_storage;
} // namespace faults

std::unique_ptr<Storage> open_device_storage(Session const& session) {
    if (faults::open_storage) {
        return faults::open_storage(session);
    }
    (void)session;
    throw Error("DEVICE_IO", "此系统无法访问掌机");
}

} // namespace vorn::device
