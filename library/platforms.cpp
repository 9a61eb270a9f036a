/*
 * Creates a platform folder in steps that go from name to location to disk, and takes the new
 * folder back if its first save throws. Deletion runs all its refusals first and changes the disk
 * only in its last step. Both start from canonical paths, so comparing folders does not depend on
 * how the caller spelled them.
 */
#include "library/platforms.hpp"

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Names that the library walk never enters: a platform of that name would never be listed.
bool is_unlisted_name(std::string const& name) {
    return name.front() == '.' || name == "save" || name == "saves" || name == "media" || name == "gamelists" ||
           name == "downloaded_media";
}

void check_platform_name(std::string const& name) {
    // The blank test has to stay first: front() and back() in the later tests need at least one
    // character.
    if (trim_space(name).empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ' ||
        is_unlisted_name(name)) {
        throw Error("PLATFORM_NAME", "平台名称无效");
    }
    for (char c : name) {
        if (is_forbidden_name_character(c)) {
            throw Error("PLATFORM_NAME", "平台名称不能包含路径符号");
        }
    }
    if (is_device_name(name)) {
        throw Error("PLATFORM_NAME", "这是 Windows 保留名称");
    }
}

} // namespace

Document create_platform(fs::path const& library, std::string const& name) {
    check_platform_name(name);
    fs::path const root = fs::canonical(library);
    for (fs::path const& folder : path_ancestors(root)) {
        if (is_platform_folder(folder)) {
            throw Error("PLATFORM_NESTED", "请选择现有平台目录之外的游戏库位置");
        }
    }
    fs::path const folder = root / utf8_path(name);
    // Creating the folder is itself the test for an existing one; the cause is looked up only
    // after a failure, which leaves no gap between a check and the creation.
    if (std::error_code error = os::create_directory(folder)) {
        if (entry_exists(folder) || fs::is_symlink(fs::symlink_status(folder, error))) {
            throw Error("TARGET_EXISTS", "同名平台目录已存在");
        }
        throw fs::filesystem_error("create_platform", folder, error);
    }
    try {
        Document document;
        document.root = folder;
        document.format = "New";
        document.text = "format_version = 1\nplatform = " + toml_quote(name) + "\ngames = []\n";
        document.table = parse_config_text(document.text);
        document.dirty = true;
        save_document(document);
        return document;
    } catch (...) {
        // Only an empty folder goes: whatever a failed save left in it is kept for the user.
        (void)os::remove_empty_directory(folder);
        throw;
    }
}

void delete_platform(fs::path const& library, Document const& platform) {
    fs::path const root = fs::canonical(library);
    fs::path const folder = fs::canonical(platform.root);
    std::error_code error;
    // Asks about the path as given, because the canonical `folder` has its links already resolved
    // and would never show one.
    bool const link = os::is_link(platform.root, error);
    if (error) {
        throw fs::filesystem_error("delete_platform", platform.root, error);
    }
    if (link || fs::is_symlink(fs::symlink_status(platform.root))) {
        throw Error("PATH_LINK", "不能删除链接平台目录");
    }
    if (folder == root) {
        throw Error("PLATFORM_ROOT", "不能删除游戏库根目录，请绑定包含各平台的上级目录");
    }
    // For a platform beside the library, /a/roms against /a/other, this text is "../other"; for
    // one directly inside, it is just the folder name.
    std::string const relative = generic_utf8(folder.lexically_relative(root));
    check_package_path(relative);
    if (path_key(relative).starts_with(".morvesk")) {
        throw Error("PATH_RESERVED", "不能删除工作目录");
    }
    fs::path const target = resolve_in_root(root, relative, false);
    // A platform without a source path has no file to compare, so only its dirty flag counts.
    if (platform.dirty ||
        (!platform.source_path.empty() && read_text_file(platform.source_path) != platform.loaded_text)) {
        throw Error("CONFLICT", "平台配置未保存或已改变，请重新读取后再删除");
    }
    try {
        // The removal is not atomic: a failure part-way can leave the folder with some of its
        // content gone.
        remove_tree(target);
    } catch (fs::filesystem_error const&) {
        throw Error("IO_DELETE", "平台未完全删除，请检查文件占用或权限后重试：" + generic_utf8(target));
    }
}

} // namespace vorn
