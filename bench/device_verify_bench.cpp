// Verifying an upload: the storage's `verify` of a 1 GiB file on a folder-backed handheld
// against its local copy (the device side read in 64 KiB blocks, the local side as many bytes
// as each block delivered), against `cmp` of the same two files. Each side runs in a fresh
// process, the two alternating, with both files in the page cache.

#include <cstdio>
#include <cstring>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "device/testing/folder_storage.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t file_size = 1ULL << 30;

fs::path const& folder() {
    static fs::path const root = dalvane::bench::work_folder() / "device_verify_1g";
    return root;
}

} // namespace

int main(int argc, char** argv) {
    fs::path const device = folder() / "device";
    fs::path const original = device / "game.iso";
    fs::path const copy = folder() / "local-copy.iso";
    if (argc == 2 && std::strcmp(argv[1], "--ours") == 0) {
        vorn::device::FolderStorage storage(device);
        return storage.verify("game.iso", copy) ? 0 : 1;
    }
    fs::create_directories(device);
    dalvane::bench::write_noise_file(original, file_size, 2463534242U);
    if (!fs::exists(copy) || fs::file_size(copy) != file_size) {
        dalvane::bench::shell("cp '" + original.string() + "' '" + copy.string() + "'");
    }
    dalvane::bench::shell("cat '" + original.string() + "' '" + copy.string() + "' > /dev/null");
    std::printf("files: two of %llu bytes in %s\n", static_cast<unsigned long long>(file_size),
                folder().string().c_str());
    return dalvane::bench::run_process_comparison("device_verify_1g", {dalvane::bench::own_program(), "--ours"},
                                                  {"cmp", original.string(), copy.string()});
}
