/*
 * Searches for a ROM's cover or video under fixed names, and attaches a picked file to a game.
 * find_media builds the candidate paths, match_candidate follows each one folder by folder, and
 * listing supplies the folder contents from the caller's cache, so a folder is read once however
 * many candidates pass through it. new_game_payload turns to this search when the default media
 * lookup finds nothing. set_media searches nothing: it checks the picked file, plans a copy if the
 * file lies outside the platform, and commits an edited copy of the document.
 */
#include "library/media_files.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "core/dependencies.hpp"
#include "core/edit.hpp"
#include "core/error.hpp"
#include "core/media.hpp"
#include "core/paths.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Each list is tried from front to back, so its order is the priority when several files exist.
struct MediaKind {
    std::vector<char const*> files;
    std::vector<char const*> folders;
    std::vector<char const*> extensions;
};

MediaKind const& media_kind(bool video) {
    static MediaKind const cover{
        {"cover", "boxFront", "box_front", "boxart2D"}, {"images", "covers", "media"}, {"png", "webp", "jpg", "jpeg"}};
    static MediaKind const movie{{"video"}, {"videos", "media"}, {"mp4", "webm", "avi", "mkv", "wmv", "mov", "m4v"}};
    return video ? movie : cover;
}

// An empty base stands for the root and adds no slash: "" and "media" give "media", while "disc"
// and "media" give "disc/media".
std::string join(std::string const& base, std::string const& name) {
    return base.empty() ? name : base + "/" + name;
}

// The listing of `folder` and its index by path key, made on first use.
std::pair<std::vector<std::string> const*, std::map<std::string, std::string> const*> listing(MediaCache& cache,
                                                                                              fs::path const& folder) {
    auto found = cache.listings.find(folder);
    if (found == cache.listings.end()) {
        std::vector<std::string> names;
        std::error_code error;
        // symlink_status does not follow a link, so a linked folder gets an empty listing just as
        // a missing one does. That empty result is cached too. Errors while iterating a real
        // folder are thrown.
        if (fs::is_directory(fs::symlink_status(folder, error))) {
            for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
                names.push_back(generic_utf8(entry.path().filename()));
            }
            std::sort(names.begin(), names.end());
        }
        found = cache.listings.emplace(folder, std::move(names)).first;
    }
    // Looked up apart from the listing because the FolderListings overload of find_media brings
    // listings that have no index yet.
    auto indexed = cache.keys.find(folder);
    if (indexed == cache.keys.end()) {
        std::map<std::string, std::string> keys;
        for (std::string const& name : found->second) {
            // A name that path_key cannot convert is left out of the index but stays in the
            // listing, where its exact spelling still matches.
            try {
                keys.emplace(path_key(name), name); // the first in byte order stays
            } catch (std::system_error const&) {
            }
        }
        indexed = cache.keys.emplace(folder, std::move(keys)).first;
    }
    // The pointers stay valid when further folders are added, since std::map does not move its
    // elements on insertion.
    return {&found->second, &indexed->second};
}

// `candidate` ("/" path below the root) in its on-disk spelling when it is a regular file reached
// without links; empty otherwise.
std::string match_candidate(MediaCache& cache, fs::path const& root, std::string const& candidate) {
    std::string matched;
    std::size_t start = 0;
    while (start <= candidate.size()) {
        std::size_t const slash = candidate.find('/', start);
        std::string const component =
            candidate.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // The next folder is built from the spelling already found on disk, not from the
        // candidate's own spelling.
        fs::path const folder = matched.empty() ? root : resolve_in_root(root, matched, false);
        auto const [names, keys] = listing(cache, folder);
        std::string chosen;
        // The exact name goes first, so that of two entries with the same path key the one spelled
        // like the candidate is taken. The binary search relies on the sort in listing.
        if (std::binary_search(names->begin(), names->end(), component)) {
            chosen = component;
        } else if (auto found = keys->find(path_key(component)); found != keys->end()) {
            chosen = found->second;
        } else {
            return {};
        }
        matched = join(matched, chosen);
        // The result is dropped; the call is made for its exception, which find_media treats as no
        // match. It checks the path including the component just added.
        resolve_in_root(root, matched, false);
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(root / utf8_path(matched), error)) ? matched : std::string();
}

} // namespace

std::string find_media(MediaCache& cache, fs::path const& source_root, std::string const& rom, bool video) {
    MediaKind const& kind = media_kind(video);
    std::size_t const slash = rom.rfind('/');
    std::string const file_name = slash == std::string::npos ? rom : rom.substr(slash + 1);
    std::string const stem = generic_utf8(utf8_path(file_name).stem());
    // For "disc/Game.cue" the bases are "disc" and then the root, and the stem is "Game". A ROM
    // directly in the root has the root as its only base, so nothing is tried twice.
    std::vector<std::string> bases{slash == std::string::npos ? std::string() : rom.substr(0, slash)};
    if (!bases.front().empty()) {
        bases.emplace_back();
    }
    // The safe form of the stem comes first; the raw stem is added only where it differs.
    std::vector<std::string> names{safe_file_name(stem)};
    if (names.front() != stem) {
        names.push_back(stem);
    }
    for (std::string const& base : bases) {
        std::vector<std::string> candidates;
        for (std::string const& name : names) {
            for (char const* file : kind.files) {
                candidates.push_back(join(join(join(base, "media"), name), file));
            }
        }
        candidates.push_back(join(base, stem));
        for (char const* folder : kind.folders) {
            candidates.push_back(join(join(base, folder), stem));
        }
        for (std::string const& candidate : candidates) {
            // Extensions vary fastest: "media/Game/cover.jpeg" is found before
            // "media/Game/boxFront.png", because all extensions of one candidate are tried before
            // the next candidate.
            for (char const* extension : kind.extensions) {
                try {
                    std::string found = match_candidate(cache, source_root, candidate + "." + extension);
                    if (!found.empty()) {
                        return found;
                    }
                } catch (Error const&) {
                    // A link or an unusable name on the way: not a match.
                } catch (std::system_error const& error) {
                    // filesystem_error derives from system_error, so it is picked out here and
                    // passed on. Any other system_error only rules out this candidate.
                    if (dynamic_cast<fs::filesystem_error const*>(&error)) {
                        throw;
                    }
                }
            }
        }
    }
    return {};
}

std::string find_media(FolderListings& cache, fs::path const& source_root, std::string const& rom, bool video) {
    MediaCache indexed;
    indexed.listings = std::move(cache);
    // Hands the listings back on every exit, exceptions included, so folders read before a failure
    // stay cached. The key index is dropped with the local cache and built anew by the next call.
    struct Restore {
        FolderListings& cache;
        MediaCache& indexed;
        ~Restore() { cache = std::move(indexed.listings); }
    } restore{cache, indexed};
    return find_media(indexed, source_root, rom, video);
}

std::vector<std::string> new_game_payload(fs::path const& folder, std::string const& rom, bool media) {
    std::vector<std::string> files = collect_dependencies(folder, rom, false, nullptr);
    if (!media) {
        return files;
    }
    std::string const stem = generic_utf8(utf8_path(rom).stem());
    MediaCache cache;
    for (bool const video : {false, true}) {
        std::string found;
        // Only the wanted kind gets a pointer, so each pass fills found with one kind: cover
        // first, then video.
        find_default_media(folder, stem, rom, video ? nullptr : &found, video ? &found : nullptr);
        if (found.empty()) {
            found = find_media(cache, folder, rom, video);
        }
        if (!found.empty()) {
            files.push_back(found);
        }
    }
    return files;
}

void set_media(Document& document, unsigned long long index, fs::path const& file, bool video,
               std::atomic<bool> const* cancel, ConflictCallback const& chooser, ProgressCallback const& progress,
               PayloadChanges* changes) {
    if (index >= game_count(document)) {
        throw Error("SELECTION_INVALID", "游戏选择无效");
    }
    // This must come before fs::canonical, which would resolve a link and hide that one was
    // picked.
    switch (examine_picked_file(file)) {
    case PickedFile::link: throw Error("PATH_LINK", "不能导入链接素材");
    case PickedFile::other: throw Error("FILE_MISSING", "素材文件缺失");
    case PickedFile::regular: break;
    }
    fs::path const chosen = fs::canonical(file);
    fs::path const root = fs::canonical(document.root);
    fs::path const relative = chosen.lexically_relative(root);
    // With the root "/games/NES", "/games/NES/media/a.png" gives "media/a.png" and is used in
    // place, while "/games/SNES/a.png" starts with ".." and is copied. The relative path is empty
    // when the two have different root names, such as two Windows drives.
    bool const in_place = !relative.empty() && *relative.begin() != "..";
    std::string media_text;
    if (in_place) {
        media_text = generic_utf8(relative);
    } else {
        std::string const extension = ascii_lowered(generic_utf8(chosen.extension()));
        std::string const name = string_field(*game_table(document, static_cast<std::size_t>(index)), "name");
        media_text = "media/" + safe_file_name(name) + "/" + (video ? "video" : "cover") + extension;
    }
    // Covers both cases: a file used in place could itself be the configuration.
    if (is_reserved_path(path_key(media_text))) {
        throw Error("PATH_RESERVED", "不能使用配置或工作文件作为素材");
    }

    ImportFiles files(document.root, cancel, chooser, progress);
    // Nothing has been edited at this point, so when add returns false the document stays as it
    // was and no final report is sent.
    if (!in_place && !files.add(chosen, media_text, 2, false)) {
        return;
    }
    // The edit goes to a copy, so an exception from edit_game leaves the caller's document
    // unchanged.
    Document edited(document);
    edit_game(edited, static_cast<std::int32_t>(index), {{video ? "video" : "cover", media_text}});
    commit_import(document, edited, files, {}, cancel, {}, changes);
    if (progress) {
        files.report(ImportProgress::done, "");
    }
}

} // namespace vorn
