/*
 * Carries out the storage operations on a local folder and lets planned faults strike by call
 * number. An operation first runs `begin_call`, which may throw, and then works inside `guarded`.
 * `locate` turns a device path into a local one, while `listing` is the stricter view of a folder
 * that refuses links. Many changes are checked against a listing beforehand and confirmed by
 * another afterwards. Counter and plans are shared without locking, so calls must come one at a
 * time.
 */
#include "device/testing/folder_storage.hpp"

#include <chrono>
#include <fstream>
#include <system_error>

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "device/compare.hpp"
#include "device/paths.hpp"
#include "library/tree.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void device_io(std::string const& message) {
    throw Error("DEVICE_IO", message);
}

// Runs `body`, turning a failure of the local file system into the device's "DEVICE_IO".
template <typename Body>
auto guarded(Body&& body) -> decltype(body()) {
    // Only `filesystem_error` is translated; an `Error` thrown by `body`, such as
    // "DEVICE_CONFLICT", keeps its own code. Failures planned in `begin_call` arise outside this
    // function.
    try {
        return body();
    } catch (fs::filesystem_error const& error) {
        device_io(std::string("掌机文件操作失败：") + error.what());
    }
}

// Looks at a link itself, not its target, so a link is neither regular nor a directory. An
// unreadable status gives `none`, which tests for those two kinds also refuse.
fs::file_type kind_of(fs::path const& local) {
    std::error_code ignored;
    return fs::symlink_status(local, ignored).type();
}

// The reader holds a reference to `file`, so the stream must outlive it. Reaching the end does not
// set `bad`: a file of 10 bytes read in blocks of 8 gives 8, 2 and then 0.
BlockReader file_reader(std::ifstream& file, std::string const& failure) {
    return [&file, failure](char* buffer, std::size_t size) {
        file.read(buffer, static_cast<std::streamsize>(size));
        if (file.bad()) {
            device_io(failure);
        }
        return static_cast<std::size_t>(file.gcount());
    };
}

std::string read_local(fs::path const& local) {
    std::ifstream file(local, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Tested after the reading because an unopened stream also yields no bytes; without this, a
    // file that cannot be opened would look like an empty one.
    if (!file.is_open() || file.bad()) {
        device_io("读取掌机文件失败");
    }
    return bytes;
}

std::string hex_bytes(std::string const& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

} // namespace

FolderStorage::FolderStorage(fs::path root) : root_(std::move(root)) {}

// Stored under an absolute number: with 5 calls made, `n` = 1 marks call 6, which `begin_call`
// reaches by counting before it looks. `n` = 0 marks a call already past and never strikes.
void FolderStorage::fail_call(std::uint64_t n) {
    ++failing_[calls_ + n];
}

void FolderStorage::unplug_at(std::uint64_t n) {
    unplug_at_ = calls_ + n;
}

void FolderStorage::damage_transfer_at(std::uint64_t n) {
    ++damaged_[calls_ + n];
}

void FolderStorage::act_before(std::uint64_t n, std::function<void()> action) {
    actions_.emplace(calls_ + n, std::move(action));
}

void FolderStorage::clear_faults() {
    failing_.clear();
    damaged_.clear();
    actions_.clear();
    // Zero means that no unplug is planned. The flag must be dropped as well, since it alone keeps
    // later calls failing.
    unplug_at_ = 0;
    unplugged_ = false;
}

// Counts first, so a failing call still uses up its number. Actions run next, even on a call that
// then fails, and damage is reported only for a call that survives both failure tests. Operations
// that store no file ignore the result, so a damage plan landing on one has no effect.
bool FolderStorage::begin_call() {
    ++calls_;
    auto [first, last] = actions_.equal_range(calls_);
    for (auto it = first; it != last; ++it) {
        it->second();
    }
    if (unplugged_ || (unplug_at_ != 0 && calls_ >= unplug_at_)) {
        unplugged_ = true;
        device_io("掌机已断开连接，请检查 USB 连接");
    }
    if (failing_.contains(calls_)) {
        device_io("掌机文件操作失败，请保持解锁并检查连接和存储空间");
    }
    return damaged_.contains(calls_);
}

// Resolves one segment at a time and takes the spelling found on disk, so the result can differ in
// case from `path`. Each segment must exist; a new item is therefore addressed as its located
// parent joined with the new name.
fs::path FolderStorage::locate(std::string const& path) {
    if (path.empty()) {
        return root_;
    }
    check_package_path(path);
    fs::path current = root_;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further "/", `find` gives `npos`, which `min` turns into the end of the path.
        // For "a/b" the segments are "a" (0 to 1) and "b" (2 to 3); `start` then becomes 4, past
        // the size of 3, and the loop ends.
        std::size_t const end = std::min(path.find('/', start), path.size());
        std::string_view const segment = std::string_view(path).substr(start, end - start);
        std::string_view const so_far = std::string_view(path).substr(0, end);
        start = end + 1;
#ifndef _WIN32
        // A case-sensitive file system: a name that exists is the exact match.
        fs::path const exact = current / utf8_path(segment);
        if (kind_of(exact) != fs::file_type::not_found) {
            current = exact;
            continue;
        }
#endif
        std::vector<os::ListedEntry> listed;
        if (os::list_directory(current, listed)) {
            device_io("无法浏览掌机文件夹");
        }
        std::vector<Entry> entries;
        entries.reserve(listed.size());
        for (os::ListedEntry& entry : listed) {
            entries.push_back({std::move(entry.name), false});
        }
        std::optional<Entry> found = match_entry(entries, segment, so_far);
        if (!found) {
            throw Error("DEVICE_MISSING", "掌机文件不存在：" + std::string(so_far));
        }
        current /= utf8_path(found->name);
    }
    return current;
}

std::vector<Storage::Entry> FolderStorage::listing(std::string const& dir) {
    fs::path const local = locate(dir);
    std::vector<os::ListedEntry> listed;
    if (os::list_directory(local, listed)) {
        device_io("无法浏览掌机目录");
    }
    std::vector<Entry> entries;
    entries.reserve(listed.size());
    for (os::ListedEntry& entry : listed) {
        fs::file_type type = entry.type;
        // A negative `link` or the type `none` leaves the kind open, and only then is an extra
        // status query spent. It needs the name, so it must come before the move below.
        if (entry.link < 0 || type == fs::file_type::none) {
            type = kind_of(local / utf8_path(entry.name));
        }
        if (entry.link > 0 || type == fs::file_type::symlink) {
            throw Error("DEVICE_LINK", "掌机游戏库内不能包含文件链接");
        }
        entries.push_back({std::move(entry.name), type == fs::file_type::directory});
    }
    check_listed_names(dir, entries);
    return entries;
}

void FolderStorage::store_new_file(fs::path const& local, std::string bytes, bool damage) {
    if (damage) {
        if (bytes.empty()) {
            bytes = "?";
        } else {
            // XOR with a nonzero value always changes the byte (0x41 becomes 0x14) and keeps the
            // length, so comparing sizes alone does not reveal the damage.
            bytes.back() = static_cast<char>(bytes.back() ^ 0x55);
        }
    }
    os::File file;
    if (std::error_code error = os::create_new_file(local, file)) {
        device_io("掌机文件操作失败，请保持解锁并检查连接和存储空间");
    }
    if (os::write_all(file, bytes)) {
        device_io("掌机文件操作失败，请保持解锁并检查连接和存储空间");
    }
}

std::vector<Storage::Entry> FolderStorage::list(std::string const& dir) {
    begin_call();
    return guarded([&] { return listing(dir); });
}

std::string FolderStorage::read(std::string const& path, std::uint64_t max_bytes) {
    begin_call();
    return guarded([&] {
        fs::path const local = locate(path);
        if (kind_of(local) != fs::file_type::regular) {
            device_io("读取掌机文件失败");
        }
        if (fs::file_size(local) > max_bytes) {
            throw Error("DEVICE_SIZE", "掌机上的资料文件过大：" + path);
        }
        return read_local(local);
    });
}

void FolderStorage::write(std::string const& path, std::string const& bytes) {
    bool const damage = begin_call();
    guarded([&] {
        check_package_path(path);
        SplitPath const split = split_device_path(path);
        // Only the exact spelling conflicts here, while `rename`, `create_directory`, `copy` and
        // `upload` also refuse names differing in case: an existing "A.txt" does not stop "a.txt"
        // at this test.
        if (has_exact_entry(listing(split.parent), split.name)) {
            throw Error("DEVICE_CONFLICT", "掌机上已存在待传输文件");
        }
        store_new_file(locate(split.parent) / utf8_path(split.name), bytes, damage);
    });
}

void FolderStorage::rename(std::string const& path, std::string const& new_name) {
    begin_call();
    guarded([&] {
        check_package_path(new_name);
        // `check_package_path` also serves whole paths, so separators need their own test;
        // "sub/name" would otherwise turn the rename into a move.
        if (new_name.find_first_of("/\\") != std::string::npos) {
            throw Error("DEVICE_NAME", "设备文件名称无效");
        }
        check_package_path(path);
        SplitPath const split = split_device_path(path);
        // The item itself is in this listing, so changing only its case, "Game" to "game", is a
        // conflict too. A taken name is reported before a missing source.
        if (any_same_ignore_case(listing(split.parent), new_name)) {
            throw Error("DEVICE_CONFLICT", "掌机上已存在目标配置文件");
        }
        fs::path const local = locate(path);
        if (os::move_no_replace(local, local.parent_path() / utf8_path(new_name))) {
            device_io("掌机驱动不支持配置重命名");
        }
        if (!has_exact_entry(listing(split.parent), new_name)) {
            device_io("掌机文件重命名未完成：" + path);
        }
    });
}

void FolderStorage::remove_file(std::string const& path) {
    begin_call();
    guarded([&] {
        check_package_path(path);
        SplitPath const split = split_device_path(path);
        std::vector<Entry> const entries = listing(split.parent);
        // The exact match matters because `locate` alone would accept another case: asked for
        // "a.zip" with only "A.zip" present, nothing is deleted.
        Entry const* const found = exact_entry(entries, split.name);
        if (found == nullptr) {
            return;
        }
        if (found->directory) {
            throw Error("DEVICE_PATH", "不能将掌机目录作为文件删除：" + path);
        }
        fs::path const local = locate(path);
        if (kind_of(local) != fs::file_type::regular) {
            throw Error("DEVICE_PATH", "不能删除掌机目录或链接：" + path);
        }
        fs::remove(local);
        if (has_exact_entry(listing(split.parent), split.name)) {
            device_io("掌机文件仍存在，删除未完成：" + path);
        }
    });
}

bool FolderStorage::remove_empty_directory(std::string const& path) {
    begin_call();
    return guarded([&] {
        check_package_path(path);
        SplitPath const split = split_device_path(path);
        std::vector<Entry> const entries = listing(split.parent);
        Entry const* const found = exact_entry(entries, split.name);
        if (found == nullptr || !found->directory) {
            return false;
        }
        fs::path const local = locate(path);
        if (kind_of(local) != fs::file_type::directory) {
            throw Error("DEVICE_PATH", "不能清理掌机链接目录：" + path);
        }
        if (!listing(path).empty()) {
            return false;
        }
        // `fs::remove` does not delete a filled folder, so a file added since the listing makes
        // this fail as "DEVICE_IO" instead of being lost.
        fs::remove(local);
        if (has_exact_entry(listing(split.parent), split.name)) {
            device_io("掌机媒体目录仍存在，删除未完成：" + path);
        }
        return true;
    });
}

void FolderStorage::create_directory(std::string const& path) {
    begin_call();
    guarded([&] {
        check_package_path(path);
        SplitPath const split = split_device_path(path);
        if (any_same_ignore_case(listing(split.parent), split.name)) {
            throw Error("DEVICE_CONFLICT", "掌机上已存在移动目标目录：" + path);
        }
        if (!fs::create_directory(locate(split.parent) / utf8_path(split.name))) {
            device_io("无法在掌机上创建游戏目录");
        }
        std::vector<Entry> const entries = listing(split.parent);
        Entry const* const made = exact_entry(entries, split.name);
        if (made == nullptr || !made->directory) {
            device_io("掌机游戏目录创建未完成：" + path);
        }
    });
}

void FolderStorage::copy(std::string const& source, std::string const& target) {
    bool const damage = begin_call();
    guarded([&] {
        check_package_path(source);
        check_package_path(target);
        SplitPath const from = split_device_path(source);
        SplitPath const to = split_device_path(target);
        if (any_same_ignore_case(listing(to.parent), to.name)) {
            throw Error("DEVICE_CONFLICT", "掌机上已存在移动目标文件：" + target);
        }
        // Called for its checks alone: a link anywhere in the source's folder fails the copy here,
        // which `locate` would not notice.
        listing(from.parent);
        fs::path const local = locate(source);
        if (kind_of(local) != fs::file_type::regular) {
            throw Error("DEVICE_PATH", "不能将掌机目录或链接作为游戏文件移动：" + source);
        }
        fs::path const destination = locate(to.parent) / utf8_path(to.name);
        // Damage plans work on copies too, by way of memory, since `copy_file` cannot alter bytes.
        // In the plain case `copy_file` fails on an existing destination rather than overwrite it.
        if (damage) {
            store_new_file(destination, read_local(local), true);
        } else {
            fs::copy_file(local, destination);
        }
        listing(to.parent);
        locate(target);
    });
}

void FolderStorage::upload(fs::path const& local, std::string const& target) {
    bool const damage = begin_call();
    guarded([&] {
        check_package_path(target);
        if (kind_of(local) != fs::file_type::regular) {
            throw Error("DEVICE_PATH", "只能上传普通的本地文件：" + generic_utf8(local));
        }
        SplitPath const to = split_device_path(target);
        if (any_same_ignore_case(listing(to.parent), to.name)) {
            throw Error("DEVICE_CONFLICT", "掌机上已存在目标文件：" + target);
        }
        fs::path const destination = locate(to.parent) / utf8_path(to.name);
        if (damage) {
            store_new_file(destination, read_local(local), true);
        } else {
            fs::copy_file(local, destination);
        }
    });
}

void FolderStorage::download(std::string const& path, fs::path const& local) {
    begin_call();
    guarded([&] {
        if (entry_present(local)) {
            throw Error("DEVICE_CONFLICT", "本地已存在下载目标：" + generic_utf8(local));
        }
        fs::path const source = locate(path);
        if (kind_of(local.parent_path()) != fs::file_type::directory) {
            device_io("Windows 无法解析目录位置，请重新选择游戏库");
        }
        if (kind_of(source) != fs::file_type::regular) {
            device_io("未收到掌机文件：" + path);
        }
        fs::copy_file(source, local);
        downloaded_bytes_ += fs::file_size(local);
    });
}

bool FolderStorage::verify(std::string const& path, fs::path const& local) {
    begin_call();
    return guarded([&] {
        check_package_path(path);
        listing(split_device_path(path).parent);
        fs::path const source = locate(path);
        std::ifstream file(source, std::ios::binary);
        // A missing file has already failed in `locate`. A folder, a link or an unreadable file
        // throws here, so that none of them is mistaken for a difference in content.
        if (kind_of(source) != fs::file_type::regular || !file) {
            device_io("无法校验掌机文件");
        }
        return same_as_local_file(file_reader(file, "读取掌机文件进行校验失败"), local);
    });
}

std::string FolderStorage::identity(std::string const& path) {
    begin_call();
    return guarded([&] {
        if (!path.empty()) {
            check_package_path(path);
            listing(split_device_path(path).parent);
        }
        fs::path const local = locate(path);
        if (identity_texts == Identity::empty) {
            return std::string();
        }
        // One item holding the path, then the terminator.
        std::string id_list;
        // The length counts its own two bytes and is stored low byte first. For "a" it is 3,
        // giving 03 00 61 and the terminator 00 00, so the text is "mtp-id:0300610000"; the empty
        // path has the terminator alone, "mtp-id:0000".
        std::size_t const item = 2 + path.size();
        id_list.push_back(static_cast<char>(item & 0xFF));
        id_list.push_back(static_cast<char>(item >> 8 & 0xFF));
        id_list += path;
        id_list.append(2, '\0');
        std::string text = "mtp-id:" + hex_bytes(path.empty() ? std::string(2, '\0') : id_list);
        if (identity_texts == Identity::id_only) {
            return text;
        }
        std::error_code error;
        std::uintmax_t const size = fs::file_size(local, error);
        if (!error) {
            text += ":" + std::to_string(size);
        }
        fs::file_time_type const time = fs::last_write_time(local, error);
        if (!error) {
            // Counts steps of 100 nanoseconds; the unsigned cast makes a negative count, a time
            // before the clock's epoch, splittable too. The high half comes first: 4294967301
            // ticks give ":1:5".
            auto const ticks = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                    time.time_since_epoch())
                    .count());
            text += ":" + std::to_string(ticks >> 32) + ":" + std::to_string(ticks & 0xFFFFFFFFU);
        }
        return text;
    });
}

void FolderStorage::remove_tree(std::string const& path) {
    begin_call();
    guarded([&] {
        check_package_path(path);
        SplitPath const split = split_device_path(path);
        listing(split.parent);
        fs::path const local = locate(path);
        if (kind_of(local) != fs::file_type::directory) {
            throw Error("DEVICE_PATH", "不能删除非平台目录或链接：" + path);
        }
        // The `vorn::` is needed: inside the class the bare name finds this member function, which
        // takes a device path.
        vorn::remove_tree(local);
        if (has_exact_entry(listing(split.parent), split.name)) {
            device_io("掌机平台目录仍存在，删除未完成：" + path);
        }
    });
}

bool FolderStorage::same_content(std::string const& a, std::string const& b) {
    begin_call();
    return guarded([&] {
        auto open = [this](std::string const& path, std::ifstream& file) {
            check_package_path(path);
            listing(split_device_path(path).parent);
            fs::path const local = locate(path);
            if (kind_of(local) != fs::file_type::regular) {
                throw Error("DEVICE_PATH", "不能校验掌机目录或链接：" + path);
            }
            file.open(local, std::ios::binary);
            if (!file) {
                device_io("无法校验传输文件");
            }
        };
        // Declared outside the lambda because the readers refer to these streams until the
        // comparison ends. Both sides are checked and opened before the first block is compared.
        std::ifstream first;
        std::ifstream second;
        open(a, first);
        open(b, second);
        return same_blocks(file_reader(first, "读取掌机文件进行校验失败"),
                           file_reader(second, "读取掌机文件进行校验失败"));
    });
}

} // namespace vorn::device
