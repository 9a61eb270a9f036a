#pragma once

#include <string>

namespace vorn {

// A random version-4 UUID in lower-case hexadecimal with dashes (36 characters), drawn from the
// system's secure random source.
std::string new_uuid();

} // namespace vorn
