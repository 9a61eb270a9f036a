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

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document.hpp"
#include "core/error.hpp"
#include "device/paths.hpp"
#include "device/storage.hpp"
#include "device/temp_folder.hpp"
#include "library/import_files.hpp"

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
    // What reading found on the handheld and left there for the user, one message per entry naming
    // it: an old file that an interrupted payload edit left under its "morvesk-file-previous-"
    // name (not mirrored; the message says what its name may now hold and how to put it back), and
    // a ".morvesk-platform-" staging folder of an interrupted platform creation (not mirrored,
    // never removed). Appended to by every read.
    std::vector<std::string> warnings;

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

    // Saves `document` into the mirror (`save_document`) and commits it with `save_config`: the
    // `change_and_commit` of that save.
    void save_and_commit(Storage& storage, Document& document, bool& taken);

    // Runs `local_step`, which changes `document` and saves it into the mirror, then commits it with
    // `save_config`. When either raises, the mirror's configuration file gets its bytes from before
    // back (or goes again when there was none) and the exception passes on, unless the handheld took
    // the saved configuration before the failure (`holds_config`; only a clean-up was left undone):
    // then the mirror keeps the saved file and `taken` is set, so that the caller keeps the saved
    // document too. Reading the mirror's file first may raise, with nothing changed
    // (device/commit.cpp).
    void change_and_commit(Storage& storage, Document& document, std::function<void(Document&)> const& local_step,
                           bool& taken);

    // Whether this library remembers `text` (not empty) as the handheld's configuration of
    // `document`'s platform.
    bool holds_config(Document const& document, std::string const& text) const;

    // Puts `text` on the handheld as the configuration at `path` by upload, read-back, rename and
    // read-back; afterwards the handheld holds exactly `text`, `texts` records it, `entries` lists it
    // as a file and no previous copy of this commit is left (device/commit.cpp).
    void commit_config(Storage& storage, std::string const& path, std::string const& text);

    // Raises "DEVICE_CONFLICT" when the handheld's configuration at `path`, as just read into
    // `current`, is not what this library recorded (device/commit.cpp).
    void require_config_unchanged(Storage& storage, std::string const& path,
                                  std::optional<std::string> const& current) const;

    // ---- Payload edits (device/payload.hpp) ---------------------------------------------------

    // What a payload edit is about to do with a file the user chose, which decides what of its
    // folder on the handheld is made local besides the file itself.
    enum class Input {
        game_file = 0,   // the new ROM of a game: also the files its disc lists name
        new_game = 1,    // a ROM of a new game: as game_file, plus the cover and video found for it
        single_file = 2, // a cover or video: nothing else, and its folder is not read
    };
    // Maps a chosen file to the local file the edit is to read.
    using InputResolver = std::function<std::filesystem::path(std::filesystem::path const&, Input)>;
    // Records the handheld identity of the platform file behind a local path of the scratch copy,
    // before the edit replaces or removes it.
    using IdentityRecorder = std::function<void(std::filesystem::path const&)>;
    // The edit: changes the scratch copy of the platform with the library operations, saving its
    // configuration there, and fills the record with what it wrote and removed.
    using PayloadEdit = std::function<void(Document&, PayloadChanges&, InputResolver const&, IdentityRecorder const&)>;

    // Runs `edit` on a scratch copy of `document`'s platform (a platform folder of the mirror) read
    // from the handheld, then publishes what it wrote file by file (upload, verification, rename
    // into place), commits the configuration last and deletes what it removed. On success the
    // handheld holds the edited platform, `document` is the edited copy and the mirror and maps
    // match; a failure before the commit undoes every change on the handheld. `committed`, when
    // given, is set once the handheld's configuration holds the edit (this edit's text, or that
    // text with another program's change): a failure after that point ("DEVICE_CLEANUP",
    // "DEVICE_DELETE", the mirror's update, the commit's conflict that keeps everything) leaves the
    // edit on the handheld.
    void edit_payloads(Storage& storage, Document& document, PayloadEdit const& edit, std::atomic<bool> const* cancel,
                       ProgressCallback const& progress, bool* committed = nullptr);

    // ---- Platforms (device/platforms.cpp) -----------------------------------------------------

    // Puts the complete local platform folder `local` on the handheld under its own name: copied
    // into a hidden ".morvesk-platform-" + UUID folder at the top of the bound folder, every file
    // read back, then renamed; until then no folder of that name exists there. Returns the new
    // platform loaded from its mirror folder. `local` is left as it was. `progress` (may be empty)
    // receives one record, updated in place, at stages copying, verifying and done.
    Document create_platform(Storage& storage, std::filesystem::path const& local, std::atomic<bool> const* cancel,
                             ProgressCallback const& progress);

    // Deletes the platform's folder on the handheld in one removal, once its configuration there
    // is still the one this library recorded, then its mirror folder, and forgets every path in it.
    void delete_platform(Storage& storage, Document const& platform);

    // ---- Games (device/deletion.cpp) ----------------------------------------------------------

    // The positions, ascending, of the games whose ROM the handheld does not hold, each folder
    // listed at most once.
    std::vector<std::uint64_t> missing_rom_games(Storage& storage, Document const& platform) const;

    // Deletes the game at `index` with the files only it uses ("SELECTION_INVALID" past the last).
    void delete_selected_games(Storage& storage, Document& platform, std::uint64_t index);

    // Removes the listed games with their exclusive covers and videos; an empty list does nothing.
    void remove_missing_rom_games(Storage& storage, Document& platform, std::vector<std::uint64_t> const& positions);

    // The engine of both: plans on a scratch copy of the platform read from the handheld, saves the
    // configuration without the games (in the mirror, then on the handheld), replaces `platform`
    // with the result, calls `after_save` (may be empty), and only then deletes the planned files
    // (only those in `limit`, when given) and the emptied media folders. `missing_rom` chooses the
    // missing-ROM plan, which spares ROMs, disc list entries and save files.
    void delete_games(Storage& storage, Document& platform, std::vector<std::uint64_t> const& positions,
                      bool missing_rom, std::optional<std::vector<std::string>> const& limit,
                      std::function<void()> const& after_save);

    // ---- Moving a game (device/transfer.cpp) --------------------------------------------------

    // Moves the game at `index` of `source` with its files into `target`, another platform of this
    // library, by copies on the handheld that are compared with their sources before and after the
    // target's configuration is committed; only then is the game removed from the source. Every
    // failure after planning is "TRANSFER_INCOMPLETE"; before the commit everything put on the
    // handheld is removed again. Both documents are updated. Either callback may be empty.
    void transfer_game(Storage& storage, Document& source, std::uint64_t index, Document& target,
                       TextProgress const& progress, ProgressCallback const& import_progress);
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
