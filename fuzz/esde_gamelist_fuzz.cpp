// Any bytes as the gamelist.xml of a small ES-DE platform folder with a media folder: only coded
// errors may come out, deep nesting must not exhaust the stack, and a converted document must be
// valid.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "importers/esde.hpp"

namespace {

namespace fs = std::filesystem;

fs::path const& folder() {
    static fs::path const made = [] {
        fs::path root = fs::temp_directory_path() / "dalvane-fuzz-esde" / "NES";
        fs::create_directories(root / "downloaded_media/NES/covers/sub");
        fs::create_directories(root / "downloaded_media/NES/videos");
        std::ofstream(root / "downloaded_media/NES/covers/a.png") << "c";
        std::ofstream(root / "downloaded_media/NES/covers/sub/b.jpg") << "c";
        std::ofstream(root / "downloaded_media/NES/videos/a.mp4") << "v";
        return root;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    fs::path const& root = folder();
    fs::path list = root / "gamelist.xml";
    {
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    try {
        vorn::Document document = vorn::import_esde_gamelist(root, list, {});
        if (document.format != "ES-DE" || !document.dirty ||
            document.loaded_text != std::string_view(reinterpret_cast<char const*>(data), size)) {
            __builtin_trap();
        }
        try {
            vorn::validate_config(vorn::parse_config_text(document.text));
        } catch (vorn::Error const&) {
            __builtin_trap();
        }
    } catch (vorn::Error const&) {
    }
    return 0;
}
