#include <gtest/gtest.h>

namespace {
TEST(Window, Placeholder) {}
} // namespace
