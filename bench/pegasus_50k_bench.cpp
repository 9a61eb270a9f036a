// Ours: reading and converting a 50000-game Pegasus metadata file whose games have media folders
// under "media/" (import_pegasus of read_text_file), in a fresh process. Peer: toml++'s parse of
// the configuration text the conversion produces (read before the timing) plus `find media -type f`,
// the listing of the media folders that ours has to make too, in a fresh process.

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "core/text.hpp"
#include "importers/pegasus.hpp"

namespace {

namespace fs = std::filesystem;

// Also the number of media folders. The marker does not store it, so a new value needs the
// generated folder deleted first; otherwise ours counts the old games and throws.
constexpr int game_count = 50000;

fs::path const& platform() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "pegasus-50k" / "Game Boy";
        // Written after everything else, so a folder without it is incomplete and is rebuilt from
        // nothing.
        fs::path done = folder / ".generated";
        if (fs::exists(done)) {
            return folder;
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The launch value runs over three lines: in this format an indented line continues the
        // value above it. The empty line ends the collection's header.
        std::string text =
            "collection: Game Boy\r\nshortname: gb\r\nextensions: gb, gbc\r\nlaunch: am start\r\n"
            "  -n com.retroarch/.browser.retroactivity.RetroActivityFuture\r\n  -e ROM {file.path}\r\n\r\n";
        for (int i = 0; i < game_count; ++i) {
            std::string name = "口袋妖怪 Adventure " + std::to_string(100000 + i);
            text += "game: " + name + "\r\nfile: " + name + " (World).gb\r\n";
            // The genre key appears twice on purpose of the data's shape: each game has a repeated
            // key as well as single ones.
            text += "developer: Game Freak\r\ngenre: RPG\r\ngenre: Adventure\r\nx-scraper-id: " + std::to_string(i) +
                    "\r\nrating: 90%\r\n";
            // One value folded over several lines; the line with only a dot is a paragraph break.
            // The text also holds a backslash escape and a character reference, so it is not plain
            // text to copy.
            text += "description: 一款经典的角色扮演游戏。Catch them all\r\n  across eight gyms.\r\n  .\r\n"
                    "  A second paragraph\\_with escapes&#x20;inside.\r\n\r\n";
            // The folder carries the game's title, without the " (World)" of its file entry. For
            // the first game that is "口袋妖怪 Adventure 100000".
            fs::path media = folder / "media" / vorn::utf8_path(name);
            fs::create_directories(media);
            std::ofstream(media / "boxFront.png") << "c";
            // Every fourth game gets a video, 12500 in all, so with the 50000 box fronts the media
            // tree holds 62500 files.
            if (i % 4 == 0) {
                std::ofstream(media / "video.mp4") << "v";
            }
        }
        std::ofstream(folder / "metadata.pegasus.txt", std::ios::binary) << text;
        std::ofstream(done) << "";
        return folder;
    }();
    return root;
}

// Kept next to the platform folder, so it is not among the files being converted. The peer depends
// on prepare having written it.
fs::path produced_file() {
    return dalvane::bench::work_folder() / "pegasus-50k" / "produced.toml";
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        vorn::Document const document =
            vorn::import_pegasus(platform(), vorn::read_text_file(platform() / "metadata.pegasus.txt"));
        dalvane::bench::write_text_file(produced_file(), document.text);
        std::printf("metadata: %d games, %zu bytes of configuration\n", game_count, document.text.size());
    };
    comparison.ours = [] {
        // The optional lets the conversion be built inside the timing but checked and destroyed
        // after it.
        std::optional<vorn::Document> document;
        double const seconds = dalvane::bench::seconds_of([&] {
            document.emplace(
                vorn::import_pegasus(platform(), vorn::read_text_file(platform() / "metadata.pegasus.txt")));
        });
        if (vorn::game_count(*document) != game_count) {
            throw std::runtime_error("wrong number of games");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::string const text = dalvane::bench::read_whole_file(produced_file());
        std::string const listing = "find '" + (platform() / "media").string() + "' -type f > /dev/null";
        std::optional<toml::table> table;
        // The parse and the listing run one after the other, so the result is their sum, with the
        // start of the shell command included.
        return dalvane::bench::seconds_of([&] {
            table.emplace(toml::parse(text));
            dalvane::bench::shell(listing);
        });
    };
    comparison.pairs = 7;
    return dalvane::bench::compare_in_processes(argc, argv, "pegasus_50k", comparison);
}
