#pragma once

// The one place where the portable code meets the operating system. Everything that changes the
// disk goes through the mutating calls below, so that tests can make any one of them fail or cut
// the power before it (see `faults`). Reads of file contents use the standard streams.
//
// Two implementations: os_win32.cpp (the product) and os_posix.cpp (native builds and tests).
// Calls report failures as std::error_code; the callers turn them into coded errors.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorn::os {

using Path = std::filesystem::path;

// An open file or directory handle, closed when its owner leaves scope.
class File {
public:
    File() = default;
    File(File const&) = delete;
    File& operator=(File const&) = delete;
    File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = invalid; }
    File& operator=(File&& other) noexcept;
    ~File() { close(); }

    bool is_open() const { return handle_ != invalid; }
    void close() noexcept;

    // The native handle (a HANDLE on Windows, a descriptor elsewhere), for the implementation.
    std::intptr_t native() const { return handle_; }
    void adopt(std::intptr_t handle) noexcept;

    static constexpr std::intptr_t invalid = -1;

private:
    std::intptr_t handle_ = invalid;
};

// What the file system says of one entry, read from a handle on the entry itself.
struct FileInfo {
    std::uint64_t size = 0;
    std::uint64_t volume_serial = 0;
    std::uint64_t file_index = 0;
    std::uint64_t last_write = 0; // 100-nanosecond intervals since 1601-01-01 (UTC)
    std::uint32_t links = 0;      // hard links to the file
    bool directory = false;
    bool reparse = false; // a symbolic link, junction or other reparse point
    bool regular = false; // a plain file: neither of the above nor anything special (a pipe, a device)
};

// ---- Queries (never counted as mutations) -------------------------------------------------

// Opens the entry itself (a final link is not followed; a folder opens too) for attributes only,
// sharing read, write and delete access, so that nobody else is shut out.
std::error_code open_entry(Path const& path, File& file);

// Reads the information of an entry opened with open_entry.
std::error_code entry_info(File const& file, FileInfo& info);

// Both of the above, closing the handle again; POSIX asks once, with lstat, which reports what
// the handle would. `reached`, when given, is false when the entry could not be opened (or
// examined at all) and true when only its information could not be read.
std::error_code entry_info(Path const& path, FileInfo& info, bool* reached = nullptr);

// Whether the entry itself is a symbolic link or reparse point. A missing entry (also one below a
// file, or a name the file system cannot hold) is not a link, and sets `missing` when given; any
// other failure of the query is reported through `error`. `type`, when given, receives the type of
// an entry that is no link where the same query tells it (POSIX: what lstat, and so stat, says;
// not_found for a missing one), and none where it does not (Windows).
bool is_link(Path const& path, std::error_code& error, bool* missing = nullptr,
             std::filesystem::file_type* type = nullptr);

// One entry of a folder listing, as the listing itself describes it.
struct ListedEntry {
    std::string name;      // UTF-8
    signed char link = -1; // 1: a symbolic link or reparse point, 0: neither, -1: not said
    // The entry's type when it is no link; none when the listing does not say.
    std::filesystem::file_type type = std::filesystem::file_type::none;
};

// Appends the entries of a folder ("." and ".." left out), in the order the file system gives
// them, to `entries`. Links are followed to the folder but not to its entries. Cheaper than
// the standard iteration: no path is made per entry, and the entries' attributes come with the
// listing where the system provides them.
std::error_code list_directory(Path const& path, std::vector<ListedEntry>& entries);

// Opens an existing file for reading while shutting out writers: other programs may still read
// and delete (or replace) it. POSIX cannot shut out writers; there it is a plain read handle.
std::error_code open_guard(Path const& path, File& file);

// ---- Folders walked through handles (queries) ------------------------------------------------
//
// A folder opened as itself, never through a link, so that what is listed and removed inside it
// is what was opened, whatever another program swaps in meanwhile. POSIX opens it with
// O_NOFOLLOW | O_DIRECTORY (below a parent, relative to the parent's descriptor) and removes its
// entries with unlinkat. Windows opens it with FILE_FLAG_OPEN_REPARSE_POINT and refuses a reparse
// point, and holds it without delete sharing, so that nobody can rename or replace it while it is
// open: the entries below are then reached by path through held folders only.
struct HeldFolder {
    File handle;
    Path path;                            // its full path
    std::string name;                     // its name in its parent, UTF-8
    std::intptr_t parent = File::invalid; // POSIX: the parent's descriptor, owned by the parent
    File own_parent;                      // POSIX, for a folder opened by path: its parent
};

// Opens the folder at `path` itself. A link or reparse point there fails with
// errc::too_many_symbolic_link_levels, anything else but a folder with errc::not_a_directory.
std::error_code open_folder(Path const& path, HeldFolder& folder);

// Opens the folder `name` inside `parent`, refused as above.
std::error_code open_folder(HeldFolder const& parent, std::string const& name, HeldFolder& folder);

// Appends the entries of the held folder ("." and ".." left out) to `entries`, listed through its
// handle.
std::error_code list_folder(HeldFolder const& folder, std::vector<ListedEntry>& entries);

// What the file system says of the entry `name` inside the held folder, a link not followed.
std::error_code entry_info(HeldFolder const& folder, std::string const& name, FileInfo& info);

// ---- Held files -----------------------------------------------------------------------------

// Opens the existing file `path` (a link is refused) for reading and for renaming or removing
// through the handle, and holds it as `create_held_file` does. Changes nothing on disk. A file
// that someone else holds fails with an error that `is_held` recognises.
std::error_code open_held_file(Path const& path, File& file);

// Whether an error of `open_held_file` says that another handle holds the file.
bool is_held(std::error_code error);

// Reads the whole file from its start through the handle.
std::error_code read_all(File const& file, std::string& bytes);

// Invariant (locale-independent) lower-case mapping of a UTF-8 text, one code point at a time.
// Bytes that are not valid UTF-8 are kept as they are.
std::string lower_invariant(std::string_view utf8);

// Ordinal comparison ignoring case, as Windows compares file names: negative, zero or positive.
int compare_ignore_case(std::string_view a, std::string_view b);

// Bytes free for the current user on the volume that holds `path`.
std::uint64_t free_space(Path const& path, std::error_code& error);

// ---- Mutations (each call is counted once and can be failed or cut by `faults`) ---------------

// Creates `path` exclusively (fails when anything exists there) with write access and no sharing.
std::error_code create_new_file(Path const& path, File& file);

// Writes all of `bytes` as one mutation: a system call that wrote part of them, or (POSIX) that a
// signal interrupted, is carried on; one that writes nothing is a failure (no space).
std::error_code write_all(File& file, std::string_view bytes);

// Flushes the file's buffers to the device; on POSIX a flush that a signal interrupts carries on.
std::error_code flush(File& file);

// Opens the existing file `path` again (a final link is not followed), flushes its buffers to the
// device and closes it, changing nothing else: for a batch of files written and closed first and
// then made durable together, which lets the device take their writes in one go.
std::error_code flush_file(Path const& path);

// Replaces the existing file `target` by `replacement` in one call. With a `backup` path the
// replaced file is kept there (Windows: ReplaceFileW with a backup file; POSIX: the target is
// linked to the backup, then the replacement renamed over it, and the backup unlinked again if
// that fails), so that at no moment is there nothing at `target`. Without one, it is gone.
std::error_code replace_file(Path const& target, Path const& replacement, Path const& backup = {});

// Moves a file or folder to a new name with write-through, never replacing what exists there.
std::error_code move_no_replace(Path const& from, Path const& to);

// Like move_no_replace, but on POSIX the two folders' entries may reach the device only with the
// next flush_folder of each (on Windows the move is written through all the same). For a batch of
// moves that a power cut may undo without loss, made durable together before anything relies on
// them.
std::error_code move_no_replace_batched(Path const& from, Path const& to);

// Makes the entries of `folder` (created, moved in or out, removed) durable. Windows writes them
// through already; there the call only counts as a step.
std::error_code flush_folder(Path const& folder);

// Removes one file (or link), never a folder.
std::error_code remove_file(Path const& path);

// Removes the regular file at `path` only when `expected` accepts what the file system says of it,
// read from the handle (Windows: opened with DELETE and FILE_FLAG_OPEN_REPARSE_POINT, removed
// through FileDispositionInfo) or the opened parent folder (POSIX: fstatat without following
// the link, then unlinkat there) that then removes it: the file removed is the file examined,
// whatever is swapped in on the way to it. Anything else (a link, a folder, a file `expected`
// refuses) stays, and `refused` is set.
std::error_code remove_file_if(Path const& path, std::function<bool(FileInfo const&)> const& expected, bool& refused);

// Removes the entry `name` inside the held folder: a file, or a link of any kind as the link
// itself (its target stays). Never a folder.
std::error_code remove_entry(HeldFolder const& folder, std::string const& name, FileInfo const& info);

// Removes the held folder itself, which must be empty, and closes it.
std::error_code remove_folder(HeldFolder& folder);

// Creates `path` exclusively and holds it: readable, writable and renamed or removed through the
// handle only. Windows shares reading alone, so nobody else can write, rename or delete it while
// it is open; POSIX takes an exclusive lock (flock) that `open_held_file` respects.
std::error_code create_held_file(Path const& path, File& file);

// Renames the held file `from` to `to` in the same folder, never replacing anything, and keeps
// holding it (Windows through the handle; POSIX by name, the lock going with the file).
std::error_code rename_held_file(File& file, Path const& from, Path const& to);

// Removes the held file `path` and closes its handle (Windows through the handle).
std::error_code remove_held_file(File& file, Path const& path);

// Whether a failure of the calls above says that the entry was not there.
bool is_not_found(std::error_code error);

// Removes one empty folder.
std::error_code remove_empty_directory(Path const& path);

// Creates one folder; fails when anything exists there already.
std::error_code create_directory(Path const& path);

} // namespace vorn::os

// Fault injection for tests: every mutating call above first asks here whether to proceed.
// A sweep runs an operation once to count its mutations, then once for every N in 1..count.
namespace vorn::os::faults {

// Thrown by the mutation at which the power was cut and by every mutation after it: none of them
// is performed, so the disk keeps the state it had just before the cut. Deliberately not a
// std::exception, so that ordinary error handling does not mistake it for a reported failure.
struct PowerCut {};

// The `n`-th mutation from now (1-based) fails with `error` and does nothing; later ones proceed.
// Each call plans one more failure.
void fail_at(std::uint64_t n, std::error_code error);

// The `n`-th mutation from now (1-based) and every later one is not performed: each throws
// PowerCut.
void cut_power_at(std::uint64_t n);

// Just before the `n`-th mutation from now (1-based) is performed, runs `action`, the way another
// program could act on the disk between two steps of an operation. The action must not use the
// mutating calls above; the mutation itself then proceeds (or fails as planned). Each call plans
// one more action.
void act_before(std::uint64_t n, std::function<void()> action);

// Slow and interrupted system calls, until the next reset, failing nothing: with `most_bytes`
// above 0 each system call of `write_all` takes at most that many bytes, as a kernel or a driver
// may split a write; with `interrupted`, on POSIX each system call of `write_all`, `flush` and
// `flush_folder` is first interrupted once (EINTR), as a signal may cut one short. Every call must
// still carry on to the result it has without them.
void slow_calls(std::size_t most_bytes, bool interrupted);

// For the implementations: the bytes a write system call may take of the `wanted` ones now, and
// whether the system call about to be made is interrupted instead.
std::size_t write_limit(std::size_t wanted);
bool interrupt_call();

// Clears any plan and restarts the count.
void reset();

// Mutations asked for since the last reset, performed or not.
std::uint64_t mutations();

// Whether a planned power cut has happened.
bool power_is_cut();

// Called by each mutation before it acts: throws PowerCut, returns the injected error, or returns
// no error when the call may proceed.
std::error_code before_mutation();

// Resets on construction and on destruction, so that a test cannot leak a plan into the next.
struct Scope {
    Scope() { reset(); }
    ~Scope() { reset(); }
    Scope(Scope const&) = delete;
    Scope& operator=(Scope const&) = delete;
};

} // namespace vorn::os::faults
