/*
 * Exports selected games in two phases. The first only reads: it checks the target, collects the
 * files each game needs into an `ExportPlan`, writes the new media paths into a copied document
 * and derives the configuration text from it. The second creates a work folder next to the target,
 * fills it from the plan with verified copies, adds the configuration and moves the folder into
 * place. A failure in the second phase removes the work folder and passes the original error on.
 */
#include "library/export.hpp"

#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_set>

#include "core/dependencies.hpp"
#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/io_buffer.hpp"
#include "core/media.hpp"
#include "core/order.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/schema.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t chunk_size = 262144;

// Whether anything at all is at `path`, a dangling link included.
// The extension of a media file's name from its last ".", ASCII letters lowered; empty without a dot.
std::string lowered_extension(std::string const& path) {
    // The folder part goes first, so a dot in a folder name is not taken for an extension:
    // "a.b/cover" gives an empty text, "a.b/Cover.PNG" gives ".png".
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    return ascii_lowered(std::string_view(name).substr(dot));
}

// One media folder name per game of the platform, unique by path key, numbered from " (2)" on.
std::vector<std::string> media_folders(Document const& doc) {
    // Covers every game of the document, selected or not, so the result can be indexed by game
    // index and a game's number does not depend on what else is exported.
    std::vector<std::string> folders;
    std::unordered_set<std::string> used;
    std::map<std::string, std::uint64_t> counters;
    std::size_t const count = game_count(doc);
    folders.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string const base = safe_file_name(string_field(*game_table(doc, i), "name"));
        std::string candidate = base;
        while (used.contains(path_key(candidate))) {
            // The counter starts at 2 once per base name and keeps its value between games: three
            // games named "Tetris" get "Tetris", "Tetris (2)" and "Tetris (3)". The loop also
            // steps over a numbered name that another game already took.
            std::uint64_t& next = counters.try_emplace(path_key(base), 2).first->second;
            candidate = base + " (" + std::to_string(next++) + ")";
        }
        used.insert(path_key(candidate));
        folders.push_back("media/" + candidate);
    }
    return folders;
}

// Sets the edited media keys of a game written as an inline table directly in the tree and
// regenerates the text, which is the only layout such a game can take new keys in.
void set_inline_fields(Document& copy, std::size_t index, FieldChanges const& changes) {
    // Nothing is checked here: `index` must be below the game count, which the caller has ensured.
    toml::table* game = copy.table["games"].as_array()->get(index)->as_table();
    for (auto const& [key, value] : changes) {
        game->insert_or_assign(key, value);
    }
    copy.text = format_config_text(copy.table);
    // Parsed again so that tree and text agree for the next edit. Table pointers taken from `copy`
    // before this are no longer valid.
    copy.table = parse_config_text(copy.text);
}

// Copies one file into the work folder, hashing what it reads, and checks the copy.
void copy_verified(fs::path const& src, fs::path const& dst, IoBuffer& buffer, std::atomic<bool> const* cancel) {
    // Size and write time are taken before the first read, to be compared once the last byte is
    // read.
    std::uintmax_t const size = fs::file_size(src);
    fs::file_time_type const written = fs::last_write_time(src);
    std::ifstream in(src, std::ios::binary);
    if (!in.is_open()) {
        throw Error("IO_READ", "无法读取：" + generic_utf8(src));
    }
    os::File out;
    if (os::create_new_file(dst, out)) {
        throw Error("IO_WRITE", "无法创建：" + generic_utf8(dst));
    }
    Sha256 hash;
    while (true) {
        check_cancelled(cancel);
        // The last read usually comes up short and fails the stream while still delivering bytes,
        // so these are written before the stream is tested. A file of 300000 bytes arrives as
        // 262144 and then 37856.
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        auto const got = static_cast<std::size_t>(in.gcount());
        if (got > 0) {
            hash.update(buffer.data(), got);
            if (os::write_all(out, std::string_view(buffer.data(), got))) {
                throw Error("IO_WRITE", "写入失败：" + generic_utf8(dst));
            }
        }
        if (!in) {
            break;
        }
    }
    if (in.bad() || !in.eof()) {
        throw Error("IO_READ", "读取失败：" + generic_utf8(src));
    }
    // To the device, not only out of the stream: the final move must not publish a folder whose
    // files a power cut could still take back.
    if (os::flush(out)) {
        throw Error("IO_WRITE", "写入失败：" + generic_utf8(dst));
    }
    out.close();
    in.close();
    if (fs::file_size(src) != size || fs::last_write_time(src) != written) {
        throw Error("SOURCE_CHANGED", "复制期间来源已改变：" + generic_utf8(src));
    }
    // The copy is read back and compared with the hash of the bytes that were read from the
    // source, not with a second reading of the source.
    if (file_sha256(dst, cancel, {}) != hash.finish_hex()) {
        throw Error("VERIFY_FAILED", "复制校验失败：" + generic_utf8(dst));
    }
}

} // namespace

void ExportPlan::add(std::string const& source, std::string const& target) {
    check_package_path(target);
    std::string key = path_key(target);
    // Tested on the key, not the spelling, so that a target which differs only in ways `path_key`
    // evens out is refused too.
    if (key == "morvesk.toml" || key.starts_with(".morvesk/")) {
        throw Error("PATH_RESERVED", "文件与配置或工作目录冲突：" + target);
    }
    auto found = copies.find(key);
    if (found != copies.end()) {
        // Two selected games may depend on the same file; that is one copy, not a conflict.
        if (found->second.source == source && found->second.target == target) {
            return;
        }
        throw Error("PATH_COLLISION", "导出文件路径冲突：" + target);
    }
    copies.emplace(std::move(key), Copy{source, target});
}

void export_games(Document const& doc, fs::path const& target, std::vector<std::uint64_t> const& selection,
                  std::function<void(std::string const&)> const& progress, std::atomic<bool> const* cancel) {
    validate_config(doc.table);
    if (selection.empty()) {
        throw Error("NO_SELECTION", "请选择需要导出的游戏");
    }
    if (entry_present(target)) {
        throw Error("TARGET_EXISTS", "目标目录已存在，请选择其他位置或名称");
    }
    fs::path named = fs::absolute(target).lexically_normal();
    // A trailing separator leaves an empty file name: "out/snes/" is reduced to "out/snes".
    if (named.filename().empty()) {
        named = named.parent_path();
    }
    // The target does not exist yet, so only its parent can be made canonical; the parent must
    // already exist.
    fs::path const parent = fs::canonical(named.parent_path());
    fs::path const destination = parent / named.filename();
    fs::path const source_root = fs::canonical(doc.root);
    // With the source at /roms/snes, /roms/snes/out gives "out" and is refused, while /roms/out
    // gives "../out" and passes. An empty result means the two paths have no relative form, so the
    // target is not inside.
    fs::path const inside = destination.lexically_relative(source_root);
    if (!inside.empty() && *inside.begin() != "..") {
        throw Error("TARGET_INSIDE_SOURCE", "请选择源目录之外的导出位置");
    }

    // Only this copy is edited. Paths to read from still come from `doc`, whose media fields name
    // the existing files.
    Document copy(doc);
    std::vector<std::string> const folders = media_folders(doc);
    std::size_t const count = game_count(doc);
    std::set<std::uint64_t> selected;
    ExportPlan plan;
    for (std::uint64_t index : selection) {
        check_cancelled(cancel);
        if (index >= count || !selected.insert(index).second) {
            throw Error("SELECTION_INVALID", "导出选择无效");
        }
        toml::table const& game = *game_table(doc, static_cast<std::size_t>(index));
        if (progress) {
            progress("检查 " + string_field(game, "name"));
        }
        // ROM files keep their relative paths, so the game's `file` field and the names inside
        // disc lists stay valid without rewriting.
        for (std::string const& file : collect_dependencies(doc.root, string_field(game, "file"), false, nullptr)) {
            plan.add(file, file);
        }
        FieldChanges changes;
        for (bool video : {false, true}) {
            std::string const medium = media_path(doc, index, video);
            if (medium.empty()) {
                continue;
            }
            (void)resolve_in_root(doc.root, medium, true);
            // For the folder "media/Tetris", a cover "art/Box.PNG" becomes
            // "media/Tetris/cover.png".
            std::string const placed = folders[index] + (video ? "/video" : "/cover") + lowered_extension(medium);
            plan.add(medium, placed);
            changes[video ? "video" : "cover"] = placed;
        }
        if (changes.empty()) {
            continue;
        }
        // The layout is asked of `copy`, since an earlier inline edit may have regenerated its
        // text. Edits set fields and leave the list of games alone, so the indices still match
        // `doc`.
        if (game_table(copy, static_cast<std::size_t>(index))->is_inline()) {
            set_inline_fields(copy, static_cast<std::size_t>(index), changes);
        } else {
            edit_game(copy, static_cast<std::int32_t>(index), changes);
        }
    }

    // The set hands the indices over in ascending order: a selection of 5, 2 arrives as 2, 5.
    std::string const text = selected_text(copy, selected);
    validate_config(parse_config_text(text));

    std::uintmax_t total = text.size();
    for (auto const& [key, entry] : plan.copies) {
        total += fs::file_size(resolve_in_root(doc.root, entry.source, true));
    }
    std::error_code space_error;
    std::uint64_t const available = os::free_space(parent, space_error);
    if (space_error) {
        throw fs::filesystem_error("export_games", parent, space_error);
    }
    if (available < total) {
        throw Error("DISK_FULL", "目标磁盘空间不足");
    }

    // Placed in the target's own parent, so the final move is a rename within one folder and the
    // free space measured above applies to it.
    fs::path const work = parent / utf8_path(".morvesk-export-" + new_uuid());
    if (std::error_code error = os::create_directory(work)) {
        if (entry_present(work)) {
            throw Error("IO_WRITE", "无法创建导出临时目录");
        }
        throw fs::filesystem_error("export_games", work, error);
    }
    // Starts only after the folder was created, so the cleanup cannot remove an entry this call
    // did not make.
    try {
        IoBuffer buffer(chunk_size);
        std::size_t i = 0;
        for (auto const& [key, entry] : plan.copies) {
            check_cancelled(cancel);
            ++i;
            if (progress) {
                progress(std::to_string(i) + " / " + std::to_string(plan.copies.size()) + "  " + entry.target);
            }
            // Resolved again rather than remembered from planning, because the source folder may
            // have changed since.
            fs::path const src = resolve_in_root(doc.root, entry.source, true);
            fs::path const dst = work / utf8_path(entry.target);
            create_folders(work, dst.parent_path());
            copy_verified(src, dst, buffer, cancel);
        }
        check_cancelled(cancel);
        fs::path const config = work / config_file_name;
        write_new_file(config, text);
        validate_config(parse_config_text(read_text_file(config)));
        // Copying can take long enough for something to appear at the target. This check gives the
        // clear error early; the move below refuses to replace in any case.
        if (entry_present(destination)) {
            throw Error("TARGET_EXISTS", "目标目录已存在");
        }
        if (std::error_code error = os::move_no_replace(work, destination)) {
            if (entry_present(destination)) {
                throw Error("TARGET_EXISTS", "目标目录已存在");
            }
            throw fs::filesystem_error("export_games", work, destination, error);
        }
    } catch (...) {
        // A failing cleanup is swallowed here so that the caller receives the error that stopped
        // the export.
        try {
            remove_tree(work);
        } catch (...) {
            // What is left of the work folder is a reserved name that nothing reads.
        }
        throw;
    }
}

} // namespace vorn
