/*
 * Makes Shell objects through a replaceable hook if one is set, else through the system's own
 * factories. Both functions return the raw HRESULT and leave the check to the caller.
 */
#include "device/win/shell_kit.hpp"

namespace vorn::device {

namespace faults {
ShellFactory shell_factory;
} // namespace faults

HRESULT create_file_operation(ComPtr<IFileOperation>& operation) {
    // An empty `std::function` tests as false, so the system call below is used unless a hook was
    // assigned.
    if (faults::shell_factory.create_file_operation) {
        return faults::shell_factory.create_file_operation(operation.put());
    }
    return CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOperation),
                            operation.put_void());
}

HRESULT local_item(std::filesystem::path const& path, ComPtr<IShellItem>& item) {
    if (faults::shell_factory.local_item) {
        return faults::shell_factory.local_item(path.c_str(), item.put());
    }
    return SHCreateItemFromParsingName(path.c_str(), nullptr, __uuidof(IShellItem), item.put_void());
}

} // namespace vorn::device
