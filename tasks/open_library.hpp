#pragma once

// The bodies of opening a library: from a local folder, and from a folder of a handheld known by
// its saved location.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/location.hpp"
#include "tasks/context.hpp"
#include "tasks/runner.hpp"

namespace vorn::tasks {

// `result.root` := the canonical form of `folder` (a missing folder fails there with the
// file-system error); `result.documents` := the platforms found under it, none when nothing is
// found. Every visited folder is a text report of `context`, which also stops the task once
// cancellation was asked.
void open_library_folder(std::filesystem::path const& folder, TaskContext const& context, TaskResult& result);

// The two names of a handheld folder.
struct DeviceFolderNames {
    // Its normal display name; also what the mirror folder is named after.
    std::wstring normal;
    // Its absolute editing name, when one can be read: the name of the bound handheld.
    std::optional<std::wstring> absolute;
};

// What the handheld opening asks of the Shell (of a stand-in in tests).
struct DeviceFolderAccess {
    // The identifier list of the older saved form's Shell parsing name; raises when it has none.
    std::function<device::IdList(std::wstring const& parsing_name)> parsing_name_list;
    // Opens the folder of an identifier list and reads its names; raises when it cannot.
    std::function<DeviceFolderNames(device::IdList const& list)> folder_names;
};

// The identifier list of a saved location: "mtp-id:" decoded strictly, else the older "mtp:"
// form's parsing name (everything after its fourth character) resolved, any failure of which
// becomes "DEVICE_LOCATION" "旧版保存的 USB 目录位置无法恢复，请点击绑定重新选择掌机游戏库".
device::IdList saved_location_list(std::wstring const& location, DeviceFolderAccess const& access);

// The name the mirror folder takes after the handheld folder's display name, when that name is a
// single valid path component holding neither "/" nor "\"; none otherwise.
std::optional<std::filesystem::path> mirror_folder_name(std::wstring const& display_name);

// A new bound handheld from the saved location: its session (named by the folder's absolute name,
// else its normal one; the mirror folder named after the normal one where it can be), the
// handheld library mirrored through a storage of its own (`device::open_device_storage`) and the
// platforms found in the mirror. `result.root` is the canonical mirror folder, `result.session`
// the new session, `result.warnings` what the reading found left on the handheld by interrupted
// changes. Every path the reading and the discovery report reaches the status line after
// "正在读取掌机资料 · ". A failure drops the session, and with it the mirror.
void open_device_library_folder(std::wstring const& location, DeviceFolderAccess const& access,
                                TaskContext const& context, TaskResult& result);

// How many of the reading's warnings one box lists.
inline constexpr std::size_t shown_warnings = 8;

// The text of the box shown after a handheld library opened with warnings: the first
// `shown_warnings` of them, an empty line between two, then how many more there are.
std::string library_warnings_text(std::vector<std::string> const& warnings);

} // namespace vorn::tasks
