#pragma once

// Operation records: folders under ".morvesk/trash/" and ".morvesk/delete/" of a platform that
// describe a multi-file change, so that an interrupted change can be completed or undone. Which
// way it goes is decided by comparing the platform's `morvesk.toml` with the configuration copies
// the record keeps. This program never creates records; loading a platform finishes them.
//
// A trash record holds game files moved out of the platform (and perhaps being restored); a
// delete record holds files staged for deletion. Every step can be repeated: a recovery cut short
// at any point leaves a record that the next load takes up.

#include <filesystem>
#include <string>
#include <vector>

namespace vorn {

// The platform-relative paths listed under "files" in the record's "manifest.toml", as written and
// in list order. "RECOVERY_REQUIRED" for a missing list, a non-string entry, a duplicate (by path
// key) or a protected path; the path rules' errors for a path in the wrong form.
std::vector<std::string> read_operation_manifest(std::filesystem::path const& record);

// Completes a delete record: marks it COMMITTED first, then deletes its staged files and the
// record itself. Failures are the standard file-system error.
void finish_operation_record(std::filesystem::path const& record);

// Finishes or rolls back every record of the canonical platform folder: first the trash records,
// then the delete records. The first failure ends the recovery; what was done stays done.
void recover_operations(std::filesystem::path const& platform);

// Whether recovering the canonical platform folder would change anything on disk, found by
// reading only: an unfinished trash record, stale restore copies, or any delete record. Record
// folders with invalid names fail as the recovery fails on them.
bool has_unfinished_operations(std::filesystem::path const& platform);

} // namespace vorn
