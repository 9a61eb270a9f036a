/*
 * Tests moving one game, its record and its files, from one platform to another. A fixture lays
 * out two platforms side by side and loads both. Planning picks the files and a free folder name
 * without writing; the transfer stages copies in the target, checks them, saves the target
 * configuration, verifies the copies again and only then removes the game from the source. A
 * failure before the target is saved therefore leaves both sides as they were, while a later one
 * leaves the game in both. Progress callbacks double as hooks through which tests change files at
 * a chosen stage.
 */
#include "library/transfer.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "library/discovery.hpp"
#include "library/tests/fixture.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::read_file;
using testing::TempDir;
using testing::tree_picture;
using testing::write_file;

// Mario is game 0 and Luigi game 1. Mario has neither a cover key nor a sort key, so both must be
// worked out during the move. Its x_pegasus_rating stands for fields that are simply carried
// along.
constexpr char source_config[] = "platform = \"PS1\"\n"
                                 "[[games]]\n"
                                 "name = \"Mario\"\n"
                                 "file = \"roms/a.cue\"\n"
                                 "id = \"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9\"\n"
                                 "description = \"moved along\"\n"
                                 "x_pegasus_rating = \"5\"\n"
                                 "[[games]]\n"
                                 "name = \"Luigi\"\n"
                                 "file = \"roms/luigi.cue\"\n";

// Zelda's table comes last, so a bare key appended to this text becomes part of Zelda's record.
// Several cases below depend on that.
constexpr char target_config[] = "platform = \"PS1 other\"\n"
                                 "[[games]]\n"
                                 "name = \"Zelda\"\n"
                                 "file = \"zelda.bin\"\n"
                                 "sort = \"01\"\n";

// The roots are built from dir, so dir must stay declared first. The two documents are snapshots
// of the disk: rewriting a configuration afterwards leaves them stale until load() runs again,
// which some tests avoid and others provoke on purpose.
struct Fixture {
    TempDir dir;
    fs::path source_root = dir / "source";
    fs::path target_root = dir / "target";
    Document source;
    Document target;

    explicit Fixture(std::string const& target_text = target_config) {
        write_file(source_root / config_file_name, source_config);
        // Mario's sheet names one track of its own and one that Luigi's sheet names too. A move
        // must copy both but may delete only a.bin from the source.
        write_file(source_root / "roms/a.cue", "FILE \"a.bin\" BINARY\nFILE \"shared.bin\" BINARY\n");
        write_file(source_root / "roms/a.bin", "a track");
        write_file(source_root / "roms/shared.bin", "shared track");
        write_file(source_root / "roms/luigi.cue", "FILE \"shared.bin\" BINARY\n");
        write_file(source_root / "media/Mario/cover.png", "cover");
        write_file(target_root / config_file_name, target_text);
        write_file(target_root / "zelda.bin", "z");
        load();
    }

    // Also called by tests that rewrite a configuration and want the documents to agree with the
    // disk again.
    void load() {
        source = load_platform(source_root);
        target = load_platform(target_root);
    }
};

TEST(TransferGame, MovesTheRecordAndTheFiles) {
    Fixture f;
    std::vector<ImportProgress> reports;
    transfer_game(f.source, 0, f.target, {}, [&](ImportProgress const& p) { reports.push_back(p); });

    ASSERT_EQ(game_count(f.target), 2U);
    toml::table const& moved = *game_table(f.target, 1);
    // The path inside the source is kept whole below the new folder, so roms/a.cue still finds its
    // tracks beside it and files from different source folders cannot collide.
    EXPECT_EQ(string_field(moved, "file"), "games/Mario/roms/a.cue");
    // The source found this cover by its place in media/Mario. At its new place that no longer
    // works, so the move writes an explicit key.
    EXPECT_EQ(string_field(moved, "cover"), "games/Mario/media/Mario/cover.png");
    EXPECT_EQ(string_field(moved, "id"), "0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9");
    EXPECT_EQ(string_field(moved, "description"), "moved along");
    EXPECT_EQ(string_field(moved, "x_pegasus_rating"), "5");
    // The moved game is put after Zelda: the target's "01" is followed by "02", in the same
    // two-digit width.
    EXPECT_EQ(string_field(moved, "sort"), "02");
    // Both documents must equal their saved files after the move, so that they can be edited
    // further without loading again.
    EXPECT_EQ(read_file(f.target_root / config_file_name), f.target.text);
    EXPECT_EQ(read_file(f.target_root / "games/Mario/roms/a.bin"), "a track");
    EXPECT_EQ(read_file(f.target_root / "games/Mario/roms/shared.bin"), "shared track");
    EXPECT_EQ(read_file(f.target_root / "games/Mario/media/Mario/cover.png"), "cover");

    ASSERT_EQ(game_count(f.source), 1U);
    EXPECT_EQ(read_file(f.source_root / config_file_name), f.source.text);
    auto const source_after = tree_picture(f.source_root);
    EXPECT_FALSE(source_after.contains("roms/a.cue"));
    EXPECT_FALSE(source_after.contains("roms/a.bin"));
    // The folder itself is gone and not just the cover in it, since the move left it empty.
    EXPECT_FALSE(source_after.contains("media/Mario"));
    EXPECT_TRUE(source_after.contains("roms/shared.bin")); // Luigi still uses it

    // Verification after the save, once per copy, then done.
    std::vector<std::string> verified;
    // Stage 2 reports carry the bare file name. Their order is that of the full source paths,
    // which is why cover.png, below media, comes before the files below roms.
    for (ImportProgress const& p : reports) {
        if (p.stage == 2) {
            verified.push_back(p.item);
        }
    }
    EXPECT_EQ(verified, (std::vector<std::string>{"cover.png", "a.bin", "a.cue", "shared.bin"}));
    EXPECT_EQ(reports.back().stage, 7);
}

TEST(PlanGameTransfer, FolderNames) {
    // `target_extra` is appended to the target's configuration and `folders` are created on disk,
    // so a name can be taken in either way. In the third row games/Mario exists on disk and
    // games/mario (2) is recorded as the parent of a file, which leaves games/Mario (3).
    struct Case {
        char const* title;
        std::string target_extra;
        std::vector<std::string> folders;
        char const* expected;
    } const cases[] = {
        {"free", "", {}, "games/Mario"},
        {"folder exists", "", {"games/Mario"}, "games/Mario (2)"},
        {"recorded below a name",
         "[[games]]\nname = \"Y\"\nfile = \"games/mario (2)/x.nes\"\n",
         {"games/Mario"},
         "games/Mario (3)"},
        {"recorded as the name itself",
         "[[games]]\nname = \"Y\"\nfile = \"zelda2.bin\"\ncover = \"games/Mario\"\n",
         {},
         "games/Mario (2)"},
        {"on-disk spelling", "", {"GAMES"}, "GAMES/Mario"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        Fixture f(std::string(target_config) + c.target_extra);
        for (std::string const& folder : c.folders) {
            // Only folders are created. The recorded files, such as games/mario (2)/x.nes, do not
            // exist, so a record alone is enough to block a name.
            fs::create_directories(f.target_root / folder);
        }
        std::string const before = read_file(f.target_root / config_file_name);
        // Planning is a dry run: the new configuration is part of the returned plan, while the
        // target file and the loaded target document keep their text.
        TransferPlan const plan = plan_game_transfer(f.source, 0, f.target);
        EXPECT_EQ(plan.folder, c.expected);
        // These paths are relative to the source, in byte order, and include shared.bin although
        // it will stay behind for Luigi.
        EXPECT_EQ(plan.files,
                  (std::vector<std::string>{"media/Mario/cover.png", "roms/a.bin", "roms/a.cue", "roms/shared.bin"}));
        EXPECT_EQ(read_file(f.target_root / config_file_name), before);
        EXPECT_EQ(f.target.text, before);
    }
}

TEST(PlanGameTransfer, Refusals) {
    // `arrange` breaks one condition of an otherwise valid move. A null message means that only
    // the code is compared.
    struct Case {
        char const* title;
        std::function<void(Fixture&)> arrange;
        char const* code;
        char const* message;
    } const cases[] = {
        {"no such game", [](Fixture&) {}, "SELECTION_INVALID", "游戏选择无效"},
        {"same platform", [](Fixture& f) { f.target = load_platform(f.source_root); }, "TRANSFER_OVERLAP",
         "请选择另一个独立的平台目录"},
        {"nested platform",
         [](Fixture& f) {
             // The target lies inside the source here. Moving between such platforms would read
             // and clean up a tree that contains the place written to, so they count as
             // overlapping.
             write_file(f.source_root / "inner" / config_file_name, target_config);
             f.target = load_platform(f.source_root / "inner");
         },
         "TRANSFER_OVERLAP", "请选择另一个独立的平台目录"},
        {"unsaved target", [](Fixture& f) { f.target.dirty = true; }, "CONFLICT", "请先保存两个平台，再移动游戏"},
        {"source from Pegasus",
         [](Fixture& f) {
             // With its own configuration gone, the platform is loaded from the Pegasus metadata.
             // No saved configuration exists from which the game could be removed, so it is
             // treated like unsaved changes.
             fs::remove(f.source_root / config_file_name);
             write_file(f.source_root / "metadata.pegasus.txt", "collection: PS1\n\ngame: Mario\nfile: roms/a.cue\n");
             f.source = load_platform(f.source_root);
         },
         "CONFLICT", "请先保存两个平台，再移动游戏"},
        {"source changed on disk",
         [](Fixture& f) { write_file(f.source_root / config_file_name, std::string(source_config) + "# edited\n"); },
         "CONFLICT", "来源配置已变化，请重新读取后再移动"},
        {"target changed on disk",
         [](Fixture& f) { write_file(f.target_root / config_file_name, std::string(target_config) + "# edited\n"); },
         "CONFLICT", "目标配置已变化，请重新读取后再移动"},
        {"same id in the target",
         [](Fixture& f) {
             // The id lands in Zelda's table and equals Mario's. Without this check, repeating a
             // move that had stopped halfway would register the game twice.
             write_file(f.target_root / config_file_name,
                        std::string(target_config) + "id = \"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9\"\n");
             f.load();
         },
         "TRANSFER_DUPLICATE", "目标平台已有相同 ID 的游戏，请先检查是否已移动"},
        {"target records games",
         [](Fixture& f) {
             // Games and games differ only in case, yet the recorded video blocks the folder that
             // the move would need.
             write_file(f.target_root / config_file_name, std::string(target_config) + "video = \"Games\"\n");
             f.load();
         },
         "IMPORT_COLLISION", "目标平台已将 games 登记为文件，请先调整该路径"},
        {"own file missing", [](Fixture& f) { fs::remove(f.source_root / "roms/a.bin"); }, "FILE_MISSING", nullptr},
        {"another game's file missing", [](Fixture& f) { fs::remove(f.source_root / "roms/luigi.cue"); },
         "FILE_MISSING", nullptr},
        {"save file in a list",
         [](Fixture& f) {
             // a.srm is written as well, so the refusal is about moving a save and not about a
             // missing file.
             write_file(f.source_root / "roms/a.cue", "FILE \"a.bin\" BINARY\nFILE \"a.srm\" BINARY\n");
             write_file(f.source_root / "roms/a.srm", "save");
         },
         "PATH_RESERVED", "不能移动管理文件或存档：roms/a.srm"},
        {"cover below saves",
         [](Fixture& f) {
             std::string text = source_config;
             // The first "description" in the text is in Mario's table, so the cover key inserted
             // before it becomes Mario's.
             text.insert(text.find("description"), "cover = \"saves/box.png\"\n");
             write_file(f.source_root / config_file_name, text);
             write_file(f.source_root / "saves/box.png", "box");
             f.load();
         },
         "PATH_RESERVED", "不能移动管理文件或存档：saves/box.png"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        Fixture f;
        c.arrange(f);
        // Taken after arrange, which itself changes files in many rows. What has to stay the same
        // is the state the transfer was given.
        auto const source_before = tree_picture(f.source_root);
        auto const target_before = tree_picture(f.target_root);
        // The source has games 0 and 1, so 2 is the first index out of range.
        unsigned long long const index = std::string(c.code) == "SELECTION_INVALID" ? 2 : 0;
        Error const error = caught([&] { transfer_game(f.source, index, f.target, {}, {}); });
        EXPECT_EQ(error.code, c.code) << error.what();
        if (c.message != nullptr) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(tree_picture(f.source_root), source_before);
        EXPECT_EQ(tree_picture(f.target_root), target_before);
    }
}

TEST(PlanGameTransfer, HardLinkedFileRefused) {
    Fixture f;
    std::error_code error;
    // The second name lies outside both platforms, so the refusal must come from the file's link
    // count and not from finding the other name.
    fs::create_hard_link(f.source_root / "roms/a.bin", f.dir / "elsewhere.bin", error);
    if (error) {
        GTEST_SKIP() << "no hard links here";
    }
    Error const failure = caught([&] { (void)plan_game_transfer(f.source, 0, f.target); });
    EXPECT_EQ(failure.code, "PATH_LINK");
    EXPECT_STREQ(failure.what(), "不能移动硬链接文件");
}

TEST(TransferGame, CorruptStagedCopyIsNeverRegistered) {
    Fixture f;
    auto const source_before = tree_picture(f.source_root);
    std::string const target_before = read_file(f.target_root / config_file_name);
    // Runs inside the transfer, at the last copying report: stage 1 with as many files done as
    // there are in total. The check for a zero total keeps out a report of 0 of 0, when nothing
    // has been staged yet.
    auto corrupt = [&](ImportProgress const& p) {
        if (p.stage != 1 || p.files_done != p.files_total || p.files_total == 0) {
            return;
        }
        // Every copy is staged and closed: damage one the way a failing device would.
        for (fs::directory_entry const& entry : fs::directory_iterator(f.target_root)) {
            // The staging folder is a direct child of the target root with a generated ending, so
            // it is found by its prefix.
            if (generic_utf8(entry.path().filename()).starts_with(".morvesk-import-")) {
                for (fs::directory_entry const& staged : fs::directory_iterator(entry.path())) {
                    if (!is_lower_uuid(generic_utf8(staged.path().filename()))) {
                        continue; // the import's record, held while it runs
                    }
                    std::string bytes = read_file(staged.path());
                    // Staged copies have generated names, so the track is recognised by its bytes.
                    // The damaged text has the same length, which means a comparison of sizes
                    // would not notice it; only the contents tell.
                    if (bytes == "a track") {
                        write_file(staged.path(), "A track");
                    }
                }
            }
        }
    };
    Error const failure = caught([&] { transfer_game(f.source, 0, f.target, {}, corrupt); });
    EXPECT_EQ(failure.code, "VERIFY_FAILED");
    EXPECT_STREQ(failure.what(), "移动副本校验失败，来源文件已保留");
    // The check comes before the target is saved, so the move leaves no trace: the configuration
    // is unchanged, there is no games folder, the source is intact and the document still has its
    // one game.
    EXPECT_EQ(read_file(f.target_root / config_file_name), target_before);
    EXPECT_FALSE(fs::exists(f.target_root / "games"));
    EXPECT_EQ(tree_picture(f.source_root), source_before);
    EXPECT_EQ(game_count(f.target), 1U);
}

TEST(TransferGame, SourceRewrittenAfterTheTargetWasSaved) {
    Fixture f;
    bool rewritten = false;
    auto rewrite = [&](ImportProgress const& p) {
        // Stage 2 begins after the target has been saved. The flag limits the rewrite to the first
        // of its reports, one of which comes per copy.
        if (p.stage == 2 && !rewritten) {
            rewritten = true;
            // shared.bin would stay in the source anyway because Luigi uses it. Its change still
            // stops the removal, as the copy in the target no longer matches it.
            write_file(f.source_root / "roms/shared.bin", "changed by another program");
        }
    };
    Error const failure = caught([&] { transfer_game(f.source, 0, f.target, {}, rewrite); });
    EXPECT_EQ(failure.code, "TRANSFER_INCOMPLETE");
    std::string const message = failure.what();
    EXPECT_TRUE(
        message.starts_with("目标平台已保存；来源移除或清理未完成，请重新读取并检查两个平台。\n检查后来源文件已改变："))
        << message;
    // The target holds the game, and so does the source.
    EXPECT_EQ(game_count(f.target), 2U);
    // Loaded again from disk, so this checks what was saved and not just the documents in memory.
    EXPECT_EQ(game_count(load_platform(f.target_root)), 2U);
    EXPECT_EQ(game_count(load_platform(f.source_root)), 2U);
    // Nothing of the source is deleted once a mismatch is found, not even files that did not
    // change.
    EXPECT_TRUE(fs::exists(f.source_root / "roms/a.bin"));
}

TEST(TransferGame, FailuresAfterTheTargetWasSaved) {
    // Each change is made by another program while the first copy is verified after the save.
    struct Case {
        // `inner` is the cause expected after the fixed opening sentence of the outer error.
        char const* title;
        std::function<void(Fixture&)> change;
        char const* inner;
    } const cases[] = {
        {"new copy rewritten",
         [](Fixture& f) { write_file(f.target_root / "games/Mario/media/Mario/cover.png", "damaged"); },
         "移动副本校验失败，来源文件已保留"},
        // Same bytes, another file: only its identity tells.
        {"new copy replaced",
         [](Fixture& f) {
             // Renaming a new file over the copy leaves name and bytes equal but makes it a
             // different file, so comparing contents alone would accept it.
             write_file(f.target_root / "fresh", "cover");
             fs::rename(f.target_root / "fresh", f.target_root / "games/Mario/media/Mario/cover.png");
         },
         "目标文件已变化"},
        {"target configuration changed",
         [](Fixture& f) {
             // A lone "#" is an empty TOML comment: the file still parses, but its bytes no longer
             // match what the transfer saved.
             write_file(f.target_root / config_file_name, read_file(f.target_root / config_file_name) + "#");
         },
         "目标配置已变化"},
        {"source configuration changed",
         [](Fixture& f) {
             // The same harmless edit on the source side. The file must remain loadable, because
             // the end of the loop loads it again.
             write_file(f.source_root / config_file_name, read_file(f.source_root / config_file_name) + "#");
         },
         "来源配置已变化，请重新读取后再移动"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        Fixture f;
        auto const source_files = tree_picture(f.source_root);
        bool changed = false;
        // The flag makes the change happen once. Without it a later report would repeat it, for
        // example appending a further "#" to a configuration.
        auto change = [&](ImportProgress const& p) {
            if (p.stage == 2 && !changed) {
                changed = true;
                c.change(f);
            }
        };
        Error const failure = caught([&] { transfer_game(f.source, 0, f.target, {}, change); });
        EXPECT_EQ(failure.code, "TRANSFER_INCOMPLETE");
        EXPECT_EQ(std::string(failure.what()),
                  std::string("目标平台已保存；来源移除或清理未完成，请重新读取并检查两个平台。\n") + c.inner);
        // The target holds the game; the source still holds it with every file.
        EXPECT_EQ(game_count(f.target), 2U);
        EXPECT_EQ(game_count(f.source), 2U);
        auto source_now = tree_picture(f.source_root);
        // The configuration is left out of the comparison because the last row edits it itself.
        // The final check loads it separately and looks for Mario in its text.
        source_now.erase(std::string(config_file_name));
        auto source_was = source_files;
        source_was.erase(std::string(config_file_name));
        EXPECT_EQ(source_now, source_was);
        EXPECT_NE(load_platform(f.source_root).text.find("name = \"Mario\""), std::string::npos);
    }
}

TEST(PlanGameTransfer, InlineGamesRefusedBeforeAnyCopy) {
    // Games written as inline tables inside an array are valid TOML and load normally; it is
    // editing them that is refused.
    std::string const inline_source = "platform = \"PS1\"\ngames = [{ name = \"Mario\", file = \"roms/a.cue\" }, "
                                      "{ name = \"Luigi\", file = \"roms/luigi.cue\" }]\n";
    std::string const inline_target =
        "platform = \"PS1 other\"\ngames = [{ name = \"Zelda\", file = \"zelda.bin\" }]\n";
    // Only one side is inline in each round, so the check must cover removing from the source as
    // well as adding to the target.
    for (bool source_inline : {true, false}) {
        SCOPED_TRACE(source_inline ? "source" : "target");
        Fixture f(source_inline ? std::string(target_config) : inline_target);
        if (source_inline) {
            // The constructor has already written the usual source configuration, so it is
            // overwritten and both documents are loaded again.
            write_file(f.source_root / config_file_name, inline_source);
            f.load();
        }
        auto const source_before = tree_picture(f.source_root);
        auto const target_before = tree_picture(f.target_root);
        EXPECT_EQ(caught([&] { transfer_game(f.source, 0, f.target, {}, {}); }).code, "EDIT_INLINE");
        EXPECT_EQ(tree_picture(f.source_root), source_before);
        EXPECT_EQ(tree_picture(f.target_root), target_before);
    }
}

TEST(PlanGameTransfer, EveryFolderNameTaken) {
    // The target records a file below each of the 9999 candidate names.
    std::string text = target_config;
    // The first candidate has no number and the rest run from (2) to (9999). MARIO and mario
    // differ in case from the wanted games/Mario, so the test also needs names to be compared
    // without regard to case.
    for (int n = 1; n <= 9999; ++n) {
        std::string const folder = n == 1 ? "games/MARIO" : "games/mario (" + std::to_string(n) + ")";
        text += "[[games]]\nname = \"Y\"\nfile = \"" + folder + "/x.nes\"\n";
    }
    // None of these files or folders are created; the configuration alone takes the names.
    Fixture f(text);
    Error const failure = caught([&] { (void)plan_game_transfer(f.source, 0, f.target); });
    EXPECT_EQ(failure.code, "IMPORT_COLLISION");
    EXPECT_STREQ(failure.what(), "同名游戏目录过多，请调整游戏名称");

    // With one name free, that one is taken.
    std::string const freed = "file = \"games/mario (7777)/x.nes\"";
    // The closing parenthesis and the file name make the searched text unique. Moving this record
    // elsewhere frees number 7777 alone.
    text.replace(text.find(freed), freed.size(), "file = \"elsewhere/x.nes\"");
    Fixture g(text);
    // The search has to pass 7776 taken names to get here. The folder is spelled after the moved
    // game, Mario, and not after the lower-case records around it.
    EXPECT_EQ(plan_game_transfer(g.source, 0, g.target).folder, "games/Mario (7777)");
}

TEST(PlanGameTransfer, SamePlanOnPlaceholderFiles) {
    Fixture f;
    TempDir mirror;
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(f.source_root)) {
        // The mirror keeps the relative layout, so the same recorded paths resolve in it.
        fs::path const place = mirror.path() / entry.path().lexically_relative(f.source_root);
        if (entry.is_directory()) {
            fs::create_directories(place);
        } else {
            // The configuration and the cue sheets keep their bytes because planning reads them to
            // learn which files belong to a game. Everything else becomes an empty file.
            bool const kept = entry.path().filename() == config_file_name || entry.path().extension() == ".cue";
            write_file(place, kept ? read_file(entry.path()) : std::string());
        }
    }
    TransferPlan const real = plan_game_transfer(f.source, 0, f.target);
    // Only the source is swapped for the mirror; the target is the same document in both calls, so
    // a difference could come only from the emptied files.
    TransferPlan const placeholders = plan_game_transfer(load_platform(mirror.path()), 0, f.target);
    EXPECT_EQ(placeholders.files, real.files);
    EXPECT_EQ(placeholders.folder, real.folder);
    // The planned target configuration must agree too, which shows that no size or content of a
    // payload file enters the record.
    EXPECT_EQ(placeholders.target.text, real.target.text);
}

} // namespace
} // namespace vorn
