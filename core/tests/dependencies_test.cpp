/*
 * Checks how disc lists (CUE, GDI, M3U) are parsed and how the files they name are gathered. The
 * first test feeds text straight to read_disc_list and needs no files. The CollectDependencies
 * tests build small trees in a temporary folder and compare the exact order of the result, or the
 * error code, for nesting, repeats, cycles, limits, missing files and links. The last test goes
 * through a whole configuration and adds the cover and media files of a game.
 */
#include "core/dependencies.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;
using testing::write_file;
using List = std::vector<std::string>;

// One input text with its expected outcome. `references` applies to failing texts too: it lists
// what was reported before the error.
struct GrammarCase {
    DiscListKind kind;
    std::string text;
    List references;
    char const* error; // null: no error
};

TEST(ReadDiscList, FollowsTheGrammarOfEachKind) {
    using enum DiscListKind;
    // The texts sit on the edges of each grammar: keywords in mixed case, tabs, a byte order mark,
    // CRLF, a missing final newline, and numbers at and just past their limits. The GDI track
    // number 2147483647 and offset 9223372036854775807 pass, for instance, while one more in
    // either field is refused.
    std::vector<GrammarCase> const cases = {
        {cue,
         "REM x\nFILE \"Track 01.bin\" BINARY\n  TRACK 01 MODE1/2352\nfile track2.bin WAVE\n",
         {"Track 01.bin", "track2.bin"},
         nullptr},
        {cue, "FiLe\tt.bin\tBINARY", {"t.bin"}, nullptr},
        {cue, "FILE \"a \"b\" c\" BINARY", {"a "}, nullptr},
        {cue,
         "\xEF\xBB\xBF"
         "FILE a.bin BINARY\r\n",
         {"a.bin"},
         nullptr},
        {cue, "FILE\nFILES x.bin BINARY\nTRACK 01 AUDIO", {}, "CUE 未包含 FILE"},
        {cue, "", {}, "CUE 未包含 FILE"},
        {cue, "FILE a.bin BINARY\nFILE \"open.bin BINARY", {"a.bin"}, "CUE 文件名引号未闭合"},
        {cue, "FILE a.bin", {}, "CUE FILE 缺少类型"},
        {gdi, "", {}, nullptr},
        {gdi, "\n  \n", {}, nullptr},
        {gdi,
         "2\r\n1 0 4 2352 track01.bin 0\r\n2\t756\t0\t2352\t\"track \\\"02\\\\.raw\"\t-150\r\n",
         {"track01.bin", "track \"02\\.raw"},
         nullptr},
        {gdi, "1\n1 0 4 2352 a.bin 9223372036854775807", {"a.bin"}, nullptr},
        {gdi, "1\n-2147483648 2147483647 +4 2352 a.bin -9223372036854775808", {"a.bin"}, nullptr},
        {gdi, "0", {}, "GDI 轨道数无效"},
        {gdi, "100001", {}, "GDI 轨道数无效"},
        {gdi, "x3", {}, "GDI 轨道数无效"},
        {gdi, "99999999999999999999999", {}, "GDI 轨道数无效"},
        {gdi, "3 tracks", {}, "GDI 首行无效"},
        {gdi, "3\n1 0 4 2352 a.bin 0\n2 0 4 2352 b.bin 0", {"a.bin", "b.bin"}, "GDI 轨道数不匹配"},
        {gdi, "100000", {}, "GDI 轨道数不匹配"},
        {gdi, "1\n1 0 4 a.bin 0", {}, "GDI 轨道记录无效"},
        {gdi, "1\n1 0 4 2352 \"a.bin 0", {}, "GDI 轨道记录无效"},
        {gdi, "1\n1 0 4 2352 a.bin", {}, "GDI 轨道记录无效"},
        {gdi, "1\n2147483648 0 4 2352 a.bin 0", {}, "GDI 轨道记录无效"},
        {gdi, "1\n1 0 4 2352 a.bin 9223372036854775808", {}, "GDI 轨道记录无效"},
        {gdi, "1\n1 0 4 2352 a.bin 0 extra", {}, "GDI 轨道记录有多余内容"},
        {m3u, "#EXTM3U\n  Disc 1.cue  \r\n\n# comment\nDisc 2.cue", {"Disc 1.cue", "Disc 2.cue"}, nullptr},
    };
    for (auto const& c : cases) {
        List found;
        // References arrive one by one through the callback, so `found` keeps those delivered
        // before a throw. The CUE whose second line has an unclosed quote still yields a.bin, and
        // the GDI announcing 3 tracks yields both of its records before the count fails.
        Error e = caught([&] { read_disc_list(c.kind, c.text, [&](std::string const& r) { found.push_back(r); }); });
        EXPECT_EQ(found, c.references) << c.text;
        if (c.error == nullptr) {
            // caught gives back an Error with the code NO_ERROR when nothing was thrown.
            EXPECT_EQ(e.code, "NO_ERROR") << c.text << ": " << e.what();
        } else {
            EXPECT_EQ(e.code, "DEPENDENCY_SYNTAX") << c.text;
            EXPECT_STREQ(e.what(), c.error) << c.text;
        }
    }
    EXPECT_EQ(disc_list_kind("a.CUE"), DiscListKind::cue);
    EXPECT_EQ(disc_list_kind("a.Gdi"), DiscListKind::gdi);
    EXPECT_EQ(disc_list_kind("a.m3u"), DiscListKind::m3u);
    // The extension must match as a whole, though in either case, and a name consisting of nothing
    // but .cue is not a list.
    EXPECT_EQ(disc_list_kind("a.m3u8"), DiscListKind::none);
    EXPECT_EQ(disc_list_kind(".cue"), DiscListKind::none);
}

// The framework builds a new fixture for each test, so every test starts with its own folder;
// within one test the files pile up and later steps may rely on earlier ones.
class CollectDependencies : public ::testing::Test {
protected:
    List collect(std::string const& file, bool keep_missing = false, bool* missing = nullptr) {
        return collect_dependencies(dir.path(), file, keep_missing, missing);
    }
    // Uses the strict mode, in which a missing file is an error.
    Error failure(std::string const& file) {
        return caught([&] { collect(file); });
    }
    TempDir dir;
};

TEST_F(CollectDependencies, ListsEveryFileOnceListsAfterWhatTheyName) {
    write_file(dir / "plain.zip", "rom");
    EXPECT_EQ(collect("plain.zip"), List{"plain.zip"});

    write_file(dir / "games/Track 01.bin", "1");
    write_file(dir / "games/track2.bin", "2");
    // The last line repeats the first track in capitals: it must not be listed twice, and the
    // spelling met first is the one kept. The bare FILE line is skipped.
    write_file(dir / "games/a.cue", "FILE \"Track 01.bin\" BINARY\nfile track2.bin WAVE\nFILE\n"
                                    "FILE \"TRACK 01.BIN\" BINARY\n");
    // References are resolved against the folder of the list, not the root: ./c.bin becomes
    // games/c.bin and ../top.bin becomes top.bin.
    write_file(dir / "games/b.cue", "FILE ./c.bin BINARY\nFILE ../top.bin BINARY\n");
    write_file(dir / "games/c.bin", "c");
    write_file(dir / "top.bin", "t");
    write_file(dir / "all.m3u", "\xEF\xBB\xBF#EXTM3U\r\ngames/a.cue\r\ngames/b.cue\r\ngames/A.CUE\r\n");
    EXPECT_EQ(collect("games/a.cue"), (List{"games/Track 01.bin", "games/track2.bin", "games/a.cue"}));
    // A list comes after everything it names, so all.m3u is last. Its third entry, games/A.CUE,
    // adds nothing because games/a.cue is already finished.
    EXPECT_EQ(collect("all.m3u"), (List{"games/Track 01.bin", "games/track2.bin", "games/a.cue", "games/c.bin",
                                        "top.bin", "games/b.cue", "all.m3u"}));

    // Two lists naming the same third list are no cycle.
    write_file(dir / "d/x.m3u", "y.m3u\nz.m3u\n");
    write_file(dir / "d/y.m3u", "shared.m3u\n");
    write_file(dir / "d/z.m3u", "shared.m3u\n");
    write_file(dir / "d/shared.m3u", "../plain.zip\n");
    // shared.m3u is listed once, ahead of y.m3u, which reached it first; z.m3u then finds it done.
    EXPECT_EQ(collect("d/x.m3u"), (List{"plain.zip", "d/shared.m3u", "d/y.m3u", "d/z.m3u", "d/x.m3u"}));
    EXPECT_EQ(collect_dependencies_default(dir.path(), "d/y.m3u"), (List{"plain.zip", "d/shared.m3u", "d/y.m3u"}));
}

TEST_F(CollectDependencies, RefusesBadReferencesCyclesAndLimits) {
    // The list lies in the root itself, so one step up already leaves it.
    write_file(dir / "top.cue", "FILE ../up.bin BINARY\n");
    EXPECT_EQ(failure("top.cue").code, "PATH_OUTSIDE_ROOT");
    // A backslash, a leading slash and a drive prefix are each refused, and the message quotes the
    // reference as it was written.
    for (std::string const reference : {"a\\b.bin", "/abs.bin", "c:x.bin"}) {
        write_file(dir / "bad.m3u", reference + "\n");
        Error e = failure("bad.m3u");
        EXPECT_EQ(e.code, "PATH_INVALID") << reference;
        EXPECT_EQ(std::string(e.what()), "清单引用不是相对路径：" + reference);
    }
    write_file(dir / "empty.cue", "FILE \"\" BINARY\n");
    EXPECT_STREQ(failure("empty.cue").what(), "清单引用不是相对路径：");

    // The cycle is recognised although the reference differs from the file's name in case; the
    // message keeps the reference's spelling.
    write_file(dir / "self.m3u", "Self.M3U\n");
    Error self = failure("self.m3u");
    EXPECT_EQ(self.code, "DEPENDENCY_CYCLE");
    EXPECT_STREQ(self.what(), "清单循环引用：Self.M3U");
    write_file(dir / "p.m3u", "q.m3u\n");
    write_file(dir / "q.m3u", "p.m3u\n");
    EXPECT_EQ(failure("p.m3u").code, "DEPENDENCY_CYCLE");

    // 65 nested lists are one too many; 64 are fine.
    for (int i = 0; i < 66; ++i) {
        // Builds a chain in which list i names list i+1, from 0 up to 66, which names nothing.
        write_file(dir / ("deep/" + std::to_string(i) + ".m3u"), std::to_string(i + 1) + ".m3u\n");
    }
    write_file(dir / "deep/66.m3u", "#end\n");
    // Lists 2 to 66 make 65 files, 64 of them nested below the first; starting at list 1 adds one
    // more level and goes over the limit.
    EXPECT_EQ(collect("deep/2.m3u").size(), 65U);
    Error deep = failure("deep/1.m3u");
    EXPECT_EQ(deep.code, "DEPENDENCY_LIMIT");
    EXPECT_STREQ(deep.what(), "依赖嵌套过深或数量过多");

    // References are followed as they are read: a missing track comes out before a later syntax error.
#ifndef _WIN32
    // More than 100000 files finished: listed missing files count too. (Natively only: the 100000
    // path checks take half a minute under Wine.)
    std::string many;
    // Writes 100002 references, none of which exist, so keep_missing is needed to get as far as
    // the limit.
    for (int i = 0; i <= 100001; ++i) {
        many += "m/" + std::to_string(i) + ".bin\n";
    }
    write_file(dir / "many.m3u", many);
    EXPECT_EQ(caught([&] { collect("many.m3u", true); }).code, "DEPENDENCY_LIMIT");
    // Cuts the text before entry 100000, leaving entries 0 to 99999. These 100000 files and the
    // list itself make 100001 results, which is still accepted.
    many.resize(many.find("m/100000.bin"));
    write_file(dir / "many.m3u", many);
    EXPECT_EQ(collect("many.m3u", true).size(), 100001U);
#endif

    // The first line announces two tracks but only one record follows. That mismatch can only
    // surface once a.bin exists.
    write_file(dir / "syntax.gdi", "2\n1 0 4 2352 a.bin 0\n");
    EXPECT_EQ(failure("syntax.gdi").code, "FILE_MISSING");
    write_file(dir / "a.bin", "a");
    EXPECT_EQ(failure("syntax.gdi").code, "DEPENDENCY_SYNTAX");
    // The byte E9 opens a three-byte UTF-8 sequence, but a dot follows, so the text is not valid
    // UTF-8.
    write_file(dir / "latin1.m3u", "caf\xE9.bin\n");
    EXPECT_EQ(failure("latin1.m3u").code, "UTF8");
}

TEST_F(CollectDependencies, MissingFilesFailOrAreKept) {
    // One reference of each sort: a file that exists, a missing list and a missing plain file.
    write_file(dir / "games/list.m3u", "here.bin\nmissing.cue\ngone.bin\n");
    write_file(dir / "games/here.bin", "h");
    Error e = failure("games/list.m3u");
    EXPECT_EQ(e.code, "FILE_MISSING");
    bool missing_list = false;
    // Missing files keep their place in the order. missing.cue is listed although its own
    // references cannot be known, which is what the flag tells the caller.
    EXPECT_EQ(collect("games/list.m3u", true, &missing_list),
              (List{"games/here.bin", "games/missing.cue", "games/gone.bin", "games/list.m3u"}));
    EXPECT_TRUE(missing_list);
    // Only a missing list sets the flag; it is never reset; no flag may be given at all.
    write_file(dir / "games/list.m3u", "gone.bin\n");
    // The flag is still true from the call before, so this shows that a call without a missing
    // list leaves it alone; `untouched` below shows that such a call does not set it either.
    EXPECT_EQ(collect("games/list.m3u", true, &missing_list).size(), 2U);
    EXPECT_TRUE(missing_list);
    bool untouched = false;
    EXPECT_EQ(collect("games/list.m3u", true, &untouched).size(), 2U);
    EXPECT_FALSE(untouched);
    EXPECT_EQ(collect("games/list.m3u", true, nullptr).size(), 2U);
    // A folder is something: it must then be a file.
    fs::create_directories(dir / "games/folder.bin");
    // keep_missing excuses only paths where nothing exists, so a folder in a file's place fails
    // even with it.
    EXPECT_EQ(caught([&] { collect("games/folder.bin", true); }).code, "FILE_MISSING");
}

TEST_F(CollectDependencies, RefusesLinks) {
    write_file(dir / "real/track.bin", "t");
    std::error_code error;
    // The error_code overload reports a refusal instead of throwing, so the test can be skipped
    // where links are not permitted.
    fs::create_directory_symlink(dir / "real", dir / "linked", error);
    if (error) {
        GTEST_SKIP() << "this system cannot create links here";
    }
    write_file(dir / "game.cue", "FILE linked/track.bin BINARY\n");
    EXPECT_EQ(failure("game.cue").code, "PATH_LINK");
    // The track can be reached through the link and so is not missing; keep_missing does not relax
    // the refusal.
    EXPECT_EQ(caught([&] { collect("game.cue", true); }).code, "PATH_LINK");
}

TEST(GameFiles, HoldsDependenciesAndMedia) {
    TempDir dir;
    write_file(dir / "g.cue", "FILE g.bin BINARY\n");
    write_file(dir / "g.bin", "b");
    // Not mentioned in the configuration below, yet expected in the result; its folder bears the
    // game's name, G.
    write_file(dir / "media/G/video.mp4", "v");
    Document d;
    d.root = dir.path();
    d.text = "platform = \"P\"\n[[games]]\nname = \"G\"\nfile = \"g.cue\"\ncover = \"covers/g.png\"\n";
    d.table = parse_config_text(d.text);
    validate_config(d.table);
    // The cover has not been written yet: strict mode fails on it, while the next call keeps it in
    // the set as a missing file.
    EXPECT_EQ(caught([&] { game_files(d, 0, false, nullptr); }).code, "FILE_MISSING");
    EXPECT_EQ(game_files(d, 0, true, nullptr),
              (std::set<std::string>{"covers/g.png", "g.bin", "g.cue", "media/G/video.mp4"}));
    write_file(dir / "covers/g.png", "c");
    EXPECT_EQ(game_files(d, 0, false, nullptr),
              (std::set<std::string>{"covers/g.png", "g.bin", "g.cue", "media/G/video.mp4"}));
    // There is a single game, so index 1 is past the end and raises the standard exception, not a
    // coded Error.
    EXPECT_THROW(game_files(d, 1, false, nullptr), std::out_of_range);
}

} // namespace
} // namespace vorn
