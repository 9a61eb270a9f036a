#pragma once

#include <cstdint>
#include <string>

namespace vorn::testing {

// `prefix` followed by `number` in decimal ("g" and 12 give "g12").
inline std::string numbered(char const* prefix, std::int64_t number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

} // namespace vorn::testing
