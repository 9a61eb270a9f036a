/*
 * Works out what kind of folder was picked and hands it to the matching reader. discover_source
 * tries a platform folder first, then one system inside a ROMs root, then a whole ES-DE
 * installation, and otherwise falls back to the ordinary walk. Both ES-DE routes end in
 * import_esde_library, which pairs each gamelist folder with the ROM and media folders of the same
 * name and converts them one by one. An error in one system ends the whole import, so no partial
 * list is returned.
 */
#include "library/source.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "importers/esde.hpp"
#include "library/discovery.hpp"
#include "library/recovery.hpp"
#include "library/tree.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Progress = std::function<void(std::string const&)>;

// A path that is missing or cannot be queried simply counts as no folder, which lets callers probe
// guesses without handling errors.
bool is_folder(fs::path const& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// Where an ES-DE data folder may lie, relative to the folder that holds the ROMs root.
std::array<fs::path, 4> data_folder_places(fs::path const& base) {
    // The order is the priority, as callers take the first place that fits. `base` itself comes
    // last, for gamelists lying directly beside the ROMs root.
    return {base / "ES-DE", base / "ES-DE" / "ES-DE", base / ".emulationstation", base};
}

// The "downloaded_media" folder in `base`, empty when there is none.
fs::path media_in(fs::path const& base) {
    if (!is_folder(base / "downloaded_media")) {
        return {};
    }
    return check_esde_dir(resolve_in_root(base, "downloaded_media", false));
}

// A system's ROM folder is a source platform too: one that still holds an unfinished operation
// is refused untouched, as the walk refuses it.
void refuse_unfinished(fs::path const& rom_folder) {
    if (has_unfinished_operations(rom_folder)) {
        throw Error("RECOVERY_REQUIRED",
                    "游戏包中有未完成的操作，请先将此目录作为游戏库打开：" + generic_utf8(rom_folder));
    }
}

bool is_system_name(std::string const& name) {
    return !name.empty() && name.front() != '.' && name != "CLEANUP";
}

} // namespace

std::vector<Document> discover_source(fs::path const& folder, Progress const& progress) {
    fs::path const chosen = check_esde_dir(folder);
    if (is_platform_folder(chosen)) {
        return discover(chosen, progress, Records::refuse);
    }

    // One system's ROM folder inside a ROMs root.
    fs::path const name = chosen.filename();
    // For /x/ROMs/nes the base is /x, and the first file looked for is
    // /x/ES-DE/gamelists/nes/gamelist.xml.
    if (ascii_lowered(generic_utf8(chosen.parent_path().filename())) == "roms") {
        for (fs::path const& place : data_folder_places(chosen.parent_path().parent_path())) {
            if (entry_exists(place / "gamelists" / name / "gamelist.xml")) {
                check_esde_dir(place);
                // Called for its refusal alone; the resolved path is not needed.
                resolve_in_root(place, "gamelists/" + generic_utf8(name), false);
                // Passing the system's own folders on both sides relies on two special cases in
                // import_esde_library: a gamelist directly in the data folder, and a ROM folder
                // named like the system.
                return import_esde_library(chosen, place / "gamelists" / name, {}, progress);
            }
        }
    }

    // A folder that holds a ROMs root, a data folder beside one, or a ROMs root itself.
    std::vector<fs::path> candidates = {chosen / "ROMs", chosen / "Roms", chosen / "roms"};
    std::string const own = ascii_lowered(generic_utf8(name));
    if (own == ".emulationstation" || own == "es-de") {
        for (char const* roms : {"ROMs", "Roms", "roms"}) {
            candidates.push_back(chosen.parent_path() / roms);
        }
    } else if (own == "roms") {
        candidates.push_back(chosen);
    }
    for (fs::path const& roms : candidates) {
        if (!is_folder(roms)) {
            continue;
        }
        for (fs::path const& place : data_folder_places(roms.parent_path())) {
            // A ROMs root without gamelists in any of its places is passed over, and the next
            // candidate gets its turn.
            if (is_folder(place / "gamelists")) {
                return import_esde_library(roms, place, {}, progress);
            }
        }
    }
    return discover(chosen, progress, Records::refuse);
}

std::vector<Document> import_esde_library(fs::path const& roms_argument, fs::path const& data_argument,
                                          fs::path const& media_argument, Progress const& progress) {
    fs::path const roms = check_esde_dir(roms_argument);
    fs::path const data = check_esde_dir(data_argument);
    fs::path const gamelists = is_folder(data / "gamelists") ? check_esde_dir(resolve_in_root(data, "gamelists", false))
                                                             : check_esde_dir(data);

    fs::path media;
    if (!media_argument.empty()) {
        media = check_esde_dir(media_argument);
    } else {
        media = media_in(generic_utf8(data.filename()) == "gamelists" ? data.parent_path() : data);
        // For data /x/ES-DE/gamelists/nes the media lie two levels up, in
        // /x/ES-DE/downloaded_media.
        if (media.empty() && entry_exists(gamelists / "gamelist.xml") &&
            generic_utf8(gamelists.parent_path().filename()) == "gamelists") {
            media = media_in(gamelists.parent_path().parent_path());
        }
    }

    std::vector<fs::path> systems;
    // A gamelist directly in the folder means that the folder is one system, so its subfolders are
    // not searched.
    if (entry_exists(gamelists / "gamelist.xml")) {
        systems.push_back(gamelists);
    } else {
        for (fs::directory_entry const& entry : fs::directory_iterator(gamelists)) {
            std::string const system = generic_utf8(entry.path().filename());
            std::error_code ignored;
            if (is_system_name(system) && entry.is_directory(ignored) && entry_exists(entry.path() / "gamelist.xml")) {
                systems.push_back(check_esde_dir(resolve_in_root(gamelists, system, false)));
            }
        }
        // Directory iteration has no fixed order; sorting makes progress reports and results
        // repeatable.
        std::sort(systems.begin(), systems.end());
    }

    std::vector<Document> result;
    for (fs::path const& system : systems) {
        if (progress) {
            progress(generic_utf8(system));
        }
        std::string const system_name = generic_utf8(system.filename());
        fs::path const candidate = resolve_in_root(roms, system_name, false);
        fs::path rom_folder;
        // With a single system, `roms` may already be its ROM folder: /x/ROMs/nes for system nes
        // is used as it is, not extended to /x/ROMs/nes/nes.
        if (systems.size() == 1 && path_key(generic_utf8(roms.filename())) == path_key(system_name)) {
            rom_folder = roms;
        } else if (!is_folder(candidate)) {
            throw Error("ESDE_LAYOUT", "找不到 ES-DE 平台 ROM 目录：" + generic_utf8(candidate) +
                                           "，请选择对应的 ROMs 根目录或单个平台");
        } else {
            rom_folder = check_esde_dir(candidate);
        }
        refuse_unfinished(rom_folder);
        fs::path system_media;
        // Media are optional: a system without a media folder is converted with an empty path.
        if (!media.empty()) {
            fs::path const folder = resolve_in_root(media, system_name, false);
            if (is_folder(folder)) {
                system_media = check_esde_dir(folder);
            }
        }
        result.push_back(import_esde_gamelist(rom_folder, resolve_in_root(system, "gamelist.xml", true), system_media));
    }
    if (result.empty()) {
        throw Error("ESDE_LAYOUT", "此 ES-DE 资料目录没有 gamelist.xml");
    }
    // Stable, so platforms that compare equal stay in the order of their gamelist folders.
    std::stable_sort(result.begin(), result.end(), platform_sort_less);
    return result;
}

} // namespace vorn
