#pragma once

// Names and identifier lists of Shell items, and the few property keys the storage reads.

#include <windows.h>

#include <propsys.h>
#include <shobjidl.h>

#include <string>
#include <string_view>

#include "device/location.hpp"

namespace vorn::device {

// Property keys, from their documented format ID and property ID (the toolchain's headers lack
// some of them).
extern PROPERTYKEY const file_name_key;     // PKEY_FileName
extern PROPERTYKEY const size_key;          // PKEY_Size
extern PROPERTYKEY const date_modified_key; // PKEY_DateModified

// The name of an item as the storage uses it: its file-name property, else its parent-relative
// editing name, else its normal display name (which fails rather than be skipped).
std::wstring item_name(IShellItem* item);

// The item's display name of the given kind; fails "DEVICE_IO" "无法读取掌机目录名称".
std::wstring shell_display_name(IShellItem* item, SIGDN kind);

// The item's absolute identifier list, validated ("DEVICE_IO" when the Shell cannot give one,
// "DEVICE_LOCATION" for a null or malformed one).
IdList id_list_of(IShellItem* item);

// A device name as UTF-8, "\" kept; a name that is no valid UTF-16 fails "DEVICE_NAME".
std::string utf8_name(std::wstring_view name);

// UTF-8 text (a device path or name) as UTF-16.
std::wstring wide_text(std::string_view text);

} // namespace vorn::device
