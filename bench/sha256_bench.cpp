// Ours: file_sha256 of a 1 GiB file, its first call in a fresh process. Peer: `openssl dgst -sha256`
// of the same file. Both read it from the page cache.

#include <cstdio>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/sha256.hpp"

namespace {

std::filesystem::path input() {
    return dalvane::bench::work_folder() / "sha256-1g.bin";
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.before = [](dalvane::bench::Side, int) {
        dalvane::bench::shell("cat '" + input().string() + "' > /dev/null");
    };
    comparison.ours = [] { return dalvane::bench::seconds_of([] { vorn::file_sha256(input(), nullptr, {}); }); };
    comparison.peer = [] {
        return dalvane::bench::command_seconds("openssl dgst -sha256 '" + input().string() + "' > /dev/null");
    };
    comparison.pairs = 7;
    comparison.prepare = [] {
        dalvane::bench::write_noise_file(input(), 1ULL << 30, 2463534242U);
        std::printf("input: 1 GiB of noise; ours computes with %s\n",
                    vorn::sha256_detail::x86_available() ? "the SHA extensions" : "the portable rounds");
    };
    return dalvane::bench::compare_in_processes(argc, argv, "sha256", comparison);
}
