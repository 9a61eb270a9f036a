// The body of opening a library from a folder: what it hands back, its reports and its
// cancellation, with a context of the test's own.

#include "tasks/open_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "device/open.hpp"
#include "device/session.hpp"
#include "device/testing/folder_storage.hpp"
#include "tasks/handheld.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::tasks {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;
using testing::write_file;

// A wide text in a trace.
std::string narrow_for_trace(std::wstring const& text) {
    try {
        return wide_to_utf8(text);
    } catch (Error const&) {
        return "?";
    }
}

// A folder as the status line shows it.
std::string shown(fs::path const& folder) {
    return generic_utf8(folder);
}

struct Library {
    TempDir dir;
    fs::path root;
    Library() {
        for (char const* platform : {"GBA", "SFC"}) {
            write_file(dir / (std::string(platform) + "/morvesk.toml"),
                       "platform = \"" + std::string(platform) + "\"\n\n[[games]]\nname = \"G\"\nfile = \"g.rom\"\n");
        }
        root = fs::canonical(dir.path());
    }
};

// A context that keeps every status text and cancels once `cancel_after` arrived.
struct Reports {
    std::atomic<bool> cancel{false};
    std::vector<std::string> texts;
    std::string cancel_after;
    int held = 0;
    TaskContext context() {
        TaskContext c;
        c.cancel = &cancel;
        c.status = [this](std::string_view text) {
            texts.emplace_back(text);
            if (texts.back() == cancel_after) {
                cancel = true;
            }
        };
        c.before_cancel_test = [this] { ++held; };
        return c;
    }
};

TEST(OpenLibraryFolder, HandsBackTheCanonicalRootAndItsPlatformsAndReportsEachVisitedFolder) {
    Library library;
    Reports reports;
    TaskResult result;
    open_library_folder(library.dir / "GBA/..", reports.context(), result);
    EXPECT_EQ(result.root, library.root);
    ASSERT_EQ(result.documents.size(), 2u);
    EXPECT_EQ(result.documents[0].root, library.root / "GBA");
    EXPECT_EQ(result.documents[1].root, library.root / "SFC");
    EXPECT_EQ(reports.texts, (std::vector<std::string>{shown(library.root), shown(library.root / "GBA"),
                                                       shown(library.root / "SFC")}));
    EXPECT_EQ(reports.held, 3);
    EXPECT_EQ(result.game_index, -1);
    EXPECT_TRUE(result.message.empty());

    // A folder with nothing in it is a library without platforms; a body without bridges still runs.
    TempDir empty;
    TaskResult none;
    open_library_folder(empty.path(), TaskContext{}, none);
    EXPECT_EQ(none.root, fs::canonical(empty.path()));
    EXPECT_TRUE(none.documents.empty());
}

TEST(OpenLibraryFolder, ACancellationBetweenTwoPlatformsStopsAtTheNextReport) {
    Library library;
    Reports reports;
    reports.cancel_after = shown(library.root / "GBA");
    TaskResult result;
    Error error = caught([&] { open_library_folder(library.root, reports.context(), result); });
    EXPECT_EQ(error.code, "CANCELLED");
    EXPECT_EQ(std::string(error.what()), cancelled_text);
    // The second platform is neither shown nor read.
    EXPECT_EQ(reports.texts, (std::vector<std::string>{shown(library.root), shown(library.root / "GBA")}));
    EXPECT_EQ(reports.held, 3);
    EXPECT_TRUE(result.documents.empty());
}

TEST(OpenLibraryFolder, AMissingFolderFailsWithTheFileSystemError) {
    TempDir dir;
    Reports reports;
    TaskResult result;
    EXPECT_THROW(open_library_folder(dir / "no such library", reports.context(), result), fs::filesystem_error);
    EXPECT_TRUE(reports.texts.empty());
}

// A handheld folder of two platforms, the storage opener pointed at it (remembering the mirror of
// every session it opens for), and the Shell's names of the folder.
struct Handheld {
    TempDir device;
    std::vector<fs::path> mirrors;
    DeviceFolderNames names{L"游戏库", L"这台电脑\\掌机\\游戏库"};
    std::vector<std::wstring> parsing_names;
    Handheld() {
        for (char const* platform : {"GBA", "SFC"}) {
            write_file(device / (std::string(platform) + "/morvesk.toml"),
                       "platform = \"" + std::string(platform) + "\"\n\n[[games]]\nname = \"G\"\nfile = \"g.rom\"\n");
        }
        device::faults::open_storage = [this](device::Session const& session) {
            mirrors.push_back(session.folder());
            return std::make_unique<device::FolderStorage>(device.path());
        };
    }
    ~Handheld() { device::faults::open_storage = nullptr; }
    DeviceFolderAccess access() {
        DeviceFolderAccess a;
        a.folder_names = [this](device::IdList const&) { return names; };
        a.parsing_name_list = [this](std::wstring const& name) {
            parsing_names.push_back(name);
            if (name != L"::{device}\\游戏库") {
                throw Error("DEVICE_IO", "无法解析");
            }
            return device::IdList{3, 0, 0x41, 0, 0};
        };
        return a;
    }
};

std::wstring const saved = L"mtp-id:0300410000";

TEST(OpenDeviceLibrary, MirrorsTheHandheldUnderItsFolderNameAndFindsThePlatformsThere) {
    Handheld handheld;
    Reports reports;
    TaskResult result;
    open_device_library_folder(saved, handheld.access(), reports.context(), result);
    ASSERT_TRUE(result.session);
    EXPECT_EQ(result.session->id_list, (device::IdList{3, 0, 0x41, 0, 0}));
    EXPECT_EQ(result.session->display_name, L"这台电脑\\掌机\\游戏库");
    ASSERT_EQ(handheld.mirrors.size(), 1u);
    EXPECT_EQ(result.session->folder(), handheld.mirrors[0]);
    EXPECT_EQ(result.root, fs::canonical(handheld.mirrors[0] / utf8_path("游戏库")));
    EXPECT_EQ(result.session->library.root, result.root);
    ASSERT_EQ(result.documents.size(), 2u);
    EXPECT_EQ(result.documents[0].root, result.root / "GBA");
    EXPECT_EQ(result.documents[1].root, result.root / "SFC");
    // Every report, of the reading and of the discovery, after the handheld's prefix.
    ASSERT_FALSE(reports.texts.empty());
    for (std::string const& text : reports.texts) {
        EXPECT_TRUE(text.starts_with("正在读取掌机资料 · ")) << text;
    }
    EXPECT_NE(std::ranges::find(reports.texts, "正在读取掌机资料 · " + shown(result.root / "SFC")),
              reports.texts.end());
    EXPECT_EQ(reports.held, static_cast<int>(reports.texts.size()));
    EXPECT_TRUE(handheld.parsing_names.empty());
    // Nothing was left on it by an interrupted change.
    EXPECT_TRUE(result.warnings.empty());
}

// What interrupted changes left on the handheld: an old file a payload edit moved aside (its
// upload gone) and the staging folder of a platform creation. Neither is mirrored; the opening
// hands both warnings back beside the session that holds them.
TEST(OpenDeviceLibrary, HandsBackWhatInterruptedChangesLeftOnTheHandheld) {
    Handheld handheld;
    std::string const uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    write_file(handheld.device / ("GBA/morvesk-file-previous-" + uuid + ".gba"), "old rom");
    write_file(handheld.device / (".morvesk-platform-" + uuid + "/morvesk.toml"), "platform = \"NES\"\n");
    TaskResult result;
    open_device_library_folder(saved, handheld.access(), TaskContext{}, result);
    ASSERT_TRUE(result.session);
    ASSERT_EQ(result.documents.size(), 2u);
    std::vector<std::string> warnings = result.warnings;
    EXPECT_EQ(warnings, result.session->library.warnings);
    std::sort(warnings.begin(), warnings.end());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("掌机上留有中断的平台创建留下的临时目录：.morvesk-platform-" + uuid + "\n"))
        << warnings[0];
    EXPECT_TRUE(warnings[1].starts_with("掌机上留有未恢复的原文件备份：GBA/morvesk-file-previous-" + uuid + ".gba\n"))
        << warnings[1];
    EXPECT_NE(warnings[1].find("GBA 中扩展名为 .gba 的某个文件"), std::string::npos) << warnings[1];
    // Both stay on the handheld, and the mirror holds neither.
    EXPECT_TRUE(fs::exists(handheld.device / ("GBA/morvesk-file-previous-" + uuid + ".gba")));
    EXPECT_TRUE(fs::exists(handheld.device / (".morvesk-platform-" + uuid)));
    EXPECT_FALSE(fs::exists(result.root / ("GBA/morvesk-file-previous-" + uuid + ".gba")));
    EXPECT_FALSE(fs::exists(result.root / (".morvesk-platform-" + uuid)));
}

TEST(OpenDeviceLibrary, TheWarningsBoxListsTheFirstWarningsAndCountsTheRest) {
    auto numbered = [](std::size_t count) {
        std::vector<std::string> warnings;
        for (std::size_t i = 1; i <= count; ++i) {
            warnings.push_back("w" + std::to_string(i));
        }
        return warnings;
    };
    EXPECT_EQ(library_warnings_text(numbered(1)), "w1");
    EXPECT_EQ(library_warnings_text(numbered(2)), "w1\n\nw2");
    std::string all_shown;
    for (std::string const& warning : numbered(shown_warnings)) {
        all_shown += (all_shown.empty() ? "" : "\n\n") + warning;
    }
    EXPECT_EQ(library_warnings_text(numbered(shown_warnings)), all_shown);
    EXPECT_EQ(library_warnings_text(numbered(shown_warnings + 3)),
              all_shown + "\n\n另有 3 处同类遗留未列出；处理上面这些后重新读取掌机游戏库，可看到其余的。");
}

TEST(OpenDeviceLibrary, TheMirrorKeepsItsOwnNameForANameThatIsNoSingleComponent) {
    for (std::wstring const name : {L"a/b", L"a\\b", L"", L".", L"..", L"a:b", L"a\tb"}) {
        EXPECT_FALSE(mirror_folder_name(name)) << narrow_for_trace(name);
    }
    EXPECT_EQ(mirror_folder_name(L"游戏库"), utf8_path("游戏库"));
    EXPECT_EQ(mirror_folder_name(L"Game Boy (EU)"), fs::path("Game Boy (EU)"));
    std::wstring unpaired(1, static_cast<wchar_t>(0xD800));
    EXPECT_FALSE(mirror_folder_name(L"a" + unpaired));

    // Without an absolute name the handheld is named by its display name; the mirror is "library".
    Handheld handheld;
    handheld.names = {L"SD/卡", std::nullopt};
    TaskResult result;
    open_device_library_folder(saved, handheld.access(), TaskContext{}, result);
    EXPECT_EQ(result.session->display_name, L"SD/卡");
    EXPECT_EQ(result.root.filename(), "library");
}

TEST(OpenDeviceLibrary, SavedLocationsOfBothForms) {
    Handheld handheld;
    DeviceFolderAccess access = handheld.access();
    EXPECT_EQ(saved_location_list(saved, access), (device::IdList{3, 0, 0x41, 0, 0}));
    // The older form: the parsing name after "mtp:".
    EXPECT_EQ(saved_location_list(L"mtp:::{device}\\游戏库", access), (device::IdList{3, 0, 0x41, 0, 0}));
    EXPECT_EQ(handheld.parsing_names, (std::vector<std::wstring>{L"::{device}\\游戏库"}));
    struct Case {
        std::wstring location;
        char const* message;
    };
    char const* const malformed = "保存的掌机目录标识无效，请重新选择游戏库";
    char const* const older = "旧版保存的 USB 目录位置无法恢复，请点击绑定重新选择掌机游戏库";
    for (Case const& c :
         {Case{L"mtp-id:03004100", malformed}, Case{L"mtp-id:zz", malformed}, Case{L"mtp-id:", malformed},
          Case{L"mtp:elsewhere", older}, Case{L"mtp:", older}, Case{L"MTP-ID:0300410000", older}}) {
        Error const error = caught([&] { saved_location_list(c.location, access); });
        EXPECT_EQ(error.code, "DEVICE_LOCATION") << narrow_for_trace(c.location);
        EXPECT_STREQ(error.what(), c.message);
    }
    // Nothing is opened for a location that does not decode.
    TaskResult result;
    EXPECT_EQ(caught([&] { open_device_library_folder(L"mtp-id:zz", access, TaskContext{}, result); }).code,
              "DEVICE_LOCATION");
    EXPECT_TRUE(handheld.mirrors.empty());
    EXPECT_FALSE(result.session);
}

TEST(OpenDeviceLibrary, ACancelledOpeningLeavesNoMirror) {
    Handheld handheld;
    Reports reports;
    reports.cancel = true;
    TaskResult result;
    EXPECT_EQ(caught([&] { open_device_library_folder(saved, handheld.access(), reports.context(), result); }).code,
              "CANCELLED");
    ASSERT_EQ(handheld.mirrors.size(), 1u);
    EXPECT_FALSE(fs::exists(handheld.mirrors[0]));
    EXPECT_FALSE(result.session);
    EXPECT_TRUE(result.documents.empty());
}

} // namespace
} // namespace vorn::tasks
