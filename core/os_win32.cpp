// Win32 implementation of the OS seam: the one the product runs on.

#include "core/os.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

#include "core/utf8.hpp"

namespace vorn::os {
namespace {

std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE handle_of(File const& file) {
    return reinterpret_cast<HANDLE>(file.native());
}

// The wide text of a path as the file API takes it: absolute paths that reach the old length
// limit get the long-path prefix, which also turns off the API's own name normalisation.
std::wstring api_path(Path const& path) {
    std::wstring text = path.wstring();
    for (wchar_t& c : text) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (text.size() < 240 || text.rfind(L"\\\\?\\", 0) == 0 || !path.is_absolute()) {
        return text;
    }
    if (text.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + text.substr(2);
    }
    return L"\\\\?\\" + text;
}

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

std::uint64_t join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
}

} // namespace

void File::close() noexcept {
    if (handle_ != invalid) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = invalid;
    }
}

std::error_code open_entry(Path const& path, File& file) {
    // Backup semantics let a folder be opened too, so that it can be told apart from a file.
    HANDLE h = ::CreateFileW(api_path(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    file.adopt(reinterpret_cast<std::intptr_t>(h));
    return {};
}

std::error_code entry_info(File const& file, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle_of(file), &data)) {
        return last_error();
    }
    info.size = join(data.nFileSizeHigh, data.nFileSizeLow);
    info.volume_serial = data.dwVolumeSerialNumber;
    info.file_index = join(data.nFileIndexHigh, data.nFileIndexLow);
    info.last_write = join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    info.links = data.nNumberOfLinks;
    info.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return {};
}

std::error_code entry_info(Path const& path, FileInfo& info) {
    File file;
    if (auto error = open_entry(path, file)) {
        return error;
    }
    return entry_info(file, info);
}

bool is_link(Path const& path, std::error_code& error, bool* missing) {
    error.clear();
    if (missing != nullptr) {
        *missing = false;
    }
    DWORD attributes = ::GetFileAttributesW(api_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = ::GetLastError();
        // A name with characters that Windows file names cannot hold (such as "?") names nothing.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_INVALID_NAME) {
            error = {static_cast<int>(code), std::system_category()};
        } else if (missing != nullptr) {
            *missing = true;
        }
        return false;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::error_code list_directory(Path const& path, std::vector<ListedEntry>& entries) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(api_path(path / "*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        // Only a folder without even "." and ".." (a drive's root) finds nothing.
        return code == ERROR_FILE_NOT_FOUND ? std::error_code()
                                            : std::error_code(static_cast<int>(code), std::system_category());
    }
    std::error_code error;
    do {
        std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        ListedEntry& entry = entries.emplace_back();
        std::u8string text = Path(std::wstring(name)).u8string();
        entry.name.assign(reinterpret_cast<char const*>(text.data()), text.size());
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            entry.link = 1;
        } else {
            entry.link = 0;
            entry.type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? std::filesystem::file_type::directory
                                                                                 : std::filesystem::file_type::regular;
        }
    } while (::FindNextFileW(find, &data));
    DWORD code = ::GetLastError();
    if (code != ERROR_NO_MORE_FILES) {
        error = {static_cast<int>(code), std::system_category()};
    }
    ::FindClose(find);
    return error;
}

std::error_code open_guard(Path const& path, File& file) {
    // Read access, sharing read and delete: a writer is refused, while ReplaceFileW, which opens the
    // replaced file with GENERIC_READ, DELETE and SYNCHRONIZE and shares everything, gets through.
    HANDLE h = ::CreateFileW(api_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    file.adopt(reinterpret_cast<std::intptr_t>(h));
    return {};
}

namespace {

std::string lower_valid_run(std::string_view run) {
    if (run.empty()) {
        return {};
    }
    std::wstring wide = widen(run);
    int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.c_str(), static_cast<int>(wide.size()),
                            nullptr, 0, nullptr, nullptr, 0);
    std::wstring lower(static_cast<std::size_t>(n), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.c_str(), static_cast<int>(wide.size()), lower.data(),
                    n, nullptr, nullptr, 0);
    return narrow(lower);
}

} // namespace

std::string lower_invariant(std::string_view utf8) {
    // Valid runs go through the system's invariant mapping; invalid bytes are kept as they are.
    std::string out;
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t start = i;
        bool valid = true;
        utf8::decode(utf8, i, valid);
        if (!valid) {
            out += lower_valid_run(utf8.substr(run, start - run));
            out.push_back(utf8[start]);
            run = i;
        }
    }
    out += lower_valid_run(utf8.substr(run));
    return out;
}

int compare_ignore_case(std::string_view a, std::string_view b) {
    std::wstring wa = widen(a);
    std::wstring wb = widen(b);
    int result =
        ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), TRUE);
    return result == CSTR_LESS_THAN ? -1 : result == CSTR_GREATER_THAN ? 1 : 0;
}

std::uint64_t free_space(Path const& path, std::error_code& error) {
    error.clear();
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(api_path(path).c_str(), &available, nullptr, nullptr)) {
        error = last_error();
        return 0;
    }
    return available.QuadPart;
}

std::error_code create_new_file(Path const& path, File& file) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    HANDLE h =
        ::CreateFileW(api_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    file.adopt(reinterpret_cast<std::intptr_t>(h));
    return {};
}

std::error_code write_all(File& file, std::string_view bytes) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    std::size_t done = 0;
    // WriteFile takes at most 4 GiB - 1 a call; the texts written here are far smaller.
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 0x40000000));
        DWORD written = 0;
        if (!::WriteFile(handle_of(file), bytes.data() + done, chunk, &written, nullptr)) {
            return last_error();
        }
        if (written != chunk) {
            return {ERROR_DISK_FULL, std::system_category()};
        }
        done += written;
    }
    return {};
}

std::error_code flush(File& file) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (!::FlushFileBuffers(handle_of(file))) {
        return last_error();
    }
    return {};
}

std::error_code replace_file(Path const& target, Path const& replacement) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (!::ReplaceFileW(api_path(target).c_str(), api_path(replacement).c_str(), nullptr, 0, nullptr, nullptr)) {
        return last_error();
    }
    return {};
}

std::error_code move_no_replace(Path const& from, Path const& to) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (!::MoveFileExW(api_path(from).c_str(), api_path(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return last_error();
    }
    return {};
}

std::error_code move_no_replace_batched(Path const& from, Path const& to) {
    return move_no_replace(from, to);
}

std::error_code flush_folder(Path const&) {
    return faults::before_mutation();
}

bool is_not_found(std::error_code error) {
    return error == std::errc::no_such_file_or_directory || error.value() == ERROR_FILE_NOT_FOUND ||
           error.value() == ERROR_PATH_NOT_FOUND;
}

std::error_code remove_file(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (!::DeleteFileW(api_path(path).c_str())) {
        return last_error();
    }
    return {};
}

std::error_code remove_empty_directory(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (!::RemoveDirectoryW(api_path(path).c_str())) {
        return last_error();
    }
    return {};
}

std::error_code create_directory(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (!::CreateDirectoryW(api_path(path).c_str(), nullptr)) {
        return last_error();
    }
    return {};
}

} // namespace vorn::os
