/*
 * Exercises edits that bring ROMs and covers onto a handheld, from the chosen input to the files,
 * configuration, mirror and document afterwards. A folder plays the handheld and is opened into a
 * mirror, where ROMs and covers are empty placeholders. An edit then works on a scratch copy of
 * the platform; its uploads go out under work names, are renamed into place, and the configuration
 * is committed after them. Many faults are armed by counting storage calls from a progress report,
 * so a change in the order of calls moves them. The sweeps at the end repeat two publications with
 * a disturbance at successive calls.
 */
#include "device/payload.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/edit.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "device/commit.hpp"
#include "device/library.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/discovery.hpp"
#include "library/import_games.hpp"
#include "library/media_files.hpp"
#include "library/replace_rom.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/device_sweep.hpp"
#include "tests/support/errors.hpp"

namespace vorn::device {
namespace {

namespace fs = std::filesystem;
using vorn::testing::caught;
using vorn::testing::DeviceRun;
using vorn::testing::mask_uuids;
using vorn::testing::read_file;
using vorn::testing::SweepOutcome;
using vorn::testing::write_file;
using Input = Library::Input;
using Picture = std::map<std::string, std::string>;

// Two games at known indexes: 0 is Alpha with a ROM beside the configuration, 1 is Beta with a
// disc list in a subfolder. Neither names a cover. Tests compare with this exact text to tell
// whether the old configuration is still in place, so a change here changes what counts as the old
// state.
constexpr char nes_config[] = "format_version = 1\nplatform = \"Nes\"\n"
                              "[[games]]\nname = \"Alpha\"\nfile = \"alpha.nes\"\n"
                              "[[games]]\nname = \"Beta\"\nfile = \"games/beta.cue\"\n";
// A track is named relative to its disc list, so beta.bin has to lie in games/ as well.
constexpr char beta_cue[] = "FILE \"beta.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
constexpr char disc_cue[] = "FILE \"shared.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
// Names shared.bin, as disc_cue does, and a second track of its own. Resolving both lists must
// fetch shared.bin once, which two lists without a common track could not show.
constexpr char other_cue[] = "FILE \"shared.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                             "FILE \"other.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";

// The platform Nes being edited (Alpha's cover found where covers are looked for by default).
void write_nes_platform(fs::path const& device) {
    write_file(device / "Nes/morvesk.toml", nes_config);
    write_file(device / "Nes/alpha.nes", "alpha rom");
    write_file(device / "Nes/media/Alpha/cover.png", "alpha cover");
    write_file(device / "Nes/games/beta.cue", beta_cue);
    write_file(device / "Nes/games/beta.bin", "beta track");
}

// The handheld of most tests: the platform Nes with a spare ROM, the platform Snes beside it. No
// file is empty, so that an empty one on the handheld afterwards is a placeholder that got through.
void write_handheld(fs::path const& device) {
    write_nes_platform(device);
    write_file(device / "Nes/spare/alpha-fixed.nes", "fixed alpha rom");
    // No game is configured here, so what comes along with a file of Snes is found from the
    // folder: x.sfc brings media/x/cover.png by its name, a disc list brings the tracks it names.
    write_file(device / "Snes/morvesk.toml", "format_version = 1\nplatform = \"Snes\"\ngames = []\n");
    write_file(device / "Snes/x.sfc", "x rom");
    write_file(device / "Snes/media/x/cover.png", "x cover");
    write_file(device / "Snes/label.png", "snes label");
    write_file(device / "Snes/disc.cue", disc_cue);
    write_file(device / "Snes/other.cue", other_cue);
    write_file(device / "Snes/shared.bin", "shared track");
    write_file(device / "Snes/other.bin", "other track");
}

// Files of the computer that edits bring in.
void write_computer(fs::path const& pc) {
    write_file(pc / "new.nes", "new rom");
    write_file(pc / "new-cover.png", "new cover");
    for (char const* name : {"a.nes", "b.nes", "c.nes"}) {
        // The three contents differ, so that files mixed up in an upload would show in a
        // comparison of bytes.
        write_file(pc / name, std::string("rom ") + name);
    }
}

// Every entry of a folder by its path, UUIDs masked: a file's bytes, "<dir>" for a folder.
Picture picture(fs::path const& folder) {
    // Two paths that differ in their UUID alone fall on one key, and the later one wins, so a
    // picture cannot show how many work copies of one kind a folder holds.
    Picture masked;
    for (auto const& [path, content] : testing::tree_picture(folder)) {
        // The content keeps its UUIDs. A configuration that records a new ROM folder therefore
        // equals the document's text of the same run, but must be masked before it is compared
        // with the text of another run.
        masked[mask_uuids(path)] = content;
    }
    return masked;
}

// Whether a name is one of the work names of an edit or of a configuration commit.
bool is_work_name(std::string const& path) {
    // The last segment decides: a file inside a folder with such a name does not count. The first
    // two prefixes belong to an edit's ROMs and covers, the other two to the configuration commit.
    std::string const name = split_device_path(path).name;
    return name.starts_with("morvesk-file-upload-") || name.starts_with("morvesk-file-previous-") ||
           name.starts_with("morvesk-upload-") || name.starts_with("morvesk-previous-");
}

// A handheld opened into its mirror, with the document of Nes loaded from the mirror and the
// edit's progress recorded. `on_progress` may act on the handheld at a reported point.
struct Bound : DeviceRun {
    Bound() : Bound(write_handheld) {}
    explicit Bound(std::function<void(fs::path const&)> const& write, std::string const& platform = "Nes") {
        // The handheld must be written before the library opens it, since the mirror is made from
        // what lies there at that moment; the document in turn is loaded from the mirror. A file
        // that a test puts on the handheld later is, to the library, a change by another program.
        write(device.path());
        write_computer(pc());
        library.open(storage, {});
        // An empty platform name leads to the mirror's root, for a handheld folder that is itself
        // a platform.
        document = load_platform(library.root / utf8_path(platform));
    }
    fs::path pc() const { return work / "pc"; }
    fs::path mirrored(std::string const& path) const { return library.root / utf8_path(path); }

    Error edit(Library::PayloadEdit const& payload) {
        // Runs the edit on this document and returns the failure instead of throwing it, with code
        // NO_ERROR for none. The same flag and callback are handed over on each call, and nothing
        // here resets the flag or clears the reports between two edits.
        return caught([&] { library.edit_payloads(storage, document, payload, &cancel, progress); });
    }

    // Items of the reports of one stage, in order.
    std::vector<std::string> items(std::int32_t stage) const {
        std::vector<std::string> found;
        for (ImportProgress const& report : reports) {
            if (report.stage == stage) {
                // Masked so that a target in a new ROM folder can be compared with a fixed text.
                // Downloads and uploads both report under the copying stage and appear together
                // here, in the order in which they were reported.
                found.push_back(mask_uuids(report.item));
            }
        }
        return found;
    }

    Document document;
    std::atomic<bool> cancel{false};
    std::vector<ImportProgress> reports;
    std::function<void(ImportProgress const&)> on_progress;
    // The callback holds this. The atomic flag above keeps a Bound from being copied or moved, so
    // the pointer stays good as long as the object lives.
    ProgressCallback progress = [this](ImportProgress const& report) {
        // Recording comes before the hook, so the report at which a test cancels or arms a fault
        // is itself in the list.
        reports.push_back(report);
        if (on_progress) {
            on_progress(report);
        }
    };
};

// The real edits of the commands, as the task bodies make them.
Library::PayloadEdit replacing_rom(std::size_t game, fs::path file) {
    // Captures by value because the edit runs after this function has returned. The file goes
    // through resolve before replace_rom sees it: a path in the mirror may lead to an empty
    // placeholder, and as a game_file it comes back with the handheld's bytes.
    return [=](Document& doc, PayloadChanges& changes, Library::InputResolver const& resolve,
               Library::IdentityRecorder const&) {
        replace_rom(doc, game, resolve(file, Input::game_file), {}, nullptr, {}, &changes);
    };
}

Library::PayloadEdit setting_cover(std::size_t game, fs::path file) {
    return [=](Document& doc, PayloadChanges& changes, Library::InputResolver const& resolve,
               Library::IdentityRecorder const& record) {
        ConflictCallback const replace = [&](ImportConflict const& conflict) {
            // Records the target before allowing its replacement. The publication compares the
            // handheld's file with what was recorded and refuses if it has changed since, so the
            // record has to be taken before the answer.
            record(conflict.target);
            return ConflictChoice::replace;
        };
        // As a single_file, a cover of the platform itself comes back as its placeholder and is
        // used where it lies. The conflict callback matters when the target's name is taken, as
        // for game 0, whose cover is already media/Alpha/cover.png.
        set_media(doc, game, resolve(file, Input::single_file), false, nullptr, replace, {}, &changes);
    };
}

Library::PayloadEdit adding(std::vector<fs::path> files) {
    return [=](Document& doc, PayloadChanges& changes, Library::InputResolver const& resolve,
               Library::IdentityRecorder const&) {
        std::vector<fs::path> mapped;
        // Resolves the whole list before any game is added, keeping the order given. The games
        // follow in that order behind the two of nes_config, so the first file becomes index 2.
        for (fs::path const& file : files) {
            mapped.push_back(resolve(file, Input::new_game));
        }
        add_rom_files(doc, mapped, {}, nullptr, {}, {}, &changes);
    };
}

// The game's `file` as the configuration records it.
std::string game_file(Document const& document, std::size_t game) {
    return string_field(*game_table(document, game), "file");
}

// Follows one replacement through its whole course. The new ROM goes into a fresh folder with a
// UUID in its name, so it cannot collide with the old file; the configuration is committed with
// the new path, and alpha.nes is deleted afterwards, when the configuration no longer names it.
TEST(EditPayloads, ReplacingARomPublishesItCommitsAndDeletesTheOldOne) {
    Bound h;
    Picture const before = picture(h.device.path());
    EXPECT_EQ(h.edit(replacing_rom(0, h.pc() / "new.nes")).code, "NO_ERROR");

    std::string const rom = "Nes/" + game_file(h.document, 0);
    EXPECT_EQ(mask_uuids(rom), "Nes/games/ROM-<uuid>/new.nes");
    // The expectation is built by changing the earlier picture, so a file that the edit should
    // have left alone would show as well. The new folder has an entry of its own beside that of
    // the ROM in it.
    Picture expected = before;
    expected.erase("Nes/alpha.nes");
    expected["Nes/games/ROM-<uuid>"] = "<dir>";
    expected["Nes/games/ROM-<uuid>/new.nes"] = "new rom";
    expected["Nes/morvesk.toml"] = h.document.text;
    EXPECT_EQ(picture(h.device.path()), expected);

    // The document is the edited copy on the mirror, and the mirror and its maps follow.
    EXPECT_EQ(h.document.root, h.library.root / "Nes");
    EXPECT_EQ(h.document.source_path, h.library.root / "Nes/morvesk.toml");
    EXPECT_FALSE(h.document.dirty);
    EXPECT_EQ(h.document.loaded_text, h.document.text);
    EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), h.document.text);
    EXPECT_EQ(read_file(h.mirrored("Nes/morvesk.toml")), h.document.text);
    // The mirror gets an empty placeholder for the new ROM, not its bytes. In entries a file maps
    // to false and a folder to true. The old ROM must leave both the map and the mirror, or they
    // would disagree with the handheld.
    EXPECT_EQ(read_file(h.mirrored(rom)), "");
    EXPECT_FALSE(h.library.entries.at(rom));
    EXPECT_TRUE(h.library.entries.at(split_device_path(rom).parent));
    EXPECT_FALSE(h.library.entries.contains("Nes/alpha.nes"));
    EXPECT_FALSE(fs::exists(h.mirrored("Nes/alpha.nes")));

    EXPECT_EQ(h.items(ImportProgress::copying), std::vector<std::string>{"Nes/games/ROM-<uuid>/new.nes"});
    std::vector<std::int32_t> stages;
    for (ImportProgress const& report : h.reports) {
        stages.push_back(report.stage);
    }
    // One upload gives one report at each stage it passes: its copy (1) and check (2), the renames
    // (5), the commit of the configuration (6) and the end (7). Stages 3 and 4 do not occur in
    // such an edit. The last report counts one file of one and names none.
    EXPECT_EQ(stages, (std::vector<std::int32_t>{1, 2, 5, 6, 7}));
    EXPECT_EQ(h.reports.back().files_total, 1u);
    EXPECT_EQ(h.reports.back().files_done, 1u);
    EXPECT_EQ(h.reports.back().item, "");
}

TEST(EditPayloads, AnEditThatChangesNothingLeavesEverythingAlone) {
    Bound h;
    Picture const before = picture(h.device.path());
    std::string const text = h.document.text;
    // An edit that touches neither the document nor the changes ends before any stage is reported,
    // and the handheld's configuration is not written anew.
    EXPECT_EQ(h.edit([](Document&, PayloadChanges&, auto const&, auto const&) {}).code, "NO_ERROR");
    EXPECT_EQ(picture(h.device.path()), before);
    EXPECT_TRUE(h.reports.empty());
    EXPECT_EQ(h.document.text, text);
}

TEST(EditPayloads, RefusesAPlatformOutsideTheMirrorAndAnEditThatWasNotSaved) {
    struct Case {
        char const* name;
        std::function<void(Bound&)> prepare;
        Library::PayloadEdit edit;
        char const* code;
        char const* message;
    };
    // Changes the document in memory and does not save it, so its text and the file in the scratch
    // copy differ when the edit returns. The first two cases use it as well: their DEVICE_PATH
    // shows that the platform's place is judged ahead of the unsaved text.
    auto rename_alpha = [](Document& doc, PayloadChanges&, auto const&, auto const&) {
        edit_game(doc, 0, {{"name", "Alpha II"}});
    };
    for (Case const &c : {
             Case{"a platform folder outside the mirror", [](Bound&h) { h.document.root = h.work / "elsewhere/Nes"; },
                  rename_alpha, "DEVICE_PATH", "平台不在当前掌机游戏库内"},
             Case{"a platform folder beside the mirror",
                  [](Bound&h) { h.document.root = h.library.root.parent_path() / "mirror-copy/Nes"; }, rename_alpha,
                  "DEVICE_PATH", "平台不在当前掌机游戏库内"},
             Case{"an edit left unsaved", {}, rename_alpha, "DEVICE_CONFLICT", "编辑结果尚未保存，未写入掌机"},
             Case{"an edit whose saved file was changed afterwards",
                  {},
                  [](Document&doc, PayloadChanges&, auto const&, auto const&) {
                      // Having saved once is not enough: the document says Alpha II while the file
                      // holds nes_config again. The two have to agree when the edit returns, or
                      // the file and the adopted document would tell different stories.
                      edit_game(doc, 0, {{"name", "Alpha II"}});
                      save_document(doc);
                      write_file(doc.root / "morvesk.toml", nes_config);
                  },
                  "DEVICE_CONFLICT",
                  "编辑结果尚未保存，未写入掌机"},
         }) {
        SCOPED_TRACE(c.name);
        Bound h;
        // Calling an empty std::function throws, so a case without preparation is passed over
        // here.
        if (c.prepare) {
            c.prepare(h);
        }
        Picture const before = picture(h.device.path());
        std::string const text = h.document.text;
        Error const error = h.edit(c.edit);
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(picture(h.device.path()), before);
        // In the unsaved cases the edit did rename the game, yet this document is unchanged: the
        // edit worked on a copy, which is dropped on failure.
        EXPECT_EQ(h.document.text, text);
        EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), nes_config);
    }
}

// Where an input resolves: to itself, into the scratch copy, or into a copy of its handheld folder.
enum class Place { itself, scratch, folder_copy };

TEST(InputResolver, MapsEachPlaceToALocalFileWithItsContent) {
    struct Case {
        char const* name;
        std::function<fs::path(Bound const&)> input;
        // The kind decides what comes back for one and the same file: the spare ROM of the
        // platform is an empty placeholder as a new_game, but has its 15 bytes as a game_file.
        Input kind;
        Place place;
        char const* content;
        std::vector<std::string> downloads;
    };
    for (Case const& c : {
             // Covers and new games of the platform are used where they lie: their placeholders.
             Case{"a cover of the platform itself",
                  [](Bound const& h) { return h.mirrored("Nes/media/Alpha/cover.png"); },
                  Input::single_file,
                  Place::scratch,
                  "",
                  {}},
             Case{"a ROM of the platform itself, added",
                  [](Bound const& h) { return h.mirrored("Nes/spare/alpha-fixed.nes"); },
                  Input::new_game,
                  Place::scratch,
                  "",
                  {}},
             Case{"a disc list of the platform itself, added",
                  [](Bound const& h) { return h.mirrored("Nes/games/beta.cue"); },
                  Input::new_game,
                  Place::scratch,
                  beta_cue,
                  {}},
             // A new ROM of a game gets the handheld's bytes, and those its disc lists name.
             Case{"a ROM of the platform itself, put in place of another",
                  [](Bound const& h) { return h.mirrored("Nes/spare/alpha-fixed.nes"); },
                  Input::game_file,
                  Place::scratch,
                  "fixed alpha rom",
                  {"Nes/spare/alpha-fixed.nes"}},
             Case{"a disc list of the platform itself, put in place of another",
                  [](Bound const& h) { return h.mirrored("Nes/games/beta.cue"); },
                  Input::game_file,
                  Place::scratch,
                  beta_cue,
                  {"Nes/games/beta.bin"}},
             Case{"a file of the computer",
                  [](Bound const& h) { return h.pc() / "new.nes"; },
                  Input::new_game,
                  Place::itself,
                  "new rom",
                  {}},
             Case{"a file in a folder beside the mirror, named like it",
                  [](Bound const& h) {
                      // The sibling's path begins like that of the mirror, so a comparison of
                      // plain text instead of path segments would take it for a file of the
                      // handheld.
                      fs::path const beside = h.library.root.parent_path() / "mirror2/Nes/alpha.nes";
                      write_file(beside, "beside");
                      return beside;
                  },
                  Input::game_file,
                  Place::itself,
                  "beside",
                  {}},
             Case{"a ROM of another platform",
                  [](Bound const& h) { return h.mirrored("Snes/x.sfc"); },
                  Input::new_game,
                  Place::folder_copy,
                  "x rom",
                  {"Snes/x.sfc", "Snes/media/x/cover.png"}},
             Case{"a disc list of another platform",
                  [](Bound const& h) { return h.mirrored("Snes/other.cue"); },
                  Input::game_file,
                  Place::folder_copy,
                  other_cue,
                  {"Snes/shared.bin", "Snes/other.bin"}},
             Case{"a cover of another platform",
                  [](Bound const& h) { return h.mirrored("Snes/media/x/cover.png"); },
                  Input::single_file,
                  Place::folder_copy,
                  "x cover",
                  {"Snes/media/x/cover.png"}},
         }) {
        SCOPED_TRACE(c.name);
        Bound h;
        fs::path const input = c.input(h);
        fs::path resolved;
        fs::path copy_root;
        std::string content;
        Error const error = h.edit([&](Document& doc, PayloadChanges&, auto const& resolve, auto const&) {
            // This is the root of the scratch copy's platform, not that of h.document, and it can
            // be learned only while the edit runs.
            copy_root = doc.root;
            resolved = resolve(input, c.kind);
            content = read_file(resolved);
        });
        // ASSERT_EQ leaves the whole test, so later cases do not run after a failure here. The
        // checks below need the paths that a successful edit has filled in.
        ASSERT_EQ(error.code, "NO_ERROR") << error.what();
        // The edit ends with the call, and with it the copies: what it read is seen in the downloads.
        EXPECT_EQ(h.items(ImportProgress::copying), c.downloads);
        switch (c.place) {
        case Place::itself: EXPECT_EQ(resolved, input); break;
        // The scratch copy keeps the platform's layout: Nes/spare/alpha-fixed.nes of the mirror is
        // spare/alpha-fixed.nes under copy_root.
        case Place::scratch: EXPECT_EQ(resolved, copy_root / input.lexically_relative(h.document.root)); break;
        case Place::folder_copy:
            // The copy keeps the path from the mirror's root, such as Snes/x.sfc, but stands apart
            // from the mirror and from the folder around the scratch platform. Fetched bytes
            // therefore do not turn up in the mirror, which keeps its placeholder.
            EXPECT_TRUE(generic_utf8(resolved).ends_with(generic_utf8(input.lexically_relative(h.library.root))));
            EXPECT_FALSE(is_within(resolved, h.library.root));
            EXPECT_FALSE(is_within(resolved, copy_root.parent_path()));
            break;
        }
        EXPECT_EQ(content, c.content);
        EXPECT_FALSE(fs::exists(copy_root));
    }
}

// What crosses the link, counted in bytes: nothing for files of the platform that the edit uses
// where they lie, the real bytes of every file that the edit reads.
TEST(InputResolver, OnlyWhatTheEditReadsIsDownloaded) {
    // Adds files that nes_config does not name: a ROM beside the configuration, a ROM and a disc
    // list in subfolders, and a cover that fits new1 by the name of its folder.
    auto with_loose_roms = [](fs::path const& device) {
        write_handheld(device);
        write_file(device / "Nes/new1.nes", "new one rom");
        write_file(device / "Nes/media/new1/cover.png", "new one cover");
        write_file(device / "Nes/roms/new2.nes", "new two rom");
        write_file(device / "Nes/games/three.cue", "FILE \"three.bin\" BINARY\n  TRACK 01 MODE1/2352\n");
        write_file(device / "Nes/games/three.bin", "three track");
    };
    struct Case {
        char const* name;
        std::function<Library::PayloadEdit(Bound const&)> edit;
        std::uint64_t downloaded;
        std::function<void(Bound const&, Picture const& before, Picture const& after)> check;
    };
    auto only_the_configuration_changed = [](Bound const&, Picture const& before, Picture const& after) {
        // Takes the new configuration from the later picture instead of predicting it. This proves
        // that no other path was added, removed or changed, and leaves the configuration's content
        // to the checks made before the call.
        Picture expected = before;
        expected["Nes/morvesk.toml"] = after.at("Nes/morvesk.toml");
        EXPECT_EQ(after, expected);
    };
    for (Case const &c : {
             Case{"three ROMs that lie in the platform, added",
                  [](Bound const&h) {
                      return adding({h.mirrored("Nes/new1.nes"), h.mirrored("Nes/roms/new2.nes"),
                                     h.mirrored("Nes/games/three.cue")});
                  },
                  0,
                  [&](Bound const&h, Picture const&before, Picture const&after) {
                      // Two games were there and three are added, at indexes 2 to 4 in the order
                      // chosen, each recording the path where its file already lies. The disc list
                      // costs no download either, because the mirror holds the bytes of disc
                      // lists.
                      ASSERT_EQ(game_count(h.document), 5u);
                      EXPECT_EQ(game_file(h.document, 2), "new1.nes");
                      EXPECT_EQ(game_file(h.document, 3), "roms/new2.nes");
                      EXPECT_EQ(game_file(h.document, 4), "games/three.cue");
                      only_the_configuration_changed(h, before, after);
                  }},
             Case{"a cover that lies in the platform, set",
                  [](Bound const&h) { return setting_cover(1, h.mirrored("Nes/media/new1/cover.png")); }, 0,
                  [&](Bound const&h, Picture const&before, Picture const&after) {
                      EXPECT_EQ(string_field(*game_table(h.document, 1), "cover"), "media/new1/cover.png");
                      only_the_configuration_changed(h, before, after);
                  }},
             Case{"a ROM of the platform put in place of another",
                  [](Bound const&h) { return replacing_rom(0, h.mirrored("Nes/spare/alpha-fixed.nes")); },
                  std::string_view("fixed alpha rom").size(),
                  [](Bound const&h, Picture const&, Picture const&after) {
                      // The spare file keeps its path instead of being copied into a new ROM
                      // folder. It is still downloaded, 15 bytes, because a game_file is resolved
                      // with its content. The replaced alpha.nes is deleted.
                      EXPECT_EQ(game_file(h.document, 0), "spare/alpha-fixed.nes");
                      EXPECT_EQ(after.at("Nes/spare/alpha-fixed.nes"), "fixed alpha rom");
                      EXPECT_FALSE(after.contains("Nes/alpha.nes"));
                  }},
             Case{"a ROM of another platform, added with its cover",
                  [](Bound const&h) { return adding({h.mirrored("Snes/x.sfc")}); },
                  std::string_view("x rom").size() + std::string_view("x cover").size(),
                  [](Bound const&h, Picture const&, Picture const&after) {
                      // 5 bytes of ROM and 7 of cover make the 12 expected. The game lands at
                      // index 2, and the original stays on Snes: adding copies, it does not move.
                      EXPECT_EQ(after.at("Nes/" + game_file(h.document, 2)), "x rom");
                      EXPECT_EQ(after.at("Snes/x.sfc"), "x rom");
                  }},
         }) {
        SCOPED_TRACE(c.name);
        Bound h(with_loose_roms);
        Picture const before = picture(h.device.path());
        // Taken after the library has been opened, so that the difference counts the edit alone.
        std::uint64_t const from = h.storage.downloaded_bytes();
        Error const error = h.edit(c.edit(h));
        ASSERT_EQ(error.code, "NO_ERROR") << error.what();
        EXPECT_EQ(h.storage.downloaded_bytes() - from, c.downloaded);
        Picture const after = picture(h.device.path());
        for (auto const& [path, content] : after) {
            EXPECT_NE(content, "") << "an empty file was published: " << path;
        }
        c.check(h, before, after);
    }
}

TEST(InputResolver, ReadsAFolderOnceAndFetchesEachFileOnce) {
    Bound h;
    fs::path label;
    std::vector<fs::path> resolved;
    std::map<std::string, std::string> seen;
    Error const error = h.edit([&](Document&, PayloadChanges&, auto const& resolve, auto const&) {
        // A single file leaves its folder unread. The first ROM of that folder reads it, into a new
        // copy that takes the file over; the file first handed out stays where it was.
        label = resolve(h.mirrored("Snes/label.png"), Input::single_file);
        seen["label first"] = read_file(label);
        resolved.push_back(resolve(h.mirrored("Snes/disc.cue"), Input::game_file));
        resolved.push_back(resolve(h.mirrored("Snes/other.cue"), Input::game_file));
        resolved.push_back(resolve(h.mirrored("Snes/label.png"), Input::single_file));
        fs::path const folder = resolved.front().parent_path();
        // Looks at the files beside the resolved list without resolving them again. The folder
        // copy has an entry for each, with bytes where something was fetched or already known;
        // x.sfc was not asked for and is still empty.
        for (char const* file : {"label.png", "disc.cue", "other.cue", "shared.bin", "other.bin", "x.sfc"}) {
            seen[file] = read_file(folder / file);
        }
        seen["label again"] = read_file(label);
    });
    ASSERT_EQ(error.code, "NO_ERROR") << error.what();
    EXPECT_EQ(resolved[0].parent_path(), resolved[1].parent_path());
    EXPECT_EQ(resolved[2], resolved[0].parent_path() / "label.png");
    EXPECT_NE(label, resolved[2]);
    // shared.bin appears once though both lists name it, and label.png once though it was resolved
    // twice. The lists themselves are missing because their bytes reach the copy without a
    // reported download.
    EXPECT_EQ(h.items(ImportProgress::copying),
              (std::vector<std::string>{"Snes/label.png", "Snes/shared.bin", "Snes/other.bin"}));
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"label first", "snes label"},
                                                        {"label again", "snes label"},
                                                        {"label.png", "snes label"},
                                                        {"disc.cue", disc_cue},
                                                        {"other.cue", other_cue},
                                                        {"shared.bin", "shared track"},
                                                        {"other.bin", "other track"},
                                                        {"x.sfc", ""}}));
}

TEST(InputResolver, GamesAddedFromAnotherPlatformArriveWithTheirTracks) {
    Bound h;
    Error const error = h.edit(adding({h.mirrored("Snes/disc.cue"), h.mirrored("Snes/other.cue")}));
    ASSERT_EQ(error.code, "NO_ERROR") << error.what();
    // Downloads share the copying stage with uploads. The first item is a download, because the
    // inputs are resolved before anything is published.
    EXPECT_EQ(h.items(ImportProgress::copying).front(), "Snes/shared.bin");
    Picture const after = picture(h.device.path());
    // The lists arrive byte for byte, which is right because their tracks keep their names beside
    // them; a renamed track would need a rewritten list.
    EXPECT_EQ(after.at("Nes/disc.cue"), disc_cue);
    EXPECT_EQ(after.at("Nes/other.cue"), other_cue);
    EXPECT_EQ(after.at("Nes/shared.bin"), "shared track");
    EXPECT_EQ(after.at("Nes/other.bin"), "other track");
    EXPECT_EQ(game_count(h.document), 4u);
    // Disc lists come into the mirror with their bytes, the rest as placeholders.
    EXPECT_EQ(read_file(h.mirrored("Nes/other.cue")), other_cue);
    EXPECT_EQ(read_file(h.mirrored("Nes/other.bin")), "");
}

TEST(InputResolver, ACancelStopsAReadingOrTheNextDownload) {
    struct Case {
        char const* name;
        std::function<void(Bound&)> arm; // before the edit resolves Snes/other.cue
        std::vector<std::string> downloads;
    };
    for (Case const& c : {
             // act_before counts from the moment it is armed, and 1 is the next storage call.
             // Armed inside the edit, this is the first call made for reading Snes, so no download
             // has been reported yet.
             Case{"while the folder is read", [](Bound& h) { h.storage.act_before(1, [&h] { h.cancel = true; }); }, {}},
             Case{"while its tracks are downloaded",
                  [](Bound& h) {
                      h.on_progress = [&h](ImportProgress const& report) {
                          // The flag is set at the report of the first track. Its report is
                          // already recorded, which is why it is expected below, while other.bin,
                          // the second track of the list, must not follow.
                          if (report.item == "Snes/shared.bin") {
                              h.cancel = true;
                          }
                      };
                  },
                  {"Snes/shared.bin"}},
         }) {
        SCOPED_TRACE(c.name);
        Bound h;
        Picture const before = picture(h.device.path());
        Error const error = h.edit([&](Document&, PayloadChanges&, auto const& resolve, auto const&) {
            // Arming here, and not before the call of edit, keeps storage calls made ahead of the
            // resolution out of the count.
            c.arm(h);
            resolve(h.mirrored("Snes/other.cue"), Input::game_file);
        });
        EXPECT_EQ(error.code, "CANCELLED");
        EXPECT_EQ(h.items(ImportProgress::copying), c.downloads);
        EXPECT_EQ(picture(h.device.path()), before);
    }
}

// Another spelling of a mirror path: through a link to the mirror natively, in other case on
// Windows. Neither may be taken for a file of the computer, whose empty placeholder would be
// published as the new ROM or cover.
std::optional<fs::path> other_spelling(Bound const& h, std::string const& path) {
#ifdef _WIN32
    // Puts the first folder in capitals by exchanging four characters: Nes/ with its slash becomes
    // NES/, and Snes without it becomes SNES, so Snes/x.sfc turns into SNES/x.sfc. A path must
    // begin with one of these two folders, since any other beginning would be overwritten with
    // SNES.
    std::string upper = path;
    upper.replace(0, 4, ascii_lowered(path.substr(0, 3)) == "nes" ? "NES/" : "SNES");
    return h.library.root / utf8_path(upper);
#else
    fs::path const alias = h.work / "alias";
    // The link is made on the first call and reused later in the same work folder. Where the
    // system makes none, nullopt tells the test that there is no second spelling to try.
    if (!fs::exists(alias) && !testing::make_folder_link(h.library.root, alias)) {
        return std::nullopt;
    }
    return alias / utf8_path(path);
#endif
}

TEST(InputResolver, AMirrorFileSpelledOtherwiseIsNeverPublishedAsAPlaceholder) {
    struct Case {
        char const* name;
        std::function<Library::PayloadEdit(fs::path const&)> edit;
        // A path below the mirror's root, which other_spelling turns into the one that the edit is
        // given.
        char const* chosen;
        std::function<void(Bound const&, Picture const&)> check;
    };
    for (Case const &c : {
             Case{"a spare ROM of the platform replaces a ROM in place",
                  [](fs::path const&file) { return replacing_rom(0, file); }, "Nes/spare/alpha-fixed.nes",
                  [](Bound const&h, Picture const&after) {
                      // The configuration must record the path inside the platform,
                      // spare/alpha-fixed.nes, and nothing of the link or the capitals. An input
                      // taken for a file of the computer would have been copied to a new path
                      // instead.
                      EXPECT_EQ(game_file(h.document, 0), "spare/alpha-fixed.nes");
                      EXPECT_EQ(after.at("Nes/spare/alpha-fixed.nes"), "fixed alpha rom");
                      EXPECT_FALSE(after.contains("Nes/alpha.nes"));
                  }},
             Case{"a cover of the platform is used in place",
                  [](fs::path const&file) { return setting_cover(1, file); }, "Nes/media/Alpha/cover.png",
                  [](Bound const&h, Picture const&after) {
                      EXPECT_EQ(string_field(*game_table(h.document, 1), "cover"), "media/Alpha/cover.png");
                      EXPECT_EQ(after.at("Nes/media/Alpha/cover.png"), "alpha cover");
                  }},
             Case{"a ROM of the platform is added where it lies", [](fs::path const&file) { return adding({file}); },
                  "Nes/spare/alpha-fixed.nes",
                  [](Bound const&h, Picture const&after) {
                      EXPECT_EQ(game_file(h.document, 2), "spare/alpha-fixed.nes");
                      EXPECT_EQ(after.at("Nes/spare/alpha-fixed.nes"), "fixed alpha rom");
                      // Counted from the storage's beginning, not from the edit: a ROM added where
                      // it lies needs none of its bytes.
                      EXPECT_EQ(h.storage.downloaded_bytes(), 0u);
                  }},
#ifdef _WIN32
             // The file's own segments in other case as well: still the platform's file, used there.
             Case{"a ROM of the platform spelled in other case throughout is added where it lies",
                  [](fs::path const&file) { return adding({file}); }, "Nes/SPARE/ALPHA-FIXED.NES",
                  [](Bound const&h, Picture const&after) {
                      EXPECT_EQ(game_file(h.document, 2), "spare/alpha-fixed.nes");
                      EXPECT_EQ(after.at("Nes/spare/alpha-fixed.nes"), "fixed alpha rom");
                      EXPECT_EQ(h.storage.downloaded_bytes(), 0u);
                  }},
#endif
             Case{"a ROM of another platform is downloaded", [](fs::path const&file) { return replacing_rom(0, file); },
                  "Snes/x.sfc",
                  [](Bound const&h, Picture const&after) {
                      // The configuration records the new folder with its real UUID while the
                      // picture's keys are masked, so the path has to be masked for the lookup.
                      EXPECT_EQ(after.at("Nes/" + mask_uuids(game_file(h.document, 0))), "x rom");
                      EXPECT_FALSE(after.contains("Nes/alpha.nes"));
                  }},
         }) {
        SCOPED_TRACE(c.name);
        Bound h;
        std::optional<fs::path> const chosen = other_spelling(h, c.chosen);
        if (!chosen) {
            // Skips the whole test and not just this case, since the remaining cases need the same
            // link.
            GTEST_SKIP() << "links cannot be made here";
        }
        Error const error = h.edit(c.edit(*chosen));
        ASSERT_EQ(error.code, "NO_ERROR") << error.what();
        Picture const after = picture(h.device.path());
        for (auto const& [path, content] : after) {
            EXPECT_NE(content, "") << "an empty file was published: " << path;
        }
        c.check(h, after);
    }
}

// A handheld as the fixture writes it, with `changes` applied: a path mapped to nullopt is gone.
Picture changed(Picture picture, std::map<std::string, std::optional<std::string>> const& changes) {
    // The parameter is a copy, so the caller's picture stays as it was and can serve again. Inside
    // this function its name hides the function picture.
    for (auto const& [path, content] : changes) {
        if (content) {
            picture[path] = *content;
        } else {
            picture.erase(path);
        }
    }
    return picture;
}

// Calls of a commit that replaces a configuration, counted from the report of stage 6: 3 the
// upload's write, 4 its read-back, 13 the removal of the previous copy (device/commit.cpp).
constexpr std::uint64_t commit_write = 3, commit_check = 4, commit_cleanup = 13;

// Each case stops a publication before the new configuration is in place for good. The edit must
// raise the cause and take back what it did: uploads, new folders, and files renamed aside. What
// remains is the earlier state plus another program's own change, which the case lists in left.
TEST(EditPayloads, AFailureBeforeTheCommitIsUndone) {
    struct Case {
        char const* name;
        std::function<Library::PayloadEdit(Bound&)> edit;
        std::function<void(Bound&, ImportProgress const&)> act; // at each report
        char const* code;
        char const* message;                                    // the message's beginning
        std::map<std::string, std::optional<std::string>> left; // the handheld's changes, against before
    };
    // Builds an action for one exact report. It captures by value, because the result lives on in
    // the case after the arguments are gone. At the saving stage the report names no item, hence
    // the empty string passed there.
    auto at = [](std::int32_t stage, std::string item, std::function<void(Bound&)> action) {
        return [=](Bound& h, ImportProgress const& report) {
            if (report.stage == stage && report.item == item) {
                action(h);
            }
        };
    };
    // Game 0 already has a cover under the target's name, so these cases also have an old file to
    // put back.
    auto cover = [](Bound& h) { return setting_cover(0, h.pc() / "new-cover.png"); };
    for (Case const &c : {
             Case{"the second of three uploads arrives damaged",
                  [](Bound&h) {
                      // a.nes is already uploaded when b.nes is reported, and the damage is armed
                      // for the first call after that report. The undo must therefore remove a
                      // finished upload as well as the damaged one.
                      return adding({h.pc() / "a.nes", h.pc() / "b.nes", h.pc() / "c.nes"});
                  },
                  at(ImportProgress::copying, "Nes/b.nes", [](Bound&h) { h.storage.damage_transfer_at(1); }),
                  "DEVICE_VERIFY",
                  "掌机文件校验失败：Nes/b.nes",
                  {}},
             Case{"cancelled while uploading into a new folder",
                  [](Bound&h) { return replacing_rom(0, h.pc() / "new.nes"); },
                  [](Bound&h, ImportProgress const&report) {
                      // By this stage the new ROM folder exists and holds the upload. Both must
                      // go, or the picture would keep a folder that was not there before.
                      if (report.stage == ImportProgress::verifying) {
                          h.cancel = true;
                      }
                  },
                  "CANCELLED",
                  "已取消",
                  {}},
             Case{"another program changes a target the edit recorded",
                  [](Bound&h) -> Library::PayloadEdit {
                      return [&h](Document& doc, PayloadChanges& changes, auto const& resolve, auto const& record) {
                          ConflictCallback const replace = [&](ImportConflict const& conflict) {
                              // The other program writes after the record, so the edit holds the
                              // old identity and the publication meets another file. It must
                              // neither replace that file nor put the old cover over it: their
                              // bytes are what the case expects to find.
                              record(conflict.target);
                              write_file(h.device / "Nes/media/Alpha/cover.png", "their new cover");
                              return ConflictChoice::replace;
                          };
                          set_media(doc, 0, resolve(h.pc() / "new-cover.png", Input::single_file), false, nullptr,
                                    replace, {}, &changes);
                      };
                  },
                  {},
                  "DEVICE_CONFLICT",
                  "掌机上的目标文件已变化：Nes/media/Alpha/cover.png",
                  {{"Nes/media/Alpha/cover.png", "their new cover"}}},
             Case{"the commit finds the configuration changed",
                  cover,
                  at(ImportProgress::saving, "",
                     [](Bound&h) {
                         // The first call after the saving report belongs to the commit, so their
                         // text is in place when the commit looks. By then the new cover has its
                         // final name already and must be exchanged for the old one again.
                         h.storage.act_before(1, [&h] { write_file(h.device / "Nes/morvesk.toml", "theirs"); });
                     }),
                  "DEVICE_CONFLICT",
                  "掌机上的配置已被其他程序修改",
                  {{"Nes/morvesk.toml", "theirs"}}},
             Case{"the commit's upload arrives damaged",
                  cover,
                  at(ImportProgress::saving, "", [](Bound&h) { h.storage.damage_transfer_at(commit_write); }),
                  "DEVICE_SAVE",
                  "传到掌机的配置校验失败，原配置未替换",
                  {}},
         }) {
        SCOPED_TRACE(c.name);
        Bound h;
        Picture const before = picture(h.device.path());
        std::string const text = h.document.text;
        if (c.act) {
            h.on_progress = [&](ImportProgress const& report) { c.act(h, report); };
        }
        Error const error = h.edit(c.edit(h));
        EXPECT_EQ(error.code, c.code);
        EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << error.what();
        // Equality covers leftovers too: a work file that was not removed would be an extra key.
        EXPECT_EQ(picture(h.device.path()), changed(before, c.left));
        EXPECT_EQ(h.document.text, text);
        EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), nes_config);
    }
}

TEST(EditPayloads, AnUndoThatCannotFinishIsReportedAndItsLeftoversWarnedOfOnTheNextReading) {
    // When the undo cannot finish, the code becomes DEVICE_RECOVERY whatever the cause was. The
    // message names each kept copy together with the file it belongs to and ends by asking for a
    // new reading, which then finds the previous copy by its name and warns of it.
    struct Case {
        char const* name;
        std::function<void(Bound&)> act; // at the report of stage 6 or at the renames
        bool at_renames;
        std::map<std::string, std::optional<std::string>> left;
        char const* starts;
        std::size_t warnings;
        std::vector<std::string> named; // lines of the failure naming what it kept, UUIDs masked
        char const* warned;             // what the next reading says the old file's name holds
    };
    for (Case const& c : {
             // Calls from the report of stage 5: the listing and identity of the target, its rename
             // aside, then the upload's rename, before which another program puts a file there.
             Case{
                 "another program's file takes the target before the upload's rename",
                 [](Bound& h) {
                     // The name is free at this moment: the old cover has just been moved aside
                     // and the upload has not taken its place. With their file there, the old
                     // cover cannot go back, so both work copies stay.
                     h.storage.act_before(4, [&h] { write_file(h.device / "Nes/media/Alpha/cover.png", "theirs"); });
                 },
                 true,
                 {{"Nes/media/Alpha/cover.png", "theirs"},
                  {"Nes/media/Alpha/morvesk-file-upload-<uuid>.png", "new cover"},
                  {"Nes/media/Alpha/morvesk-file-previous-<uuid>.png", "alpha cover"}},
                 "掌机上已存在",
                 1,
                 {"\n原文件 Nes/media/Alpha/cover.png 的备份：Nes/media/Alpha/morvesk-file-previous-<uuid>.png",
                  "\nNes/media/Alpha/cover.png 的新文件（未改为此名）：Nes/media/Alpha/morvesk-file-upload-<uuid>.png"},
                 "那次写入的新文件还在 Nes/media/Alpha/morvesk-file-upload-<uuid>.png，没有改为原文件名：原文件名下可能"
                 "没有文件（对应游戏会显示为缺失），也可能是其他程序放入的文件。"},
             Case{"the handheld goes while the configuration is committed",
                  [](Bound& h) { h.storage.unplug_at(commit_check); },
                  false,
                  {{"Nes/media/Alpha/cover.png", "new cover"},
                   {"Nes/media/Alpha/morvesk-file-previous-<uuid>.png", "alpha cover"},
                   {"Nes/morvesk-upload-<uuid>.tmp", std::nullopt}},
                  "",
                  1,
                  {"\n原文件 Nes/media/Alpha/cover.png 的备份：Nes/media/Alpha/morvesk-file-previous-<uuid>.png"},
                  // The new cover took the old one's name under the old configuration.
                  "原文件名下现在可能已是那次写入的新内容，而掌机上的配置可能仍按原文件记录"},
         }) {
        SCOPED_TRACE(c.name);
        Bound h;
        Picture const before = picture(h.device.path());
        h.on_progress = [&](ImportProgress const& report) {
            if (report.stage == (c.at_renames ? ImportProgress::writing : ImportProgress::saving)) {
                c.act(h);
            }
        };
        Error const error = h.edit(setting_cover(0, h.pc() / "new-cover.png"));
        // The faults go first, so that the checks and the second library below meet a handheld
        // that answers again.
        h.storage.clear_faults();
        EXPECT_EQ(error.code, "DEVICE_RECOVERY");
        std::string const message = error.what();
        // An empty beginning matches any message; the unplugged case uses it and checks only the
        // end and the named copies.
        EXPECT_TRUE(message.starts_with(c.starts)) << message;
        EXPECT_TRUE(message.ends_with("\n请重新读取掌机游戏库并检查 Nes。未确认的临时文件及原文件备份仍可用于恢复。"))
            << message;
        for (std::string const& line : c.named) {
            EXPECT_NE(mask_uuids(message).find(line), std::string::npos) << line << "\n" << message;
        }
        Picture after = picture(h.device.path());
        after.erase("Nes/morvesk-upload-<uuid>.tmp"); // the commit's own upload, when the handheld went
        EXPECT_EQ(after, changed(before, c.left));
        EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), nes_config);

        Library again;
        // A second mirror of the same handheld, read from nothing. It knows the leftovers by their
        // names alone, which is why its warning can give the folder and the extension but not the
        // name that the old file had.
        again.root = h.work / "again";
        ASSERT_EQ(caught([&] { again.open(h.storage, {}); }).code, "NO_ERROR");
        ASSERT_EQ(again.warnings.size(), c.warnings);
        std::string const warning = mask_uuids(again.warnings.front());
        EXPECT_TRUE(
            warning.starts_with("掌机上留有未恢复的原文件备份：Nes/media/Alpha/morvesk-file-previous-<uuid>.png\n"
                                "它是一次中断的写入移到一旁的原文件。原文件名没有记录，是 Nes/media/Alpha "
                                "中扩展名为 .png 的某个文件。"))
            << warning;
        EXPECT_NE(warning.find(c.warned), std::string::npos) << warning;
        // Leftovers are reported as warnings and kept out of entries, so they do not count as
        // files of the library.
        for (auto const& [path, folder] : again.entries) {
            EXPECT_EQ(path.find("morvesk-file-"), std::string::npos) << path;
        }
    }
}

TEST(EditPayloads, AHandheldThatReportsNoSizeOrTimeKeepsTheFileItWouldReplace) {
    // Without size and time an identity cannot show that a file was rewritten under the same
    // identifier, so the replacement is refused. Both poor forms must lead there: identifiers
    // alone, and empty texts.
    for (FolderStorage::Identity texts : {FolderStorage::Identity::id_only, FolderStorage::Identity::empty}) {
        SCOPED_TRACE(texts == FolderStorage::Identity::empty ? "empty identities" : "identifier lists only");
        Bound h;
        // Set after the library has been opened, so the opening itself still ran with the
        // storage's default identities.
        h.storage.identity_texts = texts;
        Picture const before = picture(h.device.path());
        Error const error = h.edit(setting_cover(0, h.pc() / "new-cover.png"));
        EXPECT_EQ(error.code, "DEVICE_CONFLICT");
        EXPECT_STREQ(error.what(), "掌机没有报告目标文件的大小和修改时间，无法确认它未被其他程序修改，因此不替换："
                                   "Nes/media/Alpha/cover.png");
        EXPECT_EQ(picture(h.device.path()), before);
        EXPECT_EQ(h.document.text, nes_config);
        // A new file replaces nothing and needs no identity.
        EXPECT_EQ(h.edit(adding({h.pc() / "a.nes"})).code, "NO_ERROR");
        EXPECT_EQ(read_file(h.device / "Nes/a.nes"), "rom a.nes");
    }
}

TEST(EditPayloads, ACommitThatLeavesItsOldCopyStillAdoptsTheEdit) {
    Bound h;
    h.on_progress = [&](ImportProgress const& report) {
        if (report.stage == ImportProgress::saving) {
            // Fails call 13 alone, the removal of the previous configuration. The new one is in
            // place by then, so there is nothing to undo: the edit is adopted, and the copy left
            // behind is what the error reports.
            h.storage.fail_call(commit_cleanup);
        }
    };
    Error const error = h.edit(replacing_rom(0, h.pc() / "new.nes"));
    EXPECT_EQ(error.code, "DEVICE_CLEANUP");
    EXPECT_TRUE(
        mask_uuids(error.what())
            .ends_with("\n配置已写入掌机，但临时文件未清理。请保持连接并再次保存：Nes/morvesk-previous-<uuid>.tmp"))
        << error.what();
    // The handheld holds the edit, the old ROM is gone; the document, the mirror and the maps hold it
    // too, so that the next save builds on it.
    std::string const rom = "Nes/" + game_file(h.document, 0);
    EXPECT_EQ(read_file(h.device / rom), "new rom");
    EXPECT_FALSE(fs::exists(h.device / "Nes/alpha.nes"));
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), h.document.text);
    EXPECT_EQ(read_file(h.mirrored("Nes/morvesk.toml")), h.document.text);
    EXPECT_EQ(h.library.texts.at("Nes/morvesk.toml"), h.document.text);
    EXPECT_TRUE(h.library.entries.contains(rom));

    // With the hook gone no fault is armed for the second edit. It commits on top of the adopted
    // text, and it also clears the copy that the first left behind, as the last loop shows.
    h.on_progress = {};
    EXPECT_EQ(h.edit(setting_cover(0, h.pc() / "new-cover.png")).code, "NO_ERROR");
    Picture const after = picture(h.device.path());
    EXPECT_EQ(after.at("Nes/" + mask_uuids(game_file(h.document, 0))), "new rom");
    EXPECT_EQ(after.at("Nes/media/Alpha/cover.png"), "new cover");
    for (auto const& [path, content] : after) {
        EXPECT_FALSE(is_work_name(path)) << path;
    }
}

TEST(EditPayloads, ACommitThatCannotBeToldDoneForcesAReread) {
    Bound h;
    h.on_progress = [&](ImportProgress const& report) {
        if (report.stage == ImportProgress::saving) {
            // The same call as in the clean-up test, but now the handheld stays away and the
            // library cannot look whether the commit went through. It keeps the old document and
            // gives up the text it held for this configuration.
            h.storage.unplug_at(commit_cleanup);
        }
    };
    Error const error = h.edit(replacing_rom(0, h.pc() / "new.nes"));
    EXPECT_EQ(error.code, "DEVICE_RECOVERY");
    h.storage.clear_faults();
    // The handheld holds the new configuration, the mirror and the document the old one.
    std::string const committed = read_file(h.device / "Nes/morvesk.toml");
    EXPECT_NE(committed, nes_config);
    EXPECT_EQ(h.document.text, nes_config);
    EXPECT_FALSE(h.library.texts.contains("Nes/morvesk.toml"));
    // The document still holds nes_config, and saving it would take back the committed edit. The
    // missing text in the library is what makes the save refuse.
    Error const next = caught([&] { h.library.save_config(h.storage, h.document); });
    EXPECT_EQ(next.code, "DEVICE_CONFLICT");
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), committed);
}

TEST(EditPayloads, AMirrorThatCannotTakeTheConfigurationForcesAReread) {
    Bound h;
    fs::remove(h.mirrored("Nes/morvesk.toml"));
    // A folder under the configuration's name makes the mirror's write fail while the handheld
    // takes the commit. The edit is therefore done and the document adopts it; DEVICE_CACHE
    // concerns the local copy.
    fs::create_directory(h.mirrored("Nes/morvesk.toml"));
    Error const error = h.edit(replacing_rom(0, h.pc() / "new.nes"));
    EXPECT_EQ(error.code, "DEVICE_CACHE");
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), h.document.text);
    EXPECT_EQ(read_file(h.device / ("Nes/" + game_file(h.document, 0))), "new rom");
    EXPECT_FALSE(fs::exists(h.device / "Nes/alpha.nes"));
    EXPECT_FALSE(h.library.texts.contains("Nes/morvesk.toml"));
    // The next commit of this platform refuses instead of putting an old text back.
    Error const next = caught([&] { h.library.commit_config(h.storage, "Nes/morvesk.toml", nes_config); });
    EXPECT_EQ(next.code, "DEVICE_CONFLICT");
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), h.document.text);
}

TEST(EditPayloads, ADiscListReachesTheMirrorWithItsBytes) {
    Bound h;
    // FF, FE and a lone 80 are not valid UTF-8, so any step that decoded the list as text on its
    // way would change or refuse these bytes.
    std::string const bytes = "\xff\xfe not a text \x80\n";
    write_file(h.pc() / "odd.cue", bytes);
    // The list comes in as a cover and still reaches the mirror with its bytes, where another
    // cover would be an empty placeholder: its extension counts here, not its use. Game 1 is Beta,
    // hence media/Beta.
    ASSERT_EQ(h.edit(setting_cover(1, h.pc() / "odd.cue")).code, "NO_ERROR");
    EXPECT_EQ(read_file(h.device / "Nes/media/Beta/cover.cue"), bytes);
    EXPECT_EQ(read_file(h.mirrored("Nes/media/Beta/cover.cue")), bytes);
}

// The old ROM is deleted after the commit, provided it is still the file that the library knew.
// Here it changes in between, so it is kept and reported, while the edit itself stays saved with
// the new ROM in place.
TEST(EditPayloads, AnOldRomChangedAfterTheCommitStays) {
    Bound h;
    h.on_progress = [&](ImportProgress const& report) {
        if (report.stage == ImportProgress::saving) {
            // The first call after the commit's thirteen is the clean-up's.
            h.storage.act_before(commit_cleanup + 1, [&h] { write_file(h.device / "Nes/alpha.nes", "their own rom"); });
        }
    };
    Error const error = h.edit(replacing_rom(0, h.pc() / "new.nes"));
    EXPECT_EQ(error.code, "DEVICE_DELETE");
    EXPECT_STREQ(error.what(), "新 ROM 已保存，旧文件清理未完成：Nes/alpha.nes\n旧文件已被其他程序修改");
    EXPECT_EQ(read_file(h.device / "Nes/alpha.nes"), "their own rom");
    EXPECT_EQ(read_file(h.device / ("Nes/" + game_file(h.document, 0))), "new rom");
    EXPECT_EQ(read_file(h.device / "Nes/morvesk.toml"), h.document.text);
}

// The bound folder can itself hold morvesk.toml. Paths on the handheld then have no platform
// segment, so the library's key is morvesk.toml without a leading slash, and old and new covers
// lie directly under media.
TEST(EditPayloads, APlatformThatIsTheBoundFolderItself) {
    auto write = [](fs::path const& device) {
        write_file(device / "morvesk.toml", nes_config);
        write_file(device / "alpha.nes", "alpha rom");
        write_file(device / "media/Alpha/cover.png", "alpha cover");
    };
    {
        Bound h(write, "");
        ASSERT_EQ(h.edit(setting_cover(0, h.pc() / "new-cover.png")).code, "NO_ERROR");
        EXPECT_EQ(read_file(h.device / "media/Alpha/cover.png"), "new cover");
        EXPECT_EQ(h.library.texts.at("morvesk.toml"), h.document.text);
    }
    {
        // A fresh Bound, because the first block has changed its own handheld. This time the
        // connection goes at the read-back of the commit's upload, so the undo cannot finish.
        Bound h(write, "");
        h.on_progress = [&](ImportProgress const& report) {
            if (report.stage == ImportProgress::saving) {
                h.storage.unplug_at(commit_check);
            }
        };
        Error const error = h.edit(setting_cover(0, h.pc() / "new-cover.png"));
        EXPECT_EQ(error.code, "DEVICE_RECOVERY");
        // The platform's name is empty here, so the message speaks of the current library folder
        // where it would otherwise name Nes.
        EXPECT_TRUE(std::string(error.what()).ends_with("检查 当前库目录。未确认的临时文件及原文件备份仍可用于恢复。"))
            << error.what();
    }
}

// ---- Sweeps ------------------------------------------------------------------------------------

// After every run of a publication's sweep: the handheld holds the old configuration with every
// file as before, or the new one with the edit's files; nothing the old configuration records is
// lost (an old file may wait under its previous-copy name); what is left under a work name is named
// by the failure; a clean undo leaves no trace; and the handheld can be bound again.
void expect_old_or_new(DeviceRun& run, Document const& document, Picture const& before, Picture const& edited,
                       SweepOutcome const& outcome) {
    Picture const after = picture(run.device.path());
    // A commit moves the old configuration aside before the new one takes its name, and an unplug
    // in between leaves no file there. This counts as empty and is accepted with DEVICE_RECOVERY
    // alone.
    std::string const config = after.count("Nes/morvesk.toml") ? after.at("Nes/morvesk.toml") : "";
    bool const old_state = config == nes_config;
    // Masked on both sides, because the edited picture comes from another run, whose ROM folder
    // got another UUID. The old text holds none and is compared as it is.
    bool const new_state = mask_uuids(config) == mask_uuids(edited.at("Nes/morvesk.toml"));
    EXPECT_TRUE(old_state || new_state || (config.empty() && outcome.code == "DEVICE_RECOVERY"))
        << outcome.code << ": " << outcome.message;
    std::string const message = mask_uuids(outcome.message);
    bool const recovery = outcome.code == "DEVICE_RECOVERY";

    for (auto const& [path, content] : before) {
        // In the new state a file is excused if the edit removed it, like alpha.nes, or gave it
        // other bytes, like a cover or the configuration. In the old state each file must be
        // found.
        if (content == "<dir>" || (new_state && (!edited.contains(path) || edited.at(path) != content))) {
            continue; // replaced or removed by the edit
        }
        bool kept = after.contains(path) && after.at(path) == content;
        std::string const folder = split_device_path(path).parent;
        for (auto const& [other, bytes] : after) {
            // A file moved aside stays in its folder, so its bytes are sought under the work names
            // there. Matching by content works because the files of write_nes_platform differ from
            // one another.
            kept = kept || (is_work_name(other) && split_device_path(other).parent == folder && bytes == content);
        }
        EXPECT_TRUE(kept) << "lost: " << path;
    }
    if (new_state) {
        for (auto const& [path, content] : edited) {
            // Picks out what the edit added or changed. The configuration is left out because its
            // text carries the UUID of its own run.
            if (path != "Nes/morvesk.toml" && (!before.contains(path) || before.at(path) != content)) {
                EXPECT_EQ(after.count(path) ? after.at(path) : "<missing>", content) << path;
            }
        }
    }
    for (auto const& [path, content] : after) {
        if (is_work_name(path)) {
            // A leftover must be named by its path, unless the code is DEVICE_RECOVERY, which
            // already asks the user to check the platform.
            EXPECT_TRUE(recovery || message.find(path) != std::string::npos)
                << path << " left unnamed by " << outcome.code << ": " << message;
        }
    }
    if (old_state && !recovery) {
        // Undone, and raised unchanged: the handheld and the document are as they were.
        EXPECT_EQ(after, before) << outcome.code << ": " << message;
        EXPECT_EQ(document.text, nes_config);
    }
    // Saved and known to be saved, perhaps with a clean-up outstanding: the document must hold the
    // very text that is on the handheld, UUID included.
    if (new_state && !recovery) {
        EXPECT_EQ(document.text, config);
    }
    if (new_state && recovery) {
        // The mirror keeps the old text, so the library must not vouch for the new one.
        EXPECT_NE(run.library.texts.count("Nes/morvesk.toml") ? run.library.texts.at("Nes/morvesk.toml") : "", config);
    }

    Library again;
    again.root = run.work / "again";
    Error const bound = caught([&] { again.open(run.storage, {}); });
    // With no configuration under its name the new library refuses to open and reports
    // DEVICE_RECOVERY. In the other states it opens, leftovers or not.
    EXPECT_EQ(bound.code, config.empty() ? "DEVICE_RECOVERY" : "NO_ERROR") << bound.what();
}

// The edits that the sweeps below make to the platform that `write_nes_platform` writes.
struct SweptEdit {
    char const* name;
    // Takes the computer's folder as an argument, because it lies in the work folder of the run
    // that the edit is made for.
    std::function<Library::PayloadEdit(fs::path const& pc)> edit;
};
// Two shapes of publication. The ROM goes to a new path and its predecessor is deleted after the
// commit; the cover takes over an occupied name, so the old file is moved aside first and may have
// to come back.
std::vector<SweptEdit> const swept_edits = {
    {"replacing a ROM", [](fs::path const& pc) { return replacing_rom(0, pc / "new.nes"); }},
    {"replacing a cover", [](fs::path const& pc) { return setting_cover(0, pc / "new-cover.png"); }},
};

// The sweep of `edit` on the platform that `write_nes_platform` writes: its setup opens the
// library, loads the platform into `document` and keeps the handheld's `picture_of` in `before`.
testing::DeviceSweep payload_sweep(SweptEdit const& edit, std::optional<Document>& document, Picture& before,
                                   Picture (*picture_of)(fs::path const&)) {
    testing::DeviceSweep sweep;
    sweep.operation = edit.name;
    // Writes Nes without Snes, since neither edit takes anything from another platform.
    sweep.prepare = write_nes_platform;
    // document and before belong to the caller and are filled anew by each setup, so they must
    // outlive the sweep. picture_of is copied, as the parameter is gone by the time the setup
    // runs.
    sweep.setup = [&document, &before, picture_of](DeviceRun& run) {
        write_computer(run.work / "pc");
        run.library.open(run.storage, {});
        document = load_platform(run.library.root / "Nes");
        // Taken after the opening and before the edit, so that a change made by the opening would
        // not be put down to the edit.
        before = picture_of(run.device.path());
    };
    // Keeps its own copy of the edit's factory. No cancel flag and no progress callback are
    // passed, so disturbances come from the storage alone and not from a hook at a report.
    sweep.run = [&document, make = edit.edit](DeviceRun& run) {
        run.library.edit_payloads(run.storage, *document, make(run.work / "pc"), nullptr, {});
    };
    return sweep;
}

TEST(EditPayloadsSweep, EveryFailureAndUnplugLeavesTheOldPlatformOrTheNew) {
    for (SweptEdit const& c : swept_edits) {
        std::optional<Document> document;
        Picture before;
        Picture edited;
        testing::DeviceSweep sweep = payload_sweep(c, document, before, picture);
        // expect_old_or_new asks this picture for the configuration with at, which throws on an
        // empty map, so the undisturbed run has to come before the failing ones.
        sweep.after_success = [&](DeviceRun& run) { edited = picture(run.device.path()); };
        auto check = [&](DeviceRun& run, SweepOutcome const& outcome) {
            // The setup has filled document by the time a check runs; dereferencing the empty
            // optional before that would be undefined behaviour.
            expect_old_or_new(run, *document, before, edited, outcome);
        };
        sweep.after_failure = [&](DeviceRun& run, SweepOutcome const& outcome) {
            // A single failed call is repaired or undone, never left for the user.
            EXPECT_NE(outcome.code, "DEVICE_RECOVERY") << outcome.message;
            check(run, outcome);
        };
        // After an unplug DEVICE_RECOVERY is allowed, as the handheld is not there to be repaired.
        // The rest of the check is the same.
        sweep.after_unplug = check;
        // The lower bound keeps a sweep that hardly ran from passing, since without runs none of
        // the checks above would have been made.
        EXPECT_GT(testing::run_device_sweep(sweep), 20u);
    }
}

// Another program appends a line to the platform's configuration just before call N of a
// publication, for every N (its last calls are the commit's). Its line is never lost: it is in
// morvesk.toml or in a copy that the failure names; a success holds it on top of the edit; every
// work copy left is named by its path; before a success nothing of the old platform is lost, and
// every file the configuration in place names is there with content; and the next commit refuses
// until the handheld is read again.
TEST(EditPayloadsSweep, AnotherProgramsEditBeforeAnyCallIsKept) {
    // A TOML comment, so the configuration still parses and names the same games, yet its text
    // differs from the one that the library recorded.
    std::string const line = "# their line\n";
    for (SweptEdit const& c : swept_edits) {
        std::optional<Document> document;
        Picture before;
        std::set<std::string> messages; // the first line of each failure, UUIDs masked
        // Unmasked pictures this time: a failure must name each leftover by its real path, UUID
        // included. That is possible because the pictures compared here belong to one run.
        testing::DeviceSweep sweep = payload_sweep(c, document, before, testing::tree_picture);
        auto const meddle = [&](DeviceRun& run) { testing::append_to_config(run.device / "Nes", line); };
        auto const check = [&](DeviceRun& run, SweepOutcome const& outcome) {
            std::string const& message = outcome.message;
            // The part before the first line break, or the whole message where there is none,
            // since find then returns npos. Masking lets different runs add the same text to the
            // set.
            messages.insert(mask_uuids(message.substr(0, message.find('\n'))));
            Picture const after = testing::tree_picture(run.device.path());
            bool line_kept = false;
            bool old_config_kept = false;
            for (auto const& [path, content] : after) {
                if (is_work_name(path)) {
                    // A success has no message that could name a leftover, so it must not leave
                    // one.
                    EXPECT_TRUE(outcome.failed()) << path;
                    EXPECT_NE(message.find(path), std::string::npos) << path << " left unnamed by " << message;
                }
                line_kept = line_kept || content.find(line) != std::string::npos;
                // Their line may hang behind the old text, hence starts_with. The old
                // configuration counts as kept under its own name or in a copy.
                old_config_kept = old_config_kept || content.starts_with(nes_config);
            }
            EXPECT_TRUE(line_kept) << outcome.code << ": " << message;
            std::string const config = after.contains("Nes/morvesk.toml") ? after.at("Nes/morvesk.toml") : "";
            // Saved, with only a clean-up left at most: the document took the edit, and their line
            // is on top of it.
            bool const adopted =
                outcome.code == "NO_ERROR" || outcome.code == "DEVICE_CLEANUP" || outcome.code == "DEVICE_DELETE";
            if (adopted) {
                // An exact comparison: the edit's text with their line once behind it. The next
                // check rules out that the document merely kept the old text.
                EXPECT_EQ(config, document->text + line);
                EXPECT_NE(document->text, nes_config);
            } else {
                EXPECT_EQ(document->text, nes_config);
                EXPECT_TRUE(old_config_kept) << outcome.code << ": " << message;
                for (auto const& [path, content] : before) {
                    // Folders are passed over, and so is the configuration, for which
                    // old_config_kept answers.
                    bool kept = content == "<dir>" || path == "Nes/morvesk.toml" ||
                                (after.contains(path) && after.at(path) == content);
                    for (auto const& [other, bytes] : after) {
                        // Bytes under a work name count as kept, because the loop above has
                        // already required the message to name that copy.
                        kept = kept || (is_work_name(other) && bytes == content);
                    }
                    EXPECT_TRUE(kept) << "lost: " << path << " after " << outcome.code << ": " << message;
                }
            }
            // What the configuration in place names is on the handheld, with its bytes.
            if (!config.empty()) {
                // An absent configuration names no files, so it is left out here; otherwise the
                // text must parse, whichever program wrote it last.
                toml::table const table = parse_config_text(config);
                if (toml::array const* games = table["games"].as_array()) {
                    for (toml::node const& game : *games) {
                        // The configuration records paths relative to the platform and the picture
                        // those relative to the handheld, hence the prefix. A file that is present
                        // but empty would be a placeholder that was uploaded.
                        std::string const file = "Nes/" + string_field(*game.as_table(), "file");
                        EXPECT_TRUE(after.contains(file) && !after.at(file).empty())
                            << file << " after " << outcome.code << ": " << message;
                    }
                }
            }
            // If this commit went through, the text next would replace the configuration. It must
            // be refused after a success too, because their line is on the handheld and not in the
            // text that the library recorded.
            Error const next = caught([&] { run.library.commit_config(run.storage, "Nes/morvesk.toml", "next"); });
            EXPECT_EQ(next.code, "DEVICE_CONFLICT") << next.what();
            // The refused commit leaves no trace, neither in the configuration nor as a work file.
            EXPECT_EQ(testing::tree_picture(run.device.path()), after);
        };
        // Runs the same edit with the other program's write at successive calls. Which message
        // appears depends on the call, so the messages are collected over the runs of one edit and
        // looked up once afterwards.
        EXPECT_GT(testing::run_meddling_sweep(sweep, meddle, check), 20u);
        // The sweep reaches both of the commit's ways of keeping another program's edit.
        EXPECT_TRUE(messages.contains("保存期间掌机上的配置被其他程序修改：本次保存的配置放到原处后又被改动。"))
            << c.name;
        EXPECT_TRUE(messages.contains(
            "保存期间掌机上的配置被其他程序修改，已将其版本放回原处，本次修改未保存：Nes/morvesk.toml"))
            << c.name;
    }
}

} // namespace
} // namespace vorn::device
