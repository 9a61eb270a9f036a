// Ours: add_rom_files of one 2 GiB ROM to a loaded empty platform (staged copy in 256 KiB chunks,
// flush to the device, swap into place, configuration saved), in a fresh process. Peer: `dd` of
// the same file through a buffer of the same 256 KiB, flushed to the device at its end
// (`conv=fsync`), on the same file system; `cp` would copy inside the kernel, which no copy with
// progress after every chunk can. Both read the source from
// the page cache. Before the comparison it checks the progress of such a copy (a report after
// every chunk carrying stage, bytes and files) and that a cancel takes effect within one chunk.
// The 2 GiB file is made in the bench work folder and deleted at the end.

#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/bench.hpp"
#include "core/error.hpp"
#include "library/discovery.hpp"
#include "library/import_games.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t rom_size = 2ULL << 30;
constexpr std::uint64_t chunk = 262144;

fs::path folder() {
    return dalvane::bench::work_folder() / "add_rom_2g";
}

fs::path rom() {
    return folder() / "source" / "Big Game.iso";
}

void make_rom() {
    fs::create_directories(rom().parent_path());
    if (fs::exists(rom()) && fs::file_size(rom()) == rom_size) {
        return;
    }
    std::ofstream out(rom(), std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    for (std::uint64_t i = 0; i < rom_size / block.size(); ++i) {
        for (std::size_t k = 0; k < block.size(); k += 4096) {
            block[k] = static_cast<char>(i + k); // pages that no file system can skip
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// A fresh, empty platform folder.
vorn::Document fresh_platform() {
    fs::path const platform = folder() / "platform";
    fs::remove_all(platform);
    fs::create_directories(platform);
    std::ofstream(platform / "morvesk.toml", std::ios::binary) << "platform = \"Big\"\ngames = []\n";
    return vorn::load_platform(platform);
}

bool check_progress_and_cancel() {
    bool sound = true;
    {
        vorn::Document document = fresh_platform();
        std::uint64_t chunks = 0;
        std::uint64_t last_bytes = 0;
        bool ordered = true;
        vorn::ProgressCallback const progress = [&](vorn::ImportProgress const& record) {
            if (record.stage == 1 && record.bytes_done != last_bytes) {
                ++chunks;
                ordered = ordered && record.bytes_done == last_bytes + chunk && record.files_total == 1 &&
                          record.files_done == 0 && record.bytes_total == rom_size && record.item == "Big Game.iso";
                last_bytes = record.bytes_done;
            }
        };
        vorn::add_rom_files(document, {rom()}, {}, nullptr, {}, progress, nullptr);
        bool const ok = ordered && chunks == rom_size / chunk;
        std::printf("progress: %llu chunk reports of %llu bytes, stage 1 with bytes and files in each: %s\n",
                    static_cast<unsigned long long>(chunks), static_cast<unsigned long long>(chunk),
                    ok ? "ok" : "WRONG");
        sound = sound && ok;
    }
    {
        vorn::Document document = fresh_platform();
        std::atomic<bool> cancel = false;
        std::uint64_t at_cancel = 0;
        std::uint64_t last = 0;
        vorn::ProgressCallback const progress = [&](vorn::ImportProgress const& record) {
            last = record.bytes_done;
            if (!cancel && record.bytes_done >= rom_size / 2) {
                cancel = true;
                at_cancel = record.bytes_done;
            }
        };
        std::string code;
        try {
            vorn::add_rom_files(document, {rom()}, {}, &cancel, {}, progress, nullptr);
        } catch (vorn::Error const& error) {
            code = error.code;
        }
        bool const ok = code == "CANCELLED" && last == at_cancel &&
                        std::distance(fs::directory_iterator(document.root), fs::directory_iterator()) == 1;
        std::printf("cancel: set at %llu bytes, stopped at %llu bytes (%s), platform unchanged: %s\n",
                    static_cast<unsigned long long>(at_cancel), static_cast<unsigned long long>(last), code.c_str(),
                    ok ? "ok" : "WRONG");
        sound = sound && ok;
    }
    return sound;
}

fs::path peer_copy() {
    return folder() / "copy.iso";
}

} // namespace

int main(int argc, char** argv) {
    static bool sound = true;
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        make_rom();
        sound = check_progress_and_cancel();
    };
    comparison.before = [](dalvane::bench::Side side, int) {
        fs::remove(peer_copy());
        fs::remove_all(folder() / "platform");
        if (side == dalvane::bench::Side::ours) {
            fs::create_directories(folder() / "platform");
            std::ofstream(folder() / "platform" / "morvesk.toml", std::ios::binary)
                << "platform = \"Big\"\ngames = []\n";
        }
        dalvane::bench::shell("sync -f '" + folder().string() + "' && cat '" + rom().string() + "' > /dev/null");
    };
    comparison.ours = [] {
        vorn::Document document = vorn::load_platform(folder() / "platform");
        vorn::MergeReport report;
        double const seconds = dalvane::bench::seconds_of(
            [&] { report = vorn::add_rom_files(document, {rom()}, {}, nullptr, {}, {}, nullptr); });
        if (report.added != 1) {
            throw std::runtime_error("not added");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::string const target = peer_copy().string();
        return dalvane::bench::command_seconds("dd if='" + rom().string() + "' of='" + target +
                                               "' bs=256K conv=fsync status=none");
    };
    int status = 1;
    try {
        status = dalvane::bench::compare_in_processes(argc, argv, "add_rom_2g", comparison);
        if (!sound) {
            status = 1;
        }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "add_rom_2g: %s\n", error.what());
    }
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    return status;
}
