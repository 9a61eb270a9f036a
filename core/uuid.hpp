#pragma once

#include <string>
#include <string_view>

namespace vorn {

// A random version-4 UUID in lower-case hexadecimal with dashes (36 characters), drawn from the
// system's secure random source.
std::string new_uuid();

// Whether the whole text is a lower-case UUID with dashes, 8-4-4-4-12 hexadecimal digits, of any
// version and variant.
bool is_lower_uuid(std::string_view text);

} // namespace vorn
