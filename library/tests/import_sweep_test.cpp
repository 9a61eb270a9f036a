// Power cuts and injected failures at every mutating step of the importing operations: after a
// cut the next load finds exactly the old or exactly the new configuration, with nothing lost;
// after a failure the platform is rolled back exactly, or the staging folder is kept with
// "IMPORT_RECOVERY", or the new configuration is in place with its files.

#include <gtest/gtest.h>

#include <optional>

#include "core/document.hpp"
#include "core/os.hpp"
#include "core/save.hpp"
#include "library/discovery.hpp"
#include "library/import_games.hpp"
#include "library/media_files.hpp"
#include "library/package.hpp"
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

std::vector<std::string> const work_prefixes{".morvesk-import-"};

std::string config_of(Tree const& tree) {
    auto const found = tree.find(config_file_name);
    return found == tree.end() ? std::string() : testing::mask_uuids(found->second.content);
}

ConflictChoice replace_all(ImportConflict const&) {
    return ConflictChoice::replace;
}

// Sweeps an operation on the existing platform dir/"platform" (sources elsewhere in dir).
void sweep_platform_operation(std::string const& operation, std::function<void(fs::path const&)> const& prepare,
                              std::function<void(Document&, fs::path const&, ProgressCallback const&)> const& operate) {
    Tree before;
    Tree after;
    Tree sources_before;
    std::optional<std::string> left_text;
    // Whether the run reported stage 7 ("done"), which no failure may be followed by.
    bool reported_done = false;
    ProgressCallback const progress = [&](ImportProgress const& record) {
        if (record.stage == 7) {
            reported_done = true;
        }
    };
    // The sources beside the platform are only read.
    auto sources_of = [](fs::path const& dir) {
        Tree tree = testing::picture_tree(dir);
        std::erase_if(tree, [](auto const& entry) { return entry.first.starts_with("platform"); });
        return tree;
    };
    auto expect_sources_kept = [&](fs::path const& dir, SweepOutcome const& outcome) {
        testing::expect_same_tree(sources_before, sources_of(dir));
        if (outcome.failed()) {
            EXPECT_FALSE(reported_done) << "stage 7 after " << outcome.code;
        }
    };
    auto expect_new_files = [&](Tree const& now) {
        for (auto const& [path, entry] : testing::without_work_folders(after, work_prefixes)) {
            auto const found = now.find(path);
            bool const same = found != now.end() && (path == config_file_name ? config_of(now) == config_of(after)
                                                                              : found->second.content == entry.content);
            EXPECT_TRUE(same) << "not new: " << path;
        }
    };
    CrashSweep sweep;
    sweep.operation = operation;
    sweep.prepare = [&](fs::path const& dir) {
        prepare(dir);
        before = testing::picture_tree(dir / "platform");
        sources_before = sources_of(dir);
    };
    sweep.run = [&](fs::path const& dir) {
        left_text.reset();
        reported_done = false;
        Document document = load_platform(dir / "platform");
        try {
            operate(document, dir, progress);
        } catch (...) {
            left_text = document.text;
            throw;
        }
        left_text = document.text;
    };
    sweep.after_success = [&](fs::path const& dir) {
        after = testing::picture_tree(dir / "platform");
        EXPECT_TRUE(testing::work_folders(after, work_prefixes).empty());
        EXPECT_NE(config_of(after), config_of(before));
        EXPECT_TRUE(reported_done);
    };
    sweep.after_cut = [&](fs::path const& dir, SweepOutcome const& outcome) {
        expect_sources_kept(dir, outcome);
        EXPECT_NO_THROW((void)load_platform(dir / "platform"));
        Tree const now = testing::picture_tree(dir / "platform");
        std::string const config = config_of(now);
        if (config == config_of(after)) {
            expect_new_files(now);
        } else {
            EXPECT_EQ(config, config_of(before));
            testing::expect_nothing_lost(before, now, work_prefixes);
        }
    };
    sweep.after_failure = [&](fs::path const& dir, SweepOutcome const& outcome) {
        expect_sources_kept(dir, outcome);
        Tree const now = testing::picture_tree(dir / "platform");
        std::string const config = config_of(now);
        bool const is_new = config == config_of(after);
        if (!outcome.failed()) {
            // Only a clean-up step failed: the import is complete.
            EXPECT_TRUE(is_new);
            expect_new_files(now);
        } else if (outcome.code == "IMPORT_RECOVERY") {
            EXPECT_FALSE(testing::work_folders(now, work_prefixes).empty());
            testing::expect_nothing_lost(before, now, work_prefixes);
        } else if (is_new) {
            // The new configuration reached the disk: its files stay, the document is reloaded.
            expect_new_files(now);
            ASSERT_TRUE(left_text.has_value());
            EXPECT_EQ(*left_text, now.at(config_file_name).content);
        } else {
            EXPECT_EQ(config, config_of(before)) << outcome.code << " " << outcome.message;
            testing::expect_same_tree(before, now);
            ASSERT_TRUE(left_text.has_value());
            EXPECT_EQ(*left_text, now.at(config_file_name).content);
        }
    };
    EXPECT_GT(testing::run_crash_sweep(sweep), 3u);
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
