/*
 * Fixes how any storage must treat names, conflicts, links and missing files, so that code above
 * it can rely on the same errors whichever implementation runs. Each test arranges the device
 * through the backend, acts through storage(), and looks at the result through the backend again,
 * so a fault in the storage cannot hide itself. Lookups may ignore case where the match is unique,
 * while deletions need the exact name. The tests are only declared here and have to be registered
 * by name at the end before a backend can be instantiated.
 */
#pragma once

// The storage contract as one suite of typed tests, run on every implementation: FolderStorage
// natively, ShellStorage on the fake COM kit under Wine. A backend is a class with
//
//   Storage& storage();                                    the storage under test
//   void put_file(std::string path, std::string bytes);    a file, its folders made as needed
//   void put_folder(std::string path);
//   bool put_link(std::string path);                       false where no link can be made
//   std::optional<std::string> file(std::string path);     a file's bytes, exact names only
//   bool folder(std::string path);                         whether a folder lies there
//   std::filesystem::path local(std::string name);         a path in a fresh local folder
//   std::vector<std::string> spellings();                  three names, equal only ignoring case
//
// and is instantiated with INSTANTIATE_TYPED_TEST_SUITE_P(Name, StorageContract, Backend).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "device/storage.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::device::contract {

using vorn::testing::caught;

// Makes listings comparable: a folder gets a trailing slash and the names are sorted, so the order
// in which a storage lists them does not matter. A folder media and a file a.nes give {"a.nes",
// "media/"}.
inline std::vector<std::string> entry_names(std::vector<Storage::Entry> const& entries) {
    std::vector<std::string> names;
    for (Storage::Entry const& entry : entries) {
        names.push_back(entry.name + (entry.directory ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own Backend. The
// tests write this-> because the base class depends on the template parameter and its members are
// not found otherwise.
template <typename Backend>
class StorageContract : public ::testing::Test {
protected:
    Backend device;
    Storage& storage() { return device.storage(); }
};

TYPED_TEST_SUITE_P(StorageContract);

// The empty path means the root. A listing goes one level deep, so a.nes inside games does not
// appear, and an empty folder gives an empty list while a missing one is an error.
TYPED_TEST_P(StorageContract, ListsFilesAndFoldersOfAFolder) {
    this->device.put_file("Nes/morvesk.toml", "x");
    this->device.put_file("Nes/games/a.nes", "");
    this->device.put_folder("Nes/media");
    this->device.put_folder("Snes");
    EXPECT_EQ(entry_names(this->storage().list("")), (std::vector<std::string>{"Nes/", "Snes/"}));
    EXPECT_EQ(entry_names(this->storage().list("Nes")), (std::vector<std::string>{"games/", "media/", "morvesk.toml"}));
    EXPECT_TRUE(this->storage().list("Nes/media").empty());
    EXPECT_EQ(caught([&] { this->storage().list("Gba"); }).code, "DEVICE_MISSING");
}

// The link's name sorts after the good file a.nes. The listing must fail as a whole and not return
// the entries found before the link.
TYPED_TEST_P(StorageContract, ALinkAnywhereInAListingFailsIt) {
    this->device.put_file("Nes/a.nes", "a");
    if (!this->device.put_link("Nes/zz-link")) {
        GTEST_SKIP() << "links cannot be made here";
    }
    Error const error = caught([&] { this->storage().list("Nes"); });
    EXPECT_EQ(error.code, "DEVICE_LINK");
    EXPECT_STREQ(error.what(), "掌机游戏库内不能包含文件链接");
}

// In "dir/a\\b" the backslash is part of a single file name. Were it taken for a separator, the
// file could be reached as dir/a/b, which must be reported missing instead.
TYPED_TEST_P(StorageContract, ANameHoldingABackslashIsRefusedAndNeverReached) {
    this->device.put_file("dir/a\\b", "hidden");
    Error const error = caught([&] { this->storage().list("dir"); });
    EXPECT_EQ(error.code, "DEVICE_NAME");
    EXPECT_STREQ(error.what(), "掌机上有 Windows 无法表示的文件名：a\\b");
    EXPECT_EQ(caught([&] { this->storage().read("dir/a/b", 100); }).code, "DEVICE_MISSING");
    // Even a request for another name fails, since finding it means looking through a folder that
    // holds the bad name.
    EXPECT_EQ(caught([&] { this->storage().remove_file("dir/other"); }).code, "DEVICE_NAME");
    EXPECT_EQ(this->device.file("dir/a\\b"), "hidden");
}

// An exact match wins over one that differs in case, so twins remain separately readable. Without
// an exact match a single candidate is accepted, and several are an error, never a guess.
TYPED_TEST_P(StorageContract, NamesAreFoundExactlyFirstElseByTheOnlyMatchIgnoringCase) {
    std::vector<std::string> const names = this->device.spellings();
    this->device.put_file("Nes/" + names[0], "first");
    this->device.put_file("Nes/" + names[1], "second");
    this->device.put_file("Nes/Cover.PNG", "cover");
    EXPECT_EQ(this->storage().read("Nes/" + names[0], 100), "first");
    EXPECT_EQ(this->storage().read("Nes/" + names[1], 100), "second");
    // The rule holds for each part of the path: nes finds Nes, and cover.png finds Cover.PNG.
    EXPECT_EQ(this->storage().read("nes/cover.png", 100), "cover");
    // A third spelling matches both twins ignoring case and neither exactly.
    Error const error = caught([&] { this->storage().read("Nes/" + names[2], 100); });
    EXPECT_EQ(error.code, "DEVICE_NAME");
    EXPECT_EQ(std::string(error.what()), "掌机上有 Windows 无法区分的同名文件：Nes/" + names[2]);
}

// A malformed path is refused by reading, writing, removing and creating alike, with the same
// code. Climbing out with .. has a code of its own, apart from empty parts, outer slashes and
// backslashes.
TYPED_TEST_P(StorageContract, PathsAreCheckedBeforeTheDeviceIsTouched) {
    this->device.put_file("Nes/a.nes", "a");
    struct Case {
        char const* path;
        char const* code;
    };
    for (Case const& c :
         {Case{"Nes/../a.nes", "PATH_OUTSIDE_ROOT"}, Case{"Nes//a.nes", "PATH_INVALID"},
          Case{"/Nes/a.nes", "PATH_INVALID"}, Case{"Nes\\a.nes", "PATH_INVALID"}, Case{"Nes/a.nes/", "PATH_INVALID"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(caught([&] { this->storage().read(c.path, 100); }).code, c.code);
        EXPECT_EQ(caught([&] { this->storage().write(c.path, "x"); }).code, c.code);
        EXPECT_EQ(caught([&] { this->storage().remove_file(c.path); }).code, c.code);
        EXPECT_EQ(caught([&] { this->storage().create_directory(c.path); }).code, c.code);
    }
    // The message names the first part that is missing, Gba, and not the whole path that was asked
    // for.
    Error const missing = caught([&] { this->storage().read("Gba/games/a.gba", 100); });
    EXPECT_EQ(missing.code, "DEVICE_MISSING");
    EXPECT_STREQ(missing.what(), "掌机文件不存在：Gba");
}

// The limit is inclusive: 10 bytes pass with a limit of 10 and fail with 9. A limit of 0 still
// reads an empty file.
TYPED_TEST_P(StorageContract, ReadsUpToItsLimit) {
    this->device.put_file("Nes/morvesk.toml", "0123456789");
    EXPECT_EQ(this->storage().read("Nes/morvesk.toml", 10), "0123456789");
    Error const error = caught([&] { this->storage().read("Nes/morvesk.toml", 9); });
    EXPECT_EQ(error.code, "DEVICE_SIZE");
    EXPECT_STREQ(error.what(), "掌机上的资料文件过大：Nes/morvesk.toml");
    this->device.put_file("Nes/empty", "");
    EXPECT_EQ(this->storage().read("Nes/empty", 0), "");
}

// Writing never replaces: a second write to the same name is a conflict and the first bytes stay.
// Only the exact name counts as taken.
TYPED_TEST_P(StorageContract, WriteCreatesOnlyNewFiles) {
    this->device.put_file("Nes/" + this->device.spellings()[1], "old");
    this->storage().write("Nes/new.toml", "new bytes");
    EXPECT_EQ(this->device.file("Nes/new.toml"), "new bytes");
    Error const error = caught([&] { this->storage().write("Nes/new.toml", "again"); });
    EXPECT_EQ(error.code, "DEVICE_CONFLICT");
    EXPECT_STREQ(error.what(), "掌机上已存在待传输文件");
    EXPECT_EQ(this->device.file("Nes/new.toml"), "new bytes");
    // A name that differs only in case is another file on the handheld.
    this->storage().write("Nes/" + this->device.spellings()[0], "twin");
    // Both twins exist side by side afterwards, each with its own bytes, so the write neither
    // failed nor landed in the other file.
    EXPECT_EQ(this->device.file("Nes/" + this->device.spellings()[0]), "twin");
    EXPECT_EQ(this->device.file("Nes/" + this->device.spellings()[1]), "old");
}

// The second argument is a bare name and the entry stays in its folder, so a separator in it is
// refused.
TYPED_TEST_P(StorageContract, RenameKeepsItsFolderAndRefusesTakenNames) {
    this->device.put_file("Nes/a.toml", "a");
    this->device.put_file("Nes/b.toml", "b");
    this->storage().rename("Nes/a.toml", "c.toml");
    EXPECT_EQ(this->device.file("Nes/c.toml"), "a");
    EXPECT_FALSE(this->device.file("Nes/a.toml"));
    struct Case {
        char const* name;
        char const* code;
        // nullptr where only the code is checked.
        char const* message;
    };
    // Unlike write, rename treats a name as taken when it differs only in case. C.toml clashes
    // with the file being renamed, c.toml, and B.TOML with its neighbour b.toml.
    for (Case const& c : {Case{"C.toml", "DEVICE_CONFLICT", "掌机上已存在目标配置文件"},
                          Case{"B.TOML", "DEVICE_CONFLICT", "掌机上已存在目标配置文件"},
                          Case{"x/y.toml", "DEVICE_NAME", "设备文件名称无效"}, Case{"..", "PATH_OUTSIDE_ROOT", nullptr},
                          Case{"x\\y.toml", "PATH_INVALID", nullptr}}) {
        SCOPED_TRACE(c.name);
        Error const error = caught([&] { this->storage().rename("Nes/c.toml", c.name); });
        EXPECT_EQ(error.code, c.code);
        if (c.message != nullptr) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(this->device.file("Nes/c.toml"), "a");
    this->device.put_folder("Nes/media");
    // Folders can be renamed too; a platform's creation depends on this to give its staging folder
    // the final name.
    this->storage().rename("Nes/media", "covers");
    EXPECT_TRUE(this->device.folder("Nes/covers"));
}

// Deleting a file that is not there counts as done and raises nothing, so a cleanup can be
// repeated. A folder is an error, not a silent skip.
TYPED_TEST_P(StorageContract, RemoveFileDeletesOnlyAnExactFile) {
    this->device.put_file("Nes/" + this->device.spellings()[1], "keep");
    this->device.put_file("Nes/gone.nes", "x");
    this->device.put_folder("Nes/media");
    this->storage().remove_file("Nes/gone.nes");
    EXPECT_FALSE(this->device.file("Nes/gone.nes"));
    EXPECT_NO_THROW(this->storage().remove_file("Nes/gone.nes"));
    // This spelling matches the existing file only when case is ignored. Reading would accept
    // that, deleting must not, and the file stays.
    EXPECT_NO_THROW(this->storage().remove_file("Nes/" + this->device.spellings()[0]));
    EXPECT_EQ(this->device.file("Nes/" + this->device.spellings()[1]), "keep");
    Error const error = caught([&] { this->storage().remove_file("Nes/media"); });
    EXPECT_EQ(error.code, "DEVICE_PATH");
    EXPECT_STREQ(error.what(), "不能将掌机目录作为文件删除：Nes/media");
    EXPECT_TRUE(this->device.folder("Nes/media"));
}

// Answers false, without an error, for a folder with content, for a file and for a missing path.
// True means that an empty folder was deleted, so a caller can try folders without looking into
// them first.
TYPED_TEST_P(StorageContract, RemoveEmptyDirectoryDeletesOnlyAnEmptyFolder) {
    this->device.put_file("Nes/media/a/cover.png", "c");
    this->device.put_folder("Nes/media/b");
    EXPECT_FALSE(this->storage().remove_empty_directory("Nes/media/a"));
    EXPECT_FALSE(this->storage().remove_empty_directory("Nes/media/a/cover.png"));
    EXPECT_FALSE(this->storage().remove_empty_directory("Nes/media/missing"));
    EXPECT_TRUE(this->storage().remove_empty_directory("Nes/media/b"));
    EXPECT_FALSE(this->device.folder("Nes/media/b"));
    EXPECT_EQ(this->device.file("Nes/media/a/cover.png"), "c");
}

// The name is taken by a file, Games, in another case; neither the kind of entry nor the case
// makes room for the folder games.
TYPED_TEST_P(StorageContract, CreateDirectoryRefusesANameTakenIgnoringCase) {
    this->device.put_file("Nes/Games", "a file");
    this->storage().create_directory("Nes/media");
    EXPECT_TRUE(this->device.folder("Nes/media"));
    Error const error = caught([&] { this->storage().create_directory("Nes/games"); });
    EXPECT_EQ(error.code, "DEVICE_CONFLICT");
    EXPECT_STREQ(error.what(), "掌机上已存在移动目标目录：Nes/games");
}

// The source stays in place. The target must be free ignoring case, so after Snes/a.nes exists,
// Snes/A.NES is refused, and a folder cannot be copied.
TYPED_TEST_P(StorageContract, CopyMakesANewFileFromAFile) {
    this->device.put_file("Nes/a.nes", "rom");
    this->device.put_folder("Snes");
    this->device.put_folder("Nes/media");
    this->storage().copy("Nes/a.nes", "Snes/a.nes");
    EXPECT_EQ(this->device.file("Snes/a.nes"), "rom");
    EXPECT_EQ(this->device.file("Nes/a.nes"), "rom");
    Error const taken = caught([&] { this->storage().copy("Nes/a.nes", "Snes/A.NES"); });
    EXPECT_EQ(taken.code, "DEVICE_CONFLICT");
    EXPECT_STREQ(taken.what(), "掌机上已存在移动目标文件：Snes/A.NES");
    Error const folder = caught([&] { this->storage().copy("Nes/media", "Snes/media"); });
    EXPECT_EQ(folder.code, "DEVICE_PATH");
    EXPECT_STREQ(folder.what(), "不能将掌机目录或链接作为游戏文件移动：Nes/media");
}

// Like a copy, an upload refuses a target name that is taken in any case, here ROM.nes beside
// rom.nes.
TYPED_TEST_P(StorageContract, UploadSendsARegularLocalFile) {
    auto const local = this->device.local("rom.nes");
    vorn::testing::write_file(local, "local rom");
    this->device.put_folder("Nes");
    this->storage().upload(local, "Nes/rom.nes");
    EXPECT_EQ(this->device.file("Nes/rom.nes"), "local rom");
    Error const taken = caught([&] { this->storage().upload(local, "Nes/ROM.nes"); });
    EXPECT_EQ(taken.code, "DEVICE_CONFLICT");
    EXPECT_STREQ(taken.what(), "掌机上已存在目标文件：Nes/ROM.nes");
    // A folder is no file to send.
    Error const folder = caught([&] { this->storage().upload(local.parent_path(), "Nes/folder"); });
    // The refusal must come before anything is created, so neither a file nor a folder may appear
    // under the target name.
    EXPECT_EQ(folder.code, "DEVICE_PATH");
    EXPECT_FALSE(this->device.file("Nes/folder"));
    EXPECT_FALSE(this->device.folder("Nes/folder"));
}

// The local side is protected as the device is: an existing file is a conflict and keeps its
// bytes, and a missing parent folder is an error and is not created.
TYPED_TEST_P(StorageContract, DownloadMakesANewLocalFile) {
    this->device.put_file("Nes/media/a/cover.png", "png bytes");
    auto const local = this->device.local("cover.png");
    this->storage().download("Nes/media/a/cover.png", local);
    EXPECT_EQ(vorn::testing::read_file(local), "png bytes");
    // A local file that exists already is never written over.
    vorn::testing::write_file(local, "mine");
    EXPECT_EQ(caught([&] { this->storage().download("Nes/media/a/cover.png", local); }).code, "DEVICE_CONFLICT");
    EXPECT_EQ(vorn::testing::read_file(local), "mine");
    Error const no_folder =
        caught([&] { this->storage().download("Nes/media/a/cover.png", local.parent_path() / "none" / "c.png"); });
    EXPECT_EQ(no_folder.code, "DEVICE_IO");
    // Only the beginning of the message is fixed; what follows it is left open.
    EXPECT_EQ(std::string(no_folder.what()).rfind("Windows 无法解析目录位置，请重新选择游戏库", 0), 0u);
}

// The cases cover a local file that is longer, shorter, of equal length with another last byte,
// and both sides empty, so neither a comparison of sizes nor one up to the shorter end would pass.
TYPED_TEST_P(StorageContract, VerifyComparesWithTheLocalFileByteForByte) {
    struct Case {
        char const* device;
        char const* local;
        bool same;
    };
    // Numbers the names f0, f1 and so on, giving each case fresh files on both sides; f0 is used
    // again below.
    int n = 0;
    for (Case const& c : {Case{"abc", "abc", true}, Case{"abc", "abcd", false}, Case{"abc", "ab", false},
                          Case{"", "", true}, Case{"abc", "abd", false}}) {
        SCOPED_TRACE(std::string(c.device) + " / " + c.local);
        std::string const name = "f" + std::to_string(n++);
        this->device.put_file("Nes/" + name, c.device);
        auto const local = this->device.local(name);
        vorn::testing::write_file(local, c.local);
        EXPECT_EQ(this->storage().verify("Nes/" + name, local), c.same);
    }
    auto const missing = this->device.local("missing");
    // Nes/f0 exists on the device, so the error comes from the local file. A file that cannot be
    // read is an error and not a difference.
    Error const error = caught([&] { this->storage().verify("Nes/f0", missing); });
    EXPECT_EQ(error.code, "IO_READ");
    EXPECT_EQ(std::string(error.what()).rfind("无法读取上传的本地文件：", 0), 0u);
}

// The identity is opaque apart from its prefix, and callers may only compare it. The new text has
// 11 bytes against 3, so the change shows in the size as well.
TYPED_TEST_P(StorageContract, IdentityStaysWhileAFileIsUnchanged) {
    this->device.put_file("Nes/morvesk.toml", "old");
    std::string const first = this->storage().identity("Nes/morvesk.toml");
    EXPECT_EQ(this->storage().identity("Nes/morvesk.toml"), first);
    EXPECT_EQ(first.rfind("mtp-id:", 0), 0u);
    this->device.put_file("Nes/morvesk.toml", "longer text");
    EXPECT_NE(this->storage().identity("Nes/morvesk.toml"), first);
    EXPECT_EQ(caught([&] { this->storage().identity("Nes/missing.toml"); }).code, "DEVICE_MISSING");
}

// Removes the folder with its nested content and leaves the neighbour Snes alone. A path that
// leads to a file is refused, which keeps a mistaken path from deleting a single game.
TYPED_TEST_P(StorageContract, RemoveTreeDeletesAFolderWithEverythingInIt) {
    this->device.put_file("Nes/games/a.nes", "a");
    this->device.put_file("Nes/media/a/cover.png", "c");
    this->device.put_file("Snes/b.sfc", "b");
    this->storage().remove_tree("Nes");
    EXPECT_FALSE(this->device.folder("Nes"));
    EXPECT_EQ(this->device.file("Snes/b.sfc"), "b");
    Error const error = caught([&] { this->storage().remove_tree("Snes/b.sfc"); });
    EXPECT_EQ(error.code, "DEVICE_PATH");
    EXPECT_STREQ(error.what(), "不能删除非平台目录或链接：Snes/b.sfc");
}

// The files are 200000 bytes long, so a comparison has to go on past its first part. The prefix
// file stops at 150000 and is tried in both orders, and the other one differs only in its last
// byte.
TYPED_TEST_P(StorageContract, SameContentComparesTwoDeviceFiles) {
    std::string const big(200000, 'r');
    this->device.put_file("Nes/a.nes", big);
    this->device.put_file("Snes/a.nes", big);
    this->device.put_file("Snes/prefix.nes", big.substr(0, 150000));
    this->device.put_file("Snes/other.nes", big.substr(0, 199999) + "x");
    EXPECT_TRUE(this->storage().same_content("Nes/a.nes", "Snes/a.nes"));
    EXPECT_FALSE(this->storage().same_content("Nes/a.nes", "Snes/prefix.nes"));
    EXPECT_FALSE(this->storage().same_content("Snes/prefix.nes", "Nes/a.nes"));
    EXPECT_FALSE(this->storage().same_content("Nes/a.nes", "Snes/other.nes"));
    // A folder on either side is an error, not an answer of false.
    Error const error = caught([&] { this->storage().same_content("Nes/a.nes", "Snes"); });
    EXPECT_EQ(error.code, "DEVICE_PATH");
    EXPECT_STREQ(error.what(), "不能校验掌机目录或链接：Snes");
}

// GoogleTest checks this list against the tests defined above, so a test added, renamed or removed
// there has to be changed here too. The registration must follow the last TYPED_TEST_P.
REGISTER_TYPED_TEST_SUITE_P(StorageContract, ListsFilesAndFoldersOfAFolder, ALinkAnywhereInAListingFailsIt,
                            ANameHoldingABackslashIsRefusedAndNeverReached,
                            NamesAreFoundExactlyFirstElseByTheOnlyMatchIgnoringCase,
                            PathsAreCheckedBeforeTheDeviceIsTouched, ReadsUpToItsLimit, WriteCreatesOnlyNewFiles,
                            RenameKeepsItsFolderAndRefusesTakenNames, RemoveFileDeletesOnlyAnExactFile,
                            RemoveEmptyDirectoryDeletesOnlyAnEmptyFolder, CreateDirectoryRefusesANameTakenIgnoringCase,
                            CopyMakesANewFileFromAFile, UploadSendsARegularLocalFile, DownloadMakesANewLocalFile,
                            VerifyComparesWithTheLocalFileByteForByte, IdentityStaysWhileAFileIsUnchanged,
                            RemoveTreeDeletesAFolderWithEverythingInIt, SameContentComparesTwoDeviceFiles);

} // namespace vorn::device::contract
