#pragma once

// The device library: a local mirror of the handheld's platforms that the window and the library
// operations treat as a local library, and what it remembers between commands for one bound
// handheld. Every configuration, foreign metadata file and disc list is mirrored with its exact
// bytes, every other file as an empty placeholder of the same name; every change goes back to the
// handheld through the configuration commit (device/commit.hpp) and the operations built on it.
//
// Every key is a device path (see device/storage.hpp) with the segments in the case the handheld
// reports; the bound folder itself (the empty path) is never a key. Keys compare byte for byte.
// Where names are compared as sets or keys they are lower-cased in ASCII (A to Z only).

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/document.hpp"
#include "core/error.hpp"
#include "device/paths.hpp"
#include "device/storage.hpp"
#include "device/temp_folder.hpp"

namespace vorn::device {

// A text progress callback: receives each device path as it is read; may be empty. An error it
// raises ends the read.
using TextProgress = std::function<void(std::string const&)>;

struct Library {
    // Every configuration or foreign metadata file read from or committed to the handheld: its
    // bytes as last read or written, under its path with the last segment lower-cased in ASCII
    // (Nes/Morvesk.TOML is recorded under Nes/morvesk.toml).
    std::map<std::string, std::string> texts;
    // For a configuration whose replacement is saved but whose previous copy may still lie on the
    // handheld: the device path of that previous copy, under the configuration's key.
    std::map<std::string, std::string> pending_cleanup;
    // Every device path the mirror holds: true for a folder, false for a file.
    std::map<std::string, bool> entries;
    // The local mirror folder; absolute and canonical once `open` has run.
    std::filesystem::path root;

    // Creates `root` (with its parents), makes it canonical, refuses one that is not empty
    // ("DEVICE_CACHE") and mirrors the whole handheld library into it. Called once per bound
    // handheld; a failed opening is not repeated on the same root.
    void open(Storage& storage, TextProgress const& progress);

    // Mirrors the handheld folder `start` (empty for the bound folder) and everything below it into
    // `root`, recording what it mirrors in `texts` and `entries`. The local folder of `start` must
    // exist; nothing below it may. Folders are read as a stack: the last subfolder listed is read
    // next. A failure leaves what was mirrored and recorded so far.
    void read_tree(Storage& storage, std::string const& start, TextProgress const& progress);

    // Commits the mirror's `morvesk.toml` of `document`'s platform (saved there first) to the
    // handheld (device/commit.cpp).
    void save_config(Storage& storage, Document const& document);

    // Puts `text` on the handheld as the configuration at `path` by upload, read-back, rename and
    // read-back; afterwards the handheld holds exactly `text`, `texts` records it, `entries` lists it
    // as a file and no previous copy of this commit is left (device/commit.cpp).
    void commit_config(Storage& storage, std::string const& path, std::string const& text);

    // Raises "DEVICE_CONFLICT" when the handheld's configuration at `path`, as just read into
    // `current`, is not what this library recorded (device/commit.cpp).
    void require_config_unchanged(Storage& storage, std::string const& path,
                                  std::optional<std::string> const& current) const;
};

// Whether a file name, wherever the file lies, is a configuration or foreign metadata file:
// morvesk.toml, metadata.pegasus.txt, metadata.txt or gamelist.xml, ignoring ASCII case.
bool is_metadata_file_name(std::string_view name);

// Whether the last segment of a device path names a disc list (".cue", ".gdi", ".m3u").
bool is_disc_list(std::string_view path);

// Refuses a name the handheld may hold but Windows cannot represent: the package path check's own
// failures, then "DEVICE_NAME" "掌机上有 Windows 无法表示的文件名：" + the name for a "/", a
// character Windows forbids in names, a last character "." or blank, or a device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9 before the first ".").
void check_device_file_name(std::string_view name);

// Writes `bytes` to the local file, creating or truncating it; "DEVICE_CACHE" when that fails.
void write_cache_file(std::filesystem::path const& local, std::string_view bytes);

// The entry of the handheld at `path`, found in a listing of its folder: the entry named exactly
// so, else the only one equal to it ignoring case; none when nothing matches. Two or more matches
// ignoring case fail "DEVICE_NAME", so that no caller reads one file and changes another.
std::optional<Storage::Entry> find_device_entry(Storage& storage, std::string const& path);

// "CANCELLED" when the flag is set.
using vorn::check_cancelled;

// A new "Morvesk-work-" + UUID path in the system temporary folder (not created).
std::filesystem::path new_work_folder();

} // namespace vorn::device
