/*
 * Checks the rules a package-relative path must meet before it touches the disk, and how such
 * paths turn into comparison keys, names fit for Windows and real locations. Many tests run a
 * table of inputs through one function and compare the result, or the code and text of the error
 * that `caught` hands back; the code NO_ERROR with an empty text means nothing was thrown. The
 * ResolveInRoot tests work on real folders, built afresh for each test, with a second folder
 * serving as the target of links that lead outside. The DiskSpelling tests hand over a set of
 * caches and look at both the answer and what the call left behind in them. Tests that need links
 * skip themselves where the system will not create them.
 */
#include "core/paths.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "core/error.hpp"
#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;
using testing::write_file;

// The table also fixes which error wins when several apply. Blank input is reported before control
// characters, so " \t\r\n" asks for a relative path, and a leading "//" counts as absolute before
// it counts as an empty segment. After that segments are judged from left to right: "a/./../b"
// fails on "." as PATH_INVALID, while "a/../b//c" fails on ".." as PATH_OUTSIDE_ROOT.
TEST(CheckPackagePath, RefusesByTheRules) {
    struct Case {
        // A std::string because one row holds a NUL byte. With its length of 3 given, "a\0b" keeps
        // all its bytes; through a char pointer the row would end after the first letter and test
        // something else.
        std::string path;
        char const* code;
        char const* message;
    };
    std::vector<Case> const cases = {
        {"roms/a.zip", "NO_ERROR", ""},
        {"...", "NO_ERROR", ""},
        {". a/ b .zip", "NO_ERROR", ""},
        {" a.zip ", "NO_ERROR", ""},
        {"a.zip.", "NO_ERROR", ""},
        {"游戏/封面.png", "NO_ERROR", ""},
        {"/a.zip", "PATH_INVALID", "需要包内相对路径：/a.zip"},
        {"C:/a.zip", "PATH_INVALID", "需要包内相对路径：C:/a.zip"},
        {"a:b", "PATH_INVALID", "需要包内相对路径：a:b"},
        {"roms\\a.zip", "PATH_INVALID", "需要包内相对路径：roms\\a.zip"},
        {"\\\\server\\share\\a.zip", "PATH_INVALID", "需要包内相对路径：\\\\server\\share\\a.zip"},
        {"//server/share/a.zip", "PATH_INVALID", "需要包内相对路径：//server/share/a.zip"},
        {"   ", "PATH_INVALID", "需要包内相对路径：   "},
        {" \t\r\n", "PATH_INVALID", "需要包内相对路径： \t\r\n"},
        {"", "PATH_INVALID", "需要包内相对路径："},
        {"a\tb", "PATH_INVALID", "路径包含控制字符"},
        {"a\x7f", "PATH_INVALID", "路径包含控制字符"},
        {std::string("a\0b", 3), "PATH_INVALID", "路径包含控制字符"},
        {"roms/", "PATH_INVALID", "路径末尾不能是 /"},
        {"roms//a.zip", "PATH_INVALID", "路径包含空段或 ."},
        {"./a.zip", "PATH_INVALID", "路径包含空段或 ."},
        {"roms/./a.zip", "PATH_INVALID", "路径包含空段或 ."},
        {"roms/.", "PATH_INVALID", "路径包含空段或 ."},
        {"../a.zip", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
        {"roms/../../a.zip", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
        {"a/..", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
        {"a/./../b", "PATH_INVALID", "路径包含空段或 ."},
        {"a/../b//c", "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
    };
    for (auto const& c : cases) {
        Error e = caught([&] { check_package_path(c.path); });
        EXPECT_EQ(e.code, c.code) << c.path;
        EXPECT_EQ(std::string(e.what()), c.message) << c.path;
    }
}

// Blanks inside the text stay. The ideographic space, vertical tab and form feed stay even at the
// ends, so a general "is space" function could not stand in for the four-character set.
TEST(TrimSpace, OnlyTheFourBlanks) {
    EXPECT_EQ(trim_space(" \t\r\nabc d\n\r\t "), "abc d");
    EXPECT_EQ(trim_space(" \t "), "");
    EXPECT_EQ(trim_space(""), "");
    EXPECT_EQ(trim_space("\u3000a\u3000"), "\u3000a\u3000");
    EXPECT_EQ(trim_space("\va\f"), "\va\f");
}

// A key is for comparing, not for opening files: it folds case beyond ASCII, turns backslashes
// into slashes and cuts each segment's tail. "Roms. /A.zip" loses the blank and then the dot of
// its first segment and becomes "roms/a.zip". Leading blanks are kept because they do make a
// different name. Nothing is refused here, so "..." ends up as an empty key.
TEST(PathKey, OneKeyForEverySpellingOfOneFile) {
    struct Case {
        char const* path;
        char const* key;
    };
    Case const cases[] = {
        {"", ""},
        {"Roms/Game.ZIP", "roms/game.zip"},
        {"ÄÖÜ/Éa.zip", "äöü/éa.zip"},
        {"ΓΑΜΕ/ДОМ.bin", "γαμε/дом.bin"},
        {"游戏/ROM.gba", "游戏/rom.gba"},
        // Windows drops the trailing dots and blanks of each segment.
        {"a.zip.", "a.zip"},
        {"a.zip . .", "a.zip"},
        {"Roms. /A.zip", "roms/a.zip"},
        {" lead/ .x", " lead/ .x"},
        {"...", ""},
        {"a\\B", "a/b"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(path_key(c.path), c.key) << c.path;
    }
    EXPECT_EQ(path_key("Roms/Game.ZIP"), path_key("roms/game.zip"));
    EXPECT_EQ(path_key("media/Ä/cover.png"), path_key("MEDIA/ä/COVER.PNG"));
    EXPECT_NE(path_key("a.zip"), path_key("a_zip"));
    // A NUL byte does not end the key: three bytes go in, three come out, and the B after the NUL
    // is still folded.
    EXPECT_EQ(path_key(std::string("a\0B", 3)), std::string("a\0b", 3));
}

TEST(PathKey, IllFormedUtf8IsAConversionError) {
    // One sample for each way to break UTF-8: a byte that never occurs in it, an overlong form of
    // NUL, an encoded surrogate, and a three-byte character cut off after its first byte. None of
    // them may be silently replaced, or two different names could share a key.
    for (std::string bad : {"\xFF", "a\xC0\x80", "\xED\xA0\x80", "abc\xE4"}) {
        try {
            path_key(bad);
            ADD_FAILURE() << "no error";
        } catch (std::system_error const& e) {
            EXPECT_EQ(e.code(), std::errc::illegal_byte_sequence);
        }
    }
}

// Only the part before the first dot counts, without its trailing blanks and without regard to
// case: "nul.tar.gz" gives "nul" and "con .txt" gives "con". The digit must be 1 to 9 and stand
// alone, which lets com0 and com10 through, and a leading blank or a full-width digit makes an
// ordinary name.
TEST(DeviceNames, WhateverTheExtensionOrCase) {
    for (char const* name : {"con", "CON", "Prn", "aux", "nul", "NUL.txt", "nul.tar.gz", "com1", "COM9.bin", "lpt1",
                             "Lpt9", "con .txt", "aux  "}) {
        EXPECT_TRUE(is_device_name(name)) << name;
    }
    for (char const* name : {"", "co", "cons", "com0", "com10", "lpt", "xnul", "nul_", "_con", " con", "com１"}) {
        EXPECT_FALSE(is_device_name(name)) << name;
    }
}

// One rule for every name that must stay usable on Windows: the handheld's names and the files a
// package or any other import brings into a platform.
TEST(WindowsFileNames, RefusedByTheOneRule) {
    struct Case {
        char const* path;
        bool holds; // whether Windows can hold every segment
    };
    for (Case const& c : {
             Case{"a.nes", true},
             Case{"games/Game (Disc 1).cue", true},
             Case{".hidden", true},
             Case{"a..b.nes", true},
             Case{" lead.nes", true},
             Case{"游戏/封面.png", true},
             Case{"COM10.bin", true},
             Case{"console/con1.txt", true},
             Case{"a.nes.", false},
             Case{"a.nes ", false},
             Case{"e|f.nes", false},
             Case{"g\"h.nes", false},
             Case{"i?j.nes", false},
             Case{"k*l.nes", false},
             Case{"m<n.nes", false},
             Case{"o>p.nes", false},
             Case{"q:r.nes", false},
             Case{"s\\t.nes", false},
             Case{"u\x01v.nes", false},
             Case{"w\x1fx.nes", false},
             Case{"dir./a.nes", false},
             Case{"dir /a.nes", false},
             Case{"games/a|b/c.nes", false},
             Case{"media/x/cover.", false},
             Case{"nul.tar.gz", false},
             Case{"games/aux/a.nes", false},
             Case{"Lpt9", false},
         }) {
        SCOPED_TRACE(c.path);
        std::string const path = c.path;
        // is_windows_file_name judges one segment, so it is asked only where there is no slash. A
        // backslash does not split a path here: "s\t.nes" written with one is a single name that
        // holds a refused character.
        bool const single = path.find('/') == std::string::npos;
        if (single) {
            EXPECT_EQ(is_windows_file_name(path), c.holds);
        }
        Error const error = caught([&] { check_windows_file_names(path); });
        if (c.holds) {
            EXPECT_EQ(error.code, "NO_ERROR");
        } else {
            EXPECT_EQ(error.code, "PATH_INVALID");
            EXPECT_EQ(std::string(error.what()), "Windows 无法保存这个文件名：" + path);
        }
    }
    // These two are checked apart from the table, because the single-name test above never sees a
    // slash and the table has no empty row. A name must have at least one character and no
    // separator.
    EXPECT_FALSE(is_windows_file_name(""));
    EXPECT_FALSE(is_windows_file_name("a/b"));
}

// `dir` is the root under test and `elsewhere` an unrelated folder that links can point to. Both
// are members, so each test starts with new folders and may change them freely.
class ResolveInRoot : public ::testing::Test {
protected:
    // Gives the tests a regular file and an existing folder. The folder serves to show that
    // something which exists but is not a file still counts as missing when a file is required.
    void SetUp() override {
        write_file(dir / "roms/a.zip", "a");
        fs::create_directories(dir / "empty");
    }
    fs::path const& outside() const { return elsewhere.path(); }

    // Creates a link at `link` to `target`, or skips the test where this system cannot.
    bool link(fs::path const& target, fs::path const& link, bool directory) {
        // With an error code the call does not throw, so a system that refuses links yields false
        // and the calling test decides what to do about it.
        std::error_code error;
        // Windows stores whether a link stands for a folder or a file, so the caller has to say
        // which; on POSIX systems both calls make the same kind of link.
        if (directory) {
            fs::create_directory_symlink(target, link, error);
        } else {
            fs::create_symlink(target, link, error);
        }
        return !error;
    }

    TempDir dir;
    TempDir elsewhere;
};

// The last argument says whether a regular file must be there. With false the result is just a
// location: neither the file nor its folders need exist, and even a path below a file,
// "roms/a.zip/below", is answered.
TEST_F(ResolveInRoot, FindsFilesAndWouldBeLocations) {
    EXPECT_EQ(resolve_in_root(dir.path(), "roms/a.zip", true), dir / "roms/a.zip");
    EXPECT_EQ(resolve_in_root(dir.path(), "roms/new.zip", false), dir / "roms/new.zip");
    EXPECT_EQ(resolve_in_root(dir.path(), "none/deeper/x", false), dir / "none/deeper/x");
    EXPECT_EQ(resolve_in_root(dir.path(), "roms/a.zip/below", false), dir / "roms/a.zip/below");
    // The root is made canonical first.
    EXPECT_EQ(resolve_in_root(dir / "roms/..", "roms/a.zip", true), dir / "roms/a.zip");

    Error missing = caught([&] { resolve_in_root(dir.path(), "roms/none.zip", true); });
    EXPECT_EQ(missing.code, "FILE_MISSING");
    EXPECT_EQ(std::string(missing.what()), "文件缺失：roms/none.zip");
    // "empty" exists but is a folder, so it is reported just like a file that is absent.
    EXPECT_EQ(caught([&] { resolve_in_root(dir.path(), "empty", true); }).code, "FILE_MISSING");
    EXPECT_EQ(caught([&] { resolve_in_root(dir.path(), "../x", false); }).code, "PATH_OUTSIDE_ROOT");
    EXPECT_EQ(caught([&] { resolve_in_root(dir.path(), "/etc/passwd", false); }).code, "PATH_INVALID");
    // The root itself must exist even when the target need not, since it is made canonical. That
    // failure comes from the file system library and is not turned into an Error.
    EXPECT_THROW(resolve_in_root(dir / "no-such-root", "a.zip", false), fs::filesystem_error);
}

// What the link checks tell of the result is what the file system says of it (POSIX), or nothing
// (Windows, where callers ask the status themselves); either way the location is the same.
TEST_F(ResolveInRoot, TellsWhatItsLinkChecksSaw) {
    fs::create_directories(dir / "roms/sub");
    // Folds success and failure into one string, so the two overloads can be compared in a single
    // check whichever way they end. Only the error's code goes in, not its text.
    auto const outcome = [](auto&& resolve) -> std::string {
        try {
            return "ok:" + generic_utf8(resolve());
        } catch (Error const& e) {
            return "error:" + e.code;
        }
    };
    for (char const* path : {"roms/a.zip", "roms", "roms/sub", "roms/new.zip", "none/deeper/x", "roms/a.zip/below"}) {
        for (bool const require_file : {false, true}) {
            // Starts with a value that neither platform expects below, so an overload that forgot
            // to set it would be noticed.
            fs::file_type type = fs::file_type::unknown;
            std::string const plain = outcome([&] { return resolve_in_root(dir.path(), path, require_file); });
            std::string const told = outcome([&] { return resolve_in_root(dir.path(), path, require_file, type); });
            EXPECT_EQ(told, plain) << path;
            // After an error there is no location whose type could be compared.
            if (plain.starts_with("error:")) {
                continue;
            }
#ifdef _WIN32
            EXPECT_EQ(type, fs::file_type::none) << path;
#else
            std::error_code ignored;
            // symlink_status looks at the entry itself and does not follow it. For "roms/new.zip"
            // nothing is there and both sides say not_found; the error code is dropped because
            // only the type matters.
            EXPECT_EQ(type, fs::symlink_status(resolve_in_root(dir.path(), path, false), ignored).type()) << path;
#endif
        }
    }
}

// The first, a middle or the last segment is enough to refuse the path, on every system and not
// just on Windows, so a package behaves the same wherever it is opened. The message repeats the
// whole path and not just the offending segment.
TEST_F(ResolveInRoot, RefusesWindowsDeviceNamesInAnySegment) {
    for (char const* path : {"con", "roms/NUL.zip", "aux/a.zip", "roms/com1.bin", "LPT9.tar.gz/x", "prn .txt"}) {
        Error e = caught([&] { resolve_in_root(dir.path(), path, false); });
        EXPECT_EQ(e.code, "PATH_INVALID") << path;
        EXPECT_EQ(std::string(e.what()), std::string("路径包含 Windows 保留名称：") + path);
    }
    EXPECT_NO_THROW(resolve_in_root(dir.path(), "roms/com10.bin", false));
    EXPECT_NO_THROW(resolve_in_root(dir.path(), "roms/console.zip", false));
}

// A package path of exactly `units` UTF-16 units, in segments of at most 250.
std::string path_of_units(std::size_t units) {
    // For 600 units the loop adds two segments of 251 characters with their slashes, 502 in all,
    // and the last line adds 98 more. The comparison is strict, so at least one character is left
    // for the end and the path never closes with a slash, which would be refused for another
    // reason. All characters are ASCII, so bytes and UTF-16 units agree.
    std::string path;
    while (path.size() + 251 < units) {
        path += std::string(250, 'p') + "/";
    }
    return path + std::string(units - path.size(), 'p');
}

TEST_F(ResolveInRoot, RefusesNamesAndPathsTooLongForWindowsWithoutRepeatingThem) {
    // Built to tell the units apart: 128 characters make 256 UTF-16 units, one more than the 255 a
    // name may have. A limit that counted characters would let this name pass.
    std::string emoji;
    for (int i = 0; i < 128; ++i) {
        emoji += "\xF0\x9F\x98\x80"; // two UTF-16 units each
    }
    // The longest path Windows opens is 32767 units: the root, a separator and the package path.
    std::size_t const room = 32767 - 1 - generic_utf8(fs::canonical(dir.path())).size();
    struct Case {
        std::string path;
        bool refused;
    } const cases[] = {
        {"roms/" + std::string(255, 'a'), false},
        {"roms/" + std::string(256, 'a') + "/x.zip", true},
        {"roms/" + emoji, true},
        {std::string(1048576, 'm') + ".nes", true},
        {path_of_units(room), false}, // nothing on the way exists
        {path_of_units(room + 1), true},
    };
    for (Case const& c : cases) {
        // Prints the length instead of the path, since one row is longer than a million
        // characters.
        SCOPED_TRACE(std::to_string(c.path.size()) + " bytes");
        Error const e = caught([&] { resolve_in_root(dir.path(), c.path, false); });
        if (!c.refused) {
            EXPECT_EQ(e.code, "NO_ERROR") << e.what();
            continue;
        }
        EXPECT_EQ(e.code, "PATH_INVALID");
        EXPECT_EQ(std::string(e.what()), "路径或其中的名称过长");
    }
}

// A link is refused wherever it leads: back inside the root, outside, to a file or to nothing. It
// is refused as the last component and also on the way to something deeper, and whether or not a
// file is required.
TEST_F(ResolveInRoot, RefusesALinkAtEveryComponent) {
    if (!link(dir / "roms", dir / "inside-link", true) || !link(outside(), dir / "roms/out", true) ||
        !link(dir / "roms/a.zip", dir / "roms/file-link.zip", false)) {
        GTEST_SKIP() << "links cannot be created here";
    }
    // The target does not exist, yet the link can be created. Following it would find nothing and
    // look like a free location, so the refusal has to come from looking at the link itself.
    link(dir / "nowhere", dir / "roms/dangling", false);
    struct Case {
        char const* path;
        bool require_file;
    };
    Case const cases[] = {
        {"inside-link", false},       {"inside-link/a.zip", true}, // pointing back inside
        {"roms/out", false},          {"roms/out/x.zip", false},   // pointing outside
        {"roms/file-link.zip", true}, {"roms/file-link.zip", false},
        {"roms/dangling", false},     {"roms/dangling/deeper", false},
    };
    for (auto const& c : cases) {
        Error e = caught([&] { resolve_in_root(dir.path(), c.path, c.require_file); });
        EXPECT_EQ(e.code, "PATH_LINK") << c.path;
        EXPECT_EQ(std::string(e.what()), std::string("不支持链接：") + c.path);
    }
}

// Links are refused only below the root. The root is chosen by the user's setup and may be reached
// through a link, so the result is expressed in terms of the real folder.
TEST_F(ResolveInRoot, ALinkedRootIsResolvedNotRefused) {
    if (!link(dir.path(), outside() / "root-link", true)) {
        GTEST_SKIP() << "links cannot be created here";
    }
    EXPECT_EQ(resolve_in_root(outside() / "root-link", "roms/a.zip", true), dir / "roms/a.zip");
}

TEST_F(ResolveInRoot, AScopeMakesEachRootCanonicalOnce) {
    // This file exists only in the second folder, so finding it at the end proves that the root
    // was really looked up again.
    write_file(outside() / "roms/b.zip", "b");
    fs::path const root = outside() / "root-link";
    if (!link(dir.path(), root, true)) {
        GTEST_SKIP() << "links cannot be created here";
    }
    {
        // While a scope lives, the first canonical form found for a root is reused. Retargeting
        // the link below is how the test makes that visible: a fresh lookup would lead to the
        // other folder.
        CanonicalRootScope const scope;
        EXPECT_EQ(resolve_in_root(root, "roms/a.zip", true), dir / "roms/a.zip");
        // The root's link now points elsewhere: inside the scope (and a scope opened within it)
        // the first answer stands.
        fs::remove(root);
        ASSERT_TRUE(link(outside(), root, true));
        {
            CanonicalRootScope const inner;
            EXPECT_EQ(resolve_in_root(root, "roms/a.zip", true), dir / "roms/a.zip");
        }
        // The inner scope has ended but the outer one has not, so the remembered answer must have
        // outlived it.
        EXPECT_EQ(canonical_root(root), dir.path());
        // There is no a.zip directly in either folder. Within a scope the name is joined to the
        // remembered folder without asking whether the file exists.
        EXPECT_EQ(canonical_file(root / "a.zip"), dir / "a.zip"); // the folder's answer, the name joined
    }
    // Once the outermost scope has ended, every root is asked again.
    EXPECT_EQ(resolve_in_root(root, "roms/b.zip", true), fs::canonical(outside()) / "roms/b.zip");
    EXPECT_EQ(canonical_file(root / "roms/b.zip"), fs::canonical(outside() / "roms/b.zip"));
}

// Paths are compared component by component and the disk is never asked. That is why "gamesx" is
// not within "games" although its text begins the same way, and why a folder counts as within
// itself.
TEST(IsWithin, Lexically) {
    fs::path const base = fs::temp_directory_path() / "games";
    EXPECT_TRUE(is_within(base, base));
    EXPECT_TRUE(is_within(base / "gba", base));
    EXPECT_TRUE(is_within(base / "gba" / "x", base));
    EXPECT_FALSE(is_within(base.parent_path(), base));
    EXPECT_FALSE(is_within(base.parent_path() / "gamesx", base));
    EXPECT_FALSE(is_within(base / ".." / "x", base)); // not resolved, and ".." leads out
    EXPECT_FALSE(is_within(utf8_path("relative/x"), base));
    EXPECT_TRUE(is_within(utf8_path("a/b"), utf8_path("a")));
#ifdef _WIN32
    EXPECT_FALSE(is_within(utf8_path("D:\\x"), utf8_path("C:\\x")));
    EXPECT_TRUE(is_within(utf8_path("C:\\games\\gba"), utf8_path("C:\\games")));
    EXPECT_FALSE(is_within(utf8_path("C:\\ab"), utf8_path("C:\\a")));
#endif
}

// The order of the steps shows in the results. Refused characters become underscores, dots and
// blanks at the end go, an empty rest gets the fallback name, and a device name gets an underscore
// in front. So "con." first becomes "con" and only then "_con".
TEST(SafeFileName, ByTheRule) {
    std::string const three_byte = "游"; // 3 bytes
    std::string seventy;
    for (int i = 0; i < 70; ++i) {
        seventy += three_byte;
    }
    struct Case {
        std::string in;
        std::string out;
    };
    // The limit is 180 bytes and a character is never split. Seventy three-byte characters are 210
    // bytes and are cut to 60 characters, exactly 180. With an "a" in front, 59 characters end at
    // byte 178 and a sixtieth would end at 181, so the cut falls at 178. The underscore for a
    // device name is added after the cut: "nul." keeps 176 of its x's to make 180 bytes, and the
    // result has 181.
    std::vector<Case> const cases = {
        {"a:b?", "a_b_"},
        {"<>:\"/\\|?*", "_________"},
        {"a\tb\x7f", "a_b_"},
        {"...", "未命名游戏"},
        {"   ", "未命名游戏"},
        {"", "未命名游戏"},
        {"game. ", "game"},
        {" .lead", " .lead"},
        {"nul", "_nul"},
        {"NUL.tar.gz", "_NUL.tar.gz"},
        {"Com3", "_Com3"},
        {"lpt9", "_lpt9"},
        {"con.", "_con"},
        {"com0", "com0"},
        {"com10", "com10"},
        {"塞尔达传说", "塞尔达传说"},
        {seventy, seventy.substr(0, 180)},
        {"a" + seventy, "a" + seventy.substr(0, 177)},
        {std::string(181, 'x'), std::string(180, 'x')},
        {std::string(179, 'x') + "..", std::string(179, 'x')},
        {"nul." + std::string(200, 'x'), "_nul." + std::string(176, 'x')},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
    }
}

// The caches of an import plan, as `disk_spelling` sees them.
struct Plan {
    // The type is defined only here, so `disk_spelling` has to find the members by name in
    // whatever type it is given; renaming one breaks the call.
    explicit Plan(fs::path folder, std::atomic<bool> const* flag = nullptr) : root(std::move(folder)), cancel(flag) {}

    fs::path root;
    // Null means the work cannot be cancelled.
    std::atomic<bool> const* cancel = nullptr;
    // Maps the path_key of a package path to the spelling to use for it.
    std::map<std::string, std::string> spellings;
    // Holds real folder paths, not package paths.
    std::set<fs::path> listed_folders;
};

// The path is settled one segment at a time. For "roms/game.ZIP" the root's listing turns "roms"
// into "ROMS", and the listing of that folder turns the rest into "Game.zip". A segment with no
// match keeps the spelling it was asked with, as does everything below it.
TEST(DiskSpelling, TakesTheSpellingFoundOnDisk) {
    TempDir dir;
    write_file(dir / "ROMS/Game.zip", "g");
    fs::create_directories(dir / "Media");
    Plan plan{dir.path()};
    EXPECT_EQ(disk_spelling(plan, "roms/x.zip"), "ROMS/x.zip");
    EXPECT_EQ(disk_spelling(plan, "roms/game.ZIP"), "ROMS/Game.zip");
    EXPECT_EQ(disk_spelling(plan, "Roms/Game.zip."), "ROMS/Game.zip");
    EXPECT_EQ(disk_spelling(plan, "new/Sub/x"), "new/Sub/x");
    EXPECT_EQ(disk_spelling(plan, "media/a/cover.png"), "Media/a/cover.png");
    // Each folder is listed once; a folder that does not exist is remembered as listed too.
    EXPECT_EQ(plan.listed_folders, (std::set<fs::path>{dir.path(), dir / "ROMS", dir / "new", dir / "new/Sub",
                                                       dir / "Media", dir / "Media/a"}));
    write_file(dir / "ROMS/later.zip", "l");
    // The folder was listed before this file appeared and is not listed again, so the file is not
    // noticed and the name stays as it was asked.
    EXPECT_EQ(disk_spelling(plan, "roms/LATER.zip"), "ROMS/LATER.zip");
}

// The disk says "media", but the plan has already settled on "Media", and all files of one import
// must agree. "Media/X" shows that a planned folder counts even when it is not on the disk yet.
TEST(DiskSpelling, AnEarlierPlannedSpellingWins) {
    TempDir dir;
    fs::create_directories(dir / "media");
    Plan plan{dir.path()};
    plan.spellings[path_key("Media")] = "Media";
    plan.spellings[path_key("Media/X")] = "Media/X";
    EXPECT_EQ(disk_spelling(plan, "media/x/cover.png"), "Media/X/cover.png");
}

TEST(DiskSpelling, CancelledBeforeTheFirstListing) {
    TempDir dir;
    std::atomic<bool> cancel{true};
    Plan plan{dir.path(), &cancel};
    EXPECT_EQ(caught([&] { disk_spelling(plan, "a/b"); }).code, "CANCELLED");
    // The flag is looked at before a folder is read, so nothing may be remembered as listed.
    EXPECT_TRUE(plan.listed_folders.empty());
}

TEST(DiskSpelling, RefusesLinks) {
    TempDir dir;
    fs::create_directories(dir / "real");
    std::error_code error;
    fs::create_directory_symlink(dir / "real", dir / "Linked", error);
    if (error) {
        GTEST_SKIP() << "links cannot be created here";
    }
    Plan plan{dir.path()};
    // "linked" is matched to the entry "Linked" by key first, so another spelling does not get a
    // path past the link check.
    EXPECT_EQ(caught([&] { disk_spelling(plan, "linked/x.zip"); }).code, "PATH_LINK");
}

// The path itself comes first and its root, if it has one, last; a relative path ends with its
// first segment. A trailing slash adds no entry of its own.
TEST(PathAncestors, NearestFirst) {
    EXPECT_EQ(path_ancestors(utf8_path("a/b/c")),
              (std::vector<fs::path>{utf8_path("a/b/c"), utf8_path("a/b"), utf8_path("a")}));
    EXPECT_EQ(path_ancestors(utf8_path("a/b/")), (std::vector<fs::path>{utf8_path("a/b"), utf8_path("a")}));
#ifdef _WIN32
    EXPECT_EQ(path_ancestors(utf8_path("C:\\Games\\gba")),
              (std::vector<fs::path>{utf8_path("C:\\Games\\gba"), utf8_path("C:\\Games"), utf8_path("C:\\")}));
    EXPECT_EQ(path_ancestors(utf8_path("C:\\")), (std::vector<fs::path>{utf8_path("C:\\")}));
    EXPECT_EQ(path_ancestors(utf8_path("\\\\server\\share\\games\\gba")),
              (std::vector<fs::path>{utf8_path("\\\\server\\share\\games\\gba"), utf8_path("\\\\server\\share\\games"),
                                     utf8_path("\\\\server\\share")}));
    auto long_form = path_ancestors(utf8_path("\\\\?\\UNC\\srv\\share\\a"));
    // Stops here on a wrong count, because back() must not be called on an empty list. The share
    // is the root of such a path, so its server is not an ancestor.
    ASSERT_EQ(long_form.size(), 2U);
    EXPECT_EQ(long_form.back(), utf8_path("\\\\?\\UNC\\srv\\share"));
#else
    EXPECT_EQ(path_ancestors(utf8_path("/x/y")),
              (std::vector<fs::path>{utf8_path("/x/y"), utf8_path("/x"), utf8_path("/")}));
    EXPECT_EQ(path_ancestors(utf8_path("/")), (std::vector<fs::path>{utf8_path("/")}));
#endif
}

// The result is the front part of the input with its own slashes and case, up to the end of the
// share name. Server and share must both be there and not empty; anything else, including drive
// and device paths, gives an empty view.
TEST(UncShareRoot, ByTheRule) {
    struct Case {
        std::wstring_view in;
        std::wstring_view out;
    };
    Case const cases[] = {
        {L"\\\\server\\share\\dir", L"\\\\server\\share"},
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"//server/share/x", L"//server/share"},
        {L"\\/server/share\\x", L"\\/server/share"},
        {L"\\\\?\\UNC\\server\\share\\dir", L"\\\\?\\UNC\\server\\share"},
        {L"\\\\?\\unc\\server\\share", L"\\\\?\\unc\\server\\share"},
        {L"\\\\server", L""},
        {L"\\\\server\\", L""},
        {L"\\\\server\\\\share", L""},
        {L"\\\\\\share", L""},
        {L"\\\\.\\UNC\\server\\share", L""},
        {L"\\\\?\\C:\\dir", L""},
        {L"\\\\.\\C:\\dir", L""},
        {L"C:\\dir", L""},
        {L"\\dir", L""},
        {L"", L""},
    };
    for (auto const& c : cases) {
        // The samples are ASCII, so narrowing each wide character for the message loses nothing.
        EXPECT_TRUE(unc_share_root(c.in) == c.out) << std::string(c.in.begin(), c.in.end());
    }
}

// Case and trailing dots or blanks are not this function's concern: path_key has removed them, and
// "gamelist.xml " arrives without its blank. The names are reserved only at the top of the
// package, while a first segment starting with ".morvesk" is reserved whatever follows.
TEST(IsReservedPath, OnTheKey) {
    for (char const* path :
         {"morvesk.toml", "MORVESK.TOML", "morvesk.toml.", ".morvesk", ".Morvesk/trash/x", ".morvesk-save-0123.tmp",
          ".morveskx", "metadata.pegasus.txt", "Metadata.txt", "gamelist.xml", "gamelist.xml "}) {
        EXPECT_TRUE(is_reserved_path(path_key(path))) << path;
    }
    for (char const* path : {"games/morvesk.toml", "media/.morvesk", "metadata.pegasus.txt.bak", "morvesk",
                             "sub/metadata.txt", "x.morvesk"}) {
        EXPECT_FALSE(is_reserved_path(path_key(path))) << path;
    }
}

} // namespace
} // namespace vorn
