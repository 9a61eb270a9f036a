/*
 * Carries out file commands on a device folder through Shell items. A device path becomes an item
 * through `resolve`, which answers from a cache or walks folder enumerations, and `list` refreshes
 * that cache for one folder. Commands that change the device list the parent folder, take their
 * items through `resolve`, queue one step on an IFileOperation and, in several cases, list again
 * to see the effect. Reading prefers the item's stream and falls back to a Shell copy in a
 * temporary local folder. Failures leave as exceptions, so a later step relies on the earlier ones
 * having succeeded.
 */
#include "device/win/shell_storage.hpp"

#include <shlguid.h>

#include <fstream>
#include <vector>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "device/compare.hpp"
#include "device/hresult.hpp"
#include "device/paths.hpp"
#include "device/temp_folder.hpp"
#include "device/win/file_operation.hpp"
#include "device/win/shell_kit.hpp"
#include "device/win/shell_names.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

// Masking to these two bits lets callers compare the whole value: 0 is a plain file, SFGAO_FOLDER
// alone is a real folder, and an item with both bits set equals neither.
constexpr SFGAOF folder_or_link = SFGAO_FOLDER | SFGAO_LINK;
constexpr char unresolvable_folder[] = "Windows 无法解析目录位置，请重新选择游戏库";

ComPtr<IEnumShellItems> children_of(IShellItem* folder, char const* failure) {
    ComPtr<IEnumShellItems> children;
    check_hresult(folder->BindToHandler(nullptr, BHID_EnumItems, __uuidof(IEnumShellItems), children.put_void()),
                  failure);
    return children;
}

// The item's stream, or an empty holder with the failing result in `result`.
ComPtr<IStream> stream_of(IShellItem* item, HRESULT& result) {
    ComPtr<IStream> stream;
    result = item->BindToHandler(nullptr, BHID_Stream, __uuidof(IStream), stream.put_void());
    if (FAILED(result) || !stream) {
        stream.reset();
        // A handler may report success yet hand out nothing. Turning that into a failure code lets
        // callers write `stream ? S_OK : result` and be sure that a missing stream throws.
        if (SUCCEEDED(result)) {
            result = E_NOINTERFACE;
        }
    }
    return stream;
}

ComPtr<IStream> stream_of(IShellItem* item) {
    HRESULT ignored;
    return stream_of(item, ignored);
}

SFGAOF attributes_of(IShellItem* item, char const* failure) {
    SFGAOF attributes = 0;
    check_hresult(item->GetAttributes(folder_or_link, &attributes), failure);
    return attributes & folder_or_link;
}

ComPtr<IShellItem> local_item_or_fail(fs::path const& path) {
    ComPtr<IShellItem> item;
    check_hresult(local_item(path, item), unresolvable_folder);
    return item;
}

// Wraps a stream as a pull function: each call fills up to `size` bytes and returns how many
// arrived, 0 meaning the end. It goes by that count, since a short read may come with S_FALSE. The
// reader captures the raw pointer and takes no reference, so the caller must keep the stream alive
// for as long as the reader is used.
BlockReader stream_reader(IStream* stream, char const* failure) {
    return [stream, failure](char* buffer, std::size_t size) {
        ULONG got = 0;
        check_hresult(stream->Read(buffer, static_cast<ULONG>(size), &got), failure);
        return static_cast<std::size_t>(got);
    };
}

// The size property of an item, when it has one.
std::optional<std::uint64_t> size_property(IShellItem* item) {
    ComPtr<IShellItem2> item2;
    if (FAILED(item->QueryInterface(__uuidof(IShellItem2), item2.put_void())) || !item2) {
        return std::nullopt;
    }
    ULONGLONG size = 0;
    if (FAILED(item2->GetUInt64(size_key, &size))) {
        return std::nullopt;
    }
    return size;
}

// Two lowercase digits per byte, high half first: 0xA5 gives digits[10] and digits[5], "a5".
// Leading zeros stay, so different byte lists never give the same text.
std::string hex_of(IdList const& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

} // namespace

ShellStorage::ShellStorage(ComPtr<IShellItem> root) : root_(std::move(root)) {
    if (!root_) {
        throw Error("DEVICE_LOCATION", "未取得所选掌机目录，请重新选择游戏库");
    }
}

ShellStorage::~ShellStorage() {
    items_.clear();
    release_com_ptr(root_);
}

void ShellStorage::cache(std::string const& path, ComPtr<IShellItem> item) {
    items_.insert_or_assign(path, std::move(item));
}

ComPtr<IShellItem> ShellStorage::resolve(std::string const& path) {
    if (path.empty()) {
        return root_.share();
    }
    check_package_path(path);
    if (auto hit = items_.find(path); hit != items_.end()) {
        return hit->second.share();
    }
    SplitPath const split = split_device_path(path);
    std::wstring const leaf = wide_text(split.name);
    // The recursion ends at the empty path. For "a/b/c" on an empty cache it goes down to the
    // root, then enumerates the root for "a", "a" for "b" and "a/b" for "c"; a cached parent cuts
    // the walk short.
    ComPtr<IShellItem> const parent = resolve(split.parent);
    ComPtr<IEnumShellItems> const children = children_of(parent.get(), "无法浏览掌机文件夹");
    ComPtr<IShellItem> candidate;
    bool ambiguous = false;
    HRESULT result;
    for (;;) {
        ComPtr<IShellItem> child;
        result = children->Next(1, child.put(), nullptr);
        if (result != S_OK) {
            break;
        }
        std::wstring const name = item_name(child.get());
        if (name == leaf) {
            cache(path, child.share());
            return child;
        }
        if (CompareStringOrdinal(name.c_str(), -1, leaf.c_str(), -1, TRUE) == CSTR_EQUAL) {
            // `ambiguous` is updated before `candidate` is overwritten, so the first match leaves
            // it false and the second sets it. With "GAME.bin" and "Game.bin" in the folder,
            // "game.bin" ends ambiguous, while "Game.bin" returns through the exact match above
            // even after the other was seen.
            ambiguous = ambiguous || candidate;
            candidate = std::move(child);
        }
    }
    // Comes before the verdicts below: an enumeration that broke off must fail as such and not be
    // taken for a missing or unique name. The S_FALSE of a normal end passes.
    check_hresult(result, "读取掌机目录中断，请检查 USB 连接");
    if (ambiguous) {
        throw Error("DEVICE_NAME", "掌机上有 Windows 无法区分的同名文件：" + path);
    }
    if (!candidate) {
        throw Error("DEVICE_MISSING", "掌机文件不存在：" + path);
    }
    cache(path, candidate.share());
    return candidate;
}

std::vector<Storage::Entry> ShellStorage::list(std::string const& dir) {
    ComPtr<IShellItem> const folder = resolve(dir);
    ComPtr<IEnumShellItems> const children = children_of(folder.get(), "无法浏览掌机目录");
    // Clearing waits until the folder could be opened, so a failure up to here leaves the old
    // entries in place. From here on, a failing listing leaves nothing cached below `dir`.
    if (dir.empty()) {
        items_.clear();
    } else {
        // The slash keeps siblings out: for "roms" this drops "roms/a" and "roms/gba/b" but
        // neither "roms" nor "roms2/x". The map is sorted, so the keys with the prefix lie
        // together from `lower_bound` on.
        std::string const prefix = dir + "/";
        for (auto it = items_.lower_bound(prefix); it != items_.end() && it->first.starts_with(prefix);) {
            it = items_.erase(it);
        }
    }
    std::vector<Entry> entries;
    std::vector<ComPtr<IShellItem>> found;
    HRESULT result;
    for (;;) {
        ComPtr<IShellItem> child;
        result = children->Next(1, child.put(), nullptr);
        if (result != S_OK) {
            break;
        }
        SFGAOF const attributes = attributes_of(child.get(), "无法读取掌机文件属性");
        if ((attributes & SFGAO_LINK) != 0) {
            throw Error("DEVICE_LINK", "掌机游戏库内不能包含文件链接");
        }
        entries.push_back({utf8_name(item_name(child.get())), (attributes & SFGAO_FOLDER) != 0});
        found.push_back(std::move(child));
    }
    check_hresult(result, "读取掌机目录中断，请检查 USB 连接");
    // Only names a path can reach enter the cache, and only once the listing as a whole holds.
    check_listed_names(dir, entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cache(device_path_join(dir, entries[i].name), std::move(found[i]));
    }
    return entries;
}

std::string ShellStorage::read(std::string const& path, std::uint64_t max_bytes) {
    ComPtr<IShellItem> const item = resolve(path);
    // The direct way needs no local copy. The limit is tested before a block is appended, so the
    // result never grows past `max_bytes`, and a file of exactly that size is accepted.
    if (ComPtr<IStream> const stream = stream_of(item.get())) {
        std::string bytes;
        BlockReader const next = stream_reader(stream.get(), "读取掌机文件失败");
        std::string block(transfer_block, '\0');
        for (;;) {
            std::size_t const got = next(block.data(), block.size());
            if (got == 0) {
                break;
            }
            if (bytes.size() + got > max_bytes) {
                throw Error("DEVICE_SIZE", "掌机上的资料文件过大：" + path);
            }
            bytes.append(block, 0, got);
        }
        // A stream that ends early must not pass for the whole file.
        if (std::optional<std::uint64_t> const size = size_property(item.get()); size && *size != bytes.size()) {
            throw Error("DEVICE_IO", "掌机文件传输不完整");
        }
        return bytes;
    }
    // Without a stream the size is required: it serves to refuse a large file before copying it
    // and to recognise a short copy afterwards.
    ComPtr<IShellItem2> item2;
    check_hresult(item->QueryInterface(__uuidof(IShellItem2), item2.put_void()), "掌机驱动无法读取文件大小");
    ULONGLONG size = 0;
    check_hresult(item2->GetUInt64(size_key, &size), "掌机驱动未提供文件大小，无法安全读取资料");
    if (size > max_bytes) {
        throw Error("DEVICE_SIZE", "掌机上的资料文件过大：" + path);
    }
    TempFolderGuard const transfer(new_temp_path("Morvesk-transfer-"));
    fs::create_directory(transfer.path());
    ComPtr<IShellItem> const folder = local_item_or_fail(transfer.path());
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->CopyItem(item.get(), folder.get(), L"data", nullptr), "无法读取掌机文件");
    });
    fs::path const data = transfer.path() / "data";
    if (fs::file_size(data) != size) {
        throw Error("DEVICE_IO", "掌机文件传输不完整");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::ifstream file(data, std::ios::binary);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        static_cast<std::uint64_t>(file.gcount()) != size) {
        throw Error("DEVICE_IO", "无法读取传输后的掌机资料");
    }
    return bytes;
}

void ShellStorage::download(std::string const& path, fs::path const& local) {
    // The copy would replace what lies there without asking.
    if (entry_present(local)) {
        throw Error("DEVICE_CONFLICT", "本地已存在下载目标：" + generic_utf8(local));
    }
    ComPtr<IShellItem> const item = resolve(path);
    ComPtr<IShellItem> const folder = local_item_or_fail(local.parent_path());
    std::wstring const name = local.filename().native();
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->CopyItem(item.get(), folder.get(), name.c_str(), nullptr), "无法读取掌机文件");
    });
    std::error_code error;
    // The error_code overload turns a missing file into a status that is not regular, so an
    // operation that reported success without delivering ends in DEVICE_IO here rather than in a
    // filesystem exception.
    if (!fs::is_regular_file(fs::status(local, error))) {
        throw Error("DEVICE_IO", "未收到掌机文件：" + path);
    }
}

bool ShellStorage::verify(std::string const& path, fs::path const& local) {
    // Listing the parent drops the cached item and caches the one found now, so the comparison
    // does not run on an item left over from an earlier listing.
    list(split_device_path(path).parent);
    ComPtr<IShellItem> const item = resolve(path);
    TempFolderGuard const verify_folder(new_temp_path("Morvesk-verify-"));
    HRESULT result;
    ComPtr<IStream> stream = stream_of(item.get(), result);
    // Declared outside the branch so that the copy's item lives as long as its stream. Locals are
    // destroyed in reverse order, so both are released before `verify_folder`, whose path they lie
    // under.
    ComPtr<IShellItem> copy;
    if (!stream) {
        fs::create_directory(verify_folder.path());
        fs::path const copied = verify_folder.path() / local.filename();
        download(path, copied);
        copy = local_item_or_fail(copied);
        stream = stream_of(copy.get(), result);
        check_hresult(stream ? S_OK : result, "无法校验掌机文件");
    }
    return same_as_local_file(stream_reader(stream.get(), "读取掌机文件进行校验失败"), local);
}

// Joins what the item offers into one text: an identifier list 06 00, size 12 and a time of 3 high
// and 4 low give "mtp-id:0600:12:3:4". A part that cannot be read is left out rather than failing
// the call; errors from listing and resolving still pass through. The bound folder has no parent
// to list, so the empty path goes straight to `resolve`.
std::string ShellStorage::identity(std::string const& path) {
    if (!path.empty()) {
        list(split_device_path(path).parent);
    }
    ComPtr<IShellItem> const item = resolve(path);
    std::string text;
    try {
        text = "mtp-id:" + hex_of(id_list_of(item.get()));
    } catch (std::exception const&) {
        // The text goes on without the identifier list.
    }
    ComPtr<IShellItem2> item2;
    if (SUCCEEDED(item->QueryInterface(__uuidof(IShellItem2), item2.put_void())) && item2) {
        ULONGLONG size = 0;
        if (SUCCEEDED(item2->GetUInt64(size_key, &size))) {
            text += ":" + std::to_string(size);
        }
        FILETIME time{};
        if (SUCCEEDED(item2->GetFileTime(date_modified_key, &time))) {
            text += ":" + std::to_string(time.dwHighDateTime) + ":" + std::to_string(time.dwLowDateTime);
        }
    }
    return text;
}

// Refuses folders and links, then returns the item's own stream or, if there is none, the stream
// of a copy placed in `folder`. Two calls may share the folder, so their labels must differ;
// `create_directories` accepts a folder that exists already.
ComPtr<IStream> ShellStorage::open_verify_stream(fs::path const& folder, std::string const& path,
                                                 wchar_t const* label) {
    list(split_device_path(path).parent);
    ComPtr<IShellItem> const item = resolve(path);
    if (attributes_of(item.get(), "无法确认校验文件的属性") != 0) {
        throw Error("DEVICE_PATH", "不能校验掌机目录或链接：" + path);
    }
    if (ComPtr<IStream> stream = stream_of(item.get())) {
        return stream;
    }
    fs::create_directories(folder);
    ComPtr<IShellItem> const folder_item = local_item_or_fail(folder);
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->CopyItem(item.get(), folder_item.get(), label, nullptr), "无法读取掌机文件进行校验");
    });
    ComPtr<IShellItem> const copy = local_item_or_fail(folder / label);
    HRESULT result;
    ComPtr<IStream> stream = stream_of(copy.get(), result);
    check_hresult(stream ? S_OK : result, "无法校验传输文件");
    return stream;
}

bool ShellStorage::same_content(std::string const& a, std::string const& b) {
    TempFolderGuard const verify_folder(new_temp_path("Morvesk-verify-"));
    // `first` holds its own reference and stays usable when the listing done for `b` drops the
    // cached item of `a`. Both streams are released before the guard.
    ComPtr<IStream> const first = open_verify_stream(verify_folder.path(), a, L"source");
    ComPtr<IStream> const second = open_verify_stream(verify_folder.path(), b, L"target");
    return same_blocks(stream_reader(first.get(), "读取掌机文件进行校验失败"),
                       stream_reader(second.get(), "读取掌机文件进行校验失败"));
}

void ShellStorage::write(std::string const& path, std::string const& bytes) {
    check_package_path(path);
    SplitPath const split = split_device_path(path);
    if (has_exact_entry(list(split.parent), split.name)) {
        throw Error("DEVICE_CONFLICT", "掌机上已存在待传输文件");
    }
    ComPtr<IShellItem> const folder = resolve(split.parent);
    TempFolderGuard const staging(new_temp_path("Morvesk-upload-"));
    {
        std::ofstream file(staging.path(), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the check after it catches a failed open and also a write
        // that failed late, such as on a full disk. The Shell then reads a finished file that this
        // process no longer holds open.
        file.close();
        if (!file) {
            throw Error("DEVICE_CACHE", "无法准备传输文件");
        }
    }
    ComPtr<IShellItem> const source = local_item_or_fail(staging.path());
    std::wstring const name = wide_text(split.name);
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->CopyItem(source.get(), folder.get(), name.c_str(), nullptr), "无法向掌机传输配置");
    });
}

void ShellStorage::rename(std::string const& path, std::string const& new_name) {
    check_package_path(new_name);
    if (new_name.find_first_of("/\\") != std::string::npos) {
        throw Error("DEVICE_NAME", "设备文件名称无效");
    }
    check_package_path(path);
    SplitPath const split = split_device_path(path);
    if (any_same_ignore_case(list(split.parent), new_name)) {
        throw Error("DEVICE_CONFLICT", "掌机上已存在目标配置文件");
    }
    ComPtr<IShellItem> const item = resolve(path);
    std::wstring const name = wide_text(new_name);
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->RenameItem(item.get(), name.c_str(), nullptr), "掌机驱动不支持配置重命名");
    });
    // The cached item stands for the old name. It is dropped before listing again because that
    // listing can fail before it reaches its own clearing step.
    items_.erase(path);
    if (!has_exact_entry(list(split.parent), new_name)) {
        throw Error("DEVICE_IO", "掌机文件重命名未完成：" + path);
    }
}

void ShellStorage::remove_file(std::string const& path) {
    check_package_path(path);
    SplitPath const split = split_device_path(path);
    // `found` points into this vector, so the listing must stay in a named variable until the last
    // use of `found`.
    std::vector<Entry> const entries = list(split.parent);
    Entry const* const found = exact_entry(entries, split.name);
    if (found == nullptr) {
        return;
    }
    if (found->directory) {
        throw Error("DEVICE_PATH", "不能将掌机目录作为文件删除：" + path);
    }
    ComPtr<IShellItem> const item = resolve(path);
    if (attributes_of(item.get(), "无法确认待删除掌机文件的属性") != 0) {
        throw Error("DEVICE_PATH", "不能删除掌机目录或链接：" + path);
    }
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->DeleteItem(item.get(), nullptr), "无法删除掌机文件");
    });
    items_.erase(path);
    if (has_exact_entry(list(split.parent), split.name)) {
        throw Error("DEVICE_IO", "掌机文件仍存在，删除未完成：" + path);
    }
}

// Returns true only when an empty folder was deleted and a new listing no longer shows it. A
// missing name, a file and a folder with content give false; a link, or a folder that survives the
// deletion, throws.
bool ShellStorage::remove_empty_directory(std::string const& path) {
    check_package_path(path);
    SplitPath const split = split_device_path(path);
    std::vector<Entry> const entries = list(split.parent);
    Entry const* const found = exact_entry(entries, split.name);
    if (found == nullptr || !found->directory) {
        return false;
    }
    ComPtr<IShellItem> const item = resolve(path);
    if (attributes_of(item.get(), "无法确认媒体目录的属性") != SFGAO_FOLDER) {
        throw Error("DEVICE_PATH", "不能清理掌机链接目录：" + path);
    }
    if (!list(path).empty()) {
        return false;
    }
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->DeleteItem(item.get(), nullptr), "无法删除掌机空媒体目录");
    });
    items_.erase(path);
    if (has_exact_entry(list(split.parent), split.name)) {
        throw Error("DEVICE_IO", "掌机媒体目录仍存在，删除未完成：" + path);
    }
    return true;
}

void ShellStorage::create_directory(std::string const& path) {
    check_package_path(path);
    SplitPath const split = split_device_path(path);
    if (any_same_ignore_case(list(split.parent), split.name)) {
        throw Error("DEVICE_CONFLICT", "掌机上已存在移动目标目录：" + path);
    }
    ComPtr<IShellItem> const folder = resolve(split.parent);
    std::wstring const name = wide_text(split.name);
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->NewItem(folder.get(), FILE_ATTRIBUTE_DIRECTORY, name.c_str(), nullptr, nullptr),
                      "无法在掌机上创建游戏目录");
    });
    std::vector<Entry> const entries = list(split.parent);
    Entry const* const made = exact_entry(entries, split.name);
    if (made == nullptr || !made->directory) {
        throw Error("DEVICE_IO", "掌机游戏目录创建未完成：" + path);
    }
}

void ShellStorage::copy(std::string const& source, std::string const& target) {
    check_package_path(source);
    check_package_path(target);
    SplitPath const from = split_device_path(source);
    SplitPath const to = split_device_path(target);
    if (any_same_ignore_case(list(to.parent), to.name)) {
        throw Error("DEVICE_CONFLICT", "掌机上已存在移动目标文件：" + target);
    }
    // Listing the source's folder makes `item` come from a listing made in this call. If the
    // target lies deeper in the same folder, this drops cached entries on its path, which the
    // `resolve` below finds again.
    list(from.parent);
    ComPtr<IShellItem> const item = resolve(source);
    if (attributes_of(item.get(), "无法确认待移动文件的属性") != 0) {
        throw Error("DEVICE_PATH", "不能将掌机目录或链接作为游戏文件移动：" + source);
    }
    ComPtr<IShellItem> const folder = resolve(to.parent);
    std::wstring const name = wide_text(to.name);
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->CopyItem(item.get(), folder.get(), name.c_str(), nullptr), "无法复制掌机游戏文件");
    });
    // The first call drops and refills the target folder's entries; the second throws
    // DEVICE_MISSING if the copy cannot be found. This shows presence only; `same_content`
    // compares the bytes.
    list(to.parent);
    resolve(target);
}

void ShellStorage::upload(fs::path const& local, std::string const& target) {
    check_package_path(target);
    // The Shell would send a folder, or what a link points to, as readily as a file.
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(local, error))) {
        throw Error("DEVICE_PATH", "只能上传普通的本地文件：" + generic_utf8(local));
    }
    SplitPath const to = split_device_path(target);
    if (any_same_ignore_case(list(to.parent), to.name)) {
        throw Error("DEVICE_CONFLICT", "掌机上已存在目标文件：" + target);
    }
    ComPtr<IShellItem> const folder = resolve(to.parent);
    ComPtr<IShellItem> const source = local_item_or_fail(local);
    std::wstring const name = wide_text(to.name);
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->CopyItem(source.get(), folder.get(), name.c_str(), nullptr), "无法向掌机传输文件");
    });
}

// Deletes the folder with its contents. Unlike in `remove_file`, a missing path throws, since
// `resolve` finds nothing. The closing listing of the parent also clears cached items deep inside
// the tree, because their keys lie under the parent's.
void ShellStorage::remove_tree(std::string const& path) {
    check_package_path(path);
    SplitPath const split = split_device_path(path);
    list(split.parent);
    ComPtr<IShellItem> const item = resolve(path);
    if (attributes_of(item.get(), "无法确认待删除平台目录的属性") != SFGAO_FOLDER) {
        throw Error("DEVICE_PATH", "不能删除非平台目录或链接：" + path);
    }
    run_file_operation([&](IFileOperation* operation) {
        check_hresult(operation->DeleteItem(item.get(), nullptr), "无法删除掌机平台目录");
    });
    if (has_exact_entry(list(split.parent), split.name)) {
        throw Error("DEVICE_IO", "掌机平台目录仍存在，删除未完成：" + path);
    }
}

} // namespace vorn::device
