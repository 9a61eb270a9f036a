// Any bytes as a platform folder's `morvesk.toml`, through the load: read_text_file, parse,
// validate_config, and a copy of the document. Only the coded errors of the load may come out; a
// configuration that validates has at most 100000 games, one path key per ROM, and its copy
// parses to the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include <unistd.h>

#include "core/document.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"

namespace {

std::filesystem::path const& config_file() {
    static std::filesystem::path const path = [] {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("dalvane-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder / "morvesk.toml";
    }();
    return path;
}

bool expected_code(std::string const& code) {
    static std::set<std::string> const codes = {
        "TEXT_LIMIT", "UTF8",           "TOML_SYNTAX",  "FIELD_TYPE",   "FIELD_REQUIRED",    "FIELD_VALUE",
        "GAME_LIMIT", "DUPLICATE_FILE", "DUPLICATE_ID", "PATH_INVALID", "PATH_OUTSIDE_ROOT", "FORMAT_UNSUPPORTED"};
    return codes.contains(code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    {
        std::ofstream out(config_file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    try {
        vorn::Document document;
        document.root = config_file().parent_path();
        document.source_path = config_file();
        document.loaded_text = vorn::read_text_file(config_file());
        if (document.loaded_text != std::string_view(reinterpret_cast<char const*>(data), size)) {
            __builtin_trap(); // the file must come back exactly as stored
        }
        document.text =
            document.loaded_text.starts_with("\xEF\xBB\xBF") ? document.loaded_text.substr(3) : document.loaded_text;
        document.table = vorn::parse_config_text(document.loaded_text);
        vorn::validate_config(document.table);
        document.format = "Morvesk";

        std::size_t const games = vorn::game_count(document);
        if (games > vorn::game_limit) {
            __builtin_trap();
        }
        std::set<std::string> keys;
        for (std::size_t i = 0; i < games; ++i) {
            toml::table const* game = vorn::game_table(document, i);
            if (!keys.insert(vorn::path_key(vorn::string_field(*game, "file"))).second) {
                __builtin_trap(); // two games with one ROM passed validation
            }
        }
        vorn::Document const copy(document);
        if (!(copy.table == document.table) || vorn::game_count(copy) != games) {
            __builtin_trap();
        }
    } catch (vorn::Error const& e) {
        if (!expected_code(e.code)) {
            __builtin_trap();
        }
    }
    return 0;
}
