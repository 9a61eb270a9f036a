// Ours: verifying an upload, the storage's `verify` of a 1 GiB file on a folder-backed handheld
// against its local copy (the device side read in 64 KiB blocks, the local side as many bytes as
// each block delivered), in a fresh process. Peer: the benchmarks' comparer (read(2) in 256 KiB
// blocks and memcmp, `compare_program`) of the same two files. Both files are in the page cache.

#include <cstdio>
#include <stdexcept>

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

fs::path device() {
    return folder() / "device";
}

fs::path copy() {
    return folder() / "local-copy.iso";
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        fs::path const original = device() / "game.iso";
        fs::create_directories(device());
        dalvane::bench::write_noise_file(original, file_size, 2463534242U);
        if (!fs::exists(copy()) || fs::file_size(copy()) != file_size) {
            dalvane::bench::shell("cp '" + original.string() + "' '" + copy().string() + "'");
        }
        std::printf("files: two of %llu bytes in %s\n", static_cast<unsigned long long>(file_size),
                    folder().string().c_str());
    };
    comparison.before = [](dalvane::bench::Side, int) {
        dalvane::bench::shell("cat '" + (device() / "game.iso").string() + "' '" + copy().string() + "' > /dev/null");
    };
    comparison.ours = [] {
        vorn::device::FolderStorage storage(device());
        bool same = false;
        double const seconds = dalvane::bench::seconds_of([&] { same = storage.verify("game.iso", copy()); });
        if (!same) {
            throw std::runtime_error("the copy did not verify");
        }
        return seconds;
    };
    comparison.peer = [] {
        return dalvane::bench::command_seconds(dalvane::bench::compare_program() + " '" +
                                               (device() / "game.iso").string() + "' '" + copy().string() + "'");
    };
    comparison.pairs = 7;
    return dalvane::bench::compare_in_processes(argc, argv, "device_verify_1g", comparison);
}
