// Replacing a game's ROM by a 2 GiB file on a folder-backed handheld through the payload edit:
// the platform read into a scratch copy, the ROM staged there (copied, flushed, checked), uploaded
// beside its target, verified against the scratch file, renamed into place, the configuration
// committed and the old ROM removed, the scratch copy deleted; the mirror opened first. Against the
// same work with the shell's tools: `dd` of the file into a scratch folder through a 256 KiB buffer
// with a flush at its end (as the staging copies and flushes), `cp` of that copy into the storage
// folder (as the upload), a comparison of the two by the benchmarks' comparer (read(2) in 256 KiB
// blocks and memcmp, `compare_program`, as fast as our verification) and `rm` of the scratch copy.
// Each side runs in a fresh process, the two alternating, with the source in the page cache.

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "core/text.hpp"
#include "device/library.hpp"
#include "device/testing/folder_storage.hpp"
#include "library/discovery.hpp"
#include "library/replace_rom.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t rom_size = 2ULL << 30;

fs::path const& folder() {
    static fs::path const root = dalvane::bench::work_folder() / "device_replace_rom_2g";
    return root;
}

fs::path source_rom() {
    return folder() / "new.iso";
}

// The handheld with its platform as before the replacement, and neither side's copies.
void restore() {
    fs::remove_all(folder() / "device");
    fs::remove_all(folder() / "mirror");
    fs::remove_all(folder() / "peer");
    dalvane::bench::write_text_file(
        folder() / "device/Ps2/morvesk.toml",
        "format_version = 1\nplatform = \"Ps2\"\n[[games]]\nname = \"Big\"\nfile = \"big.iso\"\n");
    dalvane::bench::write_text_file(folder() / "device/Ps2/big.iso", "the old ROM");
    fs::create_directories(folder() / "peer/scratch");
    fs::create_directories(folder() / "peer/storage");
}

int ours() {
    vorn::device::FolderStorage storage(folder() / "device");
    vorn::device::Library library;
    library.root = folder() / "mirror";
    library.open(storage, {});
    vorn::Document document = vorn::load_platform(library.root / "Ps2");
    library.edit_payloads(storage, document,
                          [](vorn::Document& copy, vorn::PayloadChanges& changes, auto const& resolve, auto const&) {
                              vorn::replace_rom(copy, 0, resolve(source_rom(), vorn::device::Library::Input::game_file),
                                                {}, nullptr, {}, &changes);
                          },
                          nullptr, {});
    bool const replaced = !fs::exists(folder() / "device/Ps2/big.iso") &&
                          vorn::string_field(*vorn::game_table(document, 0), "file").starts_with("games/ROM-");
    return replaced ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--ours") == 0) {
        return ours();
    }
    fs::create_directories(folder());
    dalvane::bench::write_noise_file(source_rom(), rom_size, 362436069U);
    dalvane::bench::shell("cat '" + source_rom().string() + "' > /dev/null");
    std::printf("source: a %llu-byte ROM in %s\n", static_cast<unsigned long long>(rom_size),
                folder().string().c_str());
    std::string const scratch = (folder() / "peer/scratch/new.iso").string();
    std::string const stored = (folder() / "peer/storage/new.iso").string();
    int const status = dalvane::bench::run_process_comparison(
        "device_replace_rom_2g", {dalvane::bench::own_program(), "--ours"},
        {"sh", "-c",
         "dd if='" + source_rom().string() + "' of='" + scratch + "' bs=256K conv=fsync status=none && cp '" + scratch +
             "' '" + stored + "' && " + dalvane::bench::compare_program() + " '" + scratch + "' '" + stored +
             "' && rm '" + scratch + "'"},
        7, restore);
    restore();
    fs::remove_all(folder() / "device");
    return status;
}
