/*
 * Tests the folder-backed storage that the device tests use in place of a handheld. FolderBackend
 * adapts it to the shared storage contract, and the tests below cover its counted calls, planned
 * faults and identity texts. Planned positions count from the moment the plan is made, not from
 * the storage's first call. The backend's own helpers work on the folder directly, so they are not
 * counted and no planned fault hits them.
 */
#include "device/testing/folder_storage.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/text.hpp"
#include "device/tests/storage_contract.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// The contract's backend: a handheld folder and a local folder beside it.
class FolderBackend {
public:
    FolderBackend() : storage_(device_dir_.path()) {}
    Storage& storage() { return storage_; }
    void put_file(std::string const& path, std::string const& bytes) { write_file(at(path), bytes); }
    void put_folder(std::string const& path) { fs::create_directories(at(path)); }
    bool put_link(std::string const& path) { return testing::make_folder_link(local_dir_.path(), at(path)); }
    std::optional<std::string> file(std::string const& path) {
        // symlink_status() does not follow links, so a link is reported as neither file nor
        // folder, whatever it points at.
        if (!fs::is_regular_file(fs::symlink_status(at(path)))) {
            return std::nullopt;
        }
        return read_file(at(path));
    }
    bool folder(std::string const& path) { return fs::is_directory(fs::symlink_status(at(path))); }
    fs::path local(std::string const& name) { return local_dir_ / name; }
    std::vector<std::string> spellings() { return {"game.iso", "GAME.ISO", "Game.iso"}; }
    FolderStorage& folder_storage() { return storage_; }

private:
    fs::path at(std::string const& path) { return device_dir_.path() / utf8_path(path); }
    // Must be declared before storage_: members are built in this order, and the storage is
    // constructed from this folder's path.
    TempDir device_dir_;
    TempDir local_dir_;
    FolderStorage storage_;
};

// Case-only twins and names holding "\" need a file system that keeps them apart; under Wine the
// suite runs on the fake Shell instead (device/win/tests).
#ifndef _WIN32
using namespace contract;
INSTANTIATE_TYPED_TEST_SUITE_P(Folder, StorageContract, FolderBackend);
#else
} // namespace
namespace contract {
// GoogleTest reports a type-parameterised suite that is defined but never instantiated as a
// failure; this marks the omission as intended. The macro has to stand in the suite's own
// namespace, hence the closing and reopening around it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StorageContract);
}
namespace {
#endif

TEST(FolderStorage, CountsEveryCallAndFailsThePlannedOne) {
    FolderBackend device;
    FolderStorage& storage = device.folder_storage();
    device.put_file("Nes/morvesk.toml", "config");
    storage.list("Nes");
    EXPECT_EQ(storage.calls(), 1u);
    // One call is already counted, so the second from here is call 3. The read passes as call 2,
    // the write fails without leaving a file, and the same write then succeeds as call 4 because
    // the fault is spent.
    storage.fail_call(2);
    EXPECT_EQ(storage.read("Nes/morvesk.toml", 100), "config");
    Error const failed = caught([&] { storage.write("Nes/new.toml", "new"); });
    EXPECT_EQ(failed.code, "DEVICE_IO");
    EXPECT_FALSE(device.file("Nes/new.toml"));
    EXPECT_NO_THROW(storage.write("Nes/new.toml", "new"));
    EXPECT_EQ(storage.calls(), 4u);
    // A call that fails its own checks still counts.
    EXPECT_EQ(caught([&] { storage.read("Nes/../x", 1); }).code, "PATH_OUTSIDE_ROOT");
    EXPECT_EQ(storage.calls(), 5u);
}

TEST(FolderStorage, AnUnpluggedHandheldFailsEveryLaterCall) {
    FolderBackend device;
    FolderStorage& storage = device.folder_storage();
    device.put_file("Nes/morvesk.toml", "config");
    storage.unplug_at(2);
    EXPECT_NO_THROW(storage.list("Nes"));
    EXPECT_FALSE(storage.unplugged());
    // Unlike a single failed call, this fault lasts: each retry fails until clear_faults() lifts
    // it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(caught([&] { storage.remove_file("Nes/morvesk.toml"); }).code, "DEVICE_IO");
    }
    EXPECT_TRUE(storage.unplugged());
    EXPECT_EQ(device.file("Nes/morvesk.toml"), "config");
    storage.clear_faults();
    EXPECT_NO_THROW(storage.list("Nes"));
}

TEST(FolderStorage, ADamagedTransferReadsBackDifferent) {
    FolderBackend device;
    FolderStorage& storage = device.folder_storage();
    device.put_folder("Nes");
    write_file(device.local("rom.nes"), "rom");
    // Positions count transfers: the two writes are 1 and 2, the upload is 3. Damage is silent, so
    // no call throws and only reading back or verify() shows it.
    storage.damage_transfer_at(1);
    storage.damage_transfer_at(3);
    storage.write("Nes/a.toml", "text");
    storage.write("Nes/b.toml", "text");
    storage.upload(device.local("rom.nes"), "Nes/rom.nes");
    EXPECT_NE(device.file("Nes/a.toml"), "text");
    EXPECT_EQ(device.file("Nes/b.toml"), "text");
    EXPECT_FALSE(storage.verify("Nes/rom.nes", device.local("rom.nes")));
}

TEST(FolderStorage, AnotherProgramActsBetweenTwoCalls) {
    FolderBackend device;
    FolderStorage& storage = device.folder_storage();
    device.put_file("Nes/morvesk.toml", "mine");
    storage.act_before(2, [&] { device.put_file("Nes/morvesk.toml", "theirs"); });
    EXPECT_EQ(storage.read("Nes/morvesk.toml", 100), "mine");
    EXPECT_EQ(storage.read("Nes/morvesk.toml", 100), "theirs");
}

TEST(FolderStorage, IdentityTextsChangeWithSizeAndCanBeMadeUninformative) {
    FolderBackend device;
    FolderStorage& storage = device.folder_storage();
    device.put_file("Nes/morvesk.toml", "one");
    std::string const full = storage.identity("Nes/morvesk.toml");
    // "mtp-id:" + the list (size 2 + 16, the path, the terminator) + size + time halves.
    EXPECT_EQ(full.rfind("mtp-id:12004e65732f6d6f727665736b2e746f6d6c0000:3:", 0), 0u) << full;
    // Five bytes instead of three, so the text differs even if both writes get the same time
    // stamp.
    device.put_file("Nes/morvesk.toml", "three");
    EXPECT_NE(storage.identity("Nes/morvesk.toml"), full);
    storage.identity_texts = FolderStorage::Identity::id_only;
    EXPECT_EQ(storage.identity("Nes/morvesk.toml"), "mtp-id:12004e65732f6d6f727665736b2e746f6d6c0000");
    storage.identity_texts = FolderStorage::Identity::empty;
    EXPECT_EQ(storage.identity("Nes/morvesk.toml"), "");
}

TEST(FolderStorage, ALinkInsideAFolderBeingRemovedIsNotFollowed) {
    FolderBackend device;
    TempDir outside;
    write_file(outside / "keep.sav", "keep");
    device.put_file("Nes/games/a.nes", "a");
    // The link lies inside the tree to be removed and points out of it. Only the link may go;
    // following it would delete keep.sav.
    if (!testing::make_folder_link(outside.path(), device.folder_storage().root() / "Nes/games/saves")) {
        GTEST_SKIP() << "links cannot be made here";
    }
    device.folder_storage().remove_tree("Nes");
    EXPECT_FALSE(device.folder("Nes"));
    EXPECT_EQ(read_file(outside / "keep.sav"), "keep");
}

} // namespace
} // namespace vorn::device
