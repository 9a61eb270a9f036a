/*
 * Checks that the strict conversions between UTF-8 and UTF-16 round-trip and raise an Error with
 * code UTF8 on malformed input, and that system text falls back to the ANSI code page only when it
 * is not valid UTF-8.
 */
#include "ui/win/text_convert.hpp"

#include <gtest/gtest.h>

#include "tests/support/errors.hpp"

namespace vorn::ui {
namespace {

TEST(TextConvert, StrictBothWays) {
    EXPECT_EQ(widen_utf8("游戏库 · A"), L"游戏库 · A");
    EXPECT_EQ(narrow_utf16(L"游戏库 · A"), "游戏库 · A");
    EXPECT_EQ(widen_utf8(""), L"");
    EXPECT_EQ(narrow_utf16(L""), "");
    EXPECT_EQ(narrow_utf16(L"\U0001F3AE"), "\xF0\x9F\x8E\xAE");
    // An overlong form of "/", a byte that occurs nowhere in UTF-8, and the encoded surrogate
    // U+D800.
    for (std::string bad : {std::string("\xC0\xAF"), std::string("ab\xFF"), std::string("\xED\xA0\x80")}) {
        Error e = testing::caught([&] { widen_utf8(bad); });
        EXPECT_EQ(e.code, "UTF8");
        EXPECT_STREQ(e.what(), "文字编码无效");
    }
    std::wstring lone_surrogate = L"a";
    lone_surrogate.push_back(static_cast<wchar_t>(0xD800));
    EXPECT_EQ(testing::caught([&] { narrow_utf16(lone_surrogate); }).code, "UTF8");
}

TEST(TextConvert, SystemTextKeepsUtf8AndReadsTheAnsiPageOtherwise) {
    EXPECT_EQ(system_text_to_utf8(""), "");
    EXPECT_EQ(system_text_to_utf8("已取消"), "已取消");
    // Not UTF-8: read in the ANSI code page, which turns every byte into some character.
    std::string converted = system_text_to_utf8("caf\xE9");
    // The character for 0xE9 depends on the machine's code page, so only the ASCII prefix and the
    // fact of a change are checked.
    EXPECT_FALSE(converted.empty());
    EXPECT_EQ(converted.substr(0, 3), "caf");
    EXPECT_NE(converted, "caf\xE9");
}

} // namespace
} // namespace vorn::ui
