// Prints one new UUID: two processes must print different ones, which shows that the random
// source is the system's and not a fixed-seed generator.
#include <cstdio>

#include "core/uuid.hpp"

int main() {
    std::printf("%s\n", vorn::new_uuid().c_str());
    return 0;
}
