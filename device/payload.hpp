#pragma once

// Payload edits on the handheld: `Library::edit_payloads` (declared with the library in
// device/library.hpp, built in device/payload.cpp). An edit that brings files into a platform
// (adding games, setting a cover or video, replacing a ROM, merging a package) runs the local
// library operations on a scratch copy of the platform read from the handheld (configuration,
// metadata files and disc lists with their bytes, every other file an empty placeholder), and what
// it wrote is then published:
//
//   1. every written file is uploaded beside its target as "morvesk-file-upload-" + UUID + its
//      extension (missing folders created) and compared with the local file byte for byte;
//   2. the configuration is checked again; each old target moves aside as
//      "morvesk-file-previous-" + UUID + its extension and the upload takes the target's name;
//   3. the configuration is committed (device/commit.hpp): the point of no return;
//   4. the mirror and the caller's document take the edited platform, then the old copies and the
//      files the edit removed are deleted.
//
// A failure before the commit is undone in reverse order and raised again unchanged; an undo that
// cannot finish, or a commit after which the handheld's state cannot be told, comes out as
// "DEVICE_RECOVERY" naming the platform. Once the handheld holds the new configuration the edit
// counts as done: a clean-up left unfinished comes out as "DEVICE_CLEANUP" (an old copy left) or
// "DEVICE_DELETE" (a removed file left), with the document already the edited one.
//
// The input resolver hands the edit real local files for what the user chose: a file of the edited
// platform is the scratch copy's own file (its content downloaded over the placeholder first, with
// the files its disc lists name and, for a new game, its cover and video); a file of another
// folder of the mirror is downloaded into a copy of that folder (read first, except for a single
// cover or video, so that its disc lists come along); any other file is itself. Each file crosses
// the link at most once per edit.

#include <filesystem>
#include <string>

namespace vorn::device {

// One written file on its way to the handheld, in the order of the edit's `written` list.
struct PublishRecord {
    std::string target;   // device path of the file to create or replace
    std::string upload;   // device path of its uploaded work copy beside the target
    std::string previous; // device path under which the old target waits until the commit
    // The target's identity text from before the edit; empty when it did not exist.
    std::string recorded_identity;
    std::filesystem::path local; // the written file in the scratch copy
    bool existed = false;        // the target existed when the platform was read for this edit
    bool moved_aside = false;    // the rename of the old target to `previous` has been started
    bool published = false;      // the rename of `upload` to the target's name has been started
};

} // namespace vorn::device
