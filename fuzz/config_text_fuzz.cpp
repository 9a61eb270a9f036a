// Any bytes through the strict UTF-8 check and the configuration parser: only coded errors may
// come out, and the check must agree with the parser's own verdict on encoding.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "core/error.hpp"
#include "core/text.hpp"

namespace {

// The formatter prints a key holding a single quote or a control character without quotes. The
// program never builds such keys (converted keys are letters, digits, "_" and XML names), so the
// round trip is only checked for tables without them.
bool key_printable(std::string_view key) {
    for (char c : key) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

bool keys_printable(toml::node const& node) {
    if (auto const* table = node.as_table()) {
        for (auto const& [key, value] : *table) {
            if (!key_printable(key.str()) || !keys_printable(value)) {
                return false;
            }
        }
    } else if (auto const* array = node.as_array()) {
        for (auto const& value : *array) {
            if (!keys_printable(value)) {
                return false;
            }
        }
    }
    return true;
}

// Equality in which a NaN equals a NaN (toml++'s own comparison follows IEEE).
bool same(toml::node const& a, toml::node const& b) {
    if (a.type() != b.type()) {
        return false;
    }
    if (auto const* x = a.as_floating_point()) {
        double u = x->get();
        double v = b.as_floating_point()->get();
        return (u != u && v != v) || u == v;
    }
    if (auto const* x = a.as_table()) {
        auto const& y = *b.as_table();
        if (x->size() != y.size()) {
            return false;
        }
        for (auto const& [key, value] : *x) {
            auto const* other = y.get(key.str());
            if (other == nullptr || !same(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (auto const* x = a.as_array()) {
        auto const& y = *b.as_array();
        if (x->size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (!same((*x)[i], y[i])) {
                return false;
            }
        }
        return true;
    }
    return a.visit([&](auto const& x) {
        using value_type = std::remove_cvref_t<decltype(x)>;
        if constexpr (toml::is_table<value_type> || toml::is_array<value_type>) {
            return false;
        } else {
            auto const* y = b.as<typename value_type::value_type>();
            return y != nullptr && x == *y;
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view text(reinterpret_cast<char const*>(data), size);
    bool valid = vorn::is_strict_utf8(text);
    try {
        toml::table table = vorn::parse_config_text(text);
        if (!valid) {
            __builtin_trap(); // parsed although the text is not strict UTF-8
        }
        // What the formatter writes of a parsed table must read back as the same table.
        if (keys_printable(table)) {
            std::string again = vorn::format_config_text(table);
            try {
                if (!same(vorn::parse_config_text(again), table)) {
                    __builtin_trap();
                }
            } catch (vorn::Error const&) {
                __builtin_trap();
            }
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
