// Ours: import_esde_gamelist of a 50000-game gamelist.xml whose 50000 covers lie in downloaded_media
// inside the platform folder, in a fresh process. Peer: pugixml's parse of the same file from disk
// plus toml++'s parse of the configuration text the import produces (read before the timing), in
// a fresh process.

#include <cstdio>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>

#include "bench/support/bench.hpp"
#include "bench/support/generate.hpp"
#include "core/document.hpp"
#include "core/text.hpp"
#include "importers/esde.hpp"

namespace {

namespace fs = std::filesystem;

// The generator, the printed line and the check in ours share this count. The kept folder does not
// record it, so after a change the folder must be deleted, or ours finds the old number of games
// and throws.
constexpr int game_count = 50000;

// Adding 100000 keeps the number at six digits, so all names have the same length: 0 gives 100000
// and 49999 gives 149999.
std::string game_name(int i) {
    return "超级游戏 Adventure " + std::to_string(100000 + i) + " (USA)";
}

// The platform folder, generated once and kept in the benchmark work folder.
fs::path const& platform() {
    static fs::path const root = [] {
        fs::path folder = dalvane::bench::work_folder() / "esde-50k" / "NES";
        fs::path done = folder / ".generated";
        // The marker is tested, not the folder: a generation that was cut short leaves a folder
        // without it, and everything is then removed and written again.
        if (fs::exists(done)) {
            return folder;
        }
        fs::remove_all(folder);
        fs::path covers = folder / "downloaded_media/NES/covers";
        fs::create_directories(covers);
        std::string xml = "<?xml version=\"1.0\"?>\r\n<alternativeEmulator>\r\n\t<label>Mesen</label>\r\n"
                          "</alternativeEmulator>\r\n<gameList>\r\n";
        for (int i = 0; i < game_count; ++i) {
            std::string name = game_name(i);
            xml += "\t<game id=\"" + std::to_string(i) + "\" source=\"ScreenScraper.fr\">\r\n";
            xml += "\t\t<path>./" + name + ".zip</path>\r\n";
            xml += "\t\t<name>" + name + "</name>\r\n";
            xml += "\t\t<desc>经典横版动作游戏。Cross eight worlds &amp; rescue the princess.</desc>\r\n";
            xml += "\t\t<rating>0.8</rating>\r\n\t\t<releasedate>19850913T000000</releasedate>\r\n";
            xml += "\t\t<developer>Nintendo</developer>\r\n\t\t<genre>Platform-Action</genre>\r\n";
            // Nothing is created under media/images; the cover with the same stem goes to
            // downloaded_media/NES/covers below.
            xml += "\t\t<image>./media/images/" + name + ".png</image>\r\n";
            xml += "\t</game>\r\n";
            // The temporary stream closes at the end of the statement, so 50000 covers never hold
            // more than one file open.
            std::ofstream(covers / vorn::utf8_path(name + ".png")) << "c";
        }
        xml += "</gameList>\r\n";
        std::ofstream(folder / "gamelist.xml", std::ios::binary) << xml;
        // Must stay the last write, since its presence vouches for the covers and the gamelist.
        std::ofstream(done) << "";
        return folder;
    }();
    return root;
}

// Lies beside the platform folder, outside what the import is given. It carries the converted text
// from prepare to the peer, which runs in another process.
fs::path produced_file() {
    return dalvane::bench::work_folder() / "esde-50k" / "produced.toml";
}

} // namespace

int main(int argc, char** argv) {
    dalvane::bench::Comparison comparison;
    comparison.prepare = [] {
        vorn::Document const document = vorn::import_esde_gamelist(platform(), platform() / "gamelist.xml", {});
        dalvane::bench::write_text_file(produced_file(), document.text);
        std::printf("gamelist: %zu bytes, %d games, %zu bytes of configuration\n", document.loaded_text.size(),
                    game_count, document.text.size());
    };
    comparison.ours = [] {
        // Declared outside the timed lambda so that the document outlives it: neither the count
        // check nor the destruction is timed.
        std::optional<vorn::Document> document;
        double const seconds = dalvane::bench::seconds_of(
            [&] { document.emplace(vorn::import_esde_gamelist(platform(), platform() / "gamelist.xml", {})); });
        if (vorn::game_count(*document) != game_count) {
            throw std::runtime_error("wrong number of games");
        }
        return seconds;
    };
    comparison.peer = [] {
        std::string const text = dalvane::bench::read_whole_file(produced_file());
        pugi::xml_document xml;
        std::optional<toml::table> table;
        // Reading the XML from disk is timed here, while the configuration text is already in
        // memory.
        double const seconds = dalvane::bench::seconds_of([&] {
            if (!xml.load_file((platform() / "gamelist.xml").c_str())) {
                throw std::runtime_error("pugixml refused the gamelist");
            }
            table.emplace(toml::parse(text));
        });
        return seconds;
    };
    comparison.pairs = 7;
    return dalvane::bench::compare_in_processes(argc, argv, "esde_50k", comparison);
}
