// Any bytes through the ".cue", ".gdi" and ".m3u" readers (the first byte picks the kind): only
// "DEPENDENCY_SYNTAX" may come out, and line ends written as CR LF must read exactly like LF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dependencies.hpp"
#include "core/error.hpp"

namespace {

struct Outcome {
    std::vector<std::string> references;
    std::string error;
};

Outcome read(vorn::DiscListKind kind, std::string_view text) {
    Outcome outcome;
    try {
        vorn::read_disc_list(kind, text, [&](std::string const& r) { outcome.references.push_back(r); });
    } catch (vorn::Error const& e) {
        if (e.code != "DEPENDENCY_SYNTAX" || kind == vorn::DiscListKind::m3u) {
            __builtin_trap();
        }
        outcome.error = e.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    vorn::DiscListKind const kinds[] = {vorn::DiscListKind::cue, vorn::DiscListKind::gdi, vorn::DiscListKind::m3u};
    vorn::DiscListKind const kind = kinds[data[0] % 3];
    std::string_view text(reinterpret_cast<char const*>(data + 1), size - 1);
    Outcome const plain = read(kind, text);
    for (std::string const& r : plain.references) {
        if (r.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    std::string crlf;
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    Outcome const again = read(kind, crlf);
    if (again.references != plain.references || again.error != plain.error) {
        __builtin_trap();
    }
    return 0;
}
