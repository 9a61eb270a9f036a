#pragma once

// Small helpers for the library tests: a picture of a folder tree, links where the system lets a
// test make them, operation records written the way another program leaves them, and recording
// import callbacks.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/save.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"
#include "library/import_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::testing {

// The conflict and progress callbacks of an import, recording what they are given; every conflict
// is answered with `answer`. Not copyable: the callbacks point at this object.
struct ImportRecorder {
    std::vector<ImportConflict> questions;
    std::vector<ImportProgress> reports;
    ConflictChoice answer = ConflictChoice::replace;
    ConflictCallback chooser = [this](ImportConflict const& conflict) {
        questions.push_back(conflict);
        return answer;
    };
    ProgressCallback progress = [this](ImportProgress const& record) { reports.push_back(record); };

    ImportRecorder() = default;
    ImportRecorder(ImportRecorder const&) = delete;
    ImportRecorder& operator=(ImportRecorder const&) = delete;
};

// Every entry below `root` by its relative path: a file's content, "<dir>" for a folder and
// "<link>" for a link (not followed).
inline std::map<std::string, std::string> tree_picture(std::filesystem::path const& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> picture;
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        fs::path folder = folders.back();
        folders.pop_back();
        for (fs::directory_entry const& entry : fs::directory_iterator(folder)) {
            std::string const name = generic_utf8(entry.path().lexically_relative(root));
            if (entry.is_symlink()) {
                picture[name] = "<link>";
            } else if (entry.is_directory()) {
                picture[name] = "<dir>";
                folders.push_back(entry.path());
            } else {
                picture[name] = read_file(entry.path());
            }
        }
    }
    return picture;
}

// A symbolic link to a folder, or false where links cannot be made (the test then skips).
inline bool make_folder_link(std::filesystem::path const& target, std::filesystem::path const& link) {
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
}

// Whether `folder` holds an entry whose name begins with `prefix` (a work folder left behind).
inline bool holds_work_folder(std::filesystem::path const& folder, std::string const& prefix) {
    for (std::filesystem::directory_entry const& entry : std::filesystem::directory_iterator(folder)) {
        if (generic_utf8(entry.path().filename()).starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

inline bool make_file_link(std::filesystem::path const& target, std::filesystem::path const& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

// A game table: name, file and optional extra lines.
inline std::string game(std::string const& name, std::string const& file, std::string const& extra = "") {
    return "[[games]]\nname = " + toml_quote(name) + "\nfile = " + toml_quote(file) + "\n" + extra;
}

// A platform folder with `config` as its configuration and the given files, loaded.
inline Document loaded_platform(std::filesystem::path const& root, std::string const& config,
                                std::map<std::string, std::string> const& files) {
    write_file(root / config_file_name, config);
    for (auto const& [path, content] : files) {
        write_file(root / utf8_path(path), content);
    }
    return load_platform(root);
}

// An operation record as a crashed program leaves it. Empty texts are not written.
struct RecordLayout {
    std::string kind = "trash"; // "trash" or "delete"
    std::string name = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
    std::vector<std::string> markers;
    bool manifest = true;
    std::vector<std::string> listed;
    std::string before;
    std::string after;
    std::string restore_before;
    std::string restore_after;
    std::map<std::string, std::string> stored; // files under the record's "files"
};

inline std::string manifest_text(std::vector<std::string> const& paths) {
    std::string text = "files = [";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        text += (i == 0 ? "" : ", ") + toml_quote(paths[i]);
    }
    return text + "]\n";
}

inline std::filesystem::path write_record(std::filesystem::path const& platform, RecordLayout const& layout) {
    std::filesystem::path const record = platform / ".morvesk" / layout.kind / layout.name;
    std::filesystem::create_directories(record);
    for (std::string const& marker : layout.markers) {
        write_file(record / marker, "");
    }
    if (layout.manifest) {
        write_file(record / "manifest.toml", manifest_text(layout.listed));
    }
    std::pair<char const*, std::string const*> const copies[] = {{"before.toml", &layout.before},
                                                                 {"after.toml", &layout.after},
                                                                 {"restore-before.toml", &layout.restore_before},
                                                                 {"restore-after.toml", &layout.restore_after}};
    for (auto const& [name, text] : copies) {
        if (!text->empty()) {
            write_file(record / name, *text);
        }
    }
    for (auto const& [path, content] : layout.stored) {
        write_file(record / "files" / utf8_path(path), content);
    }
    return record;
}

} // namespace vorn::testing
