/*
 * Turns what the Shell says about an item into plain strings and bytes the device code can keep.
 * Text and lists from the Shell are held by `TaskMemory` and copied out before it frees them.
 * Names stay UTF-16 until `utf8_name` converts them strictly, and `wide_text` goes the other way.
 */
#include "device/win/shell_names.hpp"

#include <shlobj.h>

#include "core/error.hpp"
#include "core/text.hpp"
#include "device/hresult.hpp"
#include "device/win/com_ptr.hpp"

namespace vorn::device {

PROPERTYKEY const file_name_key = {{0x41cf5ae0, 0xf75a, 0x4806, {0xbd, 0x87, 0x59, 0xc7, 0xd9, 0x24, 0x8e, 0xb9}}, 100};
PROPERTYKEY const size_key = {{0xb725f130, 0x47ef, 0x101a, {0xa5, 0xf1, 0x02, 0x60, 0x8c, 0x9e, 0xeb, 0xac}}, 12};
PROPERTYKEY const date_modified_key = {{0xb725f130, 0x47ef, 0x101a, {0xa5, 0xf1, 0x02, 0x60, 0x8c, 0x9e, 0xeb, 0xac}},
                                       14};

std::wstring item_name(IShellItem* item) {
    ComPtr<IShellItem2> item2;
    if (SUCCEEDED(item->QueryInterface(__uuidof(IShellItem2), item2.put_void())) && item2) {
        TaskMemory<wchar_t> text;
        // An empty name counts as no answer, so the next source is tried.
        if (SUCCEEDED(item2->GetString(file_name_key, text.put())) && text.get() != nullptr && *text.get() != 0) {
            return text.get();
        }
    }
    {
        TaskMemory<wchar_t> text;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_PARENTRELATIVEEDITING, text.put())) && text.get() != nullptr &&
            *text.get() != 0) {
            return text.get();
        }
    }
    // The last resort goes through the checked call, so a failure raises here, unlike in the two
    // attempts above.
    return shell_display_name(item, SIGDN_NORMALDISPLAY);
}

std::wstring shell_display_name(IShellItem* item, SIGDN kind) {
    TaskMemory<wchar_t> text;
    check_hresult(item->GetDisplayName(kind, text.put()), "无法读取掌机目录名称");
    return text.get() != nullptr ? std::wstring(text.get()) : std::wstring();
}

IdList id_list_of(IShellItem* item) {
    TaskMemory<ITEMIDLIST> list;
    check_hresult(SHGetIDListFromObject(item, list.put()), "Windows 无法取得所选掌机目录的标识，请重新选择游戏库");
    if (list.get() == nullptr) {
        throw Error("DEVICE_LOCATION", "Windows 返回了空目录标识，请重新选择游戏库");
    }
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(list.get());
    // `ILGetSize` counts the terminator too, so the copied bytes form a complete list by
    // themselves.
    return validated_id_list(IdList(bytes, bytes + ILGetSize(list.get())));
}

namespace {

// `name` as UTF-8 with the given conversion flags; empty when it cannot be converted so.
std::string narrowed(std::wstring_view name, DWORD flags) {
    // The first call only measures; the second fills a buffer of exactly that size. The length is
    // passed explicitly, so no terminating null is counted.
    int const size =
        WideCharToMultiByte(CP_UTF8, flags, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, flags, name.data(), static_cast<int>(name.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

} // namespace

std::string utf8_name(std::wstring_view name) {
    // Handled first, because the conversion reports failure for a length of zero and an empty name
    // would be taken for a broken one.
    if (name.empty()) {
        return std::string();
    }
    // With this flag an unpaired surrogate makes the conversion fail instead of being replaced, so
    // two different broken names can't turn into the same text.
    std::string text = narrowed(name, WC_ERR_INVALID_CHARS);
    if (text.empty()) {
        // Shown with a replacement character where the name breaks.
        throw Error("DEVICE_NAME", "掌机上有 Windows 无法表示的文件名：" + narrowed(name, 0));
    }
    return text;
}

std::wstring wide_text(std::string_view text) {
    // On Windows a path stores its text as UTF-16, so `native()` already is the wide string.
    return utf8_path(text).native();
}

} // namespace vorn::device
