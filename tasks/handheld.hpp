#pragma once

// What the task bodies and the window share for a library on a bound handheld: how a file of the
// mirror is shown to the user, and saving a platform's configuration so that the mirror never
// holds one the handheld does not.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/document.hpp"
#include "device/session.hpp"

namespace vorn::tasks {

using SessionPtr = std::shared_ptr<device::Session>;

// Wide text (a display name) as UTF-8; "UTF8" "文字编码无效" for an unpaired surrogate or a value
// past U+10FFFF.
std::string wide_to_utf8(std::wstring_view text);

// A mirror path as the user is shown it: the bound folder's display name joined with the path's
// place below the mirror, computed lexically (the display name alone for the mirror itself).
std::filesystem::path handheld_display_path(device::Session const& session, std::filesystem::path const& mirror_path);

// Runs `local_step`, which changes `document` and saves its configuration in the mirror, then
// commits that configuration to the handheld through a storage of its own (`open_device_storage`,
// opened first). When anything fails, the mirror's configuration gets its old bytes back (or goes,
// when there was none), `document` is as before, and the failure passes on; except when the
// handheld already holds the saved text (the commit went through and only its clean-up failed):
// then the saved state stays, and the failure passes on all the same. A mirror configuration that
// cannot be read first fails with nothing changed.
void commit_platform_change(device::Session& session, Document& document,
                            std::function<void(Document&)> const& local_step);

// Saves `document`: the safe local save without a handheld, else `commit_platform_change` of that
// save.
void save_platform_document(Document& document, SessionPtr const& session);

} // namespace vorn::tasks
