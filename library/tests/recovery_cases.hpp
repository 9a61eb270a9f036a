/*
 * Describes record folders and platform trees as plain data, writes them to disk and works out the
 * tree a recovery should leave. The builders start from trash or staged_delete and wrap one
 * another to take parts away or add them, and recovery_cases collects the results in one table. A
 * test writes a row with write_case; a picture of that tree, taken before the recovery runs, goes
 * into expected_picture, which applies the row's changes to it. What a row leads to depends mainly
 * on the record's markers and on which stored copy equals the platform's morvesk.toml.
 */
#pragma once

// The states an interrupted operation can leave a platform in, one per row of the recovery's
// decision tables, each with what a finished recovery makes of it. Shared by the row tests and the
// power-cut sweep.

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library/tests/fixture.hpp"

namespace vorn::testing {

// The four texts differ only in their last line, a TOML comment, so they hold the same values and
// can be told apart by their text alone. config_other equals none of the copies the builders store
// by default and stands for a change from outside.
inline std::string const config_before = "platform = \"P\"\ngames = []\n# before\n";
inline std::string const config_after = "platform = \"P\"\ngames = []\n# after\n";
inline std::string const config_other = "platform = \"P\"\ngames = []\n# edited elsewhere\n";
inline std::string const config_restored = "platform = \"P\"\ngames = []\n# restored\n";

// The first fields give the starting state, the last two the outcome. An error does not mean an
// unchanged tree: a recovery may drop stale restore copies or move some files before it stops, and
// the row then has both an error and changes.
struct RecoveryCase {
    // Also the name of the parameterised test, so it must be unique and made of letters and
    // digits.
    char const* title;
    RecordLayout record;
    std::string config; // the platform's morvesk.toml; none when empty
    // Files at their normal place in the platform, as relative path and content.
    std::map<std::string, std::string> live;
    // The error code the recovery ends with, empty when it succeeds.
    std::string error;
    // How the tree differs afterwards. A key starting with "@" is inside the record; a removed key
    // (nullopt) takes everything below it along.
    std::map<std::string, std::optional<std::string>> changes;
};

// listed is what the manifest names, stored is what already lies in the record's files folder.
// Their difference tells how far the operation got: with a.nes and sub/b.nes listed and only
// sub/b.nes stored, a.nes still has to move. No marker means that the operation was not committed.
inline RecordLayout trash(std::vector<std::string> markers, std::vector<std::string> listed,
                          std::map<std::string, std::string> stored = {}) {
    RecordLayout layout;
    layout.markers = std::move(markers);
    layout.listed = std::move(listed);
    layout.stored = std::move(stored);
    layout.before = config_before;
    layout.after = config_after;
    return layout;
}

// Has the same shape as a trash record but another end. A committed trash record stays so that its
// files can be restored, while a finished or rolled back deletion removes its record and the
// emptied delete folder.
inline RecordLayout staged_delete(std::vector<std::string> markers, std::vector<std::string> listed,
                                  std::map<std::string, std::string> stored = {}) {
    RecordLayout layout = trash(std::move(markers), std::move(listed), std::move(stored));
    layout.kind = "delete";
    return layout;
}

// The defaults describe a restore that starts from the configuration the trashing left,
// config_after, and leads to config_restored. These copies count only once RESTORING is set; in a
// record that is uncommitted or merely committed they are leftovers, which recovery drops.
inline RecordLayout with_restore_copies(RecordLayout layout, std::string before = config_after,
                                        std::string after = config_restored) {
    layout.restore_before = std::move(before);
    layout.restore_after = std::move(after);
    return layout;
}

// Without the list, recovery cannot tell which files belong to the operation. An uncommitted
// deletion record is then removed if it stores no files and kept with RECOVERY_REQUIRED if it
// does.
inline RecordLayout without_manifest(RecordLayout layout) {
    layout.manifest = false;
    return layout;
}

// Clearing a text leaves that copy out of the record. Rows built with this show that their outcome
// is reached without reading the copies, since a copy that is needed and absent ends in
// FILE_MISSING.
inline RecordLayout without_copies(RecordLayout layout) {
    layout.before.clear();
    layout.after.clear();
    return layout;
}

// For an uncommitted record, a configuration equal to the after copy rolls forward, one equal to
// the before copy rolls back, and any other text keeps the record with RECOVERY_REQUIRED. While
// RESTORING is set on a trash record with a manifest, the two restore copies decide in the same
// way. The table is built on the first call and shared by reference from then on.
inline std::vector<RecoveryCase> const& recovery_cases() {
    using C = std::map<std::string, std::optional<std::string>>;
    // In TrashRollsForward, sub/b.nes is already stored, so only a.nes moves; keep.nes is not
    // listed and stays, COMMITTED appears and the stale restore copies go. Order matters in
    // TrashFileInBothPlacesIsAConflict: b.nes is listed first and has moved by the time a.nes
    // stops the recovery. A deletion's rollback instead checks the listed files before moving any,
    // so its conflict row has no changes.
    static std::vector<RecoveryCase> const cases = {
        {"TrashRolledBackIsLeftAlone",
         with_restore_copies(trash({"ROLLED_BACK"}, {"a.nes"}, {{"a.nes", "rom a"}})), config_after, {}, "", {}},
        {"TrashRestoredIsLeftAlone",
         with_restore_copies(trash({"COMMITTED", "RESTORING", "RESTORED"}, {"a.nes"})), config_other,
         {{"a.nes", "rom a"}}, "", {}},
        {"TrashCommittedDropsStaleRestoreCopiesWithoutReadingItsCopies",
         with_restore_copies(without_copies(trash({"COMMITTED"}, {"a.nes"}, {{"a.nes", "rom a"}}))), config_other, {},
         "", C{{"@/restore-before.toml", std::nullopt}, {"@/restore-after.toml", std::nullopt}}},
        {"TrashWithoutManifestDropsStaleRestoreCopies",
         with_restore_copies(without_manifest(without_copies(trash({}, {})))), config_other, {}, "",
         C{{"@/restore-before.toml", std::nullopt}, {"@/restore-after.toml", std::nullopt}}},
        {"TrashRollsForward",
         with_restore_copies(trash({}, {"a.nes", "sub/b.nes"}, {{"sub/b.nes", "rom b"}})), config_after,
         {{"a.nes", "rom a"}, {"keep.nes", "kept"}}, "",
         C{{"a.nes", std::nullopt},
           {"@/files/a.nes", "rom a"},
           {"@/COMMITTED", ""},
           {"@/restore-before.toml", std::nullopt},
           {"@/restore-after.toml", std::nullopt}}},
        {"TrashRollsForwardWhenBothCopiesMatch",
         [] {
             // Both copies now equal the configuration, as after an operation that left its text
             // alone. The tie goes to rolling forward: a.nes ends up in the record instead of
             // staying in place.
             RecordLayout layout = trash({}, {"a.nes"});
             layout.before = config_after;
             return layout;
         }(),
         config_after, {{"a.nes", "rom a"}}, "",
         C{{"a.nes", std::nullopt}, {"@/files", "<dir>"}, {"@/files/a.nes", "rom a"}, {"@/COMMITTED", ""}}},
        {"TrashRollsBackRecreatingFolders", trash({}, {"deep/er/a.nes", "b.nes"}, {{"deep/er/a.nes", "rom a"}}),
         config_before, {{"b.nes", "rom b"}}, "",
         C{{"deep", "<dir>"},
           {"deep/er", "<dir>"},
           {"deep/er/a.nes", "rom a"},
           {"@/files/deep/er/a.nes", std::nullopt},
           {"@/ROLLED_BACK", ""}}},
        {"TrashWithAnOutsideChangeIsKept", with_restore_copies(trash({}, {"a.nes"}, {{"a.nes", "rom a"}})),
         config_other, {}, "RECOVERY_REQUIRED",
         C{{"@/restore-before.toml", std::nullopt}, {"@/restore-after.toml", std::nullopt}}},
        {"TrashOfAPlatformWithoutConfigurationIsKept", trash({}, {"a.nes"}, {{"a.nes", "rom a"}}), "", {},
         "RECOVERY_REQUIRED", {}},
        {"TrashRestoringWithoutManifestIsLeftAlone",
         with_restore_copies(without_manifest(trash({"COMMITTED", "RESTORING"}, {}))), config_other, {}, "", {}},
        {"TrashFinishesARestore",
         with_restore_copies(trash({"COMMITTED", "RESTORING"}, {"a.nes", "sub/b.nes"}, {{"a.nes", "rom a"}}),
                             config_after, config_restored),
         config_restored, {{"sub/b.nes", "rom b"}}, "",
         C{{"a.nes", "rom a"}, {"@/files/a.nes", std::nullopt}, {"@/RESTORED", ""}}},
        {"TrashUndoesARestore",
         with_restore_copies(trash({"COMMITTED", "RESTORING"}, {"a.nes", "sub/b.nes"}, {{"a.nes", "rom a"}}),
                             config_after, config_restored),
         config_after, {{"sub/b.nes", "rom b"}}, "",
         C{{"sub/b.nes", std::nullopt},
           {"@/files/sub", "<dir>"},
           {"@/files/sub/b.nes", "rom b"},
           {"@/RESTORING", std::nullopt},
           {"@/restore-before.toml", std::nullopt},
           {"@/restore-after.toml", std::nullopt}}},
        {"TrashRestoreWithAnOutsideChangeIsKept",
         with_restore_copies(trash({"COMMITTED", "RESTORING"}, {"a.nes"}, {{"a.nes", "rom a"}})), config_other, {},
         "RECOVERY_REQUIRED", {}},
        {"TrashFileInBothPlacesIsAConflict", trash({}, {"b.nes", "a.nes"}, {{"a.nes", "rom a"}}), config_after,
         {{"a.nes", "rom a again"}, {"b.nes", "rom b"}}, "RECOVERY_CONFLICT",
         C{{"b.nes", std::nullopt}, {"@/files/b.nes", "rom b"}}},
        {"TrashFileInNeitherPlaceIsMissing", trash({}, {"a.nes"}), config_before, {}, "RECOVERY_REQUIRED", {}},
        {"TrashWithoutItsAfterCopy",
         [] {
             // The before copy still matches the configuration, yet the recovery stops with
             // FILE_MISSING and moves nothing instead of rolling back on that match alone.
             RecordLayout layout = trash({}, {"a.nes"});
             layout.after.clear();
             return layout;
         }(),
         config_before, {{"a.nes", "rom a"}}, "FILE_MISSING", {}},

        {"DeleteCommittedIsFinished",
         without_copies(staged_delete({"COMMITTED"}, {"a.nes"}, {{"a.nes", "rom a"}, {"x/y.nes", "y"}})),
         config_other, {}, "", C{{".morvesk/delete", std::nullopt}}},
        {"DeleteWithoutManifestAndFilesIsRemoved", without_manifest(staged_delete({}, {})), config_other, {}, "",
         C{{".morvesk/delete", std::nullopt}}},
        {"DeleteWithoutManifestWithStagedFilesIsKept",
         without_copies(without_manifest(staged_delete({}, {}, {{"a.nes", "rom a"}}))), config_after, {}, "RECOVERY_REQUIRED", {}},
        {"DeleteMatchingAfterIsFinished", staged_delete({}, {"a.nes", "b/c.nes"}, {{"a.nes", "rom a"}}),
         config_after, {{"b/c.nes", "rom c"}}, "", C{{".morvesk/delete", std::nullopt}}},
        {"DeleteMatchingBeforeRollsBack",
         staged_delete({}, {"a.nes", "sub/b.nes", "c.nes"}, {{"a.nes", "rom a"}, {"sub/b.nes", "rom b"}}),
         config_before, {{"c.nes", "rom c"}}, "",
         C{{"a.nes", "rom a"}, {"sub", "<dir>"}, {"sub/b.nes", "rom b"}, {".morvesk/delete", std::nullopt}}},
        {"DeleteRollbackKeepsUnlistedStagedFiles",
         staged_delete({}, {"a.nes"}, {{"a.nes", "rom a"}, {"stray/save.srm", "progress"}}), config_before, {},
         "RECOVERY_REQUIRED", C{{"a.nes", "rom a"}, {"@/files/a.nes", std::nullopt}}},
        {"DeleteWithAnOutsideChangeIsKept", staged_delete({}, {"a.nes"}, {{"a.nes", "rom a"}}), config_other, {},
         "RECOVERY_REQUIRED", {}},
        {"DeleteRollbackOntoAnOccupiedPlaceMovesNothing",
         staged_delete({}, {"a.nes", "b.nes"}, {{"a.nes", "rom a"}, {"b.nes", "rom b"}}), config_before,
         {{"b.nes", "new b"}}, "RECOVERY_CONFLICT", {}},
        {"DeleteRollbackWithAMissingFileMovesNothing", staged_delete({}, {"a.nes", "b.nes"}, {{"a.nes", "rom a"}}),
         config_before, {}, "RECOVERY_REQUIRED", {}},
    };
    return cases;
}

// Test names show the case's title instead of its bytes.
inline void PrintTo(RecoveryCase const& c, std::ostream* out) {
    *out << c.title;
}

// Writes the case's platform into `root`.
inline void write_case(std::filesystem::path const& root, RecoveryCase const& c) {
    // An empty text writes no file at all, which is how a row describes a platform without
    // configuration.
    if (!c.config.empty()) {
        write_file(root / "morvesk.toml", c.config);
    }
    for (auto const& [path, content] : c.live) {
        write_file(root / utf8_path(path), content);
    }
    write_record(root, c.record);
}

// The tree the case is expected to end in, from the tree it started with.
inline std::map<std::string, std::string> expected_picture(std::map<std::string, std::string> picture,
                                                           RecoveryCase const& c) {
    // Replaces the "@" of a key, whose slash stays: "@/files/a.nes" in a deletion record becomes
    // ".morvesk/delete/", the record's name and "/files/a.nes".
    std::string const record = ".morvesk/" + c.record.kind + "/" + c.record.name;
    for (auto const& [key, value] : c.changes) {
        std::string const path = key.starts_with("@") ? record + key.substr(1) : key;
        if (value) {
            // Adds or replaces this one entry and no parents. A row therefore has to name each
            // folder that recovery creates, as the rollback row does with "deep" and "deep/er"
            // marked "<dir>".
            picture[path] = *value;
            continue;
        }
        for (auto it = picture.begin(); it != picture.end();) {
            // The slash in the prefix limits the removal to real children: ".morvesk/delete" takes
            // ".morvesk/delete/x" along but would leave ".morvesk/deleted". erase returns the
            // following entry, so the loop itself does not advance.
            it = it->first == path || it->first.starts_with(path + "/") ? picture.erase(it) : std::next(it);
        }
    }
    return picture;
}

} // namespace vorn::testing
