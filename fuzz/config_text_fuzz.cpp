// Any bytes through the strict UTF-8 check and the configuration parser: only coded errors may
// come out, and the check must agree with the parser's own verdict on encoding.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view text(reinterpret_cast<char const*>(data), size);
    bool valid = vorn::is_strict_utf8(text);
    try {
        toml::table table = vorn::parse_config_text(text);
        if (!valid) {
            __builtin_trap(); // parsed although the text is not strict UTF-8
        }
        // What the formatter writes of a parsed table must parse again.
        std::string again = vorn::format_config_text(table);
        try {
            (void)vorn::parse_config_text(again);
        } catch (vorn::Error const&) {
            __builtin_trap();
        }
    } catch (vorn::Error const& e) {
        if (e.code != "UTF8" && e.code != "TOML_SYNTAX" && e.code != "TEXT_LIMIT") {
            __builtin_trap();
        }
        if (!valid && e.code != "UTF8") {
            __builtin_trap();
        }
    }
    return 0;
}
