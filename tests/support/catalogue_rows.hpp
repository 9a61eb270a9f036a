#pragma once

// Rows of the launch catalogue that tests pick by their kind rather than by a fixed index.

#include <string>

#include "launch/catalogue.hpp"

namespace vorn::testing {

// The index of the first emulator row that is (or is not) a RetroArch app; -1 when there is none.
inline int first_emulator_row(bool retroarch) {
    auto const& apps = emulator_apps();
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if ((apps[i].kind == "retroarch") == retroarch) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace vorn::testing
