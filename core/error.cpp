/*
 * Turns a raised cancel flag into an exception that unwinds the caller.
 */
#include "core/error.hpp"

namespace vorn {

void check_cancelled(std::atomic<bool> const* cancel) {
    if (cancel != nullptr && cancel->load()) {
        throw Error("CANCELLED", "已取消");
    }
}

} // namespace vorn
