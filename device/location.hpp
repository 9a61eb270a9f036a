#pragma once

// Item identifier lists and the saved handheld location.
//
// A handheld folder has no file-system path; the program knows it by its absolute item
// identifier list: a run of items, each led by its unsigned 16-bit little-endian size (which
// counts the size field), ended by a two-byte zero terminator. The saved location text is
// "mtp-id:" followed by two hexadecimal digits per byte of that list, high digit first,
// terminator included.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::device {

using IdList = std::vector<std::uint8_t>;

// The smallest and largest identifier list accepted, in bytes.
inline constexpr std::size_t min_id_list_size = 2;
inline constexpr std::size_t max_id_list_size = 65536;

// `bytes` unchanged, once they are known to form one identifier list of 2 to 65536 bytes that
// ends exactly at its terminator; otherwise "DEVICE_LOCATION".
IdList validated_id_list(IdList bytes);

// "mtp-id:" and the list's bytes in lower-case hexadecimal. The list is not checked here.
std::wstring encode_location(IdList const& id_list);

// The identifier list of a saved location text: the exact prefix "mtp-id:", an odd length of
// 11 to 131079 characters, hexadecimal digits of either case and a valid list; otherwise
// "DEVICE_LOCATION". Nothing partial is ever returned.
IdList decode_location(std::wstring_view text);

// The value 0 to 15 of a hexadecimal digit of either case; otherwise "DEVICE_LOCATION".
int hex_digit(wchar_t c);

} // namespace vorn::device
