#pragma once

// Moving a game from one platform of the handheld to another (a member of vorn::device::Library,
// device/library.hpp), and the checks it runs on the way. Both platforms are read from the
// handheld into a scratch library in a "Morvesk-move-" + UUID folder beside the mirror, and the
// local planner decides there what moves where. The game's files are then copied on the handheld
// itself into a new game folder of the target (never through the computer), every copy is
// compared with its source, and the target's configuration with the game is committed: that is
// the point of no return. Before it, every copy is removed again; after it, the game stays in the
// target, and the source is saved without it and only then loses the moved files.

#include <functional>
#include <string>
#include <vector>

#include "core/document.hpp"
#include "device/library.hpp"
#include "device/storage.hpp"

namespace vorn::device {

// What the checks of one move compare.
struct MoveCopies {
    // The caller's source document, which the move replaces once the source is saved.
    Document const* source = nullptr;
    // The source platform on the handheld and its scratch copy.
    std::string source_path;
    std::filesystem::path scratch;
    // The new game folder on the handheld; a moved file f is copied to it joined with f.
    std::string target_folder;
    // The moved files, relative to the source platform, in plan order.
    std::vector<std::string> files;
};

// "DEVICE_CONFLICT" "掌机上的配置已变化，请先保存或重新读取游戏库后再移动" unless `platform` is
// saved, was read from a morvesk.toml, and the handheld's configuration of `path` holds exactly its
// `loaded_text`.
void require_configs_unchanged_for_move(Storage& storage, Document const& platform, std::string const& path);

// The source's configuration as above; then every moved disc list on the handheld must hold the
// bytes of its scratch copy, else "DEVICE_CONFLICT" "移动期间光盘清单已变化，来源文件已保留：" + f.
void check_disc_list_unchanged(Storage& storage, MoveCopies const& move);

// Makes sure every folder above the device path exists with exactly its spelling, creating the
// missing ones from the bound folder down. A file on the way, or a folder spelled otherwise:
// "DEVICE_CONFLICT" "移动目标目录已变化：" + that folder's path.
void prepare_move_target(Storage& storage, std::string const& path);

// Compares each copy with its source on the handheld, calling `verifying` with f first (may be
// empty): "DEVICE_VERIFY" "移动副本校验失败，来源文件已保留：" + f for one that differs. Then
// `check_disc_list_unchanged`.
void verify_move_copy(Storage& storage, MoveCopies const& move,
                      std::function<void(std::string const&)> const& verifying);

} // namespace vorn::device
