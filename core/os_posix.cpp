// POSIX implementation of the OS seam, for the native builds and their tests.

#include "core/os.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <unicode/uchar.h>

#include "core/utf8.hpp"

#include <algorithm>

namespace vorn::os {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Seconds and nanoseconds since 1970 as Windows file time (100 ns since 1601).
std::uint64_t file_time(struct timespec const& t) {
    constexpr std::uint64_t epoch_offset = 116444736000000000ULL;
    return epoch_offset + static_cast<std::uint64_t>(t.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(t.tv_nsec) / 100U;
}

// Whether the fault plan interrupts the system call about to be made, as a signal can: then errno
// is EINTR, as the call would have left it.
bool interrupted_by_plan() {
    if (!faults::interrupt_call()) {
        return false;
    }
    errno = EINTR;
    return true;
}

// fsync, carried on when a signal interrupts it: 0, or -1 with errno set.
int fsync_through_signals(int fd) {
    while (interrupted_by_plan() || ::fsync(fd) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

// Makes a rename or a new entry durable by flushing the folder that holds it.
void sync_parent(Path const& path) {
    Path parent = path.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync_through_signals(fd);
        ::close(fd);
    }
}

// UTF-16 code units of the text with each code point upper-cased, as an ordinal comparison
// ignoring case sees it.
std::u16string upper_units(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool valid = true;
        char32_t cp = utf8::decode(text, i, valid);
        if (valid) {
            cp = static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp)));
        }
        utf8::append_utf16(cp, units);
    }
    return units;
}

} // namespace

void File::close() noexcept {
    if (handle_ != invalid) {
        ::close(static_cast<int>(handle_));
        handle_ = invalid;
    }
}

std::error_code open_entry(Path const& path, File& file) {
    int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    file.adopt(fd);
    return {};
}

namespace {

void fill_info(struct stat const& st, FileInfo& info) {
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.volume_serial = static_cast<std::uint64_t>(st.st_dev);
    info.file_index = static_cast<std::uint64_t>(st.st_ino);
    info.last_write = file_time(st.st_mtim);
    info.links = static_cast<std::uint32_t>(st.st_nlink);
    info.directory = S_ISDIR(st.st_mode);
    info.reparse = S_ISLNK(st.st_mode);
    info.regular = S_ISREG(st.st_mode);
}

int fd_of(File const& file) {
    return static_cast<int>(file.native());
}

// Opens the folder `name` relative to `at` itself: a link is refused, not followed.
std::error_code open_folder_at(int at, char const* name, File& folder) {
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::error_code error = last_error();
        if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory) {
            // Tell a link from anything else that is no folder.
            struct stat st {};
            if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                return std::make_error_code(S_ISLNK(st.st_mode) ? std::errc::too_many_symbolic_link_levels
                                                                : std::errc::not_a_directory);
            }
        }
        return error;
    }
    folder.adopt(fd);
    return {};
}

} // namespace

std::error_code entry_info(File const& file, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) {
        return last_error();
    }
    fill_info(st, info);
    return {};
}

std::error_code entry_info(Path const& path, FileInfo& info, bool* reached) {
    // What open_entry and fstat on its descriptor would say: O_PATH | O_NOFOLLOW opens the entry
    // itself, which is what lstat examines.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (reached != nullptr) {
            *reached = false;
        }
        return last_error();
    }
    if (reached != nullptr) {
        *reached = true;
    }
    fill_info(st, info);
    return {};
}

namespace {

std::filesystem::file_type type_of(mode_t mode) {
    using std::filesystem::file_type;
    switch (mode & S_IFMT) {
    case S_IFREG: return file_type::regular;
    case S_IFDIR: return file_type::directory;
    case S_IFLNK: return file_type::symlink;
    case S_IFIFO: return file_type::fifo;
    case S_IFSOCK: return file_type::socket;
    case S_IFCHR: return file_type::character;
    case S_IFBLK: return file_type::block;
    default: return file_type::unknown;
    }
}

} // namespace

bool is_link(Path const& path, std::error_code& error, bool* missing, std::filesystem::file_type* type) {
    error.clear();
    if (missing != nullptr) {
        *missing = false;
    }
    if (type != nullptr) {
        *type = std::filesystem::file_type::none;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            error = last_error();
        } else {
            if (missing != nullptr) {
                *missing = true;
            }
            if (type != nullptr) {
                *type = std::filesystem::file_type::not_found;
            }
        }
        return false;
    }
    if (type != nullptr && !S_ISLNK(st.st_mode)) {
        *type = type_of(st.st_mode);
    }
    return S_ISLNK(st.st_mode);
}

std::error_code open_guard(Path const& path, File& file) {
    // Without blocking: a named pipe in the configuration's place must not hang the save (it is
    // refused as not a regular file right after).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    file.adopt(fd);
    return {};
}

std::string lower_invariant(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t start = i;
        bool valid = true;
        char32_t cp = utf8::decode(utf8, i, valid);
        if (!valid) {
            out.push_back(utf8[start]);
            continue;
        }
        utf8::append(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))), out);
    }
    return out;
}

namespace {

// The entries of the open folder `fd`, from its start: a held folder may have been listed before
// and is rewound first; a folder opened for this listing is at its start already.
std::error_code list_descriptor(int fd, std::vector<ListedEntry>& entries, bool rewind) {
    if (rewind && ::lseek(fd, 0, SEEK_SET) < 0) {
        return last_error();
    }
    // Read straight into a buffer on the stack: opendir allocates one per folder.
    alignas(8) char buffer[16384];
    std::error_code error;
    while (true) {
        ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = last_error();
            break;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t at = 0; at < n;) {
            auto const* record = reinterpret_cast<struct dirent64 const*>(buffer + at);
            at += record->d_reclen;
            std::string_view name = record->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            ListedEntry& entry = entries.emplace_back();
            entry.name = name;
            switch (record->d_type) {
            case DT_LNK: entry.link = 1; break;
            case DT_REG: entry.link = 0, entry.type = std::filesystem::file_type::regular; break;
            case DT_DIR: entry.link = 0, entry.type = std::filesystem::file_type::directory; break;
            case DT_FIFO: entry.link = 0, entry.type = std::filesystem::file_type::fifo; break;
            case DT_SOCK: entry.link = 0, entry.type = std::filesystem::file_type::socket; break;
            case DT_CHR: entry.link = 0, entry.type = std::filesystem::file_type::character; break;
            case DT_BLK: entry.link = 0, entry.type = std::filesystem::file_type::block; break;
            default: break; // the file system does not say
            }
        }
    }
    return error;
}

} // namespace

std::error_code list_directory(Path const& path, std::vector<ListedEntry>& entries) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    std::error_code error = list_descriptor(fd, entries, false);
    ::close(fd);
    return error;
}

std::error_code open_folder(Path const& path, HeldFolder& folder) {
    Path parent = path.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    // The parent is reached by its path, as the caller gave it; only the folder itself must not
    // be a link.
    int at = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        return last_error();
    }
    folder.own_parent.adopt(at);
    folder.parent = at;
    folder.path = path;
    folder.name = path.filename().native();
    return open_folder_at(at, folder.name.c_str(), folder.handle);
}

std::error_code open_folder(HeldFolder const& parent, std::string const& name, HeldFolder& folder) {
    folder.parent = parent.handle.native();
    folder.path = parent.path / name;
    folder.name = name;
    return open_folder_at(fd_of(parent.handle), name.c_str(), folder.handle);
}

std::error_code list_folder(HeldFolder const& folder, std::vector<ListedEntry>& entries) {
    return list_descriptor(fd_of(folder.handle), entries, true);
}

std::error_code entry_info(HeldFolder const& folder, std::string const& name, FileInfo& info) {
    struct stat st {};
    if (::fstatat(fd_of(folder.handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    fill_info(st, info);
    return {};
}

namespace {

// Takes the exclusive lock of a held file on a descriptor just opened (a negative one is the
// open's failure) and hands it to `file`, or closes it again.
std::error_code hold_descriptor(int fd, File& file) {
    if (fd < 0) {
        return last_error();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::error_code error = last_error();
        ::close(fd);
        return error;
    }
    file.adopt(fd);
    return {};
}

} // namespace

std::error_code open_held_file(Path const& path, File& file) {
    return hold_descriptor(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC), file);
}

bool is_held(std::error_code error) {
    return error == std::errc::operation_would_block || error == std::errc::resource_unavailable_try_again;
}

std::error_code read_all(File const& file, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd_of(file), buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        if (n == 0) {
            return {};
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

int compare_ignore_case(std::string_view a, std::string_view b) {
    std::u16string ua = upper_units(a);
    std::u16string ub = upper_units(b);
    int c = ua.compare(ub);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::uint64_t free_space(Path const& path, std::error_code& error) {
    error.clear();
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) {
        error = last_error();
        return 0;
    }
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::error_code create_new_file(Path const& path, File& file) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return last_error();
    }
    file.adopt(fd);
    return {};
}

std::error_code write_all(File& file, std::string_view bytes) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    int fd = static_cast<int>(file.native());
    std::size_t done = 0;
    // One logical write; the loop only continues a write that the kernel split or a signal cut short.
    while (done < bytes.size()) {
        ssize_t n =
            interrupted_by_plan() ? -1 : ::write(fd, bytes.data() + done, faults::write_limit(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        if (n == 0) {
            return std::make_error_code(std::errc::no_space_on_device);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code flush(File& file) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // A signal may interrupt the flush of a large or slow write; the flush then carries on.
    if (fsync_through_signals(static_cast<int>(file.native())) != 0) {
        return last_error();
    }
    return {};
}

std::error_code flush_file(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // fsync flushes the file, whichever descriptor asks; reading access is enough for it. Without
    // blocking, so that a pipe put in the file's place cannot hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return last_error();
    }
    File file;
    file.adopt(fd);
    if (fsync_through_signals(fd) != 0) {
        return last_error();
    }
    return {};
}

std::error_code replace_file(Path const& target, Path const& replacement, Path const& backup) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // Like the Windows call, the target must exist and be a file.
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        return last_error();
    }
    if (!S_ISREG(st.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // The backup is a second name of the replaced file, made before the rename takes the first.
    if (!backup.empty() && ::link(target.c_str(), backup.c_str()) != 0) {
        return last_error();
    }
    if (::rename(replacement.c_str(), target.c_str()) != 0) {
        std::error_code error = last_error();
        if (!backup.empty()) {
            ::unlink(backup.c_str());
        }
        return error;
    }
    sync_parent(target);
    if (!backup.empty() && backup.parent_path() != target.parent_path()) {
        sync_parent(backup);
    }
    return {};
}

namespace {

std::error_code rename_no_replace(Path const& from, Path const& to) {
    long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: a hard link never replaces either.
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) {
            return last_error();
        }
        if (S_ISDIR(st.st_mode)) {
            return std::make_error_code(std::errc::operation_not_supported);
        }
        if (::link(from.c_str(), to.c_str()) != 0) {
            return last_error();
        }
        if (::unlink(from.c_str()) != 0) {
            std::error_code error = last_error();
            ::unlink(to.c_str());
            return error;
        }
        rc = 0;
    }
    if (rc != 0) {
        return last_error();
    }
    return {};
}

} // namespace

std::error_code move_no_replace(Path const& from, Path const& to) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (std::error_code error = rename_no_replace(from, to)) {
        return error;
    }
    sync_parent(to);
    if (from.parent_path() != to.parent_path()) {
        sync_parent(from);
    }
    return {};
}

std::error_code move_no_replace_batched(Path const& from, Path const& to) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    return rename_no_replace(from, to);
}

std::error_code flush_folder(Path const& folder) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    std::error_code error;
    if (fsync_through_signals(fd) != 0) {
        error = last_error();
    }
    ::close(fd);
    return error;
}

bool is_not_found(std::error_code error) {
    return error == std::errc::no_such_file_or_directory;
}

std::error_code remove_file(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (::unlink(path.c_str()) != 0) {
        return last_error();
    }
    return {};
}

std::error_code remove_file_if(Path const& path, std::function<bool(FileInfo const&)> const& expected, bool& refused) {
    refused = false;
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    Path parent = path.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    // The parent is opened as itself: a folder swapped for a link is refused, and the entry is
    // examined and removed inside the folder that was opened.
    File folder;
    if (std::error_code error = open_folder_at(AT_FDCWD, parent.c_str(), folder)) {
        return error;
    }
    std::string const name = path.filename().native();
    struct stat st {};
    if (::fstatat(fd_of(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return last_error();
    }
    FileInfo info;
    fill_info(st, info);
    if (!S_ISREG(st.st_mode) || !expected(info)) {
        refused = true;
        return {};
    }
    if (::unlinkat(fd_of(folder), name.c_str(), 0) != 0) {
        return last_error();
    }
    return {};
}

std::error_code remove_entry(HeldFolder const& folder, std::string const& name, FileInfo const&) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // Never a folder: unlinkat without AT_REMOVEDIR removes a link as itself.
    if (::unlinkat(fd_of(folder.handle), name.c_str(), 0) != 0) {
        return last_error();
    }
    return {};
}

std::error_code remove_folder(HeldFolder& folder) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    folder.handle.close();
    if (::unlinkat(static_cast<int>(folder.parent), folder.name.c_str(), AT_REMOVEDIR) != 0) {
        return last_error();
    }
    return {};
}

std::error_code create_held_file(Path const& path, File& file) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    // Nobody else has the new file yet, so the lock is never refused.
    return hold_descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666), file);
}

std::error_code rename_held_file(File&, Path const& from, Path const& to) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (std::error_code error = rename_no_replace(from, to)) {
        return error;
    }
    sync_parent(to);
    return {};
}

std::error_code remove_held_file(File& file, Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    std::error_code error;
    if (::unlink(path.c_str()) != 0) {
        error = last_error();
    }
    file.close();
    return error;
}

std::error_code remove_empty_directory(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (::rmdir(path.c_str()) != 0) {
        return last_error();
    }
    return {};
}

std::error_code create_directory(Path const& path) {
    if (auto injected = faults::before_mutation()) {
        return injected;
    }
    if (::mkdir(path.c_str(), 0777) != 0) {
        return last_error();
    }
    return {};
}

} // namespace vorn::os
