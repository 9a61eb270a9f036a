#pragma once

// A platform's configuration on the handheld is never written in place: the commit (a member of
// vorn::device::Library, device/library.hpp) uploads the new text under "morvesk-upload-" + UUID +
// ".tmp", reads it back, checks that nobody changed the configuration meanwhile, moves the old one
// aside as "morvesk-previous-" + UUID + ".tmp", renames the upload to morvesk.toml, reads it back
// and only then deletes the previous copy. "DEVICE_CONFLICT" comes out only when nothing on the
// handheld was changed; every failure after the first write comes out as "DEVICE_SAVE" (repaired
// as far as possible) or "DEVICE_CLEANUP" (the new configuration in place, the previous copy left).
//
// The checks below compare what is on the handheld with what the library remembers.

#include <optional>
#include <string>

#include "device/library.hpp"
#include "device/storage.hpp"

namespace vorn::device {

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
// identifier list says nothing about the content and counts as changed.
void require_target_unchanged(Storage& storage, std::string const& target, bool existed,
                              std::string const& recorded_identity);

} // namespace vorn::device
