/*
 * Runs whole saves of a platform's configuration in real temporary folders and checks the files on
 * disk, the document's fields and the error, also when a step fails, the power is cut or another
 * program steps in. One kind of document is loaded from an existing configuration and replaces it;
 * the other has none yet and creates it. Fault scopes number the mutations a save makes and let a
 * test fail, cut or precede a chosen one, so the tests rely on their order: create the temporary
 * file, write it, flush it, move it into place. A copy of the document's fields taken beforehand
 * shows that a failed save changed nothing. The tests at the end cover comparing, creating and
 * identifying single files.
 */
#include "core/save.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <chrono>
#include <thread>

#include "core/error.hpp"
#include "core/identity.hpp"
#include "core/os.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string const old_text = "platform = \"GBA\"\n\n[[games]]\nname = \"A\"\nfile = \"a.zip\"\n";
// Must stay below old_text: constants of one file are initialised in the order they are written.
// The two differ in length, so tests that need a change of equal size build their own text.
std::string const new_text = old_text + "\n[[games]]\nname = \"B\"\nfile = \"b.zip\"\n";

// A platform folder's configuration as loading reads it.
Document load(fs::path const& root) {
    Document d;
    // The save's results are compared with paths under this folder, so links in the way to the
    // temporary folder are resolved once, here.
    d.root = fs::canonical(root);
    d.source_path = d.root / config_file_name;
    d.loaded_text = read_text_file(d.source_path);
    // The mark is three bytes long. loaded_text keeps it, since that field has to match the file
    // byte for byte, while the parser and the editor see the text without it.
    d.text = d.loaded_text.starts_with("\xEF\xBB\xBF") ? d.loaded_text.substr(3) : d.loaded_text;
    d.table = parse_config_text(d.text);
    validate_config(d.table);
    d.format = "Morvesk";
    return d;
}

// A document that has no configuration on disk yet.
Document new_platform(fs::path const& root, std::string const& text, std::string format = "New") {
    // source_path and loaded_text are left unset: there is no file the document came from. A
    // converted document starts the same way and gets both fields from its caller.
    Document d;
    d.root = fs::canonical(root);
    d.text = text;
    d.table = parse_config_text(text);
    d.format = std::move(format);
    d.dirty = true;
    return d;
}

// Sets text and table together so that they describe the same configuration. It parses but does
// not validate, which lets a test hand rule-breaking content to the save.
void edit(Document& d, std::string const& text) {
    d.text = text;
    d.table = parse_config_text(text);
    d.dirty = true;
}

// The save's temporary files in `root`.
std::vector<fs::path> temporaries(fs::path const& root) {
    std::vector<fs::path> found;
    for (auto const& entry : fs::directory_iterator(root)) {
        std::string name = generic_utf8(entry.path().filename());
        // Both ends are compared, so a file such as "other-program.tmp" is not mistaken for one of
        // the save's own.
        if (name.starts_with(".morvesk-save-") && name.ends_with(".tmp")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Everything a failed save must leave as it was.
struct Snapshot {
    std::string loaded_text;
    std::string text;
    fs::path source_path;
    std::string format;
    bool dirty;

    explicit Snapshot(Document const& d)
        : loaded_text(d.loaded_text), text(d.text), source_path(d.source_path), format(d.format), dirty(d.dirty) {}
    // Compares with copies made before the call, so it can be asked after the document went
    // through a failed save. The table is not compared, only the text that it was parsed from.
    bool operator==(Document const& d) const {
        return loaded_text == d.loaded_text && text == d.text && source_path == d.source_path && format == d.format &&
               dirty == d.dirty;
    }
};

// What another program does to replace a file in one step: write a copy and swap it in. (On
// Windows only a replace-file call gets past the handle that a save holds on the configuration.)
void replace_behind_our_back(fs::path const& file, std::string const& content) {
    // Lies in the same folder as the target, because a rename can only replace a file in one step
    // within one file system.
    fs::path other = file.parent_path() / "other-program.tmp";
    write_file(other, content);
#ifdef _WIN32
    ASSERT_TRUE(::ReplaceFileW(file.c_str(), other.c_str(), nullptr, 0, nullptr, nullptr));
#else
    fs::rename(other, file);
#endif
}

// The middle of a temporary file's name is not known to the tests, so only what stands before and
// after it is checked.
void expect_prefix(std::string const& text, std::string const& prefix, std::string const& suffix) {
    EXPECT_TRUE(text.starts_with(prefix) && text.ends_with(suffix)) << text;
}

TEST(SaveDocument, ReplacesTheConfiguration) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);
    Document d = load(dir.path());
    edit(d, new_text);
    // Warnings belong to how the document was read; a save must not clear them.
    d.warnings = {"kept"};
    save_document(d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), new_text);
    EXPECT_EQ(d.loaded_text, new_text);
    EXPECT_EQ(d.text, new_text);
    EXPECT_EQ(d.source_path, dir / "morvesk.toml");
    EXPECT_EQ(d.format, "Morvesk");
    EXPECT_FALSE(d.dirty);
    EXPECT_EQ(d.warnings, std::vector<std::string>{"kept"});
    EXPECT_TRUE(temporaries(dir.path()).empty());

    // A clean document is written again when asked, and the next edit saves on top.
    save_document(d);
    // Works only if the save above left loaded_text equal to the file. Otherwise this document
    // would be refused as changed by someone else.
    edit(d, old_text);
    save_document(d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_TRUE(config_file_equals(d, old_text));
}

// The document is not edited, yet saving it rewrites the file: the text without the mark is
// written, and loaded_text follows, so it is three bytes shorter than what was read.
TEST(SaveDocument, DropsTheByteOrderMark) {
    TempDir dir;
    write_file(dir / "morvesk.toml", "\xEF\xBB\xBF" + old_text);
    Document d = load(dir.path());
    save_document(d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_EQ(d.loaded_text, old_text);
}

// The first save finds no source file and creates one. It also fills in source_path and
// loaded_text, which is what turns the second save into a replacement with the usual check for
// outside changes.
TEST(SaveDocument, CreatesANewPlatformsConfiguration) {
    TempDir dir;
    Document d = new_platform(dir.path(), old_text);
    save_document(d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_EQ(d.format, "Morvesk");
    EXPECT_EQ(d.source_path, dir / "morvesk.toml");
    EXPECT_EQ(d.loaded_text, old_text);
    EXPECT_FALSE(d.dirty);
    // The second save replaces it.
    edit(d, new_text);
    save_document(d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), new_text);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveDocument, ConvertedDocumentIsCreatedBesideItsSource) {
    TempDir dir;
    std::string const metadata = "collection: GBA\n";
    write_file(dir / "metadata.pegasus.txt", metadata);
    // Builds a new document on each call, because a successful save turns its document into an
    // ordinary loaded one and the cases below need it unsaved.
    auto converted = [&] {
        Document d = new_platform(dir.path(), old_text, "Pegasus");
        d.source_path = dir / "metadata.pegasus.txt";
        // The text of the converted file, not of the configuration. It is what allows the save to
        // notice that the source has changed since.
        d.loaded_text = metadata;
        return d;
    };
    Document d = converted();
    save_document(d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    // The source stays as it was; the converted configuration is added beside it.
    EXPECT_EQ(read_file(dir / "metadata.pegasus.txt"), metadata);
    EXPECT_EQ(d.source_path, dir / "morvesk.toml");
    EXPECT_EQ(d.format, "Morvesk");

    // A configuration that appeared since the conversion is never overwritten.
    Document again = converted();
    Snapshot before(again);
    Error exists = caught([&] { save_document(again); });
    EXPECT_EQ(exists.code, "CONFLICT");
    EXPECT_EQ(std::string(exists.what()), "morvesk.toml 已存在，请重新打开目录");
    EXPECT_TRUE(before == again);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);

    // Nor is a folder in its place.
    fs::remove(dir / "morvesk.toml");
    fs::create_directories(dir / "morvesk.toml");
    // The same document can be used again because the failed save left it untouched.
    EXPECT_EQ(std::string(caught([&] { save_document(again); }).what()), "morvesk.toml 已存在，请重新打开目录");
    fs::remove(dir / "morvesk.toml");

    // The converted file must still be the one that was read.
    write_file(dir / "metadata.pegasus.txt", metadata + "game: x\n");
    // No configuration is in the way any more, so the changed source is the only reason left to
    // refuse.
    Error changed = caught([&] { save_document(again); });
    EXPECT_EQ(changed.code, "CONFLICT");
    EXPECT_EQ(std::string(changed.what()), "来源配置已改变，请重新打开目录");
    EXPECT_FALSE(fs::exists(dir / "morvesk.toml"));
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveDocument, RefusesBeforeWritingAnything) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);

    Document esde = new_platform(dir.path(), old_text, "ES-DE");
    // The root does not exist, so an error about the import and not about the folder shows that
    // this refusal comes before the disk is touched.
    esde.root = dir / "does-not-exist";
    esde.media_sources["a.zip\ncover"] = dir / "elsewhere";
    Error e = caught([&] { save_document(esde); });
    EXPECT_EQ(e.code, "ESDE_IMPORT_REQUIRED");
    EXPECT_EQ(std::string(e.what()), "此 ES-DE 包的媒体位于独立目录，请通过导入游戏包转换到 Morvesk 游戏库");

    Document d = load(dir.path());
    edit(d, "platform = \"GBA\"\n[[games]]\nname = \"A\"\nfile = \"../a.zip\"\n");
    Snapshot before(d);
    // The content parses but breaks a path rule, so the save has to validate the table itself
    // before it creates a temporary file.
    EXPECT_EQ(caught([&] { save_document(d); }).code, "PATH_OUTSIDE_ROOT");
    EXPECT_TRUE(before == d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// Every way the file can differ from what was loaded stops the save before it writes, and the
// other program's content stays. One document serves for all the cases, which works because each
// refusal leaves it as it was.
TEST(SaveDocument, ConfigurationEditedByAnotherProgram) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);
    Document d = load(dir.path());
    edit(d, new_text);
    std::string const theirs = old_text + "# edited by hand\n";
    write_file(dir / "morvesk.toml", theirs);
    Snapshot before(d);
    Error e = caught([&] { save_document(d); });
    EXPECT_EQ(e.code, "CONFLICT");
    EXPECT_EQ(std::string(e.what()), "配置已被其他程序修改，请重新打开目录");
    EXPECT_TRUE(before == d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), theirs);
    EXPECT_TRUE(temporaries(dir.path()).empty());

    // An edit that keeps the size, and one that leaves bytes which are not UTF-8: the read's own
    // error passes through.
    std::string same_size = old_text;
    // The first A is the last letter of GBA, so the file now says GBZ. It is still valid and has
    // the same length, so comparing sizes would not be enough.
    same_size[same_size.find('A')] = 'Z';
    write_file(dir / "morvesk.toml", same_size);
    EXPECT_EQ(std::string(caught([&] { save_document(d); }).what()), "配置已被其他程序修改，请重新打开目录");
    std::string not_utf8 = old_text;
    not_utf8[not_utf8.find('A')] = '\xFF';
    write_file(dir / "morvesk.toml", not_utf8);
    Error bad = caught([&] { save_document(d); });
    EXPECT_EQ(bad.code, "UTF8");
    EXPECT_EQ(std::string(bad.what()), "文件不是有效 UTF-8：" + generic_utf8(dir / "morvesk.toml"));
    EXPECT_TRUE(before == d);
    EXPECT_TRUE(temporaries(dir.path()).empty());

    // Gone altogether: it cannot be opened for the save.
    fs::remove(dir / "morvesk.toml");
    // A file that was loaded and is now missing is not created again: the user may have removed it
    // on purpose, and the document no longer describes what is there.
    Error gone = caught([&] { save_document(d); });
    EXPECT_EQ(gone.code, "CONFLICT");
    EXPECT_EQ(std::string(gone.what()), "配置正在使用或已不可读，请重新打开目录");
    EXPECT_FALSE(fs::exists(dir / "morvesk.toml"));

    // Grown past the text limit: the read error passes through.
    write_file(dir / "morvesk.toml", std::string(text_limit + 1, '#'));
    // One byte over the limit, so the file is refused while it is being read and never compared.
    EXPECT_EQ(caught([&] { save_document(d); }).code, "TEXT_LIMIT");
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveDocument, ConfigurationReplacedWhileTheTemporaryFileIsWritten) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);
    Document d = load(dir.path());
    edit(d, new_text);
    Snapshot before(d);
    std::string const theirs = old_text + "# saved by another editor\n";
    // Opened after the setup, so that the numbers below count the steps of the save alone.
    os::faults::Scope faults;
    // Mutation 3 flushes the temporary file; the other program's save lands just before it.
    os::faults::act_before(3, [&] { replace_behind_our_back(dir / "morvesk.toml", theirs); });
    Error e = caught([&] { save_document(d); });
    // The first comparison had passed when the other program's file arrived, so this refusal comes
    // from a second one made before the replacement. Its text differs from that of the first
    // check, which tells the two apart.
    EXPECT_EQ(e.code, "CONFLICT");
    EXPECT_EQ(std::string(e.what()), "配置已改变，请重新打开目录");
    EXPECT_TRUE(before == d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), theirs);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveDocument, ConfigurationCreatedMeanwhileIsNeverOverwritten) {
    TempDir dir;
    Document d = new_platform(dir.path(), new_text);
    Snapshot before(d);
    os::faults::Scope faults;
    // Mutation 4 moves the new configuration into place.
    os::faults::act_before(4, [&] { write_file(dir / "morvesk.toml", old_text); });
    // The file appears after all checks have passed. Only a move that refuses an existing target
    // protects it at this point, and the error is therefore IO_WRITE and not CONFLICT.
    Error e = caught([&] { save_document(d); });
    EXPECT_EQ(e.code, "IO_WRITE");
    EXPECT_EQ(std::string(e.what()), "无法创建配置，请重新打开目录");
    EXPECT_TRUE(before == d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveDocument, FolderWhereNothingCanBeCreated) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);
    Document d = load(dir.path());
    edit(d, new_text);
    os::faults::Scope faults;
    // The first mutation creates the temporary file in the platform folder, so a folder without
    // write access fails here, before the configuration is involved.
    os::faults::fail_at(1, std::make_error_code(std::errc::permission_denied));
    Error e = caught([&] { save_document(d); });
    EXPECT_EQ(e.code, "IO_WRITE");
    expect_prefix(e.what(), "无法创建：" + generic_utf8(dir.path()) + "/.morvesk-save-", ".tmp");
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// Saves `d` once without faults to count its mutations, on a fresh folder from `setup`.
std::uint64_t count_mutations(std::function<Document(fs::path const&)> const& setup) {
    TempDir dir;
    // Runs before the scope is opened, so the files that the setup writes are not counted.
    Document d = setup(dir.path());
    os::faults::Scope faults;
    save_document(d);
    return os::faults::mutations();
}

// Leaves old_text on disk and new_text in the document, so the file's content alone tells whether
// the save went through.
Document replacing_setup(fs::path const& root) {
    write_file(root / "morvesk.toml", old_text);
    Document d = load(root);
    edit(d, new_text);
    return d;
}

// Writes nothing: before a save there is no configuration, and after a failed one there must still
// be none.
Document creating_setup(fs::path const& root) {
    return new_platform(root, new_text);
}

TEST(SaveDocument, FailureAtEveryStepChangesNothing) {
    for (bool replacing : {true, false}) {
        auto setup = replacing ? replacing_setup : creating_setup;
        std::uint64_t const count = count_mutations(setup);
        // Other tests name mutations 3 and 4 directly. If the save gains or loses a step, this
        // check fails first and those numbers have to be adapted.
        EXPECT_EQ(count, 4U);
        for (std::uint64_t n = 1; n <= count; ++n) {
            // Each round gets its own folder, so what one failure leaves behind cannot help or
            // hinder the next.
            TempDir dir;
            Document d = setup(dir.path());
            Snapshot before(d);
            os::faults::Scope faults;
            os::faults::fail_at(n, std::make_error_code(std::errc::io_error));
            Error e = caught([&] { save_document(d); });
            SCOPED_TRACE(std::string(replacing ? "replacing" : "creating") + ", mutation " + std::to_string(n));
            EXPECT_EQ(e.code, "IO_WRITE");
            std::string const temporary = generic_utf8(dir.path()) + "/.morvesk-save-";
            // Writing and flushing share one message. The last step names the configuration and
            // not the temporary file, and its text depends on whether something was to be replaced
            // or created.
            switch (n) {
            case 1: expect_prefix(e.what(), "无法创建：" + temporary, ".tmp"); break;
            case 2:
            case 3: expect_prefix(e.what(), "写入失败：" + temporary, ".tmp"); break;
            default:
                EXPECT_EQ(std::string(e.what()),
                          replacing ? "无法提交配置，请检查占用或权限" : "无法创建配置，请重新打开目录");
            }
            EXPECT_TRUE(before == d);
            if (replacing) {
                EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
            } else {
                EXPECT_FALSE(fs::exists(dir / "morvesk.toml"));
            }
            EXPECT_TRUE(temporaries(dir.path()).empty());
        }
    }
}

TEST(SaveDocument, PowerCutAtEveryStepLeavesOldOrNewText) {
    for (bool replacing : {true, false}) {
        auto setup = replacing ? replacing_setup : creating_setup;
        std::uint64_t const count = count_mutations(setup);
        // Goes one past the last mutation. In that round the cut is never reached and the save has
        // to finish, which proves that the rounds before it covered all the steps.
        for (std::uint64_t n = 1; n <= count + 1; ++n) {
            SCOPED_TRACE(std::string(replacing ? "replacing" : "creating") + ", cut at " + std::to_string(n));
            TempDir dir;
            {
                // The document and the fault scope end with this block, so that what follows knows
                // only what is on the disk, like a program that has just been started.
                Document d = setup(dir.path());
                os::faults::Scope faults;
                os::faults::cut_power_at(n);
                // The cut happens instead of mutation n, so the first three outcomes of a
                // replacing save and also the fourth leave the old text. Unlike an ordinary
                // failure it gives the save no chance to tidy up.
                try {
                    save_document(d);
                    EXPECT_GT(n, count);
                } catch (os::faults::PowerCut const&) {
                    EXPECT_LE(n, count);
                }
            }
            // The folder as the next start finds it: the configuration is whole, old or new; a
            // leftover temporary file is not it.
            if (!replacing && n <= count) {
                EXPECT_FALSE(fs::exists(dir / "morvesk.toml"));
                continue;
            }
            // Parses and validates as well, so half a configuration would already fail here.
            Document reread = load(dir.path());
            bool const saved = n > count;
            EXPECT_EQ(reread.text, saved ? new_text : old_text);
            // A cut at 1 comes before the temporary file exists and leaves none. Cuts at 2, 3 and
            // 4 leave one, and in the fifth round it has become the configuration.
            EXPECT_EQ(temporaries(dir.path()).size(), n >= 2 && n <= count ? 1U : 0U);
            // And it saves again normally.
            edit(reread, old_text + "# after the cut\n");
            // A leftover from the earlier run must not block the new save, which needs a temporary
            // name of its own.
            save_document(reread);
            EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text + "# after the cut\n");
        }
    }
}

#ifndef _WIN32
// (On Windows nobody else can open the temporary file while it is being written.)
TEST(SaveDocument, TemporaryFileThatReadsBackWrong) {
    // One text of another length and one of the same length, so neither a comparison of sizes nor
    // one of beginnings would be enough to catch both.
    for (std::string const& garbage : {std::string("garbage"), std::string(new_text.size(), 'x')}) {
        TempDir dir;
        write_file(dir / "morvesk.toml", old_text);
        Document d = load(dir.path());
        edit(d, new_text);
        Snapshot before(d);
        os::faults::Scope faults;
        // Before mutation 3 the text is already written but not yet read back. The wrong bytes are
        // therefore found while the old configuration is still in place.
        os::faults::act_before(3, [&] { write_file(temporaries(dir.path()).at(0), garbage); });
        Error e = caught([&] { save_document(d); });
        EXPECT_EQ(e.code, "VERIFY_FAILED");
        EXPECT_EQ(std::string(e.what()), "配置回读校验失败");
        EXPECT_TRUE(before == d);
        EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
        EXPECT_TRUE(temporaries(dir.path()).empty());
    }
}
#endif

TEST(SaveDocument, ConfigurationThatReadsBackWrongAfterTheSwap) {
    std::string same_size = new_text;
    // Replaces the final line break, which keeps the length and changes a single byte.
    same_size.back() = '#';
    for (auto const& [replacing, landed] :
         {std::pair{true, new_text + "#"}, std::pair{false, new_text + "#"}, std::pair{true, same_size}}) {
        TempDir dir;
        Document d = replacing ? replacing_setup(dir.path()) : creating_setup(dir.path());
        Snapshot before(d);
        {
            os::faults::Scope faults;
            // By now the temporary file has passed its own check. Changing it just before the move
            // puts the wrong bytes in place, so only a second reading of the configuration itself
            // can notice.
            os::faults::act_before(4, [&] { write_file(temporaries(dir.path()).at(0), landed); });
            Error e = caught([&] { save_document(d); });
            EXPECT_EQ(e.code, "VERIFY_FAILED");
            EXPECT_EQ(std::string(e.what()), "保存后配置校验失败，请重新读取并检查配置文件");
        }
        // The new file is in place, the document is not marked saved, and its next save refuses.
        EXPECT_EQ(read_file(dir / "morvesk.toml"), landed);
        EXPECT_TRUE(before == d);
        EXPECT_TRUE(temporaries(dir.path()).empty());
        // When replacing, loaded_text still holds the old text, which no longer matches the file;
        // when creating, a configuration now exists where none is expected. Both stop the save
        // from covering up what has to be looked at first.
        EXPECT_EQ(caught([&] { save_document(d); }).code, "CONFLICT");
    }
}

TEST(SaveDocument, ReplaceThatTookTheOldFileAwayStillLandsTheNewText) {
    // A replace can fail after the old configuration is already gone; the new text is then moved
    // into place instead of being thrown away with the temporary file.
    TempDir dir;
    Document d = replacing_setup(dir.path());
    {
        os::faults::Scope faults;
        // The action runs before the failure of the same step, so the replace reports an error and
        // the old file is gone as well.
        os::faults::act_before(4, [&] { fs::remove(dir / "morvesk.toml"); });
        os::faults::fail_at(4, std::make_error_code(std::errc::io_error));
        // Must succeed without throwing: the text is moved into place by one more mutation, the
        // fifth.
        save_document(d);
    }
    EXPECT_EQ(read_file(dir / "morvesk.toml"), new_text);
    EXPECT_FALSE(d.dirty);
    EXPECT_TRUE(temporaries(dir.path()).empty());

    // If even that move fails, the temporary file is kept: it is the only copy left.
    edit(d, old_text);
    Snapshot before(d);
    os::faults::Scope faults;
    os::faults::act_before(4, [&] { fs::remove(dir / "morvesk.toml"); });
    os::faults::fail_at(4, std::make_error_code(std::errc::io_error));
    // This is the move that rescued the text in the first half.
    os::faults::fail_at(5, std::make_error_code(std::errc::io_error));
    Error e = caught([&] { save_document(d); });
    EXPECT_EQ(e.code, "IO_WRITE");
    EXPECT_EQ(std::string(e.what()), "无法提交配置，请检查占用或权限");
    EXPECT_TRUE(before == d);
    auto kept = temporaries(dir.path());
    ASSERT_EQ(kept.size(), 1U);
    // The document was edited back, so old_text is what this save was meant to write. With the
    // configuration gone, removing the file as after other failures would lose the content
    // altogether.
    EXPECT_EQ(read_file(kept[0]), old_text);
}

TEST(SaveDocument, DocumentTextOverTheLimit) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);
    Document d = load(dir.path());
    d.text = old_text + "#" + std::string(text_limit, 'x') + "\n"; // the table stays the small one
    // The table is small and valid, so only the length of the text can be the reason, and it is
    // noticed before a temporary file is made.
    EXPECT_EQ(caught([&] { save_document(d); }).code, "TEXT_LIMIT");
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveDocument, LinkedConfigurationIsRefused) {
    TempDir dir;
    write_file(dir / "real.toml", old_text);
    std::error_code error;
    fs::create_symlink(dir / "real.toml", dir / "morvesk.toml", error);
    if (error) {
        GTEST_SKIP() << "links cannot be created here";
    }
    // Reading follows the link, so the document loads as usual and the refusal is left to the
    // save.
    Document d = load(dir.path());
    edit(d, new_text);
    Error e = caught([&] { save_document(d); });
    EXPECT_EQ(e.code, "PATH_LINK");
    EXPECT_EQ(std::string(e.what()), "不支持链接：morvesk.toml");
    EXPECT_EQ(read_file(dir / "real.toml"), old_text);
    // Moving a file over the link would have replaced it with a regular file and left real.toml
    // behind with the old text.
    EXPECT_TRUE(fs::is_symlink(dir / "morvesk.toml"));
}

#ifndef _WIN32
TEST(SaveDocument, NamedPipeInPlaceOfTheConfigurationIsRefusedWithoutWaiting) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);
    Document d = load(dir.path());
    edit(d, new_text);
    fs::remove(dir / "morvesk.toml");
    // Opening a pipe for reading waits until someone opens it for writing, which nobody does here.
    // A save that opened the path before checking its type would hang this test.
    ASSERT_EQ(::mkfifo((dir / "morvesk.toml").c_str(), 0600), 0);
    Error e = caught([&] { save_document(d); });
    EXPECT_EQ(e.code, "FILE_MISSING");
    EXPECT_EQ(std::string(e.what()), "文件缺失：morvesk.toml");
    EXPECT_TRUE(temporaries(dir.path()).empty());
}
#endif

#ifdef _WIN32
// By default shares everything, so when it is refused, the reason is the handle that someone else
// holds. It opens existing files only and cannot create one by accident.
HANDLE open_for_writing(fs::path const& file, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) {
    return ::CreateFileW(file.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(SaveDocumentWindows, AnotherProgramWritingTheConfigurationIsAConflict) {
    // Whatever the writer shares, the save does not get its guard.
    for (DWORD share :
         {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE},
          DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE("share " + std::to_string(share));
        TempDir dir;
        write_file(dir / "morvesk.toml", old_text);
        Document d = load(dir.path());
        edit(d, new_text);
        Snapshot before(d);
        HANDLE writer = open_for_writing(dir / "morvesk.toml", share);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        Error e = caught([&] { save_document(d); });
        ::CloseHandle(writer);
        // The writer is closed by now. With a share of 0 it would also have kept the check of the
        // file's content out.
        EXPECT_EQ(e.code, "CONFLICT");
        EXPECT_EQ(std::string(e.what()), "配置正在使用或已不可读，请重新打开目录");
        EXPECT_TRUE(before == d);
        EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
        EXPECT_TRUE(temporaries(dir.path()).empty());
    }
}

TEST(SaveDocumentWindows, AReaderThatSharesNoDeleteLeavesTheOldConfiguration) {
    TempDir dir;
    Document d = replacing_setup(dir.path());
    Snapshot before(d);
    // Shares reading but not deleting. The save can read and compare the configuration, and only
    // the last step, which has to take the old file away, is refused. Hence a failed commit and
    // not a conflict.
    HANDLE reader = ::CreateFileW((dir / "morvesk.toml").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    Error e = caught([&] { save_document(d); });
    ::CloseHandle(reader);
    EXPECT_EQ(e.code, "IO_WRITE");
    EXPECT_EQ(std::string(e.what()), "无法提交配置，请检查占用或权限");
    EXPECT_TRUE(before == d);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), old_text);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveDocumentWindows, GuardKeepsWritersOutButLetsReadersAndTheReplaceThrough) {
    TempDir dir;
    write_file(dir / "morvesk.toml", old_text);
    write_file(dir / "new.tmp", new_text);
    os::File guard;
    // The call returns an error code, so false means that the guard is held. It stays open for the
    // rest of the test, across the replacement as well.
    ASSERT_FALSE(os::open_guard(dir / "morvesk.toml", guard));
    HANDLE writer = open_for_writing(dir / "morvesk.toml");
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) {
        ::CloseHandle(writer);
    }
    EXPECT_EQ(read_text_file(dir / "morvesk.toml"), old_text);
    // The target comes first and the file that replaces it second.
    EXPECT_FALSE(os::replace_file(dir / "morvesk.toml", dir / "new.tmp"));
    EXPECT_EQ(read_text_file(dir / "morvesk.toml"), new_text);
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
}

TEST(SaveDocumentWindows, SaveHoldsTheGuardAcrossTheReplace) {
    TempDir dir;
    Document d = replacing_setup(dir.path());
    os::faults::Scope faults;
    // Just before the replace, a writer is shut out; the replace itself goes through.
    bool writer_refused = false;
    // Runs in the middle of the save, so the outcome is stored and checked afterwards. The error
    // is read in the same expression as the result, before closing a handle could overwrite it.
    os::faults::act_before(4, [&] {
        HANDLE writer = open_for_writing(dir / "morvesk.toml");
        writer_refused = writer == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION;
        if (writer != INVALID_HANDLE_VALUE) {
            ::CloseHandle(writer);
        }
    });
    save_document(d);
    EXPECT_TRUE(writer_refused);
    EXPECT_EQ(read_file(dir / "morvesk.toml"), new_text);
    // The old file went with the guard: nothing but the configuration is left in the folder.
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(dir.path())) {
        names.push_back(generic_utf8(entry.path().filename()));
    }
    // Checks all names and not only the save's temporary files, because the replaced file could
    // also remain under another name.
    EXPECT_EQ(names, std::vector<std::string>{"morvesk.toml"});
}
#endif

TEST(ConfigFileEquals, ByteForByte) {
    TempDir dir;
    Document d;
    d.root = dir.path();
    // A configuration that does not exist equals nothing, not even an empty text.
    EXPECT_FALSE(config_file_equals(d, ""));
    write_file(dir / "morvesk.toml", "\xEF\xBB\xBF" + old_text);
    // The byte order mark counts as content, unlike in the text that a loaded document offers for
    // editing.
    EXPECT_FALSE(config_file_equals(d, old_text));
    EXPECT_TRUE(config_file_equals(d, "\xEF\xBB\xBF" + old_text));
    fs::remove(dir / "morvesk.toml");
    fs::create_directories(dir / "morvesk.toml");
    // Something that is there but cannot be read as a file is an error and not a plain
    // "different".
    EXPECT_THROW(config_file_equals(d, old_text), fs::filesystem_error);
}

// The file must be new: existing content is never touched, and a missing folder is not created but
// reported in the same way.
TEST(WriteNewFile, CreatesExclusivelyAndFlushes) {
    TempDir dir;
    write_new_file(dir / "a.txt", "内容");
    EXPECT_EQ(read_file(dir / "a.txt"), "内容");
    write_new_file(dir / "empty.txt", "");
    EXPECT_EQ(read_file(dir / "empty.txt"), "");

    Error exists = caught([&] { write_new_file(dir / "a.txt", "other"); });
    EXPECT_EQ(exists.code, "IO_WRITE");
    EXPECT_EQ(std::string(exists.what()), "无法创建：" + generic_utf8(dir / "a.txt"));
    EXPECT_EQ(read_file(dir / "a.txt"), "内容");
    EXPECT_EQ(std::string(caught([&] { write_new_file(dir / "no/folder.txt", "x"); }).what()),
              "无法创建：" + generic_utf8(dir / "no/folder.txt"));

    // Mutation 1 creates the file; 2 and 3 write and flush it. Once it exists, a failure leaves it
    // behind with whatever was written, and removing it is up to the caller.
    for (std::uint64_t n : {2U, 3U}) {
        os::faults::Scope faults;
        os::faults::fail_at(n, std::make_error_code(std::errc::no_space_on_device));
        fs::path const file = dir / ("fail-" + std::to_string(n) + ".txt");
        Error e = caught([&] { write_new_file(file, "bytes"); });
        EXPECT_EQ(e.code, "IO_WRITE");
        EXPECT_EQ(std::string(e.what()), "写入失败：" + generic_utf8(file));
        EXPECT_TRUE(fs::exists(file)); // left for the caller
    }
}

// Identity is about which file this is, not what it contains. Asking twice without a change gives
// the same answer, and folders and links have none at all.
TEST(FileIdentity, TellsFilesApart) {
    TempDir dir;
    write_file(dir / "rom.bin", "12345");
    FileIdentity const first = file_identity(dir / "rom.bin");
    EXPECT_EQ(first.size, 5U);
    EXPECT_NE(first.file_index, 0U);
    EXPECT_EQ(file_identity(dir / "rom.bin"), first);
    EXPECT_EQ(FileIdentity{}, (FileIdentity{0, 0, 0, 0}));

    // Replaced by a copy of itself: same content, another file.
    fs::copy_file(dir / "rom.bin", dir / "copy.bin");
    fs::rename(dir / "copy.bin", dir / "rom.bin");
    EXPECT_NE(file_identity(dir / "rom.bin"), first);

    Error folder = caught([&] { file_identity(dir.path()); });
    EXPECT_EQ(folder.code, "IO_READ");
    EXPECT_EQ(std::string(folder.what()), "无法检查普通文件：" + generic_utf8(dir.path()));
    Error missing = caught([&] { file_identity(dir / "none.bin"); });
    EXPECT_EQ(missing.code, "IO_READ");
    EXPECT_EQ(std::string(missing.what()), "无法检查文件：" + generic_utf8(dir / "none.bin"));

    std::error_code error;
    fs::create_symlink(dir / "rom.bin", dir / "link.bin", error);
    // Does not skip where links are refused, since everything before has already been checked.
    if (!error) {
        EXPECT_EQ(std::string(caught([&] { file_identity(dir / "link.bin"); }).what()),
                  "无法检查普通文件：" + generic_utf8(dir / "link.bin"));
    }
}

TEST(FileSnapshot, VerifiesAgainstTheDisk) {
    TempDir dir;
    write_file(dir / "rom.bin", "12345");
    // Keeps the path together with the identity it had at this moment; each check below asks the
    // disk again and compares.
    FileSnapshot const snapshot{dir / "rom.bin", file_identity(dir / "rom.bin")};
    EXPECT_NO_THROW(snapshot.verify());

    auto changed = [&] {
        Error e = caught([&] { snapshot.verify(); });
        return e.code == "SOURCE_CHANGED" &&
               std::string(e.what()) == "检查后来源文件已改变：" + generic_utf8(dir / "rom.bin");
    };
    // Goes from five bytes to six, so the change shows in the size even if the clock is too coarse
    // to give the file a new time.
    write_file(dir / "rom.bin", "123456"); // rewritten in place
    EXPECT_TRUE(changed());
    fs::remove(dir / "rom.bin");
    EXPECT_TRUE(changed());
    fs::create_directories(dir / "rom.bin");
    EXPECT_TRUE(changed());
    fs::remove(dir / "rom.bin");

    write_file(dir / "real.bin", "12345");
    std::error_code error;
    fs::create_symlink(dir / "real.bin", dir / "rom.bin", error);
    if (!error) {
        // The link leads to the same five bytes, but it is not followed. The error of the identity
        // check passes through here, whereas a missing file or a folder is reported as a changed
        // source.
        EXPECT_EQ(caught([&] { snapshot.verify(); }).code, "IO_READ");
    }
}

} // namespace
} // namespace vorn
