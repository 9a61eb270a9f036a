// Power cuts and injected failures at every mutating step of the game operations that delete,
// replace, move and export files. After each, loading the platforms again finds every
// configuration exactly old or exactly new; every file that the configuration in effect records
// and that was there before is still there with its bytes (or waits in a work folder); and a
// moved game is in the source, the target or both.

#include <gtest/gtest.h>

#include <set>

#include "core/dependencies.hpp"
#include "core/document.hpp"
#include "core/os.hpp"
#include "core/save.hpp"
#include "library/deletion.hpp"
#include "library/discovery.hpp"
#include "library/export.hpp"
#include "library/replace_rom.hpp"
#include "library/tests/sweep_checks.hpp"
#include "library/transfer.hpp"
#include "tests/support/crash_sweep.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::CrashSweep;
using testing::PlatformStates;
using testing::SweepOutcome;
using testing::Tree;
using testing::write_file;

// Index 0 is Mario, 1 is Luigi and 2 is Gone. Mario and Luigi share one cover, so removing either
// game must leave shared.png for the other.
constexpr char three_games[] = "platform = \"NES\"\n"
                               "[[games]]\nname = \"Mario\"\nfile = \"roms/mario.cue\"\ncover = \"shared.png\"\n"
                               "[[games]]\nname = \"Luigi\"\nfile = \"roms/luigi.nes\"\ncover = \"shared.png\"\n"
                               "[[games]]\nname = \"Gone\"\nfile = \"roms/gone.nes\"\n";

// Writes all the files that the games name except roms/gone.nes, which makes Gone the one game
// with a missing ROM. The track mario.bin is reached only through the disc list, and the files
// under media and saves are not named in the configuration at all.
void write_three_games(fs::path const& platform) {
    write_file(platform / config_file_name, three_games);
    write_file(platform / "roms/mario.cue", "FILE \"mario.bin\" BINARY\n");
    write_file(platform / "roms/mario.bin", "mario track");
    write_file(platform / "roms/luigi.nes", "luigi rom");
    write_file(platform / "shared.png", "shared cover");
    write_file(platform / "media/Mario/video.mp4", "mario video");
    write_file(platform / "media/Mario/extra/cover.jpg", "unused picture");
    write_file(platform / "media/Gone/cover.png", "gone cover");
    write_file(platform / "saves/mario.srm", "save");
}

// Sweeps an operation on the platform dir/"platform".
void sweep_one_platform(std::string const& operation, std::function<void(fs::path const&)> const& prepare,
                        std::function<void(Document&, fs::path const&)> const& operate) {
    // The callbacks below share this object by reference. It holds the platform's state before and
    // after the operation, and it outlives the sweep that runs at the end of this function.
    PlatformStates states;
    CrashSweep sweep;
    sweep.operation = operation;
    // The state before is recorded as soon as the files are written, so it can never include
    // anything that the operation did.
    sweep.prepare = [&](fs::path const& dir) {
        prepare(dir / "platform");
        states.before(dir / "platform");
    };
    // The platform is loaded inside the run, so that each run works from what is on disk and not
    // from a document that an interrupted run has already changed.
    sweep.run = [&](fs::path const& dir) {
        Document document = load_platform(dir / "platform");
        operate(document, dir);
    };
    // The new state is taken from a run that completed, so the expected result need not be written
    // out by hand for each operation.
    sweep.after_success = [&](fs::path const& dir) { states.after(dir / "platform"); };
    // Cuts and failures are held to the same rule, so the outcome is not looked at.
    auto check = [&](fs::path const& dir, SweepOutcome const&) { states.expect_old_or_new(dir / "platform"); };
    sweep.after_cut = check;
    sweep.after_failure = check;
    // Guards against a sweep that passes because it hardly met a step to interrupt.
    EXPECT_GT(testing::run_crash_sweep(sweep), 3u);
}

// Mario is the demanding case: its files include a disc list, a track and media of its own, and
// its cover still belongs to Luigi.
TEST(OperationSweep, DeletingAGame) {
    sweep_one_platform("deleting a game", write_three_games,
                       [](Document& doc, fs::path const&) { delete_game(doc, 0); });
}

// The selection is worked out from the same document just before the removal. Here it is Gone
// alone.
TEST(OperationSweep, RemovingGamesWhoseRomIsMissing) {
    sweep_one_platform("removing games whose ROM is missing", write_three_games,
                       [](Document& doc, fs::path const&) { remove_missing_rom_games(doc, missing_rom_games(doc)); });
}

TEST(OperationSweep, ReplacingARom) {
    sweep_one_platform(
        "replacing a ROM",
        [](fs::path const& platform) {
            // The new disc list and its track lie beside the platform, in a folder that the
            // operation below finds through dir, the platform's parent.
            write_three_games(platform);
            write_file(platform.parent_path() / "picked/new.cue", "FILE \"new.bin\" BINARY\n");
            write_file(platform.parent_path() / "picked/new.bin", "new track");
        },
        [](Document& doc, fs::path const& dir) {
            replace_rom(doc, 0, dir / "picked/new.cue", {}, nullptr, {}, nullptr);
        });
}

// There is no configuration at the start, so the state before is a folder that is read through its
// metadata file. An interrupted deletion must leave either that or the finished result.
TEST(OperationSweep, DeletingFromPegasusMetadata) {
    sweep_one_platform(
        "deleting a game of a platform read from Pegasus metadata",
        [](fs::path const& platform) {
            write_file(platform / "metadata.pegasus.txt",
                       "collection: NES\n\ngame: A\nfile: a.nes\n\ngame: B\nfile: b.nes\n");
            write_file(platform / "a.nes", "a rom");
            write_file(platform / "b.nes", "b rom");
            write_file(platform / "media/A/cover.png", "a cover");
        },
        [](Document& doc, fs::path const&) { delete_game(doc, 0); });
}

// Here neither a configuration nor metadata exists, and the games come from the ROM files
// themselves.
TEST(OperationSweep, DeletingFromARomScan) {
    sweep_one_platform(
        "deleting a game of a scanned folder",
        [](fs::path const& platform) {
            write_file(platform / "a.nes", "a rom");
            write_file(platform / "b.nes", "b rom");
        },
        [](Document& doc, fs::path const&) {
            // Makes sure that the scan supplied the document. A failed ASSERT returns only from
            // this lambda, which then skips the deletion.
            ASSERT_EQ(doc.format, "ROM");
            delete_game(doc, 0);
        });
}

// Compares names exactly, case included. The index stays below game_count, so the table that is
// dereferenced exists.
bool holds_game(Document const& doc, std::string const& name) {
    for (std::size_t i = 0; i < game_count(doc); ++i) {
        if (string_field(*game_table(doc, i), "name") == name) {
            return true;
        }
    }
    return false;
}

TEST(OperationSweep, MovingAGame) {
    // Each platform gets its own pair of states, since a cut can fall after one of them has
    // changed and before the other has.
    PlatformStates source;
    PlatformStates target;
    CrashSweep sweep;
    sweep.operation = "moving a game";
    sweep.prepare = [&](fs::path const& dir) {
        write_three_games(dir / "source");
        write_file(dir / "source/roms/gone.nes", "no longer gone"); // a missing ROM refuses the move
        write_file(dir / "target" / config_file_name,
                   "platform = \"Other\"\n[[games]]\nname = \"Zelda\"\nfile = \"zelda.nes\"\n");
        write_file(dir / "target/zelda.nes", "zelda rom");
        // The target already has an empty folder named after the moved game, so the sweep also
        // covers a move that meets such a folder.
        fs::create_directories(dir / "target/games/Mario");
        source.before(dir / "source");
        target.before(dir / "target");
    };
    sweep.run = [&](fs::path const& dir) {
        Document from = load_platform(dir / "source");
        Document to = load_platform(dir / "target");
        transfer_game(from, 0, to, {}, {});
    };
    sweep.after_success = [&](fs::path const& dir) {
        source.after(dir / "source");
        target.after(dir / "target");
    };
    auto check = [&](fs::path const& dir, SweepOutcome const&) {
        source.expect_old_or_new(dir / "source");
        target.expect_old_or_new(dir / "target");
        // The checks above look at each platform alone, so they would accept a new source together
        // with an old target, where Mario is in neither. This rules that mix out, while the game
        // being in both passes.
        EXPECT_TRUE(holds_game(load_platform(dir / "source"), "Mario") ||
                    holds_game(load_platform(dir / "target"), "Mario"));
    };
    sweep.after_cut = check;
    sweep.after_failure = check;
    EXPECT_GT(testing::run_crash_sweep(sweep), 10u);
}

TEST(OperationSweep, ExportingGames) {
    Tree source_before;
    Tree exported;
    std::vector<std::string> const work{".morvesk-export-"};
    CrashSweep sweep;
    sweep.operation = "exporting games";
    sweep.prepare = [&](fs::path const& dir) {
        write_three_games(dir / "platform");
        // The parent folder exists but the target out/export does not, so anything found under
        // that name was made by the export.
        fs::create_directory(dir / "out");
        source_before = testing::picture_tree(dir / "platform");
    };
    sweep.run = [&](fs::path const& dir) {
        // The games are given in reverse order, Luigi before Mario, and both need the shared
        // cover.
        export_games(load_platform(dir / "platform"), dir / "out/export", {1, 0}, {}, nullptr);
    };
    sweep.after_success = [&](fs::path const& dir) { exported = testing::picture_tree(dir / "out/export"); };
    auto check = [&](fs::path const& dir, SweepOutcome const& outcome, std::size_t work_left) {
        testing::expect_same_tree(source_before, testing::picture_tree(dir / "platform"));
        Tree const out = testing::picture_tree(dir / "out");
        // Either no target at all, or the whole export; at most a work folder beside it.
        Tree const target = testing::picture_tree(dir / "out/export");
        if (!target.empty()) {
            // An equal number of entries, together with every exported path being present with its
            // content, means that the target has nothing missing and nothing extra.
            EXPECT_EQ(target.size(), exported.size());
            for (auto const& [path, entry] : exported) {
                EXPECT_TRUE(target.contains(path) && target.at(path).content == entry.content) << path;
            }
        }
        // Ties the result to what the caller was told: a failed run leaves no target, and a run
        // that did not fail leaves the whole one.
        EXPECT_EQ(target.empty(), outcome.failed());
        EXPECT_LE(testing::work_folders(out, work).size(), work_left);
    };
    // A cut leaves at most the work folder, which nothing reads; a failure removes it.
    sweep.after_cut = [&](fs::path const& dir, SweepOutcome const& outcome) { check(dir, outcome, 1); };
    sweep.after_failure = [&](fs::path const& dir, SweepOutcome const& outcome) { check(dir, outcome, 0); };
    EXPECT_GT(testing::run_crash_sweep(sweep), 5u);
}

} // namespace
} // namespace vorn
