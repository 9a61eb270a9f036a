// The toml++ implementation, compiled once for the Windows build (natively it is the system's
// shared library).
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
