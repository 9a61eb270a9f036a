#pragma once

// The two Shell objects the storage makes itself rather than getting them from an item: the file
// operation and the Shell items of local files and folders. Tests replace both (a fake COM kit,
// since Wine lacks the file operation's copy and perform calls and binding local items to
// streams); in the program the hooks stay empty and the real factories answer.

#include <windows.h>

#include <shobjidl.h>

#include <filesystem>
#include <functional>

#include "device/win/com_ptr.hpp"

namespace vorn::device {

// A new file operation (CoCreateInstance of CLSID_FileOperation, in-process).
HRESULT create_file_operation(ComPtr<IFileOperation>& operation);

// The Shell item of a local file or folder (SHCreateItemFromParsingName).
HRESULT local_item(std::filesystem::path const& path, ComPtr<IShellItem>& item);

} // namespace vorn::device

namespace vorn::device::faults {

// Empty in the program; tests set both to hand out fake objects.
struct ShellFactory {
    std::function<HRESULT(IFileOperation** operation)> create_file_operation;
    std::function<HRESULT(wchar_t const* path, IShellItem** item)> local_item;
};
extern ShellFactory shell_factory;

} // namespace vorn::device::faults
