// Saving a platform of a bound handheld from a task: the mirror and the document follow what the
// handheld holds after every failure of a folder-backed handheld, and how mirror paths are shown.

#include "tasks/handheld.hpp"

#include <gtest/gtest.h>

#include "core/edit.hpp"
#include "core/save.hpp"
#include "library/tests/fixture.hpp"
#include "tasks/tests/handheld_fixture.hpp"
#include "tests/support/errors.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using testing::BoundHandheld;
using vorn::testing::caught;
using vorn::testing::game;
using vorn::testing::read_file;

std::string const old_config = "platform = \"GBA\"\n\n" + game("甲", "a.gba");

void rename_first_game(Document& document) {
    edit_game(document, 0, {{"name", "乙"}});
    save_document(document);
}

TEST(HandheldDisplayPath, TheBoundFolderNameAndThePlaceBelowTheMirror) {
    device::Session session(device::IdList{0, 0}, L"我的掌机");
    fs::path const mirror = session.library.root;
    EXPECT_EQ(generic_utf8(handheld_display_path(session, mirror)), "我的掌机");
    EXPECT_EQ(generic_utf8(handheld_display_path(session, mirror / "GBA")), "我的掌机/GBA");
    EXPECT_EQ(generic_utf8(handheld_display_path(session, mirror / utf8_path("GBA/media/甲/cover.png"))),
              "我的掌机/GBA/media/甲/cover.png");
}

TEST(SavePlatformDocument, WithoutAHandheldItIsTheLocalSave) {
    vorn::testing::TempDir library;
    Document document = vorn::testing::loaded_platform(library / "GBA", old_config, {});
    edit_game(document, 0, {{"name", "乙"}});
    save_platform_document(document, nullptr);
    EXPECT_FALSE(document.dirty);
    EXPECT_EQ(read_file(library / "GBA/morvesk.toml"), document.text);
}

TEST(CommitPlatformChange, TheHandheldTakesTheSavedConfiguration) {
    BoundHandheld handheld;
    handheld.put("GBA/morvesk.toml", old_config);
    handheld.open();
    Document document = handheld.platform("GBA");
    save_platform_document(document, handheld.session);
    // Nothing to save: the commit finds the text in place.
    EXPECT_EQ(handheld.on_device("GBA/morvesk.toml"), old_config);
    commit_platform_change(*handheld.session, document, rename_first_game);
    EXPECT_EQ(handheld.on_device("GBA/morvesk.toml"), document.loaded_text);
    EXPECT_EQ(read_file(handheld.mirror("GBA/morvesk.toml")), document.loaded_text);
    EXPECT_NE(document.text.find("乙"), std::string::npos);
    EXPECT_EQ(handheld.storages_opened, 2);
}

// Every call of the commit failing once, and the handheld unplugged at every call: the mirror and
// the document hold the new text exactly when the handheld does, the old one otherwise.
TEST(CommitPlatformChange, MirrorAndDocumentFollowTheHandheldAfterEveryFailure) {
    for (bool unplug : {false, true}) {
        bool saw_committed_failure = false;
        for (std::uint64_t n = 1;; ++n) {
            SCOPED_TRACE((unplug ? "unplugged at call " : "failure at call ") + std::to_string(n));
            BoundHandheld handheld;
            handheld.put("GBA/morvesk.toml", old_config);
            handheld.put("GBA/a.gba", "rom");
            handheld.open();
            Document document = handheld.platform("GBA");
            handheld.prepare_storage = [&](device::FolderStorage& storage) {
                unplug ? storage.unplug_at(n) : storage.fail_call(n);
            };
            Error const error = caught([&] { commit_platform_change(*handheld.session, document, rename_first_game); });
            std::string const mirror = read_file(handheld.mirror("GBA/morvesk.toml"));
            std::string const device = fs::exists(handheld.device / "GBA/morvesk.toml")
                                           ? handheld.on_device("GBA/morvesk.toml")
                                           : std::string("<none>");
            if (error.code == "NO_ERROR") {
                EXPECT_EQ(device, document.loaded_text);
                EXPECT_EQ(mirror, document.loaded_text);
                EXPECT_TRUE(saw_committed_failure || unplug);
                break;
            }
            auto const recorded = handheld.session->library.texts.find("GBA/morvesk.toml");
            bool const committed = recorded->second != old_config;
            if (committed) {
                // Committed, the clean-up failed: the saved state stays, and the failure is reported.
                saw_committed_failure = true;
                EXPECT_EQ(error.code, "DEVICE_CLEANUP");
                EXPECT_NE(device.find("乙"), std::string::npos);
                EXPECT_EQ(recorded->second, device);
                EXPECT_EQ(mirror, device);
                EXPECT_EQ(document.loaded_text, device);
                EXPECT_FALSE(document.dirty);
            } else {
                EXPECT_EQ(mirror, old_config);
                EXPECT_EQ(document.text, old_config);
                // A failure that is not an unplug is repaired: the handheld has the old text.
                if (!unplug) {
                    EXPECT_EQ(device, old_config);
                }
            }
            ASSERT_LT(n, 200u);
        }
    }
}

TEST(CommitPlatformChange, AMirrorWithoutAConfigurationHasNoneAgainAfterAFailure) {
    BoundHandheld handheld;
    handheld.put("GBA/metadata.pegasus.txt", "collection: GBA\n\ngame: 甲\nfile: a.gba\n");
    handheld.put("GBA/a.gba", "rom");
    handheld.open();
    Document document = handheld.platform("GBA");
    ASSERT_TRUE(document.dirty);
    std::string const text = document.text;
    handheld.prepare_storage = [](device::FolderStorage& storage) { storage.fail_call(1); };
    EXPECT_EQ(caught([&] { save_platform_document(document, handheld.session); }).code, "DEVICE_IO");
    EXPECT_FALSE(fs::exists(handheld.mirror("GBA/morvesk.toml")));
    EXPECT_FALSE(fs::exists(handheld.device / "GBA/morvesk.toml"));
    EXPECT_TRUE(document.dirty);
    EXPECT_EQ(document.text, text);
}

} // namespace
} // namespace vorn::tasks
