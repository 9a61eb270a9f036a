// Saving a platform document of a bound handheld: the mirror and the handheld both take it, or
// both keep what they had. The handheld is a FolderStorage handed over by the storage hook.

#include "tasks/save_platform.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/edit.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "device/open.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/discovery.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using device::FolderStorage;
using vorn::testing::caught;
using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

constexpr char old_text[] =
    "format_version = 1\nplatform = \"Nes\"\n\n[[games]]\nname = \"旧名\"\nfile = \"game.nes\"\n";

// A handheld with one platform (with `config` as its configuration, or without one), bound and
// mirrored; every storage the save opens is a FolderStorage on it that `plan` may give faults first.
struct Bound {
    explicit Bound(char const* config = old_text) {
        write_file(device / "Nes/game.nes", "rom");
        if (config != nullptr) {
            write_file(device / "Nes/morvesk.toml", config);
        }
        FolderStorage storage(device.path());
        session.library.open(storage, {});
        std::vector<Document> platforms = discover_or_empty(session.library.root, {});
        if (platforms.size() != 1) {
            throw std::runtime_error("the mirror holds no platform");
        }
        document = std::make_unique<Document>(std::move(platforms[0]));
        device::faults::open_storage = [this](device::Session const&) {
            auto opened = std::make_unique<FolderStorage>(device.path());
            if (plan) {
                plan(*opened);
            }
            return opened;
        };
    }
    ~Bound() { device::faults::open_storage = nullptr; }
    Bound(Bound const&) = delete;
    Bound& operator=(Bound const&) = delete;

    fs::path mirror_file() const { return document->root / config_file_name; }
    std::string handheld_config() const { return read_file(device / "Nes/morvesk.toml"); }
    void rename_game(std::string const& name) { edit_game(*document, 0, {{"name", name}}); }
    Error save() {
        return caught([&] { save_on_handheld(session, *document); });
    }

    TempDir device;
    device::Session session{device::IdList{0, 0}, L"掌机"};
    std::unique_ptr<Document> document;
    std::function<void(FolderStorage&)> plan;
};

TEST(HandheldSave, TheMirrorAndTheHandheldTakeTheDocument) {
    Bound h;
    h.rename_game("新名");
    EXPECT_EQ(h.save().code, "NO_ERROR");
    EXPECT_FALSE(h.document->dirty);
    EXPECT_EQ(read_file(h.mirror_file()), h.document->text);
    EXPECT_EQ(h.handheld_config(), h.document->text);
    EXPECT_EQ(h.session.library.texts.at("Nes/morvesk.toml"), h.document->text);
}

TEST(HandheldSave, AFailedCommitPutsTheMirrorAndTheDocumentBack) {
    struct Case {
        char const* what;
        // Acts on the handheld or the storage before the save.
        std::function<void(Bound&)> arrange;
        char const* code;
    } const cases[] = {
        {"the handheld's configuration changed since it was read",
         [](Bound& h) { write_file(h.device / "Nes/morvesk.toml", "format_version = 1\nplatform = \"X\"\n"); },
         "DEVICE_CONFLICT"},
        {"the upload fails", [](Bound& h) { h.plan = [](FolderStorage& s) { s.fail_call(3); }; }, "DEVICE_SAVE"},
        {"the upload arrives damaged", [](Bound& h) { h.plan = [](FolderStorage& s) { s.damage_transfer_at(3); }; },
         "DEVICE_SAVE"},
        {"the handheld is gone", [](Bound& h) { h.plan = [](FolderStorage& s) { s.unplug_at(1); }; }, "DEVICE_IO"},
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
        EXPECT_EQ(read_file(h.mirror_file()), old_text);
        EXPECT_EQ(h.document->text, edited);
        EXPECT_TRUE(h.document->dirty);
        EXPECT_EQ(h.document->loaded_text, old_text);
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
    h.plan = [](FolderStorage& s) { s.fail_call(3); };
    EXPECT_EQ(h.save().code, "DEVICE_SAVE");
    EXPECT_FALSE(fs::exists(h.mirror_file()));
    EXPECT_TRUE(h.document->dirty);
    EXPECT_EQ(h.document->text, text);
    EXPECT_FALSE(fs::exists(h.device / "Nes/morvesk.toml"));

    // Without the fault the same document is saved on both sides.
    h.plan = nullptr;
    EXPECT_EQ(h.save().code, "NO_ERROR");
    EXPECT_EQ(h.handheld_config(), text);
    EXPECT_EQ(read_file(h.mirror_file()), text);
}

TEST(HandheldSave, ACleanUpLeftUndoneAfterTheNewConfigurationKeepsTheSavedDocument) {
    Bound h;
    h.rename_game("新名");
    std::string saved = h.document->text;
    // The removal of the previous copy, the commit's last call, fails.
    h.plan = [](FolderStorage& s) { s.fail_call(11); };
    EXPECT_EQ(h.save().code, "DEVICE_CLEANUP");
    EXPECT_EQ(h.handheld_config(), saved);
    EXPECT_EQ(read_file(h.mirror_file()), saved);
    EXPECT_EQ(h.document->text, saved);
    EXPECT_FALSE(h.document->dirty);
    EXPECT_EQ(h.session.library.pending_cleanup.size(), 1u);

    // A clean-up still pending fails the next save before anything changes: that one goes back.
    h.plan = [](FolderStorage& s) { s.fail_call(5); };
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
    EXPECT_EQ(h.handheld_config(), old_text);
}

} // namespace
} // namespace vorn::tasks
