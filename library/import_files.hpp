#pragma once

// The staged file import that every operation bringing files into a platform folder goes through.
// The owner plans each copy with `ImportFiles::add` (which checks the target, takes its on-disk
// spelling and asks about collisions), edits its copy of the document, then calls `commit_import`:
// every planned file is copied into a hidden staging folder inside the platform folder, flushed to
// the device and checked, swapped into place with the replaced file kept as a backup, and the
// configuration is saved last. Any failure before the save rolls every swapped file back.
//
// Also the records exchanged with the window and the device library: progress, the collision
// question and its answer, and the list of files an operation wrote or removed.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "core/identity.hpp"
#include "core/io_buffer.hpp"
#include "library/import_record.hpp"

namespace vorn {

// Progress of a file operation.
struct ImportProgress {
    // The stages of an operation; the window names each by its number.
    enum Stage : std::int32_t {
        preparing = 0,
        copying = 1,
        verifying = 2,
        backing_up = 3, // a file about to be replaced
        checking = 4,   // a file about to be replaced
        writing = 5,    // into the library
        saving = 6,     // the configuration
        done = 7,
    };
    std::int32_t stage = preparing;
    // Preparing: the game's name; copying, backing up, checking, writing: the target's file name;
    // saving and done: empty.
    std::string item;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t games_done = 0;
    std::uint64_t games_total = 0;
};

// A collision that needs the user's decision.
struct ImportConflict {
    std::filesystem::path source;
    // The target's full path inside the platform folder being written.
    std::filesystem::path target;
    // 0 ROM, 1 ROM dependency, 2 cover or video, 3 a game record whose ROM path is registered.
    std::int32_t kind = 0;
    // The source already chosen for the same target in this import; empty when there is none.
    std::filesystem::path earlier_source;
};

// The answer to a collision. A value outside these three is never taken as consent to replace:
// it cancels the operation like `cancel`.
enum class ConflictChoice : std::int32_t { skip = 0, replace = 1, cancel = 2 };

using ConflictCallback = std::function<ConflictChoice(ImportConflict const&)>;
using ProgressCallback = std::function<void(ImportProgress const&)>;
using TextCallback = std::function<void(std::string const&)>;

// What an operation did to a platform's files, as platform-relative "/" paths. Only appended to.
struct PayloadChanges {
    std::vector<std::string> written;
    std::vector<std::string> removed;
};

// One planned copy.
struct PlannedCopy {
    std::filesystem::path source;
    std::filesystem::path target; // full path, in its on-disk spelling
    std::filesystem::path staged; // the copy in the staging folder
    std::filesystem::path backup; // where the replaced file is kept
    FileIdentity source_identity;
    FileIdentity target_identity; // when planned; meaningful only with target_existed
    FileIdentity staged_identity; // of the staged copy; after the swap, of the file at target
    FileIdentity backup_identity; // what the backup is expected to be
    bool target_existed = false;
    bool swapped = false;
    bool backup_made = false;
};

// The state of one staged import; used by one thread, never copied.
class ImportFiles {
public:
    ImportFiles(std::filesystem::path root_folder, std::atomic<bool> const* cancel_flag,
                ConflictCallback conflict_callback, ProgressCallback progress_callback);
    ImportFiles(ImportFiles const&) = delete;
    ImportFiles& operator=(ImportFiles const&) = delete;

    // Plans copying `source` to the platform-relative `target` ("/" separators), which on return
    // holds its on-disk spelling. True when the copy is planned (or already was, from the same
    // source); false when the user chose to skip it. `kind` is the conflict kind of a question;
    // `ask_always` asks even when the target is free.
    bool add(std::filesystem::path const& source, std::string& target, int kind, bool ask_always);

    // Copies, flushes, checks and swaps in every planned file. Only `commit_import` calls it.
    void commit(TextCallback const& text_progress, std::function<void()> const& source_check);

    // Puts every swapped or backed-up file back; true when all of them were restored.
    bool rollback();

    // Deletes the staging folder with everything in it, ignoring every failure.
    void remove_staging();

    std::filesystem::path root;
    std::filesystem::path staging;
    std::atomic<bool> const* cancel = nullptr;
    ConflictCallback chooser;
    std::map<std::string, std::string> spellings;
    std::map<std::string, PlannedCopy> planned;
    std::vector<std::filesystem::path> created_folders;
    std::set<std::filesystem::path> listed_folders;
    ImportProgress progress;
    ProgressCallback on_progress;
    // The digests of the configuration that the staging folder's record names: as loaded (empty
    // for a platform without one) and as the import saves it. Set by `commit_import`.
    std::string configuration_before;
    std::string configuration_after;
    // The record in the staging folder, held while the commit runs.
    ImportRecord record;

    // Sets the stage and item of `progress` and reports it.
    void report(int stage, std::string const& item);

private:
    void copy_to_staging(PlannedCopy& copy, IoBuffer& buffer);
    void write_record();
    void swap_in(PlannedCopy& copy);
};

// Asks `chooser` about a collision: skip or replace; "CANCELLED" for cancel (and for any value
// that is no valid answer), "IMPORT_COLLISION" when there is nobody to ask.
ConflictChoice ask_collision_choice(ConflictCallback const& chooser, std::filesystem::path const& source,
                                    std::filesystem::path const& target, int kind,
                                    std::filesystem::path const& earlier_source);

// Commits the planned files and the edited configuration together. On success `document` holds
// the saved `edited`. On failure everything is rolled back and `document` is unchanged, except
// when the new configuration already reached the disk: then the files stay and `document` is
// loaded again. "IMPORT_RECOVERY" when the rollback could not restore everything; the staging
// folder with the backups then stays.
void commit_import(Document& document, Document& edited, ImportFiles& files, TextCallback const& text_progress,
                   std::atomic<bool> const* cancel, std::function<void()> const& source_check, PayloadChanges* changes);

// "IMPORT_COLLISION" unless the target is still the regular file seen when planning.
void require_import_target_unchanged(PlannedCopy const& copy);

// "IMPORT_COLLISION" unless the staged copy is still the file that was written.
void require_staged_unchanged(PlannedCopy const& copy);

// Moves a new file into place, never over anything; "IMPORT_COLLISION" on failure.
void move_new_file(std::filesystem::path const& from, std::filesystem::path const& to);

} // namespace vorn
