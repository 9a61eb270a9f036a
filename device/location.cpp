/*
 * Converts an item identifier list to the text that is saved and back. Encoding writes the bytes
 * as they come, while decoding checks the text's shape, turns digit pairs into bytes and ends in
 * the same list walk that callers can run by themselves. Each refusal goes through one shared
 * error, so a caller learns that the location is unusable but not which check failed.
 */
#include "device/location.hpp"

#include "core/error.hpp"

namespace vorn::device {

namespace {

constexpr std::wstring_view location_prefix = L"mtp-id:";

[[noreturn]] void invalid_location() {
    throw Error("DEVICE_LOCATION", "保存的掌机目录标识无效，请重新选择游戏库");
}

} // namespace

IdList validated_id_list(IdList bytes) {
    std::size_t const size = bytes.size();
    if (size < min_id_list_size || size > max_id_list_size) {
        invalid_location();
    }
    std::size_t offset = 0;
    // Hops from size field to size field. For 03 00 AA 00 00 the first size is 3, so the
    // terminator is read at offset 3, and 3 + 2 equals the length 5. Running out of bytes without
    // meeting a terminator is refused below the loop.
    while (offset + 2 <= size) {
        std::size_t const cb = static_cast<std::size_t>(bytes[offset]) | static_cast<std::size_t>(bytes[offset + 1])
                                                                             << 8;
        if (cb == 0) {
            if (offset + 2 == size) {
                return bytes;
            }
            invalid_location();
        }
        // A size of 1 could not even cover its own two-byte field, and a larger one than the bytes
        // left would carry the offset past the end.
        if (cb == 1 || cb > size - offset) {
            invalid_location();
        }
        offset += cb;
    }
    invalid_location();
}

std::wstring encode_location(IdList const& id_list) {
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring text(location_prefix);
    text.reserve(location_prefix.size() + 2 * id_list.size());
    for (std::uint8_t byte : id_list) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

int hex_digit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    invalid_location();
}

IdList decode_location(std::wstring_view text) {
    constexpr std::size_t shortest = location_prefix.size() + 2 * min_id_list_size;
    constexpr std::size_t longest = location_prefix.size() + 2 * max_id_list_size;
    // The prefix has 7 characters, so whole bytes make the length odd; an even length means half a
    // byte. This keeps `text[i + 1]` below in range.
    if (!text.starts_with(location_prefix) || text.size() % 2 == 0 || text.size() < shortest || text.size() > longest) {
        invalid_location();
    }
    IdList bytes;
    bytes.reserve((text.size() - location_prefix.size()) / 2);
    for (std::size_t i = location_prefix.size(); i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hex_digit(text[i]) * 16 + hex_digit(text[i + 1])));
    }
    return validated_id_list(std::move(bytes));
}

} // namespace vorn::device
