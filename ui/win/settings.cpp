#include "ui/win/settings.hpp"

#include <windows.h>

#include "core/error.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/handles.hpp"

namespace vorn::ui {

std::wstring g_settings_key = L"Software\\Morvesk";

bool read_cover_wall_setting() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, g_settings_key.c_str(), L"CoverWall", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return status == ERROR_SUCCESS && value == 1;
}

void write_cover_wall_setting(bool cover_wall) {
    DWORD value = cover_wall ? 1 : 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, g_settings_key.c_str(), L"CoverWall", REG_DWORD, &value, sizeof(value));
}

std::optional<std::wstring> read_library_root_setting() {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, g_settings_key.c_str(), L"LibraryRoot", RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS ||
        size > library_root_size_limit) {
        return std::nullopt;
    }
    DWORD bytes = (size & ~DWORD{1}) + 2;
    std::wstring buffer(bytes / 2, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, g_settings_key.c_str(), L"LibraryRoot", RRF_RT_REG_SZ, nullptr, buffer.data(),
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return text_before_nul(buffer);
}

void remember_library_root(std::wstring const& location) {
    HKEY raw = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, g_settings_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &raw, nullptr) != ERROR_SUCCESS) {
        throw Error("SETTINGS", "无法记住游戏库位置，请检查当前用户设置权限");
    }
    OwnedKey key(raw);
    auto bytes = static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t));
    LSTATUS status =
        RegSetValueExW(key.get(), L"LibraryRoot", 0, REG_SZ, reinterpret_cast<BYTE const*>(location.c_str()), bytes);
    if (status != ERROR_SUCCESS) {
        throw Error("SETTINGS", "游戏库已打开，但无法记住位置");
    }
}

} // namespace vorn::ui
