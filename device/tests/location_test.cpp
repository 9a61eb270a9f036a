/*
 * Checks the identifier list that names a handheld folder, its stored text form, and the errors
 * raised around both. A list is a chain of items, each led by a two-byte little-endian size that
 * counts itself, closed by a zero size; encoding turns its bytes into digits behind a prefix, and
 * decoding turns them back and refuses a text whose bytes are no such list. The cases run through
 * caught, which hands back the raised Error, or one with code NO_ERROR when nothing was raised.
 */
#include "device/location.hpp"

#include <gtest/gtest.h>

#include "device/hresult.hpp"
#include "tests/support/errors.hpp"

namespace vorn::device {
namespace {

using vorn::testing::caught;

TEST(IdList, AcceptsOnlyOneListEndingAtItsTerminator) {
    struct Case {
        char const* name;
        IdList bytes;
        bool valid;
    };
    IdList longest(65536, 0);
    longest[0] = 0xFE, longest[1] = 0xFF; // one item of 65534 bytes, then the terminator
    // A size of 0xFFFF is 65535, so the zero size sits at bytes 65535 and 65536 and the chain
    // itself is sound. What gets this list refused is its total length of 65537.
    IdList too_long(65537, 0);
    too_long[0] = 0xFF, too_long[1] = 0xFF;
    for (Case const& c : {
             Case{"the terminator alone", {0, 0}, true},
             Case{"one item", {3, 0, 0x41, 0, 0}, true},
             Case{"an item of only its size", {2, 0, 0, 0}, true},
             Case{"the largest list", longest, true},
             Case{"an item of one byte", {1, 0, 0, 0}, false},
             Case{"a byte after the terminator", {0, 0, 0}, false},
             Case{"no terminator", {3, 0, 0x41}, false},
             Case{"an item past the end", {9, 0, 0x41, 0, 0}, false},
             Case{"one byte", {0}, false},
             Case{"empty", {}, false},
             Case{"65537 bytes", too_long, false},
         }) {
        SCOPED_TRACE(c.name);
        Error const error = caught([&] { EXPECT_EQ(validated_id_list(c.bytes), c.bytes); });
        EXPECT_EQ(error.code, c.valid ? "NO_ERROR" : "DEVICE_LOCATION");
        if (!c.valid) {
            EXPECT_STREQ(error.what(), "保存的掌机目录标识无效，请重新选择游戏库");
        }
    }
}

TEST(Location, EncodesEveryByteInLowerCaseHexadecimal) {
    EXPECT_EQ(encode_location({3, 0, 0x41, 0, 0}), L"mtp-id:0300410000");
    // These two bytes read as a size of 0xCDAB with nothing behind it, which is no valid list:
    // encoding does not check what it is given.
    EXPECT_EQ(encode_location({0xAB, 0xCD}), L"mtp-id:abcd");
}

TEST(Location, DecodesOnlyAWellFormedText) {
    struct Case {
        wchar_t const* text;
        bool valid;
    };
    for (Case const& c : {
             Case{L"mtp-id:0300410000", true},
             Case{L"mtp-id:0300AB0000", true},
             Case{L"mtp-id:0000", true},
             Case{L"mtp-id:030041000", false},  // even length
             Case{L"mtp-id:00", false},         // nine characters: the prefix and one byte
             Case{L"mtp-id:03004g0000", false}, // not a digit
             Case{L"MTP-ID:0300410000", false}, // the prefix in capitals
             Case{L"mtp:0300410000", false},    // the older form is not read here
             Case{L"mtp-id:0500410000", false}, // digits, but no list ending at its terminator
             Case{L"", false},
         }) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        Error const error = caught([&] { decode_location(c.text); });
        EXPECT_EQ(error.code, c.valid ? "NO_ERROR" : "DEVICE_LOCATION");
    }
    EXPECT_EQ(decode_location(L"mtp-id:0300410000"), (IdList{3, 0, 0x41, 0, 0}));
    // Digits may be capitals although the prefix may not.
    EXPECT_EQ(decode_location(L"mtp-id:0300AB0000"), decode_location(L"mtp-id:0300ab0000"));
}

TEST(Location, RoundTripsTheLargestList) {
    IdList longest(65536, 0x5A);
    longest[0] = 0xFE, longest[1] = 0xFF, longest[65534] = 0, longest[65535] = 0;
    std::wstring const text = encode_location(longest);
    // Seven characters of prefix and two digits for each of 65536 bytes: 7 + 131072 = 131079. A
    // well-formed text therefore has an odd length.
    EXPECT_EQ(text.size(), 131079u);
    EXPECT_EQ(decode_location(text), longest);
    EXPECT_EQ(caught([&] { decode_location(text + L"00"); }).code, "DEVICE_LOCATION");
}

TEST(HexDigit, ReadsBothCasesAndNothingElse) {
    EXPECT_EQ(hex_digit(L'0'), 0);
    EXPECT_EQ(hex_digit(L'9'), 9);
    EXPECT_EQ(hex_digit(L'a'), 10);
    EXPECT_EQ(hex_digit(L'F'), 15);
    // The neighbours of the three digit ranges, where a comparison off by one would show, and
    // U+0660, a digit of another script.
    for (wchar_t c : {L'g', L'G', L'/', L':', L'@', L'`', L' ', L'\x0660'}) {
        EXPECT_EQ(caught([&] { hex_digit(c); }).code, "DEVICE_LOCATION") << static_cast<int>(c);
    }
}

TEST(CheckHresult, RaisesForNegativeResultsWithTheirValue) {
    struct Case {
        // Negative means that the top bit is set: 0x80000000 is the lowest bit pattern that
        // raises, 0x7FFFFFFF the highest that passes. The message ends with the same 32 bits as
        // eight lower-case digits, so -1 shows as 0xffffffff.
        std::int32_t result;
        char const* message; // nullptr: nothing raised
    };
    for (Case const& c : {
             Case{0, nullptr},
             Case{1, nullptr}, // S_FALSE
             Case{0x7FFFFFFF, nullptr},
             Case{static_cast<std::int32_t>(0x80004005U), "无法浏览掌机目录 (0x80004005)"},
             Case{static_cast<std::int32_t>(0x800401E5U), "无法浏览掌机目录 (0x800401e5)"},
             Case{static_cast<std::int32_t>(0x80000000U), "无法浏览掌机目录 (0x80000000)"},
             Case{-1, "无法浏览掌机目录 (0xffffffff)"},
         }) {
        SCOPED_TRACE(c.result);
        Error const error = caught([&] { check_hresult(c.result, "无法浏览掌机目录"); });
        if (c.message == nullptr) {
            EXPECT_EQ(error.code, "NO_ERROR");
        } else {
            EXPECT_EQ(error.code, "DEVICE_IO");
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace vorn::device
