/*
 * Checks the record an import keeps of its own progress, and what a load makes of an import that
 * was cut short or is still running. The record's text form is tested first, by round trip and by
 * refusals. Then write_interrupted lays out on disk the state that an Interrupted case describes,
 * and one parametrised test loads it read only, normally, and once more to show that nothing
 * further changes. The outcome turns on the name of the record, on the configuration's digest
 * against the record's before and after, and on file identities, which tell a moved file from an
 * edited one. The last two tests load a platform while its import is held open or in progress.
 */
#include "library/import_record.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/identity.hpp"
#include "core/os.hpp"
#include "core/save.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/import_games.hpp"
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

// Configurations are recorded by digest, not by text, so a single added line, as in
// ConfigurationOfNeitherIsKept, is enough to match neither side.
std::string digest(std::string const& text) {
    Sha256 sha;
    sha.update(text.data(), text.size());
    return sha.finish_hex();
}

ImportRecordContents sample_record() {
    ImportRecordContents record;
    record.before = digest("old");
    record.after = digest("new");
    record.folders = {"media", "media/Beta"};
    // A copy that replaces a file: it names a backup and carries the old file's identity as well
    // as the staged one's. The third number of the old identity is the largest 64-bit unsigned
    // value, so a round trip through a signed or floating type would show.
    record.copies.push_back({"roms/alpha.zip", "3f0c2b1a-0d4e-4c5f-9a6b-7c8d9e0f1a2b",
                             "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d.backup", FileIdentity{1, 2, 3, 4},
                             FileIdentity{5, 6, 18446744073709551615ULL, 8}});
    // A copy that replaces nothing has an empty backup name and a default identity for the old
    // file.
    record.copies.push_back(
        {"media/Beta/cover.png", "9e8d7c6b-5a4f-4e3d-8c2b-1a0f9e8d7c6b", "", FileIdentity{9, 10, 11, 12}, {}});
    return record;
}

TEST(ImportRecordText, ReadsBackWhatItWritesAndRefusesWhatIsNoRecord) {
    ImportRecordContents const record = sample_record();
    EXPECT_EQ(parse_import_record(import_record_text(record)), record);
    // A platform may have had no configuration before the import; the empty digest must survive
    // the round trip as empty.
    ImportRecordContents none_before = record;
    none_before.before.clear();
    EXPECT_EQ(parse_import_record(import_record_text(none_before)), none_before);

    // Valid except for the missing target, which the cases append. A TOML key after the [[copies]]
    // header belongs to that table, so the order of the joined pieces matters, and each case is
    // left with one thing wrong.
    std::string const copy = "\n[[copies]]\nstaged = \"s\"\nstaged_identity = \"1:2:3:4\"\n";
    struct Case {
        char const* title;
        std::string text;
    } const cases[] = {
        {"no digest of the new configuration", "folders = []\ncopies = []\n"},
        {"no folder list", "after = \"a\"\ncopies = []\n"},
        {"a target that is the configuration", "after = \"a\"\nfolders = []\n" + copy + "target = \"Morvesk.toml\"\n"},
        {"a target among the work names", "after = \"a\"\nfolders = []\n" + copy + "target = \".morvesk/x\"\n"},
        {"a target outside", "after = \"a\"\nfolders = []\n" + copy + "target = \"../x\"\n"},
        {"a staged name with a folder",
         "after = \"a\"\nfolders = []\n[[copies]]\ntarget = \"x\"\nstaged = \"a/b\"\nstaged_identity = \"1:2:3:4\"\n"},
        {"an identity of three numbers", "after = \"a\"\nfolders = []\n[[copies]]\ntarget = \"x\"\nstaged = \"s\"\n"
                                         "staged_identity = \"1:2:3\"\n"},
        {"a backup without the old identity",
         "after = \"a\"\nfolders = []\n" + copy + "target = \"x\"\nbackup = \"b\"\n"},
        {"no TOML", "after = \n"},
    };
    // Only a refusal is asked for, not a particular code. The configuration is refused as a target
    // with a capital letter here and in lower case in ManifestNamingTheConfigurationIsKept.
    for (Case const& c : cases) {
        EXPECT_NE(caught([&] { (void)parse_import_record(c.text); }).code, "NO_ERROR") << c.title;
    }
}

// The staging folder carries the .morvesk-import- prefix. Inside it a backup ends in .backup and a
// staged copy has no ending.
constexpr char staging_name[] = ".morvesk-import-0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr char backup_name[] = "6c5b4a39-2817-4f6e-9d5c-4b3a29180f7e.backup";
constexpr char alpha_staged[] = "1b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d5e";
constexpr char cover_staged[] = "2c3d4e5f-6a7b-4c8d-8e9f-1a2b3c4d5e6f";

std::string const old_config = "platform = \"Arcade\"\n\n[[games]]\nname = \"Alpha\"\nfile = \"alpha.zip\"\n";
// Built from old_config, which therefore has to be defined first. Its digest is the record's
// after, so a platform holding this text counts as saved.
std::string const new_config = old_config + "\n[[games]]\nname = \"Beta\"\nfile = \"alpha.zip.cue\"\n"
                                            "cover = \"media/Beta/cover.png\"\n";

// A platform as an import of a new alpha.zip (replacing the old one) and a new cover in a new
// folder leaves it when it is cut short somewhere.
struct Interrupted {
    // Also becomes the test's name, so in the parametrised cases it must be unique and made of
    // letters, digits or underscores.
    char const* title;
    // The defaults describe an import cut after both swaps but before the save, which a load must
    // undo. A case sets only what differs from that.
    std::string config = old_config;
    std::string alpha = "new";            // old, new (swapped in), missing (moved to its backup), changed
    bool cover_swapped = true;            // the new cover is in its place, its folders made
    std::string record = "manifest.toml"; // the name the record has, or "" for none
    std::string record_text = {};         // instead of the manifest
    bool backup = true;                   // the replaced file's backup is there
    // The text whose digest the record gives as before, which need not be what is on disk. Empty
    // means there was no configuration.
    std::string before = old_config;
    // What the load leaves: the staging folder, alpha.zip and the cover.
    bool kept = false;
    // Empty means that no alpha.zip is there.
    std::string alpha_after = "old alpha";
    bool cover_after = false;
};

// What the test needs after the load: where the staging folder was, and which file the old
// alpha.zip was, to tell a file moved back from a copy.
struct Written {
    fs::path staging;
    FileIdentity old_alpha;
};

// Creates every file in the staging folder first, takes the identities, and only then renames
// files to where the case wants them. A rename keeps the identity, so the record stays true after
// the moves; taken later, the staged paths might no longer exist.
Written write_interrupted(fs::path const& platform, Interrupted const& c) {
    fs::path const staging = platform / staging_name;
    if (!c.config.empty()) {
        write_file(platform / config_file_name, c.config);
    }
    write_file(staging / "old", "old alpha");
    write_file(staging / alpha_staged, "new alpha");
    write_file(staging / cover_staged, "new cover");
    FileIdentity const old_alpha = file_identity(staging / "old");
    ImportRecordContents record;
    // An absent configuration is recorded as an empty string, not as the digest of empty text.
    record.before = c.before.empty() ? std::string() : digest(c.before);
    record.after = digest(new_config);
    record.folders = {"media", "media/Beta"};
    record.copies.push_back({"alpha.zip", alpha_staged, backup_name, file_identity(staging / alpha_staged), old_alpha});
    record.copies.push_back({"media/Beta/cover.png", cover_staged, "", file_identity(staging / cover_staged), {}});

    if (c.alpha == "old") {
        fs::rename(staging / "old", platform / "alpha.zip");
    } else {
        // Same two steps as a real replacement: the old file goes to its backup, then the staged
        // one takes its place. "missing" stops between them, with alpha.zip only in the staging
        // folder.
        fs::rename(staging / "old", staging / backup_name);
        if (c.alpha != "missing") {
            fs::rename(staging / alpha_staged, platform / "alpha.zip");
        }
        // Written over the swapped-in file after its identity was recorded, so the target is no
        // longer the file the record describes.
        if (c.alpha == "changed") {
            write_file(platform / "alpha.zip", "edited by another program");
        }
    }
    // With alpha "old" there is no backup to remove; fs::remove then returns false and does not
    // throw.
    if (!c.backup) {
        fs::remove(staging / backup_name);
    }
    if (c.cover_swapped) {
        fs::create_directories(platform / "media/Beta");
        fs::rename(staging / cover_staged, platform / "media/Beta/cover.png");
    }
    // The same full text is written whatever the record's name, so for manifest.part it is the
    // name that marks the copying as unfinished.
    if (!c.record.empty()) {
        write_file(staging / c.record, c.record_text.empty() ? import_record_text(record) : c.record_text);
    }
    return {staging, old_alpha};
}

std::vector<Interrupted> interrupted_cases() {
    std::vector<Interrupted> cases;
    auto add = [&](Interrupted c) { cases.push_back(std::move(c)); };
    add({.title = "ConfigurationNewFinishes", .config = new_config, .alpha_after = "new alpha", .cover_after = true});
    add({.title = "CommittedFinishes",
         .config = new_config,
         .record = "COMMITTED",
         .alpha_after = "new alpha",
         .cover_after = true});
    // The configuration here is still the old one, yet the import is finished: COMMITTED outranks
    // the digests.
    add({.title = "CommittedFinishesWhateverTheConfiguration",
         .record = "COMMITTED",
         .alpha_after = "new alpha",
         .cover_after = true});
    add({.title = "ConfigurationOldUndoesBoth"});
    add({.title = "ReplacementHalfDoneIsPutBack", .alpha = "missing", .cover_swapped = false});
    add({.title = "NothingSwappedYet", .alpha = "old", .cover_swapped = false});
    // The configuration matches both digests, so it cannot prove that the save happened, and the
    // import is undone.
    add({.title = "SameBeforeAndAfterUndoes", .config = new_config, .before = new_config});
    add({.title = "NoConfigurationBeforeUndoes", .config = "", .before = ""});
    // One target that cannot be put back keeps the whole import: the cover stays in its place too,
    // and so does the staging folder.
    add({.title = "TargetChangedByAnotherProgramIsKept",
         .alpha = "changed",
         .kept = true,
         .alpha_after = "edited by another program",
         .cover_after = true});
    add({.title = "BackupMissingIsKept",
         .backup = false,
         .kept = true,
         .alpha_after = "new alpha",
         .cover_after = true});
    add({.title = "ConfigurationOfNeitherIsKept",
         .config = old_config + "# edited\n",
         .kept = true,
         .alpha_after = "new alpha",
         .cover_after = true});
    add({.title = "UnreadableManifestIsKept",
         .record_text = "after = [\n",
         .kept = true,
         .alpha_after = "new alpha",
         .cover_after = true});
    add({.title = "ManifestNamingTheConfigurationIsKept",
         .record_text = "after = \"" + digest(new_config) +
                        "\"\nfolders = []\n[[copies]]\ntarget = \"morvesk.toml\"\nstaged = \"" + alpha_staged +
                        "\"\nstaged_identity = \"1:2:3:4\"\n",
         .kept = true,
         .alpha_after = "new alpha",
         .cover_after = true});
    add({.title = "CopyingCutShortIsDeleted",
         .alpha = "old",
         .cover_swapped = false,
         .record = "manifest.part",
         .backup = false});
    add({.title = "CopyingWithoutAnyRecordIsDeleted",
         .alpha = "old",
         .cover_swapped = false,
         .record = "",
         .backup = false});
    // The backup is the only copy of the old alpha.zip, and no record says where it belongs, so
    // deleting the folder would lose it.
    add({.title = "BackupsWithoutAManifestAreKept",
         .alpha = "missing",
         .cover_swapped = false,
         .record = "",
         .kept = true,
         .alpha_after = ""});
    return cases;
}

class InterruptedImport : public ::testing::TestWithParam<Interrupted> {};

TEST_P(InterruptedImport, LoadingEndsItAsTheRulesSayAndAgainChangesNothing) {
    Interrupted const& c = GetParam();
    TempDir dir;
    fs::path const platform = dir / "platform";
    Written const written = write_interrupted(platform, c);
    auto const before = tree_picture(platform);

    // Read only: refused where the load would change anything, and nothing changes.
    Error const refused = caught([&] { (void)load_platform(platform, Records::refuse); });
    // RECOVERY_REQUIRED means that a load would have to change the disk. A kept import is left as
    // it is, so it must not give that code.
    if (c.kept) {
        EXPECT_NE(refused.code, "RECOVERY_REQUIRED");
    } else {
        EXPECT_EQ(refused.code, "RECOVERY_REQUIRED");
    }
    EXPECT_EQ(tree_picture(platform), before);

    // With no configuration there is no platform to load, so the recovery is called directly.
    if (c.config.empty()) {
        EXPECT_NO_THROW(recover_imports(platform));
    } else {
        EXPECT_NO_THROW((void)load_platform(platform));
    }
    auto const after = tree_picture(platform);
    // Kept means not one path or content changed. The alpha_after and cover_after of such a case
    // are not looked at.
    if (c.kept) {
        EXPECT_EQ(after, before);
        return;
    }
    EXPECT_FALSE(fs::exists(written.staging));
    EXPECT_EQ(after.contains("alpha.zip") ? after.at("alpha.zip") : "", c.alpha_after);
    // Equal content would also pass for a copy; the identity shows that the backup itself was
    // moved back.
    if (c.alpha_after == "old alpha") {
        EXPECT_EQ(file_identity(platform / "alpha.zip"), written.old_alpha) << "not the same file";
    }
    EXPECT_EQ(after.contains("media/Beta/cover.png"), c.cover_after);
    EXPECT_EQ(after.contains("media"), c.cover_after) << "folders the import made";

    if (!c.config.empty()) {
        EXPECT_NO_THROW((void)load_platform(platform));
    }
    EXPECT_EQ(tree_picture(platform), after);
}

INSTANTIATE_TEST_SUITE_P(Records, InterruptedImport, ::testing::ValuesIn(interrupted_cases()),
                         [](auto const& info) { return std::string(info.param.title); });

TEST(InterruptedImport, AHeldRecordIsARunningImportAndStaysUntilReleased) {
    TempDir dir;
    fs::path const platform = dir / "platform";
    // No record is written here, because held.open creates manifest.part itself.
    Interrupted c{.title = "held", .record = ""};
    Written const written = write_interrupted(platform, c);
    ImportRecordContents record;
    record.before = digest(old_config);
    record.after = digest(new_config);
    // The identity is read at the target, since write_interrupted has already renamed the staged
    // file there.
    record.copies.push_back(
        {"alpha.zip", alpha_staged, backup_name, file_identity(platform / "alpha.zip"), written.old_alpha});
    ImportRecord held;
    held.open(written.staging);
    // (Where the record is held without read sharing, only its holder can read it.)
    auto const picture = [&] {
        std::map<std::string, std::string> tree;
        for (fs::directory_entry const& entry : fs::recursive_directory_iterator(platform)) {
            std::string const name = generic_utf8(entry.path().filename());
            if (name != "manifest.part" && name != "manifest.toml") {
                tree[generic_utf8(entry.path().lexically_relative(platform))] =
                    entry.is_directory() ? "<dir>" : read_file(entry.path());
            }
        }
        return tree;
    };
    auto const before = picture();
    EXPECT_NO_THROW((void)load_platform(platform));
    EXPECT_EQ(picture(), before);
    EXPECT_TRUE(fs::exists(written.staging / "manifest.part"));
    // Writing turns manifest.part into manifest.toml. The configuration matches before, so without
    // the hold this load would undo the import.
    held.write(record);
    EXPECT_NO_THROW((void)load_platform(platform));
    EXPECT_EQ(picture(), before);
    EXPECT_TRUE(fs::exists(written.staging / "manifest.toml"));

    // Once released, the same files count as an interrupted import, and the old alpha.zip comes
    // back.
    held.release();
    EXPECT_NO_THROW((void)load_platform(platform));
    EXPECT_FALSE(fs::exists(written.staging));
    EXPECT_EQ(read_file(platform / "alpha.zip"), "old alpha");
}

TEST(InterruptedImport, ALoadAtAnyStepOfARunningImportLeavesItAlone) {
    // Another load of the platform (another window, the same program re-reading it) at every step
    // of an import with a replacement: the import still ends as it would have.
    for (std::uint64_t step = 1;; ++step) {
        SCOPED_TRACE("a load before step " + std::to_string(step));
        TempDir dir;
        fs::path const platform = dir / "platform";
        write_file(platform / config_file_name, old_config);
        write_file(platform / "alpha.zip", "old alpha");
        write_file(dir / "picked/alpha.zip", "new alpha");
        write_file(dir / "picked/Gamma.nes", "gamma");
        Document document = load_platform(platform);
        testing::ImportRecorder recorder;
        std::uint64_t steps = 0;
        Error failure("NO_ERROR", "");
        {
            os::faults::Scope faults;
            os::faults::act_before(step, [&] { EXPECT_NO_THROW((void)load_platform(platform)); });
            try {
                add_rom_files(document, {dir / "picked/alpha.zip", dir / "picked/Gamma.nes"}, {}, nullptr,
                              recorder.chooser, recorder.progress, nullptr);
            } catch (std::exception const& error) {
                failure = Error("FAILED", error.what());
            }
            // The number of mutating steps is not known beforehand; each run counts its own, and
            // the loop ends once the load has been tried before the last one.
            steps = os::faults::mutations();
        }
        EXPECT_FALSE(testing::holds_work_folder(platform, ".morvesk-import-"));
        if (step == 2) {
            // Between the staging folder's creation and its record's, a load takes the empty
            // folder for a leftover and removes it: the import fails before anything changed.
            EXPECT_EQ(failure.code, "FAILED");
            EXPECT_EQ(read_file(platform / "alpha.zip"), "old alpha");
            EXPECT_FALSE(fs::exists(platform / "Gamma.nes"));
            continue;
        }
        EXPECT_EQ(failure.code, "NO_ERROR") << failure.what();
        EXPECT_EQ(read_file(platform / "alpha.zip"), "new alpha");
        EXPECT_EQ(read_file(platform / "Gamma.nes"), "gamma");
        if (step >= steps) {
            break;
        }
    }
}

} // namespace
} // namespace vorn
