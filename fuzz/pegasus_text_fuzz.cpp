// Any strict UTF-8 text as Pegasus metadata of a small platform folder: only coded errors may come
// out, a converted document must be valid and say what its text says, and the one-pass unescaping
// must agree with the sequential replacements it stands for.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "importers/pegasus.hpp"

namespace {

namespace fs = std::filesystem;

fs::path const& folder() {
    static fs::path const made = [] {
        fs::path root = fs::temp_directory_path() / "dalvane-fuzz-pegasus" / "Platform";
        fs::create_directories(root / "media/A");
        fs::create_directories(root / "media/a/cover.png");
        std::ofstream(root / "media/A/Cover.PNG") << "c";
        std::ofstream(root / "media/A/video.mp4") << "v";
        // Files for a collection that selects its games by extension or name.
        fs::create_directories(root / "sub");
        std::ofstream(root / "a.gb") << "r";
        std::ofstream(root / "sub/B.GBA") << "r";
        std::ofstream(root / "media/A/c.gb") << "r";
        return root;
    }();
    return made;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::string sequential_unescape(std::string text, bool newline) {
    text = replace_all(std::move(text), "&#x20;", " ");
    text = replace_all(std::move(text), "\\_", " ");
    if (newline) {
        text = replace_all(std::move(text), "\\n", "\n");
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view text(reinterpret_cast<char const*>(data), size);
    if (!vorn::is_strict_utf8(text)) {
        return 0; // metadata reaches the importer through read_text_file, which refuses it
    }
    if (size < 4096) {
        for (bool newline : {false, true}) {
            if (vorn::unescape_pegasus(text, newline) != sequential_unescape(std::string(text), newline)) {
                __builtin_trap();
            }
        }
    }
    try {
        vorn::Document document = vorn::import_pegasus(folder(), std::string(text));
        if (document.format != "Pegasus" || !document.dirty || document.loaded_text != text) {
            __builtin_trap();
        }
        try {
            vorn::validate_config(vorn::parse_config_text(document.text));
        } catch (vorn::Error const&) {
            __builtin_trap(); // the returned document must be valid
        }
    } catch (vorn::Error const&) {
    }
    return 0;
}
