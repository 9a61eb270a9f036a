// Power cuts and injected failures at every mutating step of the importing operations: after a
// cut the next load finds exactly the old or exactly the new configuration, with nothing lost;
// after a failure the platform is rolled back exactly, or the staging folder is kept with
// "IMPORT_RECOVERY", or the new configuration is in place with its files.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/document.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "library/discovery.hpp"
#include "library/import_games.hpp"
#include "library/media_files.hpp"
#include "library/package.hpp"
#include "library/replace_rom.hpp"
#include "library/transfer.hpp"
#include "tests/support/crash_sweep.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::CrashSweep;
using testing::SweepOutcome;
using testing::Tree;
using testing::write_file;

std::vector<std::string> const import_prefix{".morvesk-import-"};
// Temporary files of a save cut short: they lose nothing and are left as they are.
std::vector<std::string> const save_prefix{".morvesk-save-"};

std::string config_of(Tree const& tree) {
    auto const found = tree.find(config_file_name);
    return found == tree.end() ? std::string() : testing::mask_uuids(found->second.content);
}

ConflictChoice replace_all(ImportConflict const&) {
    return ConflictChoice::replace;
}

// A picture of a platform folder whose paths hold no UUID: a folder that an operation names by a
// fresh UUID ("games/ROM-" + UUID) has one name in every run.
Tree platform_picture(fs::path const& folder) {
    Tree tree;
    for (auto& [path, entry] : testing::without_work_folders(testing::picture_tree(folder), save_prefix)) {
        tree.emplace(testing::in_work_folder(path, import_prefix) ? path : testing::mask_uuids(path), entry);
    }
    return tree;
}

// A platform folder before and after an operation, and what it may be found as at any step.
struct PlatformPictures {
    std::string name; // below the sweep's folder
    Tree before;
    Tree after;

    Tree now(fs::path const& dir) const { return platform_picture(dir / name); }

    // Every file that the operation replaces (it is there before and after) is at its place, old or
    // new: never absent, whatever step the operation was cut at.
    void expect_replaced_files_in_place(fs::path const& dir) const {
        for (auto const& [path, entry] : before) {
            if (entry.content != "<dir>" && after.contains(path)) {
                EXPECT_TRUE(fs::exists(dir / name / utf8_path(path))) << "nothing at " << path;
            }
        }
    }

    // After a load: the configuration exactly old, with exactly the old files (the same files, not
    // copies), or exactly new with its new files, where only old files the operation deletes after
    // saving may be left over; and no staging folder in either case.
    void expect_old_or_new(fs::path const& dir) const {
        EXPECT_NO_THROW((void)load_platform(dir / name));
        Tree const tree = now(dir);
        EXPECT_TRUE(testing::work_folders(tree, import_prefix).empty());
        std::string const config = config_of(tree);
        if (config != config_of(after)) {
            EXPECT_EQ(config, config_of(before));
            testing::expect_same_tree(before, tree);
            return;
        }
        for (auto const& [path, entry] : tree) {
            auto const was_new = after.find(path);
            auto const was_old = before.find(path);
            bool const expected =
                (was_new != after.end() && (path == config_file_name || was_new->second.content == entry.content)) ||
                (was_old != before.end() && was_old->second.content == entry.content);
            EXPECT_TRUE(expected) << "not of the new state: " << path;
        }
        for (auto const& [path, entry] : after) {
            EXPECT_TRUE(tree.contains(path)) << "missing: " << path;
        }
    }
};

// Sweeps an operation on the platforms dir/NAME for each of `names` (sources elsewhere in dir).
void sweep_platforms(std::string const& operation, std::vector<std::string> const& names,
                     std::function<void(fs::path const&)> const& prepare,
                     std::function<void(fs::path const&, ProgressCallback const&)> const& operate) {
    std::vector<PlatformPictures> platforms;
    for (std::string const& name : names) {
        platforms.push_back({name, {}, {}});
    }
    Tree sources_before;
    // Whether the run reported stage 7 ("done"), which no failure may be followed by.
    bool reported_done = false;
    ProgressCallback const progress = [&](ImportProgress const& record) {
        if (record.stage == 7) {
            reported_done = true;
        }
    };
    // The sources beside the platforms are only read.
    auto sources_of = [&](fs::path const& dir) {
        Tree tree = testing::picture_tree(dir);
        std::erase_if(tree, [&](auto const& entry) {
            std::string const first = entry.first.substr(0, entry.first.find('/'));
            return std::find(names.begin(), names.end(), first) != names.end();
        });
        return tree;
    };
    auto expect_sources_kept = [&](fs::path const& dir, SweepOutcome const& outcome) {
        testing::expect_same_tree(sources_before, sources_of(dir));
        if (outcome.failed()) {
            EXPECT_FALSE(reported_done) << "stage 7 after " << outcome.code;
        }
    };
    CrashSweep sweep;
    sweep.operation = operation;
    sweep.prepare = [&](fs::path const& dir) {
        prepare(dir);
        for (PlatformPictures& platform : platforms) {
            platform.before = platform_picture(dir / platform.name);
        }
        sources_before = sources_of(dir);
    };
    sweep.run = [&](fs::path const& dir) {
        reported_done = false;
        operate(dir, progress);
    };
    sweep.after_success = [&](fs::path const& dir) {
        for (PlatformPictures& platform : platforms) {
            platform.after = platform_picture(dir / platform.name);
            EXPECT_TRUE(testing::work_folders(platform.after, import_prefix).empty());
        }
        EXPECT_NE(config_of(platforms[0].after), config_of(platforms[0].before));
        EXPECT_TRUE(reported_done);
    };
    sweep.after_cut = [&](fs::path const& dir, SweepOutcome const& outcome) {
        expect_sources_kept(dir, outcome);
        for (PlatformPictures const& platform : platforms) {
            platform.expect_replaced_files_in_place(dir);
            platform.expect_old_or_new(dir);
        }
    };
    sweep.after_failure = [&](fs::path const& dir, SweepOutcome const& outcome) {
        expect_sources_kept(dir, outcome);
        for (PlatformPictures const& platform : platforms) {
            Tree const now = platform.now(dir);
            if (outcome.code == "IMPORT_RECOVERY") {
                EXPECT_FALSE(testing::work_folders(now, import_prefix).empty());
                testing::expect_nothing_lost(platform.before, now, import_prefix);
                continue;
            }
            if (outcome.failed() && config_of(now) == config_of(platform.before)) {
                // Rolled back at once, not only by the next load.
                testing::expect_same_tree(platform.before, now);
            }
            platform.expect_old_or_new(dir);
        }
    };
    EXPECT_GT(testing::run_crash_sweep(sweep), 3u);
}

// Sweeps an operation on the existing platform dir/"platform"; the document it is given is the
// one the operation leaves, which must hold what is on disk afterwards.
void sweep_platform_operation(std::string const& operation, std::function<void(fs::path const&)> const& prepare,
                              std::function<void(Document&, fs::path const&, ProgressCallback const&)> const& operate) {
    sweep_platforms(operation, {"platform"}, prepare, [&](fs::path const& dir, ProgressCallback const& progress) {
        Document document = load_platform(dir / "platform");
        try {
            operate(document, dir, progress);
        } catch (...) {
            // A failure leaves the document as loaded, or as the disk holds it now.
            EXPECT_TRUE(!entry_present(dir / "platform" / config_file_name) ||
                        document.text == testing::read_file(dir / "platform" / config_file_name) ||
                        document.loaded_text == testing::read_file(dir / "platform" / config_file_name) ||
                        os::faults::power_is_cut());
            throw;
        }
    });
}

constexpr char platform_text[] = "platform = \"Arcade\"\n\n"
                                 "[[games]]\n"
                                 "name = \"Alpha\"\n"
                                 "file = \"alpha.zip\"\n";

void write_platform(fs::path const& dir) {
    write_file(dir / "platform" / config_file_name, platform_text);
    write_file(dir / "platform" / "alpha.zip", "alpha rom");
    write_file(dir / "platform" / "media" / "Alpha" / "cover.png", "old cover");
}

TEST(ImportSweep, SettingACoverOverAnExistingOne) {
    sweep_platform_operation(
        "setting a cover over an existing one",
        [](fs::path const& dir) {
            write_platform(dir);
            write_file(dir / "picked" / "new.PNG", "new cover bytes");
        },
        [](Document& document, fs::path const& dir, ProgressCallback const& progress) {
            set_media(document, 0, dir / "picked" / "new.PNG", false, nullptr, replace_all, progress, nullptr);
        });
}

TEST(ImportSweep, AddingNewGames) {
    sweep_platform_operation(
        "adding new games",
        [](fs::path const& dir) {
            write_platform(dir);
            write_file(dir / "picked" / "Disc.cue",
                       "FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
            write_file(dir / "picked" / "Disc.bin", "disc data");
            write_file(dir / "picked" / "Beta.nes", "beta rom");
            write_file(dir / "picked" / "media" / "Beta" / "cover.png", "beta cover");
        },
        [](Document& document, fs::path const& dir, ProgressCallback const& progress) {
            add_rom_files(document, {dir / "picked" / "Disc.cue", dir / "picked" / "Beta.nes"}, {}, nullptr,
                          replace_all, progress, nullptr);
        });
}

TEST(ImportSweep, AddingWithReplacements) {
    sweep_platform_operation(
        "adding with replacements",
        [](fs::path const& dir) {
            write_platform(dir);
            write_file(dir / "picked" / "alpha.zip", "new alpha rom");
            write_file(dir / "picked" / "alpha.png", "new alpha cover");
            write_file(dir / "picked" / "Gamma.nes", "gamma rom");
        },
        [](Document& document, fs::path const& dir, ProgressCallback const& progress) {
            add_rom_files(document, {dir / "picked" / "alpha.zip", dir / "picked" / "Gamma.nes"}, {}, nullptr,
                          replace_all, progress, nullptr);
        });
}

void write_package(fs::path const& dir) {
    write_file(dir / "package" / config_file_name,
               "platform = \"Arcade\"\n\n"
               "[[games]]\nname = \"Alpha\"\nfile = \"alpha.zip\"\ncover = \"art/a.png\"\n\n"
               "[[games]]\nname = \"Delta\"\nfile = \"delta.zip\"\n");
    write_file(dir / "package" / "alpha.zip", "package alpha");
    write_file(dir / "package" / "art" / "a.png", "package cover");
    write_file(dir / "package" / "delta.zip", "package delta");
}

TEST(ImportSweep, MergingAPackage) {
    sweep_platform_operation(
        "merging a package",
        [](fs::path const& dir) {
            write_platform(dir);
            write_package(dir);
        },
        [](Document& document, fs::path const& dir, ProgressCallback const& progress) {
            Document const package = load_platform(dir / "package", Records::refuse);
            merge_package(document, package, {}, nullptr, replace_all, progress, true, nullptr);
        });
}

TEST(ImportSweep, ReplacingARom) {
    sweep_platform_operation(
        "replacing a ROM",
        [](fs::path const& dir) {
            write_platform(dir);
            write_file(dir / "picked" / "alpha.cue", "FILE \"alpha.bin\" BINARY\n");
            write_file(dir / "picked" / "alpha.bin", "new alpha track");
        },
        [](Document& document, fs::path const& dir, ProgressCallback const& progress) {
            replace_rom(document, 0, dir / "picked" / "alpha.cue", {}, nullptr, progress, nullptr);
        });
}

TEST(ImportSweep, MovingAGame) {
    sweep_platforms(
        "moving a game", {"target", "platform"},
        [](fs::path const& dir) {
            write_platform(dir);
            write_file(dir / "target" / config_file_name, "platform = \"Other\"\n[[games]]\nname = \"Zelda\"\n"
                                                          "file = \"zelda.nes\"\n");
            write_file(dir / "target" / "zelda.nes", "zelda rom");
        },
        [](fs::path const& dir, ProgressCallback const& progress) {
            Document source = load_platform(dir / "platform");
            Document target = load_platform(dir / "target");
            transfer_game(source, 0, target, {}, progress);
        });
}

TEST(ImportSweep, ImportingAPackageAsANewPlatform) {
    std::vector<std::string> const prefixes{".morvesk-platform-import-"};
    Tree package_before;
    Tree after;
    auto expect_complete = [&](fs::path const& dir) {
        Tree const now = testing::picture_tree(dir / "library" / "Arcade");
        EXPECT_EQ(config_of(now), config_of(after));
        for (auto const& [path, entry] : after) {
            EXPECT_TRUE(path == config_file_name || (now.contains(path) && now.at(path).content == entry.content))
                << "not imported: " << path;
        }
        EXPECT_NO_THROW((void)load_platform(dir / "library" / "Arcade"));
    };
    CrashSweep sweep;
    sweep.operation = "importing a package as a new platform";
    sweep.prepare = [&](fs::path const& dir) {
        write_package(dir);
        fs::create_directories(dir / "library");
        package_before = testing::picture_tree(dir / "package");
    };
    // Stage 7 comes once, after the new platform is in place, and never after a failure.
    int done_reports = 0;
    sweep.run = [&](fs::path const& dir) {
        done_reports = 0;
        Document const package = load_platform(dir / "package", Records::refuse);
        MergeReport report;
        ProgressCallback const progress = [&](ImportProgress const& record) {
            if (record.stage == 7) {
                ++done_reports;
                EXPECT_TRUE(fs::exists(dir / "library" / "Arcade" / config_file_name));
            }
        };
        import_platform(dir / "library", package, report, {}, nullptr, replace_all, progress, true);
    };
    sweep.after_success = [&](fs::path const& dir) {
        after = testing::picture_tree(dir / "library" / "Arcade");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "library"), fs::directory_iterator()), 1);
        EXPECT_EQ(done_reports, 1);
    };
    sweep.after_cut = [&](fs::path const& dir, SweepOutcome const& outcome) {
        EXPECT_EQ(done_reports, outcome.failed() ? 0 : 1);
        testing::expect_same_tree(package_before, testing::picture_tree(dir / "package"));
        // Either no new platform at all (a work folder may be left) or the complete one.
        if (fs::exists(dir / "library" / "Arcade")) {
            expect_complete(dir);
        }
        for (fs::directory_entry const& entry : fs::directory_iterator(dir / "library")) {
            std::string const name = generic_utf8(entry.path().filename());
            EXPECT_TRUE(name == "Arcade" || testing::in_work_folder(name, prefixes)) << name;
        }
        EXPECT_NO_THROW((void)discover_or_empty(dir / "library", {}));
    };
    sweep.after_failure = [&](fs::path const& dir, SweepOutcome const& outcome) {
        EXPECT_EQ(done_reports, outcome.failed() ? 0 : 1);
        testing::expect_same_tree(package_before, testing::picture_tree(dir / "package"));
        if (outcome.failed()) {
            EXPECT_TRUE(fs::is_empty(dir / "library")) << outcome.code << " " << outcome.message;
        } else {
            expect_complete(dir);
        }
    };
    EXPECT_GT(testing::run_crash_sweep(sweep), 10u);
}

} // namespace
} // namespace vorn
