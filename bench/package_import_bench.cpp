// The package import's body bringing a 10000-game ES-DE package (a ROMs root, gamelists and
// downloaded covers) into a new platform of an empty library: discovery, the game selection
// (answered at once, every game chosen), the staged copies of every ROM and cover, the new
// platform's configuration. Against `cp -r` of the package followed by `sync` of every copied
// file. Each side runs in a fresh process, the two alternating.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench.hpp"
#include "core/document.hpp"
#include "tasks/package_task.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int games = 10000;

fs::path const& folder() {
    static fs::path const root = dalvane::bench::work_folder() / "package_import_10k";
    return root;
}

void write_bytes(fs::path const& file, std::string const& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void generate(fs::path const& package) {
    if (fs::exists(folder() / "done")) {
        return;
    }
    fs::remove_all(package);
    fs::path const roms = package / "ROMs/nes";
    fs::path const covers = package / "downloaded_media/nes/covers";
    fs::create_directories(roms);
    fs::create_directories(covers);
    fs::create_directories(package / "gamelists/nes");
    std::string rom(4096, 'r');
    std::string cover(8192, 'c');
    std::string xml = "<?xml version=\"1.0\"?>\r\n<gameList>\r\n";
    for (int i = 0; i < games; ++i) {
        std::string const stem = "game-" + std::to_string(100000 + i);
        std::snprintf(rom.data(), rom.size(), "rom %d", i);
        std::snprintf(cover.data(), cover.size(), "cover %d", i);
        write_bytes(roms / (stem + ".nes"), rom);
        write_bytes(covers / (stem + ".png"), cover);
        xml += "\t<game>\r\n\t\t<path>./" + stem + ".nes</path>\r\n\t\t<name>超级游戏 " + std::to_string(i) +
               "</name>\r\n\t\t<desc>经典横版动作游戏。</desc>\r\n\t</game>\r\n";
    }
    xml += "</gameList>\r\n";
    write_bytes(package / "gamelists/nes/gamelist.xml", xml);
    write_bytes(folder() / "done", "");
}

// Our side, in a process of its own.
int import_once(fs::path const& package, fs::path const& library) {
    vorn::tasks::PackageImport input;
    input.package_folder = package;
    input.library_root = library;
    input.library_name = library.string();
    vorn::tasks::SelectionBridge selection;
    selection.post = [](std::shared_ptr<vorn::tasks::PackageSelectionRequest>* holder) {
        std::unique_ptr<std::shared_ptr<vorn::tasks::PackageSelectionRequest>> owned(holder);
        vorn::tasks::PackageSelectionRequest& request = **owned;
        for (vorn::Document const& platform : request.platforms) {
            std::vector<std::uint64_t> all(vorn::game_count(platform));
            for (std::size_t g = 0; g < all.size(); ++g) {
                all[g] = g;
            }
            request.selected.push_back(std::move(all));
        }
        request.accepted = true;
        vorn::tasks::finish_selection(request);
        return true;
    };
    std::atomic<bool> cancel{false};
    vorn::tasks::TaskContext context;
    context.cancel = &cancel;
    vorn::tasks::TaskResult result;
    vorn::tasks::import_package_task(std::move(input), selection, context, result);
    if (!result.error.empty() || result.documents.size() != 1 ||
        vorn::game_count(result.documents[0]) != static_cast<std::size_t>(games)) {
        std::fprintf(stderr, "import failed: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}

// Each run writes into a new folder of its own and nothing is deleted until the end: ext4 passes
// over recently deleted inodes when it allocates new ones, which would charge a run for the
// clean-up of the one before.
fs::path next_output(std::string const& kind) {
    fs::path const out = folder() / "out";
    fs::create_directories(out);
    for (int n = 1;; ++n) {
        fs::path candidate = out / (kind + std::to_string(n));
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    fs::path const package = folder() / "package";
    if (argc == 2 && std::strcmp(argv[1], "--ours") == 0) {
        return import_once(package, next_output("library"));
    }
    generate(package);
    fs::remove_all(folder() / "out");
    fs::create_directories(folder() / "out");
    std::string const out = (folder() / "out").string();
    std::string const peer = "copy=$(mktemp -d '" + out + "/copy-XXXXXX') && cp -r '" + package.string() +
                             "' \"$copy\" && find \"$copy\" -type f -print0 | xargs -0 sync";
    std::printf("package: %d games with covers in %s\n", games, package.string().c_str());
    int const status = dalvane::bench::run_process_comparison(
        "package_import_10k", {dalvane::bench::own_program(), "--ours"}, {"sh", "-c", peer}, 7);
    fs::remove_all(folder() / "out");
    return status;
}
