// Saving a platform of a bound handheld, from a task or from the window: the mirror and the
// handheld both take it, or both keep what they had, and the mirror and the document follow what
// the handheld holds after every failure of a folder-backed handheld; and how mirror paths are
// shown.

#include "tasks/handheld.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/edit.hpp"
#include "core/save.hpp"
#include "library/tests/fixture.hpp"
#include "tasks/tests/handheld_fixture.hpp"
#include "tests/support/errors.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using device::FolderStorage;
using testing::BoundHandheld;
using vorn::testing::caught;
using vorn::testing::game;
using vorn::testing::read_file;
using vorn::testing::write_file;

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

constexpr char nes_config[] =
    "format_version = 1\nplatform = \"Nes\"\n\n[[games]]\nname = \"旧名\"\nfile = \"game.nes\"\n";

// One platform on a bound handheld (with `config` as its configuration, or without one) and its
// document as the window holds it, read from the mirror.
struct Bound {
    explicit Bound(char const* config = nes_config) {
        handheld.put("Nes/game.nes", "rom");
        if (config != nullptr) {
            handheld.put("Nes/morvesk.toml", config);
        }
        handheld.open();
        std::vector<Document> platforms = discover_or_empty(handheld.mirror(), {});
        if (platforms.size() != 1) {
            throw std::runtime_error("the mirror holds no platform");
        }
        document = std::make_unique<Document>(std::move(platforms[0]));
    }

    fs::path mirror_file() const { return document->root / config_file_name; }
    std::string handheld_config() const { return handheld.on_device("Nes/morvesk.toml"); }
    void rename_game(std::string const& name) { edit_game(*document, 0, {{"name", name}}); }
    Error save() {
        return caught([&] { save_platform_document(*document, handheld.session); });
    }

    BoundHandheld handheld;
    std::unique_ptr<Document> document;
};

TEST(HandheldSave, TheMirrorAndTheHandheldTakeTheDocument) {
    Bound h;
    h.rename_game("新名");
    EXPECT_EQ(h.save().code, "NO_ERROR");
    EXPECT_FALSE(h.document->dirty);
    EXPECT_EQ(read_file(h.mirror_file()), h.document->text);
    EXPECT_EQ(h.handheld_config(), h.document->text);
    EXPECT_EQ(h.handheld.session->library.texts.at("Nes/morvesk.toml"), h.document->text);
}

TEST(HandheldSave, AFailedCommitPutsTheMirrorAndTheDocumentBack) {
    struct Case {
        char const* what;
        // Acts on the handheld or the storage before the save.
        std::function<void(Bound&)> arrange;
        char const* code;
    } const cases[] = {
        {"the handheld's configuration changed since it was read",
         [](Bound& h) { write_file(h.handheld.device / "Nes/morvesk.toml", "format_version = 1\nplatform = \"X\"\n"); },
         "DEVICE_CONFLICT"},
        {"the upload fails", [](Bound& h) { h.handheld.prepare_storage = [](FolderStorage& s) { s.fail_call(3); }; },
         "DEVICE_SAVE"},
        {"the upload arrives damaged",
         [](Bound& h) { h.handheld.prepare_storage = [](FolderStorage& s) { s.damage_transfer_at(3); }; },
         "DEVICE_SAVE"},
        {"the handheld is gone",
         [](Bound& h) { h.handheld.prepare_storage = [](FolderStorage& s) { s.unplug_at(1); }; }, "DEVICE_IO"},
        {"no storage opens",
         [](Bound&) {
             device::faults::open_storage = [](device::Session const&) -> std::unique_ptr<device::Storage> {
                 throw Error("DEVICE_IO", "掌机已断开");
             };
         },
         "DEVICE_IO"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Bound h;
        h.rename_game("新名");
        std::string edited = h.document->text;
        c.arrange(h);
        std::string handheld_before = h.handheld_config();
        EXPECT_EQ(h.save().code, c.code);
        EXPECT_EQ(read_file(h.mirror_file()), nes_config);
        EXPECT_EQ(h.document->text, edited);
        EXPECT_TRUE(h.document->dirty);
        EXPECT_EQ(h.document->loaded_text, nes_config);
        EXPECT_EQ(string_field(*game_table(*h.document, 0), "name"), "新名");
        EXPECT_EQ(h.handheld_config(), handheld_before);
    }
}

TEST(HandheldSave, AMirrorWithoutAConfigurationHasNoneAgainAfterAFailure) {
    // A platform of ROM files alone: its document is new and dirty.
    Bound h(nullptr);
    ASSERT_FALSE(fs::exists(h.mirror_file()));
    ASSERT_TRUE(h.document->dirty);
    std::string text = h.document->text;
    h.handheld.prepare_storage = [](FolderStorage& s) { s.fail_call(3); };
    EXPECT_EQ(h.save().code, "DEVICE_SAVE");
    EXPECT_FALSE(fs::exists(h.mirror_file()));
    EXPECT_TRUE(h.document->dirty);
    EXPECT_EQ(h.document->text, text);
    EXPECT_FALSE(fs::exists(h.handheld.device / "Nes/morvesk.toml"));

    // Without the fault the same document is saved on both sides.
    h.handheld.prepare_storage = nullptr;
    EXPECT_EQ(h.save().code, "NO_ERROR");
    EXPECT_EQ(h.handheld_config(), text);
    EXPECT_EQ(read_file(h.mirror_file()), text);
}

TEST(HandheldSave, ACleanUpLeftUndoneAfterTheNewConfigurationKeepsTheSavedDocument) {
    Bound h;
    h.rename_game("新名");
    std::string saved = h.document->text;
    // The removal of the previous copy, the commit's last call (after reading that copy), fails.
    h.handheld.prepare_storage = [](FolderStorage& s) { s.fail_call(13); };
    EXPECT_EQ(h.save().code, "DEVICE_CLEANUP");
    EXPECT_EQ(h.handheld_config(), saved);
    EXPECT_EQ(read_file(h.mirror_file()), saved);
    EXPECT_EQ(h.document->text, saved);
    EXPECT_FALSE(h.document->dirty);
    EXPECT_EQ(h.handheld.session->library.pending_cleanup.size(), 1u);

    // A clean-up still pending fails the next save before anything changes: that one goes back.
    h.handheld.prepare_storage = [](FolderStorage& s) { s.fail_call(5); };
    h.rename_game("第三个名字");
    std::string edited = h.document->text;
    EXPECT_EQ(h.save().code, "DEVICE_CLEANUP");
    EXPECT_EQ(read_file(h.mirror_file()), saved);
    EXPECT_EQ(h.document->text, edited);
    EXPECT_TRUE(h.document->dirty);
    EXPECT_EQ(h.handheld_config(), saved);
}

TEST(HandheldSave, AMirrorFileThatCannotBeReadChangesNothing) {
    Bound h;
    h.rename_game("新名");
    std::string edited = h.document->text;
    write_file(h.mirror_file(), "\xff\xfe not UTF-8");
    EXPECT_EQ(h.save().code, "UTF8");
    EXPECT_EQ(read_file(h.mirror_file()), "\xff\xfe not UTF-8");
    EXPECT_EQ(h.document->text, edited);
    EXPECT_EQ(h.handheld_config(), nes_config);
}

} // namespace
} // namespace vorn::tasks
