/*
 * Runs the storage over a fake handheld tree, first through the shared contract suite and then
 * through cases for what the Shell itself can do wrong. A test shapes nodes or queues a Script in
 * the Kit, calls the storage, and then looks at the thrown error, the tree and the recorded file
 * operations. Scripts are taken one per file operation, so a script has to be queued before the
 * call it is meant for. Expected messages are compared as text, so rewording one in the storage
 * has to be matched here.
 */
#include "device/win/shell_storage.hpp"

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "device/tests/storage_contract.hpp"
#include "device/win/file_operation.hpp"
#include "device/win/shell_names.hpp"
#include "device/win/tests/fake_kit.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

// The scripts below name only what a case changes; the rest keeps its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using fake::Kit;
using fake::Node;
using fake::Script;
using vorn::testing::caught;
using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// The contract's backend: a fake handheld and a local folder.
class FakeBackend {
public:
    // The storage is bound to an item of the kit's root, so `kit` has to be built first. Members
    // are built in declaration order, which is why `kit` stands above `storage_`; the reverse
    // order at destruction also keeps the fake factory installed until the storage is gone.
    FakeBackend() : storage_(kit.item(kit.root)) {}
    Storage& storage() { return storage_; }
    void put_file(std::string const& path, std::string const& bytes) { kit.put_file(path, bytes); }
    void put_folder(std::string const& path) { kit.put_folder(path); }
    bool put_link(std::string const& path) {
        // A link here is an empty file node with its flag set afterwards.
        kit.put_file(path, "")->link = true;
        return true;
    }
    // Looks in the tree directly, past the storage and its cache, so a test sees what really
    // changed on the device. A missing path and a folder both give none.
    std::optional<std::string> file(std::string const& path) {
        std::shared_ptr<Node> const node = kit.find(path);
        if (!node || node->folder) {
            return std::nullopt;
        }
        return node->bytes;
    }
    bool folder(std::string const& path) {
        std::shared_ptr<Node> const node = kit.find(path);
        return node && node->folder;
    }
    fs::path local(std::string const& name) { return local_dir_ / name; }
    // Letters outside A to Z, which only the Windows comparison folds.
    std::vector<std::string> spellings() { return {"émile.iso", "ÉMILE.ISO", "Émile.iso"}; }

    Kit kit;
    ShellStorage& shell() { return storage_; }

private:
    TempDir local_dir_;
    ShellStorage storage_;
};

using namespace contract;
INSTANTIATE_TYPED_TEST_SUITE_P(FakeShell, StorageContract, FakeBackend);

// Each name is put into the tree by add_child, which checks nothing. The one cached item expected
// at the end is "Nes" itself, resolved on the way to the listing; its child must not be counted.
TEST(ShellStorage, ListingsRefuseNamesNoPathCanReach) {
    struct Case {
        std::wstring name;
        bool twice;
        char const* message;
    };
    for (Case const& c : {
             // The first four messages end with the bare name, so the empty name leaves nothing
             // after the colon. The duplicate is reported by its whole path instead.
             Case{L"", false, "掌机上有 Windows 无法表示的文件名："},
             Case{L".", false, "掌机上有 Windows 无法表示的文件名：."},
             Case{L"..", false, "掌机上有 Windows 无法表示的文件名：.."},
             Case{L"a/b", false, "掌机上有 Windows 无法表示的文件名：a/b"},
             Case{L"a.nes", true, "掌机上有 Windows 无法区分的同名文件：Nes/a.nes"},
         }) {
        FakeBackend device;
        std::shared_ptr<Node> const folder = device.kit.put_folder("Nes");
        device.kit.add_child(folder, c.name, false);
        if (c.twice) {
            device.kit.add_child(folder, c.name, false)->bytes = "second";
        }
        Error const error = caught([&] { device.storage().list("Nes"); });
        EXPECT_EQ(error.code, "DEVICE_NAME");
        EXPECT_STREQ(error.what(), c.message);
        // Nothing of a refused listing enters the cache.
        EXPECT_EQ(device.shell().cached_items(), 1u);
    }
}

TEST(ShellStorage, TheCacheSparesEnumerationsAndListingsRefreshIt) {
    FakeBackend device;
    std::shared_ptr<Node> const file = device.kit.put_file("Nes/media/a/cover.png", "c");
    std::shared_ptr<Node> const nes = device.kit.find("Nes");
    std::shared_ptr<Node> const media = device.kit.find("Nes/media");
    ShellStorage& storage = device.shell();
    // The first call fills the cache and the second must be answered from it; without the cache
    // each folder's count below would reach 2.
    storage.resolve("Nes/media/a/cover.png");
    storage.resolve("Nes/media/a/cover.png");
    EXPECT_EQ(device.kit.root->enumerations, 1);
    EXPECT_EQ(nes->enumerations, 1);
    EXPECT_EQ(media->enumerations, 1);
    // One entry per step of the path: "Nes", "Nes/media", "Nes/media/a" and the file.
    EXPECT_EQ(storage.cached_items(), 4u);
    // The empty path is the bound folder, never cached.
    EXPECT_FALSE(storage.cached(""));
    // Listing a folder drops everything below it and caches its children.
    storage.list("Nes");
    // "Nes" stays cached and its child "media" is cached afresh, while "a", one level deeper, is
    // gone until something resolves it again.
    EXPECT_TRUE(storage.cached("Nes"));
    EXPECT_TRUE(storage.cached("Nes/media"));
    EXPECT_FALSE(storage.cached("Nes/media/a"));
    storage.list("");
    // The root's only child is "Nes", so four entries have shrunk to one.
    EXPECT_EQ(storage.cached_items(), 1u);
    EXPECT_TRUE(storage.cached("Nes"));
    // A match ignoring case is cached under the path as asked.
    device.kit.put_file("Nes/Cover.PNG", "p");
    EXPECT_EQ(storage.read("Nes/cover.png", 10), "p");
    EXPECT_TRUE(storage.cached("Nes/cover.png"));
    EXPECT_FALSE(storage.cached("Nes/Cover.PNG"));
}

// The order is file name property, editing name, display name. An empty name is passed over just
// like a call that fails.
TEST(ShellStorage, ItemNamesFallBackFromTheFileNameToTheEditingAndDisplayNames) {
    struct Case {
        std::optional<std::wstring> file_name;
        std::optional<std::wstring> editing;
        std::optional<std::wstring> display;
        bool item2;
        char const* listed;
    };
    for (Case const& c : {
             Case{L"file.nes", L"editing.nes", L"display", true, "file.nes"},
             Case{L"", L"editing.nes", L"display", true, "editing.nes"},
             Case{std::nullopt, L"editing.nes", L"display", true, "editing.nes"},
             Case{L"file.nes", L"editing.nes", L"display", false, "editing.nes"},
             Case{L"", L"", L"display", true, "display"},
             Case{L"", std::nullopt, L"display", true, "display"},
         }) {
        SCOPED_TRACE(c.listed);
        FakeBackend device;
        std::shared_ptr<Node> const node = device.kit.put_file("Nes/x", "x");
        node->file_name_property = c.file_name;
        node->editing_name = c.editing;
        node->display_name = c.display;
        // The file name property is read through IShellItem2, so without that interface "file.nes"
        // is out of reach and the listing shows "editing.nes".
        node->item2 = c.item2;
        std::vector<Storage::Entry> const entries = device.storage().list("Nes");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, c.listed);
    }
    FakeBackend device;
    std::shared_ptr<Node> const node = device.kit.put_file("Nes/x", "x");
    // With all three calls failing there is no name to fall back on, and the whole listing fails
    // rather than leaving the entry out.
    node->file_name_property = node->editing_name = node->display_name = std::nullopt;
    Error const error = caught([&] { device.storage().list("Nes"); });
    EXPECT_EQ(error.code, "DEVICE_IO");
    // rfind with position 0 finds the prefix only at the very start, so this checks how the
    // message begins and leaves the result code open.
    EXPECT_EQ(std::string(error.what()).rfind("无法读取掌机目录名称 (0x", 0), 0u) << error.what();
}

TEST(ShellStorage, ReadsAStreamInShortPiecesAndChecksItsSize) {
    FakeBackend device;
    std::string const bytes(200000, 'b');
    std::shared_ptr<Node> const node = device.kit.put_file("Nes/morvesk.toml", bytes);
    // At 777 bytes a Read, 200000 bytes take at least 258 reads, the last one delivering 311, so a
    // short Read must not be taken for the end of the file.
    node->piece = 777;
    // The limit is inclusive: 200000 bytes pass a limit of 200000 and are refused at 199999.
    EXPECT_EQ(device.storage().read("Nes/morvesk.toml", bytes.size()), bytes);
    EXPECT_EQ(caught([&] { device.storage().read("Nes/morvesk.toml", bytes.size() - 1); }).code, "DEVICE_SIZE");
    // A stream that ends before the size the item reports was not the whole file.
    node->claimed_size = bytes.size() + 1;
    Error const short_stream = caught([&] { device.storage().read("Nes/morvesk.toml", 1000000); });
    EXPECT_EQ(short_stream.code, "DEVICE_IO");
    EXPECT_STREQ(short_stream.what(), "掌机文件传输不完整");
    // The claimed size is put back so that the next error can only come from the failing Read.
    node->claimed_size.reset();
    node->fail_after = 5000;
    Error const broken = caught([&] { device.storage().read("Nes/morvesk.toml", 1000000); });
    EXPECT_EQ(broken.code, "DEVICE_IO");
    EXPECT_EQ(std::string(broken.what()), "读取掌机文件失败 (0x8007001f)");
    // A stream that breaks midway is reported as it is. Copying through a file operation is the
    // fallback for an item that offers no stream, not for a failed read.
    EXPECT_TRUE(device.kit.runs.empty());
}

TEST(ShellStorage, WithoutAStreamReadCopiesTheFileIntoATransferFolder) {
    struct Case {
        char const* name;
        bool item2;
        bool size;
        std::optional<std::string> arriving;
        std::uint64_t limit;
        char const* code;
        char const* message;
    };
    // The file holds the 6 bytes of "config". A limit of 4 is refused before anything is copied,
    // as is an unknown size. In the last row the copy does run, but 4 bytes arrive where 6 were
    // reported, which only the comparison of sizes can notice.
    for (Case const& c : {
             Case{"copied", true, true, std::nullopt, 100, "NO_ERROR", ""},
             Case{"no IShellItem2", false, true, std::nullopt, 100, "DEVICE_IO",
                  "掌机驱动无法读取文件大小 (0x80004002)"},
             Case{"no size", true, false, std::nullopt, 100, "DEVICE_IO",
                  "掌机驱动未提供文件大小，无法安全读取资料 (0x80070490)"},
             Case{"over the limit", true, true, std::nullopt, 4, "DEVICE_SIZE",
                  "掌机上的资料文件过大：Nes/morvesk.toml"},
             Case{"arrived shorter", true, true, std::string("conf"), 100, "DEVICE_IO", "掌机文件传输不完整"},
         }) {
        SCOPED_TRACE(c.name);
        FakeBackend device;
        std::shared_ptr<Node> const node = device.kit.put_file("Nes/morvesk.toml", "config");
        node->stream = false;
        node->item2 = c.item2;
        node->size_property = c.size;
        if (c.arriving) {
            device.kit.scripts.push_back(Script{.arriving = c.arriving});
        }
        std::string bytes;
        Error const error = caught([&] { bytes = device.storage().read("Nes/morvesk.toml", c.limit); });
        EXPECT_EQ(error.code, c.code);
        // NO_ERROR is what the first row expects from `caught` when nothing was thrown.
        if (error.code == "NO_ERROR") {
            EXPECT_EQ(bytes, "config");
            ASSERT_EQ(device.kit.runs.size(), 1u);
            EXPECT_EQ(device.kit.runs[0].flags, file_operation_flags);
            // The copy arrives under the fixed name "data", not under the name the file has on the
            // device.
            EXPECT_EQ(device.kit.runs[0].queued, std::vector<std::wstring>{L"CopyItem data"});
        } else {
            EXPECT_STREQ(error.what(), c.message);
        }
        // Only a copy that could be checked was made at all.
        EXPECT_EQ(device.kit.runs.size(), c.item2 && c.size && c.limit >= 6 ? 1u : 0u);
    }
}

TEST(ShellStorage, VerifyAndSameContentFallBackToLocalCopies) {
    FakeBackend device;
    std::string const bytes(150000, 'v');
    std::shared_ptr<Node> const a = device.kit.put_file("Nes/a.nes", bytes);
    std::shared_ptr<Node> const b = device.kit.put_file("Snes/a.nes", bytes);
    a->piece = 1000;
    fs::path const local = device.local("a.nes");
    write_file(local, bytes);
    EXPECT_TRUE(device.storage().verify("Nes/a.nes", local));
    // While the device file has a stream, verify compares through it and needs no file operation,
    // even at 1000 bytes a Read.
    EXPECT_TRUE(device.kit.runs.empty());
    a->stream = false;
    b->stream = false;
    EXPECT_TRUE(device.storage().verify("Nes/a.nes", local));
    EXPECT_TRUE(device.storage().same_content("Nes/a.nes", "Snes/a.nes"));
    // One copy for verify and two for same_content. Both device files are called a.nes, so
    // same_content gives its copies the separate names "source" and "target".
    ASSERT_EQ(device.kit.runs.size(), 3u);
    EXPECT_EQ(device.kit.runs[0].queued, std::vector<std::wstring>{L"CopyItem a.nes"});
    EXPECT_EQ(device.kit.runs[1].queued, std::vector<std::wstring>{L"CopyItem source"});
    EXPECT_EQ(device.kit.runs[2].queued, std::vector<std::wstring>{L"CopyItem target"});
    // Only the last of 150000 bytes differs and the sizes stay equal, so the comparison has to
    // read the contents to the end.
    b->bytes.back() = 'x';
    EXPECT_FALSE(device.storage().same_content("Nes/a.nes", "Snes/a.nes"));
    // Local copies that cannot be read as streams leave nothing to compare.
    device.kit.local_streams = false;
    Error const error = caught([&] { device.storage().verify("Nes/a.nes", local); });
    EXPECT_EQ(error.code, "DEVICE_IO");
    EXPECT_EQ(std::string(error.what()).rfind("无法校验掌机文件 (0x", 0), 0u);
    // By now copies have been made for equal files, differing files and a failed check; none of
    // these outcomes may leave a working folder behind.
    for (auto const& entry : fs::directory_iterator(fs::temp_directory_path())) {
        std::string const name = entry.path().filename().string();
        EXPECT_NE(name.rfind("Morvesk-verify-", 0), 0u) << name;
        EXPECT_NE(name.rfind("Morvesk-transfer-", 0), 0u) << name;
        EXPECT_NE(name.rfind("Morvesk-upload-", 0), 0u) << name;
    }
}

TEST(ShellStorage, IdentityTextsHoldWhatTheItemGives) {
    FakeBackend device;
    std::shared_ptr<Node> const node = device.kit.put_file("Nes/morvesk.toml", "12345");
    std::string id;
    // Two lowercase hex digits for each byte of the identifier list; the third char holds the
    // terminating null.
    for (std::uint8_t byte : node->id) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        id += hex;
    }
    // Dates are FILETIME ticks of 100 ns, so one change of the node moves the time by 10000000
    // ticks, a second. The text gives the upper and lower 32 bits in decimal: the base alone,
    // 132000000000000000, would read ":30733644:4133093376".
    std::uint64_t const ticks = 132000000000000000ULL + node->modified * 10000000ULL;
    std::string const time = ":" + std::to_string(ticks >> 32) + ":" + std::to_string(ticks & 0xFFFFFFFFU);
    EXPECT_EQ(device.storage().identity("Nes/morvesk.toml"), "mtp-id:" + id + ":5" + time);
    node->size_property = false;
    // A part the item cannot give drops out together with its colon, and the others keep their
    // order.
    EXPECT_EQ(device.storage().identity("Nes/morvesk.toml"), "mtp-id:" + id + time);
    node->item2 = false;
    // Size and time both come through IShellItem2, so losing it removes the two at once.
    EXPECT_EQ(device.storage().identity("Nes/morvesk.toml"), "mtp-id:" + id);
    node->item2 = true;
    node->size_property = true;
    node->id_list = false;
    // The "mtp-id:" prefix belongs to the identifier list and goes with it.
    EXPECT_EQ(device.storage().identity("Nes/morvesk.toml"), ":5" + time);
    node->item2 = false;
    // An item that gives nothing has an empty identity, not an error.
    EXPECT_EQ(device.storage().identity("Nes/morvesk.toml"), "");
}

TEST(ShellStorage, EachChangeIsOneOperationWithOneCall) {
    FakeBackend device;
    device.kit.put_file("Nes/a.toml", "a");
    fs::path const local = device.local("rom.nes");
    write_file(local, "rom");
    device.storage().write("Nes/new.toml", "new");
    device.storage().rename("Nes/new.toml", "renamed.toml");
    device.storage().create_directory("Nes/media");
    device.storage().copy("Nes/a.toml", "Nes/media/a.toml");
    device.storage().upload(local, "Nes/rom.nes");
    device.storage().remove_file("Nes/a.toml");
    // Removing a file that is not there succeeds without an operation, which is why eight calls
    // make seven runs.
    device.storage().remove_file("Nes/missing.toml");
    device.storage().remove_tree("Nes/media");
    ASSERT_EQ(device.kit.runs.size(), 7u);
    std::vector<std::wstring> calls;
    for (fake::Run const& run : device.kit.runs) {
        EXPECT_EQ(run.flags, file_operation_flags);
        EXPECT_EQ(run.advised, 1);
        EXPECT_EQ(run.other_settings, 0);
        ASSERT_EQ(run.queued.size(), 1u);
        calls.push_back(run.queued[0]);
    }
    // The 16 is FILE_ATTRIBUTE_DIRECTORY, which makes NewItem create a folder. The tree with the
    // copied file in it goes in a single DeleteItem.
    EXPECT_EQ(calls,
              (std::vector<std::wstring>{L"CopyItem new.toml", L"RenameItem renamed.toml", L"NewItem media 16",
                                         L"CopyItem a.toml", L"CopyItem rom.nes", L"DeleteItem", L"DeleteItem"}));
    EXPECT_EQ(device.file("Nes/renamed.toml"), "new");
    EXPECT_EQ(device.file("Nes/rom.nes"), "rom");
    EXPECT_FALSE(device.file("Nes/a.toml"));
    EXPECT_FALSE(device.folder("Nes/media"));
}

// With `act` off the operation reports success and leaves everything as it was, so the storage has
// to look again after each change instead of relying on the reports.
TEST(ShellStorage, AChangeTheShellReportsButDidNotMakeFails) {
    struct Case {
        char const* name;
        std::function<void(Storage&)> change;
        char const* message;
    };
    for (Case const& c : {
             Case{"delete", [](Storage& s) { s.remove_file("Nes/a.toml"); }, "掌机文件仍存在，删除未完成：Nes/a.toml"},
             Case{"rename", [](Storage& s) { s.rename("Nes/a.toml", "b.toml"); }, "掌机文件重命名未完成：Nes/a.toml"},
             Case{"new folder", [](Storage& s) { s.create_directory("Nes/media"); },
                  "掌机游戏目录创建未完成：Nes/media"},
             Case{"empty folder", [](Storage& s) { s.remove_empty_directory("Nes/empty"); },
                  "掌机媒体目录仍存在，删除未完成：Nes/empty"},
             Case{"tree", [](Storage& s) { s.remove_tree("Nes/empty"); }, "掌机平台目录仍存在，删除未完成：Nes/empty"},
             Case{"copy", [](Storage& s) { s.copy("Nes/a.toml", "Nes/c.toml"); }, "掌机文件不存在：Nes/c.toml"},
             Case{"download", [](Storage& s) { s.download("Nes/a.toml", fs::temp_directory_path() / "never-here"); },
                  "未收到掌机文件：Nes/a.toml"},
         }) {
        SCOPED_TRACE(c.name);
        FakeBackend device;
        device.kit.put_file("Nes/a.toml", "a");
        // The folder must exist for the two removals to have something to delete, while
        // "Nes/media" is absent so that creating it needs an operation.
        device.kit.put_folder("Nes/empty");
        device.kit.scripts.push_back(Script{.act = false});
        Error const error = caught([&] { c.change(device.storage()); });
        // The rows may end in either code; the exact message tells which check refused the change.
        EXPECT_TRUE(error.code == "DEVICE_IO" || error.code == "DEVICE_MISSING") << error.code;
        EXPECT_STREQ(error.what(), c.message);
    }
}

// The reverse of the test above: `act` stays on, so the failure has to come from the reports. One
// successful item callback is required, and a failure is kept when a success follows but replaced
// by a later failure, so E_ACCESSDENIED then E_FAIL shows 0x80004005. S_FALSE serves as the later
// success because S_OK in `second_post` means no second callback. An aborted flag nobody wrote
// counts as aborted.
TEST(ShellStorage, ARunCountsOnlyWhenEveryReportSaysItHappened) {
    struct Case {
        char const* name;
        Script script;
        char const* message;
    };
    for (Case const& c : {
             Case{"no item callback", Script{.post = false}, "掌机文件操作未完成，请检查 USB 连接和写入权限"},
             Case{"a failing item callback", Script{.post_result = E_ACCESSDENIED},
                  "掌机驱动未能完成文件操作 (0x80070005)"},
             Case{"a failure, then a success", Script{.post_result = E_ACCESSDENIED, .second_post = S_FALSE},
                  "掌机驱动未能完成文件操作 (0x80070005)"},
             Case{"two failures", Script{.post_result = E_ACCESSDENIED, .second_post = E_FAIL},
                  "掌机驱动未能完成文件操作 (0x80004005)"},
             Case{"only the finish fails", Script{.post = false, .finish = E_ABORT},
                  "掌机驱动未能完成文件操作 (0x80004004)"},
             Case{"perform fails", Script{.perform = E_FAIL},
                  "掌机文件操作失败，请保持解锁并检查连接和存储空间 (0x80004005)"},
             Case{"aborted", Script{.aborted = TRUE}, "掌机文件操作未完成，请检查 USB 连接和写入权限"},
             Case{"the aborted flag left alone", Script{.aborted = std::nullopt},
                  "掌机文件操作未完成，请检查 USB 连接和写入权限"},
             Case{"queueing fails", Script{.queue = E_INVALIDARG}, "无法删除掌机文件 (0x80070057)"},
         }) {
        SCOPED_TRACE(c.name);
        FakeBackend device;
        device.kit.put_file("Nes/a.toml", "a");
        device.kit.scripts.push_back(c.script);
        Error const error = caught([&] { device.storage().remove_file("Nes/a.toml"); });
        EXPECT_EQ(error.code, "DEVICE_IO");
        EXPECT_STREQ(error.what(), c.message);
    }
}

// The constructor itself throws, so no storage exists without a root item.
TEST(ShellStorage, ANullRootIsRefused) {
    Error const error = caught([] { ShellStorage storage{ComPtr<IShellItem>()}; });
    EXPECT_EQ(error.code, "DEVICE_LOCATION");
    EXPECT_STREQ(error.what(), "未取得所选掌机目录，请重新选择游戏库");
}

TEST(ShellStorage, IdentifierListsComeThroughTheShellAndAreChecked) {
    // A bare Kit is enough here, since id_list_of takes an item and needs no storage.
    Kit kit;
    std::shared_ptr<Node> const node = kit.put_file("Nes/a.nes", "a");
    EXPECT_EQ(id_list_of(kit.item(node).get()), node->id);
    // Each entry of an identifier list starts with a 16-bit size that counts its own two bytes.
    // The little-endian 1 here is smaller than that field, so the list is malformed although a
    // zero terminator follows.
    node->id = {1, 0, 0, 0}; // an item of one byte
    EXPECT_EQ(caught([&] { id_list_of(kit.item(node).get()); }).code, "DEVICE_LOCATION");
}

} // namespace
} // namespace vorn::device
