#pragma once

// A platform's configuration on the handheld is never written in place: the commit (a member of
// vorn::device::Library, device/library.hpp) uploads the new text under "morvesk-upload-" + UUID +
// ".tmp", reads it back, checks that nobody changed the configuration meanwhile, moves the old one
// aside as "morvesk-previous-" + UUID + ".tmp", renames the upload to morvesk.toml, reads it back
// and only then deletes the previous copy. "DEVICE_CONFLICT" comes out when the commit leaves the
// handheld's configuration as another program made it and nothing of its own in its place (a
// `PlacedConflict` excepted, below); every other failure after the first write comes out as
// "DEVICE_SAVE" (repaired as far as possible) or "DEVICE_CLEANUP" (the new configuration in place,
// the previous copy left).
//
// Another program may write the configuration while a commit runs. A change that reaches the old
// configuration after the last comparison goes aside with it: the previous copy is read before it
// is deleted, and when it differs the other program's version gets its name back and this
// commit's copy goes ("DEVICE_CONFLICT"). A change that reaches the new configuration before its
// read-back makes the read-back differ (the upload was verified and a rename changes no bytes):
// then everything stays (`PlacedConflict`).
//
// The checks below compare what is on the handheld with what the library remembers.

#include <optional>
#include <string>

#include "device/library.hpp"
#include "device/storage.hpp"

namespace vorn::device {

// "DEVICE_CONFLICT" of a commit whose verified text took the configuration's name and that another
// program changed there before it was read back (or that could not make room for another
// program's version again): nothing was deleted, the message names the configuration and every
// copy kept, and the library no longer remembers a text for that configuration, so that the next
// commit refuses until the handheld is read again. Unlike the commit's other conflicts, the
// handheld's configuration may now name what the caller put there for it, which must stay.
class PlacedConflict : public Error {
public:
    using Error::Error;
};

// The bytes of the file at `path`, found as `find_device_entry` finds it and read (at most 32
// MiB) under the name the handheld spells; none when no entry matches. A folder there fails
// "DEVICE_CONFLICT" "掌机上的配置路径变成了目录，请重新绑定".
std::optional<std::string> read_device_config(Storage& storage, std::string const& path);

// Whether an identity text can tell a change of content: it names a size or a time, not only the
// item.
bool identity_shows_content(std::string const& identity);

// Raises "DEVICE_CONFLICT" "掌机上的目标文件已变化：" + `target` unless the file is as it was when
// an edit began: absent then and now, or present then and now as a file of exactly that name whose
// identity text equals `recorded_identity`. A recorded text that is empty or holds only the
// identifier list says nothing about the content: the file is refused as well, with a message
// saying that the handheld reports no size or time for it.
void require_target_unchanged(Storage& storage, std::string const& target, bool existed,
                              std::string const& recorded_identity);

} // namespace vorn::device
