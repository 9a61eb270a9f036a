#pragma once

#include <string>
#include <utility>

#include "core/error.hpp"

namespace vorn::testing {

// The coded error that `f` throws; code "NO_ERROR" when it returns normally.
template <typename F>
Error caught(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (Error const& e) {
        return e;
    }
    return Error("NO_ERROR", "");
}

} // namespace vorn::testing
