#pragma once

// The record that an import keeps in its staging folder (".morvesk-import-" + UUID inside the
// platform folder), so that loading the platform finishes or undoes an import that was cut short.
//
// While a commit runs, the record's file is held open (Windows: without delete sharing; POSIX:
// under an exclusive flock), so that nobody mistakes a running import for an interrupted one. It
// starts as "manifest.part"; before the first file is swapped in it holds the manifest (what each
// copy replaces and with what, and the digests of the configuration before and after) and is
// renamed "manifest.toml". To delete the folder the manifest is renamed "COMMITTED" first, then
// everything else goes, "COMMITTED" last: a folder cut short there is finished by the next load.
//
// Loading decides by comparing the platform's configuration with the two digests: the new one
// (and different from the old) finishes the import, the old one undoes each copy the way a
// rollback does; anything it cannot account for is left untouched for the user.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/identity.hpp"
#include "core/os.hpp"

namespace vorn {

// One planned copy as the record lists it.
struct ImportRecordCopy {
    std::string target;           // platform-relative "/" path
    std::string staged;           // the staged copy's name in the staging folder
    std::string backup;           // the backup's name there; empty for a new file
    FileIdentity staged_identity; // of the staged copy, which the target has once swapped in
    FileIdentity old_identity;    // of the replaced file; only with a backup
    friend bool operator==(ImportRecordCopy const&, ImportRecordCopy const&) = default;
};

struct ImportRecordContents {
    std::string before;               // SHA-256 of the configuration before; empty when there was none
    std::string after;                // SHA-256 of the configuration the import saves
    std::vector<std::string> folders; // platform-relative folders the import creates, in that order
    std::vector<ImportRecordCopy> copies;
    friend bool operator==(ImportRecordContents const&, ImportRecordContents const&) = default;
};

// The manifest text of a record.
std::string import_record_text(ImportRecordContents const& contents);

// The record a manifest text describes. "RECOVERY_REQUIRED" (or the parser's and the path rules'
// errors) for a text that is none: a missing or mistyped key, a target that is reserved or no
// package path, a name that is not a plain file name.
ImportRecordContents parse_import_record(std::string_view text);

// The record of one commit, held from the creation of the staging folder to the end.
class ImportRecord {
public:
    // Creates the record's file in the new (empty) staging folder and holds it.
    // std::filesystem::filesystem_error on failure.
    void open(std::filesystem::path const& staging);

    // Writes the manifest into the held file, flushes it, names it "manifest.toml" and flushes the
    // folder: from here on a load can tell what the import changed. filesystem_error on failure.
    void write(ImportRecordContents const& contents);

    bool is_open() const { return file_.is_open(); }

    // Deletes the staging folder, the manifest (renamed "COMMITTED" first) last. The first
    // failure ends it quietly; what is left is finished by the next load.
    void finish() noexcept;

    // Lets go of the record and keeps the folder as it is.
    void release() noexcept { file_.close(); }

private:
    std::filesystem::path staging_;
    std::filesystem::path held_; // where the held file is now
    os::File file_;
};

// The last phase of a platform's recovery, before its configuration is read: every folder named
// ".morvesk-import-" + lower-case UUID (no link) is finished, undone and finished, deleted (a copy
// cut short before any file was swapped), or left as it is. A failed undo step throws; a failed
// deletion is ignored.
void recover_imports(std::filesystem::path const& platform);

// Whether `recover_imports` would change anything in the canonical platform folder, found by
// reading only.
bool has_unfinished_imports(std::filesystem::path const& platform);

} // namespace vorn
