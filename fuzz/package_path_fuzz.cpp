// Any bytes as a package path through check_package_path, path_key and safe_file_name. Only the
// two path codes may come out of the check, and a path it accepts must really be one; keys are
// stable under case and under themselves, and a safe name is always usable as a file name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace {

bool forbidden_in_name(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
           c == '|' || c == '?' || c == '*';
}

void check_accepted(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/' || path.find_first_of(":\\") != path.npos) {
        __builtin_trap();
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == path.npos) {
            end = path.size();
        }
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            __builtin_trap();
        }
        for (char c : segment) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                __builtin_trap();
            }
        }
        start = end + 1;
    }
}

void check_key(std::string const& path) {
    std::string key;
    try {
        key = vorn::path_key(path);
    } catch (std::system_error const&) {
        // Only text that is not UTF-8 (NUL bytes aside) may fail the conversion.
        std::string nul_as_ascii = path;
        for (char& c : nul_as_ascii) {
            if (c == '\0') {
                c = '0';
            }
        }
        if (vorn::is_strict_utf8(nul_as_ascii)) {
            __builtin_trap();
        }
        return;
    }
    if (vorn::path_key(key) != key) {
        __builtin_trap(); // a key is its own key
    }
    std::string upper = path;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (vorn::path_key(upper) != key) {
        __builtin_trap(); // ASCII case never matters
    }
    auto separators = [](std::string_view text) {
        std::size_t n = 0;
        for (char c : text) {
            n += c == '/' || c == '\\';
        }
        return n;
    };
    if (separators(key) != separators(path) || key.find('\\') != key.npos) {
        __builtin_trap(); // the segments stay where they were
    }
}

void check_safe_name(std::string const& name) {
    std::string safe = vorn::safe_file_name(name);
    if (safe.empty() || safe.size() > 181 || safe.back() == '.' || safe.back() == ' ') {
        __builtin_trap();
    }
    for (char c : safe) {
        if (forbidden_in_name(c)) {
            __builtin_trap();
        }
    }
    if (vorn::is_device_name(safe)) {
        __builtin_trap();
    }
    if (vorn::is_strict_utf8(name) && !vorn::is_strict_utf8(safe)) {
        __builtin_trap(); // a character was cut in half
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const path(reinterpret_cast<char const*>(data), size);
    try {
        vorn::check_package_path(path);
        check_accepted(path);
    } catch (vorn::Error const& e) {
        if (e.code != "PATH_INVALID" && e.code != "PATH_OUTSIDE_ROOT") {
            __builtin_trap();
        }
    }
    check_key(path);
    check_safe_name(path);
    return 0;
}
