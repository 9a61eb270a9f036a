#include "device/commit.hpp"

#include <functional>
#include <optional>
#include <system_error>

#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"

namespace vorn::device {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void config_changed() {
    throw Error("DEVICE_CONFLICT", "掌机上的配置已被其他程序修改，请重新读取游戏库后再编辑");
}

// Runs a repair step whose own failure changes nothing about what is reported.
template <typename Step>
void quietly(Step&& step) {
    try {
        step();
    } catch (std::exception const&) {
        // The message names what is left.
    }
}

} // namespace

bool identity_shows_content(std::string const& identity) {
    std::size_t const parts_from = identity.starts_with("mtp-id:") ? 7 : 0;
    return identity.find(':', parts_from) != std::string::npos;
}

std::optional<std::string> read_device_config(Storage& storage, std::string const& path) {
    std::optional<Storage::Entry> const entry = find_device_entry(storage, path);
    if (!entry) {
        return std::nullopt;
    }
    if (entry->directory) {
        throw Error("DEVICE_CONFLICT", "掌机上的配置路径变成了目录，请重新绑定");
    }
    return storage.read(device_path_join(split_device_path(path).parent, entry->name), text_limit);
}

namespace {

// Deletes the file at `path` only while it holds exactly `bytes`, this commit's own copy; true when
// nothing is left there.
bool remove_own_copy(Storage& storage, std::string const& path, std::string const& bytes) {
    std::optional<std::string> const held = read_device_config(storage, path);
    if (!held) {
        return true;
    }
    if (*held != bytes) {
        return false;
    }
    storage.remove_file(path);
    return true;
}

} // namespace

void Library::require_config_unchanged(Storage& storage, std::string const& path,
                                       std::optional<std::string> const& current) const {
    if (auto const recorded = texts.find(path); recorded != texts.end()) {
        if (!current || *current != recorded->second) {
            config_changed();
        }
        return;
    }
    if (current) {
        config_changed();
    }
    // A platform still described only by foreign metadata, or a new folder: what was read from its
    // folder must still be there as it was.
    std::string const folder = split_device_path(path).parent;
    for (auto const& [key, text] : texts) {
        if (split_device_path(key).parent != folder) {
            continue;
        }
        std::optional<std::string> const now = read_device_config(storage, key);
        if (!now || *now != text) {
            throw Error("DEVICE_CONFLICT", "掌机上的源配置已变化，请重新读取游戏库");
        }
    }
}

void Library::commit_config(Storage& storage, std::string const& path, std::string const& text) {
    std::optional<std::string> const current = read_device_config(storage, path);

    if (auto const pending = pending_cleanup.find(path); pending != pending_cleanup.end()) {
        std::string const backup = pending->second;
        try {
            if (read_device_config(storage, backup)) {
                storage.remove_file(backup);
            }
        } catch (std::exception const& error) {
            throw Error("DEVICE_CLEANUP", std::string(error.what()) + "\n请先清理上次保存的临时文件：" + backup);
        }
        pending_cleanup.erase(path);
    }

    if (current && *current == text) {
        texts[path] = text;
        return;
    }
    require_config_unchanged(storage, path, current);

    std::string const folder = split_device_path(path).parent;
    std::string const uuid = new_uuid();
    std::string const previous_name = "morvesk-previous-" + uuid + ".tmp";
    std::string const upload_name = "morvesk-upload-" + uuid + ".tmp";
    std::string const upload = device_path_join(folder, upload_name);
    std::string const previous = device_path_join(folder, previous_name);
    std::string const placed_path = device_path_join(folder, config_file_name);

    // Everything stays where it is: the file under the configuration's name is not this commit's
    // text, or may not be.
    auto const kept_conflict = [&](std::string const& reason, bool upload_may_remain) {
        texts.erase(path);
        std::string message = reason + "\n为免丢失修改，掌机上的文件均已保留，未删除任何文件：\n当前配置：" + path;
        if (current) {
            message += "\n保存前的原配置：" + previous;
        }
        if (upload_may_remain) {
            message += "\n本次上传的配置（如仍在）：" + upload;
        }
        return PlacedConflict("DEVICE_CONFLICT", message + "\n请重新读取掌机游戏库，核对这些文件后再编辑。");
    };

    int step = 6;
    bool overtaken = false; // another program's change went aside with the old configuration
    std::optional<std::string> aside;
    try {
        storage.write(upload, text);
        step = 7;
        if (storage.read(upload, text_limit) != text) {
            throw Error("DEVICE_VERIFY", "传到掌机的配置校验失败，原配置未替换");
        }
        step = 8;
        if (read_device_config(storage, path) != current) {
            throw Error("DEVICE_CONFLICT", "传输期间掌机配置发生变化，已停止保存");
        }
        if (current) {
            step = 9;
            std::optional<Storage::Entry> const old = find_device_entry(storage, path);
            if (!old || old->directory) {
                throw Error("DEVICE_CONFLICT", "掌机上的原配置已变化，请重新读取游戏库");
            }
            storage.rename(device_path_join(folder, old->name), previous_name);
        }
        step = 10;
        storage.rename(upload, config_file_name);
        step = 11;
        // The upload was verified under its own name and a rename changes no bytes: other bytes here
        // are another program's writing.
        if (storage.read(path, text_limit) != text) {
            throw kept_conflict("保存期间掌机上的配置被其他程序修改：本次保存的配置放到原处后又被改动。", false);
        }
        step = 12;
        // What went aside is deleted only when it is the configuration read at the start.
        if (current) {
            aside = read_device_config(storage, previous);
            overtaken = aside != current;
        }
        if (!overtaken) {
            texts[path] = text;
            entries[path] = false;
            if (current) {
                pending_cleanup[path] = previous;
                storage.remove_file(previous);
                pending_cleanup.erase(path);
            }
        }
    } catch (PlacedConflict const&) {
        throw;
    } catch (std::exception const& error) {
        std::string const inner = error.what();
        if (pending_cleanup.contains(path)) {
            throw Error("DEVICE_CLEANUP",
                        inner + "\n配置已写入掌机，但临时文件未清理。请保持连接并再次保存：" + previous);
        }
        std::string restored;
        bool changed_in_place = false;
        if (step >= 10) {
            // The upload may have taken the configuration's name without being verified there. It is
            // ours only when the upload name is gone and it holds this commit's text: then it goes
            // back, and the old configuration (or no configuration) with it.
            quietly([&] {
                bool const upload_gone = !find_device_entry(storage, upload);
                std::optional<std::string> const placed = read_device_config(storage, path);
                if (upload_gone && placed) {
                    if (*placed != text) {
                        changed_in_place = true;
                        return;
                    }
                    // Without the old configuration to put back, the new one stays rather than
                    // leave no configuration at all.
                    if (current && !find_device_entry(storage, previous)) {
                        return;
                    }
                    storage.rename(placed_path, upload_name);
                    if (current) {
                        storage.rename(previous, config_file_name);
                    }
                    if (read_device_config(storage, path) == current) {
                        restored =
                            current ? "\n未通过校验的新配置已撤回，原配置已恢复。" : "\n未通过校验的新配置已撤回。";
                    }
                } else if (!placed && current) {
                    storage.rename(previous, config_file_name);
                }
            });
        } else if (step == 9) {
            quietly([&] {
                if (!read_device_config(storage, path)) {
                    storage.rename(previous, config_file_name);
                }
            });
        }
        if (changed_in_place) {
            throw kept_conflict(inner + "\n本次保存的配置放到原处后又被其他程序改动。", false);
        }
        // The upload goes once the configuration is as it was, and after a change made by someone
        // else during the transfer: it is then this commit's own copy and nothing else.
        bool const changed_meanwhile = step == 8;
        bool upload_left = true;
        quietly([&] {
            if ((changed_meanwhile || read_device_config(storage, path) == current) &&
                find_device_entry(storage, upload)) {
                storage.remove_file(upload);
            }
            upload_left = find_device_entry(storage, upload).has_value();
        });
        std::string message = inner + "\n请保持掌机解锁并选择 USB 文件传输。修改尚未确认保存。";
        if (upload_left) {
            message += "\n未确认保存的上传配置：" + upload;
        }
        if (current && step >= 9) {
            message += "\n原配置仍在原处或同目录的备份中。备份位置：" + previous;
        }
        throw Error("DEVICE_SAVE", message + restored);
    }
    if (overtaken) {
        // This commit's verified copy makes room for the other program's version of the old one.
        // Without the copy there (another program took it away), this one stays in place.
        bool returned = false;
        bool upload_left = true;
        if (aside) {
            quietly([&] {
                storage.rename(placed_path, upload_name);
                try {
                    storage.rename(previous, config_file_name);
                } catch (std::exception const&) {
                    storage.rename(upload, config_file_name);
                    throw;
                }
                returned = true;
                upload_left = !remove_own_copy(storage, upload, text);
            });
        }
        if (!returned) {
            throw kept_conflict("保存期间掌机上的原配置被其他程序修改，未能将其放回原处。", true);
        }
        std::string message = "保存期间掌机上的配置被其他程序修改，已将其版本放回原处，本次修改未保存：" + path;
        if (upload_left) {
            message += "\n本次上传的配置仍在：" + upload;
        }
        throw Error("DEVICE_CONFLICT", message + "\n请重新读取掌机游戏库后再编辑。");
    }
}

void Library::save_config(Storage& storage, Document const& document) {
    fs::path const local = document.root / config_file_name;
    std::string const path = generic_utf8(local.lexically_relative(root));
    check_package_path(path);
    commit_config(storage, path, read_text_file(local));
}

void Library::save_and_commit(Storage& storage, Document& document, bool& taken) {
    change_and_commit(
        storage, document, [](Document& saved) { save_document(saved); }, taken);
}

void Library::change_and_commit(Storage& storage, Document& document, std::function<void(Document&)> const& local_step,
                                bool& taken) {
    taken = false;
    fs::path const local = document.root / config_file_name;
    std::optional<std::string> previous;
    if (entry_present(local)) {
        previous = read_text_file(local);
    }
    bool saved = false;
    try {
        local_step(document);
        saved = true;
        save_config(storage, document);
    } catch (...) {
        // The handheld holds the saved text when the commit recorded it: only its clean-up failed,
        // and the old file back would leave the mirror older than the handheld.
        if (saved && !document.dirty && holds_config(document, document.loaded_text)) {
            taken = true;
            throw;
        }
        quietly([&] {
            if (previous) {
                write_cache_file(local, *previous);
            } else {
                std::error_code ignored;
                fs::remove(local, ignored);
            }
        });
        throw;
    }
}

bool Library::holds_config(Document const& document, std::string const& text) const {
    std::string const path = generic_utf8((document.root / config_file_name).lexically_relative(root));
    auto const recorded = texts.find(path);
    return !text.empty() && recorded != texts.end() && recorded->second == text;
}

void require_target_unchanged(Storage& storage, std::string const& target, bool existed,
                              std::string const& recorded_identity) {
    std::optional<Storage::Entry> const found = find_device_entry(storage, target);
    if (!found && !existed) {
        return;
    }
    if (!found || !existed || found->directory || found->name != split_device_path(target).name) {
        throw Error("DEVICE_CONFLICT", "掌机上的目标文件已变化：" + target);
    }
    // Without a size or a time the identity stays the same when the content changes: that another
    // program changed the file cannot be ruled out, so it is not replaced.
    auto const unknowable = [&] {
        return Error("DEVICE_CONFLICT", "掌机没有报告目标文件的大小和修改时间，无法确认它未被其他程序修改，"
                                        "因此不替换：" +
                                            target);
    };
    if (!identity_shows_content(recorded_identity)) {
        throw unknowable();
    }
    std::string const now = storage.identity(target);
    if (now != recorded_identity) {
        if (!identity_shows_content(now)) {
            throw unknowable();
        }
        throw Error("DEVICE_CONFLICT", "掌机上的目标文件已变化：" + target);
    }
}

} // namespace vorn::device
