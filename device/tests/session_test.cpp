/*
 * Checks the lifetime of a session's temporary mirror and the way a storage is opened for it. The
 * folder's name is fixed at construction, the folder appears only once something is written there,
 * and the session's destruction removes it. Links inside it are removed without following them.
 */
#include "device/session.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/uuid.hpp"
#include "device/open.hpp"
#include "device/testing/folder_storage.hpp"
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

TEST(Session, KeepsItsMirrorInAFolderOfItsOwnAndRemovesItAtTheEnd) {
    // Shared ownership, so the end of the mirror can be tied to the last owner below.
    auto session = std::make_shared<Session>(IdList{3, 0, 0x41, 0, 0}, L"掌机/游戏库");
    fs::path const folder = session->folder();
    std::string const name = folder.filename().string();
    // Appending the name and taking the parent again evens out a trailing separator, which
    // temp_directory_path may return.
    EXPECT_EQ(folder.parent_path(), (fs::temp_directory_path() / name).parent_path());
    ASSERT_EQ(name.rfind("Morvesk-USB-", 0), 0u);
    // The prefix "Morvesk-USB-" is 12 characters long; the rest must be the UUID.
    EXPECT_TRUE(is_lower_uuid(name.substr(12)));
    EXPECT_EQ(session->library.root, folder / "library");
    EXPECT_TRUE(session->library.texts.empty() && session->library.entries.empty() &&
                session->library.pending_cleanup.empty());
    EXPECT_EQ(session->id_list, (IdList{3, 0, 0x41, 0, 0}));
    EXPECT_EQ(session->display_name, L"掌机/游戏库");
    EXPECT_FALSE(fs::exists(folder)); // nothing is made until the library is opened

    write_file(session->library.root / "Nes/morvesk.toml", "x");
    std::shared_ptr<Session> other = session;
    // One owner is gone but `other` still holds the session, so the folder must stay.
    session.reset();
    EXPECT_TRUE(fs::exists(folder));
    other.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(Session, RemovingTheMirrorLeavesALinkedFolderOutsideUntouched) {
    TempDir outside;
    write_file(outside / "precious.sav", "keep");
    fs::path folder;
    {
        // The inner block ends the session's life before the checks; `folder` is kept outside to
        // outlive it.
        Session session(IdList{0, 0}, L"x");
        folder = session.folder();
        fs::create_directories(session.library.root);
        if (!testing::make_folder_link(outside.path(), session.library.root / "Nes")) {
            GTEST_SKIP() << "links cannot be made here";
        }
    }
    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(read_file(outside / "precious.sav"), "keep");
}

// Equal id lists must not lead to the same folder, or the end of one session would delete the
// other's mirror.
TEST(Session, TwoSessionsNeverShareAMirror) {
    Session a(IdList{0, 0}, L"a");
    Session b(IdList{0, 0}, L"b");
    EXPECT_NE(a.folder(), b.folder());
    // Destroying a session whose mirror was never made raises nothing.
}

TEST(OpenDeviceStorage, AsksTheTestHookFirst) {
    Session session(IdList{0, 0}, L"x");
    TempDir device;
    write_file(device / "Nes/morvesk.toml", "config");
    // The hook is global and captures locals by reference, so it is reset right after use. The
    // address comparison shows that it receives the caller's session itself.
    faults::open_storage = [&](Session const& asked) {
        EXPECT_EQ(&asked, &session);
        return std::make_unique<FolderStorage>(device.path());
    };
    std::unique_ptr<Storage> storage = open_device_storage(session);
    faults::open_storage = nullptr;
    EXPECT_EQ(storage->read("Nes/morvesk.toml", 100), "config");
#ifndef _WIN32
    EXPECT_EQ(caught([&] { open_device_storage(session); }).code, "DEVICE_IO");
#endif
}

} // namespace
} // namespace vorn::device
