// Win32 implementation of the OS seam: the one the product runs on.

#include "core/os.hpp"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/utf8.hpp"

namespace vorn::os {
namespace {

// Reads the thread's last error, so it has to run straight after the failing call; any other API
// call in between may overwrite the value. The raw Win32 code stays in the system category, which
// is what is_held compares against.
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
    // Once the prefix is on, a forward slash no longer counts as a separator, so all of them are
    // turned before the prefix may be added.
    for (wchar_t& c : text) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // The test stays below the 260-character MAX_PATH. A text that already has the prefix is kept,
    // so it is not added twice, and a relative path is kept because the prefix is only valid
    // before a full path.
    if (text.size() < 240 || text.rfind(L"\\\\?\\", 0) == 0 || !path.is_absolute()) {
        return text;
    }
    // Prefixed texts have already returned, so two leading backslashes here mean a network share:
    // \\server\share\x becomes \\?\UNC\server\share\x.
    if (text.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + text.substr(2);
    }
    return L"\\\\?\\" + text;
}

std::wstring widen(std::string_view utf8) {
    // The conversion call treats a length of zero as an error, so empty text returns before it.
    if (utf8.empty()) {
        return {};
    }
    // The first call only measures and the second fills. The length is passed explicitly, so no
    // terminator is counted: the two bytes of "é" give n = 1.
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    // Measured and then filled, as in widen, but n counts UTF-8 bytes here.
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

std::uint64_t join(DWORD high, DWORD low) {
    // The cast comes before the shift, because shifting a 32-bit value by 32 is undefined. High 1
    // and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
}

// For a code that was read earlier or translated from a native status, where asking GetLastError
// again could give something else.
std::error_code win32_error(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}

// Read attributes, list a folder's entries, and delete or rename through the handle.
constexpr DWORD held_folder_access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE;

// Opens the existing entry at `path` itself (a reparse point is opened as itself) and keeps the
// handle only when `refusal` says nothing against what the entry is.
std::error_code open_checked(Path const& path, DWORD access, DWORD share, DWORD flags, File& file,
                             std::error_code (*refusal)(FileInfo const&)) {
    HANDLE h = ::CreateFileW(api_path(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                             flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    // The file owns the handle before the checks run, so the failure path below can release it
    // through close().
    file.adopt(reinterpret_cast<std::intptr_t>(h));
    FileInfo info;
    // The check asks the opened handle and not the path, so the entry judged is the very one the
    // caller goes on to use, even if the name is given to something else meanwhile.
    std::error_code error = entry_info(file, info);
    if (!error) {
        error = refusal(info);
    }
    // The caller ends up with an open file only on success; a failed query and a refusal both
    // close it.
    if (error) {
        file.close();
    }
    return error;
}

// Opens a folder itself, without delete sharing, and refuses anything but a real folder.
std::error_code open_held_folder(Path const& path, File& folder) {
    // Without delete sharing nobody else can rename or delete the folder while the handle is open.
    // The functions that build paths below a HeldFolder rest on this. Backup semantics are
    // required to open a folder at all.
    return open_checked(path, held_folder_access, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_BACKUP_SEMANTICS,
                        folder, [](FileInfo const& info) {
                            // The reparse test comes first because a junction also carries the
                            // directory attribute and would otherwise pass as a real folder.
                            return info.reparse     ? std::make_error_code(std::errc::too_many_symbolic_link_levels)
                                   : info.directory ? std::error_code()
                                                    : std::make_error_code(std::errc::not_a_directory);
                        });
}

// Marks the file or folder behind the handle for deletion and closes the handle, which deletes it.
std::error_code delete_through(File& file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    std::error_code error;
    // Works only on a handle opened with DELETE access. The entry goes once the last handle to it
    // is closed, and a folder must be empty.
    if (!::SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &disposition, sizeof disposition)) {
        error = last_error();
    }
    // Closed on failure too, so the caller's file is never open afterwards. The error was saved
    // above because closing may change the last error.
    file.close();
    return error;
}

// The native form of a full path, as the kernel's own calls take it ("\??\C:\...").
std::wstring nt_path(Path const& path) {
    std::wstring const text = api_path(path);
    // With no buffer the call returns the size including the terminator, and the second call
    // returns the length without it. For C:\a that is 5 and then 4, so the resize cuts off the
    // extra null.
    DWORD const needed = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    DWORD const written = ::GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
    full.resize(written);
    if (full.rfind(L"\\\\?\\", 0) == 0) {
        return L"\\??\\" + full.substr(4);
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\??\\UNC\\" + full.substr(2);
    }
    return L"\\??\\" + full;
}

// The kernel's rename through a handle. The Win32 form (SetFileInformationByHandle with
// FileRenameInfo) passes its name on unconverted on some systems and converts it on others, so
// the native call is made with a native path.
struct RenameInformation {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG file_name_length; // bytes
    // Only the start of the name: the remaining characters run on past the struct, in the larger
    // buffer that rename_through allocates.
    WCHAR file_name[1];
};

// Filled in by the kernel, so its layout must match the native one; the first member is as wide as
// a pointer there. The result is judged by the call's return value, not by this.
struct IoStatus {
    void* status;
    ULONG_PTR information;
};

using NtSetInformationFileCall = LONG(NTAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
using RtlNtStatusToDosErrorCall = ULONG(NTAPI*)(LONG);
// Native information classes are numbered differently from the Win32 FILE_INFO_BY_HANDLE_CLASS
// values, so FileRenameInfo cannot be used in its place.
constexpr int file_rename_information = 10;

std::error_code rename_through(File& file, Path const& to) {
    // ntdll is loaded in every Win32 process, so its handle is only looked up; no reference is
    // taken and none has to be released.
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto set_information = reinterpret_cast<NtSetInformationFileCall>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtSetInformationFile")));
    auto to_dos_error = reinterpret_cast<RtlNtStatusToDosErrorCall>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    if (set_information == nullptr || to_dos_error == nullptr) {
        return win32_error(ERROR_PROC_NOT_FOUND);
    }
    std::wstring const name = nt_path(to);
    // The struct's size already covers one character and its padding, so the buffer is slightly
    // larger than needed. With a 24-byte struct, a 10-character name gives 24 + 20 = 44 bytes and
    // a file_name_length of 20. No terminator is needed because the length is given.
    std::vector<unsigned char> buffer(sizeof(RenameInformation) + name.size() * sizeof(WCHAR));
    auto* info = reinterpret_cast<RenameInformation*>(buffer.data());
    // An existing entry at the new name makes the rename fail instead of being overwritten.
    info->replace_if_exists = FALSE;
    // No root folder is given because nt_path supplies a full name.
    info->root_directory = nullptr;
    info->file_name_length = static_cast<ULONG>(name.size() * sizeof(WCHAR));
    std::copy(name.begin(), name.end(), info->file_name);
    IoStatus status{};
    LONG const result =
        set_information(handle_of(file), &status, info, static_cast<ULONG>(buffer.size()), file_rename_information);
    // Native statuses report failure as negative numbers. Translating them to Win32 codes lets
    // callers test this error like those of the other functions.
    if (result < 0) {
        return win32_error(to_dos_error(result));
    }
    return {};
}

} // namespace

void File::close() noexcept {
    // Resetting the handle makes a second close() do nothing; otherwise it could close an
    // unrelated handle that has since been given the same value.
    if (handle_ != invalid) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = invalid;
    }
}

// Asking for attributes alone does not clash with the sharing modes of other open handles, so an
// entry that is in use can still be examined.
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

// The volume serial and file index together identify the file whatever its name, so two hard links
// to one file show the same pair. On failure info is left as it was.
std::error_code entry_info(File const& file, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle_of(file), &data)) {
        return last_error();
    }
    info.size = join(data.nFileSizeHigh, data.nFileSizeLow);
    info.volume_serial = data.dwVolumeSerialNumber;
    info.file_index = join(data.nFileIndexHigh, data.nFileIndexLow);
    // The raw FILETIME count, in steps of 100 nanoseconds.
    info.last_write = join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    info.links = data.nNumberOfLinks;
    info.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info.regular = !info.directory && !info.reparse;
    return {};
}

std::error_code entry_info(Path const& path, FileInfo& info, bool* reached) {
    File file;
    // Separates the two kinds of failure: it stays false when the entry could not be opened, and
    // is true when it was opened but its information could not be read.
    if (reached != nullptr) {
        *reached = false;
    }
    if (auto error = open_entry(path, file)) {
        return error;
    }
    if (reached != nullptr) {
        *reached = true;
    }
    return entry_info(file, info);
}

// A false result has three meanings: an entry that is no link, a missing entry (no error, missing
// set) or a failed query (error set). Callers must look at error before trusting false.
bool is_link(Path const& path, std::error_code& error, bool* missing, std::filesystem::file_type* type) {
    error.clear();
    if (missing != nullptr) {
        *missing = false;
    }
    if (type != nullptr) {
        // The attributes do not say what the standard status would: the callers ask for it.
        *type = std::filesystem::file_type::none;
    }
    // The attributes are those of the entry itself, so a link whose target is gone is still
    // reported as a link.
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
    // Every kind of reparse point counts, not just symbolic links and junctions.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Entries are appended to what the vector already holds, and those read before a failure stay in
// it.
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
        // In a do-while loop, continue jumps to the condition, so skipping these two still moves
        // on to the next entry.
        if (name == L"." || name == L"..") {
            continue;
        }
        ListedEntry& entry = entries.emplace_back();
        std::u8string text = Path(std::wstring(name)).u8string();
        entry.name.assign(reinterpret_cast<char const*>(text.data()), text.size());
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // The type is not set for a link, since these attributes describe the link and not its
            // target.
            entry.link = 1;
        } else {
            entry.link = 0;
            entry.type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? std::filesystem::file_type::directory
                                                                                 : std::filesystem::file_type::regular;
        }
    } while (::FindNextFileW(find, &data));
    // Read before FindClose, which may overwrite it. The loop ends in the same way at the end of
    // the folder and on a failure, and only this code tells them apart.
    DWORD code = ::GetLastError();
    if (code != ERROR_NO_MORE_FILES) {
        error = {static_cast<int>(code), std::system_category()};
    }
    ::FindClose(find);
    return error;
}

std::error_code open_folder(Path const& path, HeldFolder& folder) {
    folder.path = path;
    // A path without a last component, such as a drive's root, gives an empty name.
    folder.name = narrow(path.filename().wstring());
    return open_held_folder(path, folder.handle);
}

std::error_code open_folder(HeldFolder const& parent, std::string const& name, HeldFolder& folder) {
    // The name must be a single relative component: joining an absolute path would discard the
    // parent's. The parent's open handle keeps its own name from being moved while the child is
    // opened.
    folder.path = parent.path / Path(widen(name));
    folder.name = name;
    return open_held_folder(folder.path, folder.handle);
}

// Reads through the held handle and not by path, so it lists the folder that was checked on
// opening. Entries are appended.
std::error_code list_folder(HeldFolder const& folder, std::vector<ListedEntry>& entries) {
    // FILE_FULL_DIR_INFO records are 8-byte aligned within the buffer.
    alignas(8) unsigned char buffer[65536];
    // The restart class begins at the first entry, so the same handle can be listed again.
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (true) {
        if (!::GetFileInformationByHandleEx(handle_of(folder.handle), kind, buffer, sizeof buffer)) {
            DWORD code = ::GetLastError();
            // The end of the listing also arrives as a failed call, so this code means success.
            return code == ERROR_NO_MORE_FILES ? std::error_code() : win32_error(code);
        }
        // Later calls must continue from where the last one stopped; with the restart class the
        // first batch would come back forever.
        kind = FileFullDirectoryInfo;
        for (std::size_t at = 0;;) {
            auto const* record = reinterpret_cast<FILE_FULL_DIR_INFO const*>(buffer + at);
            // The length is in bytes and the name has no terminator: 10 bytes are 5 characters.
            std::wstring_view name(record->FileName, record->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..") {
                ListedEntry& entry = entries.emplace_back();
                entry.name = narrow(name);
                if ((record->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                    entry.link = 1;
                } else {
                    entry.link = 0;
                    entry.type = (record->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                     ? std::filesystem::file_type::directory
                                     : std::filesystem::file_type::regular;
                }
            }
            if (record->NextEntryOffset == 0) {
                break;
            }
            // The offset counts from the current record, not from the buffer's start: steps of 80
            // and 88 visit 0, 80 and 168. Zero marks the last record of this batch, after which
            // the outer loop asks for another.
            at += record->NextEntryOffset;
        }
    }
}

std::error_code entry_info(HeldFolder const& folder, std::string const& name, FileInfo& info) {
    // The folder is held, so nobody can swap it for a link while the entry is looked up by path.
    return entry_info(folder.path / Path(widen(name)), info);
}

// Sharing only reads means nobody can write, rename or delete the file while it is held, and
// opening fails if someone already has it open for writing. DELETE access is what rename_held_file
// and remove_held_file need later.
std::error_code open_held_file(Path const& path, File& file) {
    return open_checked(path, GENERIC_READ | DELETE, FILE_SHARE_READ, 0, file, [](FileInfo const& info) {
        return info.reparse || info.directory ? std::make_error_code(std::errc::invalid_argument) : std::error_code();
    });
}

bool is_held(std::error_code error) {
    // The category is checked too, because the same number in another category means a different
    // error.
    return error.category() == std::system_category() && error.value() == ERROR_SHARING_VIOLATION;
}

// On failure bytes keeps what was read up to then.
std::error_code read_all(File const& file, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    std::uint64_t at = 0;
    while (true) {
        // Each read names its own offset, so reading starts at zero wherever the file pointer
        // stands and can be repeated on the same handle.
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        // The offset is split into two halves: at 5 GiB the high part is 1 and the low part
        // 1073741824.
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD read = 0;
        if (!::ReadFile(handle_of(file), buffer, sizeof buffer, &read, &position)) {
            DWORD code = ::GetLastError();
            // A read with an explicit offset at or past the end fails with this code instead of
            // returning zero bytes; both count as the end.
            return code == ERROR_HANDLE_EOF ? std::error_code() : win32_error(code);
        }
        if (read == 0) {
            return {};
        }
        bytes.append(buffer, read);
        at += read;
    }
}

// Unlike open_checked, this follows a link, so the guard lies on the file that the link leads to.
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
    // The invariant locale keeps the result independent of the user's language: "I" becomes "i"
    // under Turkish settings too. The length is measured first because it need not equal the
    // input's.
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
    // Start of the valid text not yet written out. For the bytes "A", 0xFF, "B", the bad byte at 1
    // flushes "a" and is copied itself, run becomes 2, and the final call adds "b".
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t start = i;
        bool valid = true;
        // Advances i itself, which is why the loop header has no step.
        utf8::decode(utf8, i, valid);
        if (!valid) {
            out += lower_valid_run(utf8.substr(run, start - run));
            // Exactly one byte is copied while run jumps to i, so this relies on decode stepping
            // over a single byte when it finds invalid input.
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
    // Compares code units after uppercasing, with no language rules. So "_" sorts after "z",
    // because "Z" is below "_", whereas comparing lowercased texts would put it before.
    int result =
        ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()), TRUE);
    return result == CSTR_LESS_THAN ? -1 : result == CSTR_GREATER_THAN ? 1 : 0;
}

std::uint64_t free_space(Path const& path, std::error_code& error) {
    error.clear();
    // The space open to the calling user, which a quota can make smaller than the disk's free
    // space. A full disk and a failure both return 0, so error must be checked.
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(api_path(path).c_str(), &available, nullptr, nullptr)) {
        error = last_error();
        return 0;
    }
    return available.QuadPart;
}

std::error_code create_new_file(Path const& path, File& file) {
    // Asked before anything is touched, here and in the other functions that change the disk, so
    // an injected error leaves things as they were.
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // CREATE_NEW checks and creates in one step, so an existing file is never opened or truncated.
    // With no sharing, nobody else can open the file until the handle is closed.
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
    // WriteFile takes at most 4 GiB - 1 a call; the texts written here are far smaller. A call that
    // wrote part of its bytes is carried on; one that wrote nothing found the disk full.
    while (done < bytes.size()) {
        // The cap of 1 GiB keeps the size within a DWORD; unless write_limit lowers it, 2.5 GiB
        // goes out as 1, 1 and 0.5. Each write continues at the file pointer.
        DWORD chunk = static_cast<DWORD>(faults::write_limit(std::min<std::size_t>(bytes.size() - done, 0x40000000)));
        DWORD written = 0;
        if (!::WriteFile(handle_of(file), bytes.data() + done, chunk, &written, nullptr)) {
            return last_error();
        }
        if (written == 0) {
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
    // Written bytes may still sit in the system's cache until this returns, so it belongs before
    // any step that relies on them being on disk. The handle needs write access.
    if (!::FlushFileBuffers(handle_of(file))) {
        return last_error();
    }
    return {};
}

std::error_code flush_file(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // FlushFileBuffers needs write access; the handle writes nothing, so the file's times stay.
    HANDLE h = ::CreateFileW(api_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    File file;
    file.adopt(reinterpret_cast<std::intptr_t>(h));
    if (!::FlushFileBuffers(h)) {
        return last_error();
    }
    return {};
}

std::error_code replace_file(Path const& target, Path const& replacement, Path const& backup) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // An empty backup path is passed on as null, which tells ReplaceFileW to keep no backup. The
    // named string keeps the text alive for the call.
    std::wstring const backup_text = backup.empty() ? std::wstring() : api_path(backup);
    if (!::ReplaceFileW(api_path(target).c_str(), api_path(replacement).c_str(),
                        backup.empty() ? nullptr : backup_text.c_str(), 0, nullptr, nullptr)) {
        return last_error();
    }
    return {};
}

std::error_code move_no_replace(Path const& from, Path const& to) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // Without the replace flag an existing target makes the move fail, and without the copy flag
    // so does moving a file to another volume. Write-through makes the call wait until the move is
    // on disk.
    if (!::MoveFileExW(api_path(from).c_str(), api_path(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return last_error();
    }
    return {};
}

std::error_code move_no_replace_batched(Path const& from, Path const& to) {
    // Each move is already written through, so no work is put off for a later flush_folder.
    return move_no_replace(from, to);
}

std::error_code flush_folder(Path const&) {
    // Does no flushing, but an injected error can still make this step fail.
    return faults::before_mutation();
}

// A missing parent folder counts as well as a missing entry.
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

std::error_code remove_file_if(Path const& path, std::function<bool(FileInfo const&)> const& expected, bool& refused) {
    // Set first, so it is true only when the file was examined and turned down. That case returns
    // no error, so callers must check both.
    refused = false;
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // The entry itself, never what a link points to; whatever happens to its name meanwhile, the
    // handle keeps naming the file examined here, and that file is what goes.
    HANDLE h = ::CreateFileW(api_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    File file;
    file.adopt(reinterpret_cast<std::intptr_t>(h));
    FileInfo info;
    if (std::error_code error = entry_info(file, info)) {
        return error;
    }
    // The predicate is called only for regular files and must not be empty.
    if (info.directory || info.reparse || !expected(info)) {
        refused = true;
        return {};
    }
    return delete_through(file);
}

std::error_code remove_entry(HeldFolder const& folder, std::string const& name, FileInfo const& info) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // A link to a folder (junction or directory symbolic link) is a directory entry: RemoveDirectory
    // removes the link and never its target.
    std::wstring const path = api_path(folder.path / Path(widen(name)));
    // info chooses the call, so it must describe the entry itself, as entry_info gives it. A
    // folder that still has entries is not removed.
    if (!(info.directory ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str()))) {
        return last_error();
    }
    return {};
}

std::error_code remove_folder(HeldFolder& folder) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // The folder's entries must be gone first. The handle is closed even if the deletion fails,
    // which ends the hold; only an injected error leaves it open.
    return delete_through(folder.handle);
}

std::error_code create_held_file(Path const& path, File& file) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // The same sharing as in open_held_file, so a new file is protected from its creation on. Read
    // access lets read_all check what was written, and DELETE allows the later rename or removal.
    HANDLE h = ::CreateFileW(api_path(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    file.adopt(reinterpret_cast<std::intptr_t>(h));
    return {};
}

std::error_code rename_held_file(File& file, Path const&, Path const& to) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // The handle identifies the file, so the old path is not needed. It stays open, and the hold
    // carries over to the new name.
    return rename_through(file, to);
}

std::error_code remove_held_file(File& file, Path const&) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // Closes the file whether or not the deletion works, so a retry has to open it again.
    return delete_through(file);
}

std::error_code remove_empty_directory(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // The system refuses a folder that has entries, so no separate check is needed that something
    // could slip past.
    if (!::RemoveDirectoryW(api_path(path).c_str())) {
        return last_error();
    }
    return {};
}

std::error_code create_directory(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // Creates one level only: a missing parent is an error, and so is a name that already exists.
    if (!::CreateDirectoryW(api_path(path).c_str(), nullptr)) {
        return last_error();
    }
    return {};
}

} // namespace vorn::os
