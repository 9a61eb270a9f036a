#include "core/text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/error.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

std::string generic_utf8(std::filesystem::path const& p) {
    std::u8string wide = p.u8string();
    std::string text(reinterpret_cast<char const*>(wide.data()), wide.size());
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<char8_t const*>(utf8.data()), utf8.size()));
}

namespace {

#if !defined(__SSE2__)
// Whether any of the eight bytes is zero or has its high bit set.
inline bool needs_attention(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    return ((word | ((word - ones) & ~word)) & highs) != 0;
}
#endif

inline bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Skips ASCII without NUL, sixteen bytes at a time; stops at the first byte that needs a look.
inline unsigned char const* skip_ascii(unsigned char const* p, unsigned char const* end) {
#if defined(__SSE2__)
    __m128i const zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
        int const marked = _mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, zero)));
        if (marked != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(marked));
        }
        p += 16;
    }
#else
    while (end - p >= 16) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        if (needs_attention(a) || needs_attention(b)) {
            break;
        }
        p += 16;
    }
#endif
    return p;
}

// Skips three-byte characters whose lead needs no range check of the second byte (all but E0
// and ED, so most of CJK text), reading four bytes at a time; stops at anything else.
inline unsigned char const* skip_plain_three_byte(unsigned char const* p, unsigned char const* end) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 4) {
            std::uint32_t word;
            std::memcpy(&word, p, 4);
            if ((word & 0x00C0C0F0U) != 0x008080E0U || p[0] == 0xE0 || p[0] == 0xED) {
                break;
            }
            p += 3;
        }
    }
    return p;
}

} // namespace

bool is_strict_utf8(std::string_view text) noexcept {
    auto const* p = reinterpret_cast<unsigned char const*>(text.data());
    auto const* end = p + text.size();
    while (p < end) {
        p = skip_plain_three_byte(skip_ascii(p, end), end);
        if (p == end) {
            break;
        }
        unsigned char lead = *p;
        if (lead < 0x80) {
            if (lead == 0) {
                return false;
            }
            ++p;
        } else if (lead < 0xC2) {
            return false;
        } else if (lead < 0xE0) {
            if (end - p < 2 || !continuation(p[1])) {
                return false;
            }
            p += 2;
        } else if (lead < 0xF0) {
            if (end - p < 3 || !continuation(p[2])) {
                return false;
            }
            unsigned char second = p[1];
            // E0 needs A0..BF (no overlong form), ED needs 80..9F (no surrogate).
            unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (second < low || second > high) {
                return false;
            }
            p += 3;
        } else if (lead < 0xF5) {
            if (end - p < 4 || !continuation(p[2]) || !continuation(p[3])) {
                return false;
            }
            unsigned char second = p[1];
            // F0 needs 90..BF (no overlong form), F4 needs 80..8F (nothing above U+10FFFF).
            unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high) {
                return false;
            }
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::string read_text_file(std::filesystem::path const& file) {
    std::uintmax_t size = std::filesystem::file_size(file);
    if (size > text_limit) {
        throw Error("TEXT_LIMIT", "配置或清单超过 32 MB");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        throw Error("IO_READ", "无法读取：" + generic_utf8(file));
    }
    std::string content;
    content.resize(static_cast<std::size_t>(size));
    in.read(content.data(), static_cast<std::streamsize>(size));
    content.resize(static_cast<std::size_t>(in.gcount()));
    // The file may have grown since its size was asked: read on to its end, within the limit.
    // A short last read sets failbit together with eofbit; that is the normal end, not an error.
    char chunk[65536];
    while (in && !in.bad()) {
        in.read(chunk, sizeof chunk);
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (content.size() > text_limit) {
            throw Error("TEXT_LIMIT", "配置或清单超过 32 MB");
        }
    }
    if (in.bad() || !in.eof()) {
        throw Error("IO_READ", "读取失败：" + generic_utf8(file));
    }
    if (!is_strict_utf8(content)) {
        throw Error("UTF8", "文件不是有效 UTF-8：" + generic_utf8(file));
    }
    return content;
}

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The first position at or after `from` that holds one of `Bytes`, or the end of `text`; sixteen
// bytes at a time where SSE2 is there.
template <char... Bytes>
std::size_t find_first(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
    while (from + 16 <= text.size()) {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(text.data() + from));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Bytes)))), ...);
        if (int const marked = _mm_movemask_epi8(hits); marked != 0) {
            return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(marked)));
        }
        from += 16;
    }
#endif
    for (; from < text.size(); ++from) {
        char const c = text[from];
        if (((c == Bytes) || ...)) {
            return from;
        }
    }
    return text.size();
}

// One linear pass over a configuration text that measures how deep its tree would nest: the
// parts of a table header, of each dotted key, and every array and inline table a value opens.
// toml++ builds and frees the tree by recursion, and a key of many thousand dotted parts in a
// small file runs a thread out of stack (about 21700 parts exhaust the 2 MiB of a Windows
// thread), while it bounds only the nesting of values. So the text is refused before the parser
// sees it. Strings and comments are skipped as the grammar has them. Where the text leaves the
// grammar the parser stops there too; the pass then goes on at the next line, so that it never
// counts less than the parser could build.
class NestingScan {
public:
    explicit NestingScan(std::string_view text) : text_(text) {}

    void run() {
        if (text_.starts_with(byte_order_mark)) {
            at_ = byte_order_mark.size(); // the parser skips one more mark itself
        }
        std::size_t header = 0;
        while (at_ < text_.size()) {
            skip_blanks();
            if (at_ >= text_.size()) {
                break;
            }
            char const c = text_[at_];
            if (c == '\n' || c == '\r' || c == '#') {
                skip_to_line_end();
                continue;
            }
            if (c == '[') {
                ++at_;
                bool const array = at_ < text_.size() && text_[at_] == '[';
                at_ += array ? 1 : 0;
                // An array of tables adds the array above the table it appends.
                header = key_parts() + (array ? 1 : 0);
                require(header);
                skip_to_line_end();
                continue;
            }
            std::size_t const parts = key_parts();
            skip_blanks();
            if (parts == 0 || at_ >= text_.size() || text_[at_] != '=') {
                skip_to_line_end();
                continue;
            }
            ++at_;
            value(header + parts);
            skip_to_line_end();
        }
    }

private:
    static bool bare_key_byte(char c) {
        auto const byte = static_cast<unsigned char>(c);
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               byte >= 0x80;
    }

    static bool ends_scalar(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}' || c == '#';
    }

    // An array or inline table that is open, with the depth of its own node.
    struct Open {
        char close;
        std::size_t depth;
    };

    void require(std::size_t depth) const {
        if (depth > nesting_limit) {
            throw Error("TOML_SYNTAX", "TOML 第 " + std::to_string(line_) + " 行：exceeded maximum nesting depth of " +
                                           std::to_string(nesting_limit) + " (key parts and nested values)");
        }
    }

    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    // Blanks, comments and line ends, as they may stand between the values of an array.
    void skip_space() {
        while (at_ < text_.size()) {
            char const c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (c == '\n') {
                ++at_;
                ++line_;
            } else if (c == '#') {
                at_ = find_first<'\n'>(text_, at_);
            } else {
                break;
            }
        }
    }

    // To the start of the next line; strings on the way are skipped whole.
    void skip_to_line_end() {
        while (true) {
            at_ = find_first<'\n', '#', '"', '\''>(text_, at_);
            if (at_ >= text_.size()) {
                return;
            }
            char const c = text_[at_];
            if (c == '\n') {
                ++at_;
                ++line_;
                return;
            }
            if (c == '#') {
                at_ = find_first<'\n'>(text_, at_);
            } else {
                skip_string();
            }
        }
    }

    // A basic or literal string, single-line or multi-line, from its opening quote.
    void skip_string() {
        char const quote = text_[at_];
        std::string_view const triple = quote == '"' ? "\"\"\"" : "'''";
        if (text_.substr(at_).starts_with(triple)) {
            at_ += 3;
            while (true) {
                at_ = quote == '"' ? find_first<'"', '\\', '\n'>(text_, at_) : find_first<'\'', '\n'>(text_, at_);
                if (at_ >= text_.size()) {
                    return;
                }
                char const c = text_[at_];
                if (c == '\\') {
                    if (at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
                        ++line_;
                    }
                    at_ = std::min(at_ + 2, text_.size());
                    continue;
                }
                if (c == '\n') {
                    ++line_;
                    ++at_;
                    continue;
                }
                if (text_.substr(at_).starts_with(triple)) {
                    at_ += 3;
                    // Up to two more quotes belong to the content.
                    for (int extra = 0; extra < 2 && at_ < text_.size() && text_[at_] == quote; ++extra) {
                        ++at_;
                    }
                    return;
                }
                ++at_;
            }
        }
        ++at_;
        while (true) {
            at_ = quote == '"' ? find_first<'"', '\\', '\n'>(text_, at_) : find_first<'\'', '\n'>(text_, at_);
            if (at_ >= text_.size()) {
                return;
            }
            char const c = text_[at_];
            if (c == '\n') {
                return; // unterminated: the parser stops here
            }
            if (c == '\\') {
                at_ += at_ + 1 < text_.size() && text_[at_ + 1] != '\n' ? 2 : 1;
                continue;
            }
            ++at_; // the closing quote
            return;
        }
    }

    // The parts of a (dotted) key; zero where no key stands.
    std::size_t key_parts() {
        std::size_t parts = 0;
        while (true) {
            skip_blanks();
            if (at_ >= text_.size()) {
                break;
            }
            char const c = text_[at_];
            if (c == '"' || c == '\'') {
                skip_string();
            } else if (bare_key_byte(c)) {
                while (at_ < text_.size() && bare_key_byte(text_[at_])) {
                    ++at_;
                }
            } else {
                break;
            }
            ++parts;
            skip_blanks();
            if (at_ >= text_.size() || text_[at_] != '.') {
                break;
            }
            ++at_;
        }
        return parts;
    }

    // The value after "=", which becomes a node at `depth`; arrays and inline tables are followed
    // with a stack of their own instead of recursion.
    void value(std::size_t depth) {
        std::vector<Open> open;
        require(depth);
        while (true) {
            // A value is expected here.
            skip_space();
            if (at_ >= text_.size()) {
                return;
            }
            char const c = text_[at_];
            bool closing = false;
            if (c == '[') {
                open.push_back({']', depth});
                ++at_;
                require(++depth);
                skip_space();
                if (at_ < text_.size() && text_[at_] == ']') {
                    closing = true;
                } else {
                    continue;
                }
            } else if (c == '{') {
                open.push_back({'}', depth});
                ++at_;
                skip_space();
                if (at_ < text_.size() && text_[at_] == '}') {
                    closing = true;
                } else if (!inline_key(open.back(), depth)) {
                    return;
                } else {
                    continue;
                }
            } else if (!open.empty() && c == open.back().close) {
                closing = true; // an empty element after a trailing comma
            } else if (c == '"' || c == '\'') {
                skip_string();
            } else {
                std::size_t const start = at_;
                while (at_ < text_.size() && !ends_scalar(text_[at_])) {
                    ++at_;
                }
                if (at_ == start) {
                    return;
                }
            }
            // After a value (or at a closing bracket): close what ends here, go on after a comma.
            while (true) {
                if (open.empty()) {
                    return;
                }
                skip_space();
                if (at_ >= text_.size()) {
                    return;
                }
                char const next = text_[at_];
                if (closing || next == open.back().close) {
                    closing = false;
                    ++at_;
                    depth = open.back().depth;
                    open.pop_back();
                    continue;
                }
                if (next != ',') {
                    return;
                }
                ++at_;
                if (open.back().close == ']') {
                    depth = open.back().depth + 1;
                } else if (!inline_key(open.back(), depth)) {
                    return;
                }
                break;
            }
        }
    }

    // The key of an inline table's entry and its "="; `depth` becomes the depth of its value.
    bool inline_key(Open const& table, std::size_t& depth) {
        skip_space();
        std::size_t const parts = key_parts();
        skip_blanks();
        if (parts == 0 || at_ >= text_.size() || text_[at_] != '=') {
            return false;
        }
        ++at_;
        depth = table.depth + parts;
        require(depth);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::uint32_t line_ = 1;
};

} // namespace

toml::table parse_config_text(std::string_view text) {
    if (text.size() > text_limit) {
        throw Error("TEXT_LIMIT", "配置超过 32 MB");
    }
    if (!is_strict_utf8(text)) {
        throw Error("UTF8", "配置不是有效 UTF-8");
    }
    if (text.starts_with(byte_order_mark)) {
        text.remove_prefix(byte_order_mark.size());
    }
    NestingScan(text).run();
    try {
        return toml::parse(text);
    } catch (toml::parse_error const& error) {
        throw Error("TOML_SYNTAX", "TOML 第 " + std::to_string(error.source().begin.line) + " 行：" +
                                       std::string(error.description()));
    }
}

namespace {

// The formatter writes a multi-line text as a literal block ('''...''') without checking that the
// text can be one: three single quotes inside end the block early, and every reader drops a line
// feed at the very start of a block. Tables holding such texts are written with escapes instead.
bool literal_block_unsafe(std::string const& text) {
    if (text.find('\n') == std::string::npos) {
        return false;
    }
    return text.front() == '\n' || text.find("'''") != std::string::npos;
}

bool needs_escaped_strings(toml::node const& node) {
    if (auto const* text = node.as_string()) {
        return literal_block_unsafe(text->get());
    }
    if (auto const* table = node.as_table()) {
        for (auto const& entry : *table) {
            if (needs_escaped_strings(entry.second)) {
                return true;
            }
        }
        return false;
    }
    if (auto const* array = node.as_array()) {
        for (auto const& value : *array) {
            if (needs_escaped_strings(value)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::string format_config_text(toml::table const& table) {
    auto flags = toml::toml_formatter::default_flags;
    if (needs_escaped_strings(table)) {
        flags &= ~(toml::format_flags::allow_literal_strings | toml::format_flags::allow_multi_line_strings);
    }
    std::ostringstream out;
    out << toml::toml_formatter{table, flags};
    out << '\n';
    return std::move(out).str();
}

GamesTextWriter::GamesTextWriter(std::size_t expected_bytes) {
    if (expected_bytes != 0) {
        // The stream writes into the capacity it is given, so the text is not copied as it grows.
        std::string buffer;
        buffer.reserve(expected_bytes);
        games_.str(std::move(buffer));
    }
}

bool GamesTextWriter::add(toml::table&& game) {
    if (needs_escaped_strings(game)) {
        return false;
    }
    // Each game as the formatter writes an element of the games array: after the separator that
    // ends what came before, its header, its values and its sub-tables, all at the same indent
    // and under the same key path as in the whole table.
    if (holder_.empty()) {
        holder_.insert("games", toml::array());
    }
    toml::array& games = *holder_.get_as<toml::array>("games");
    games.push_back(std::move(game));
    games_ << "\n\n" << toml::toml_formatter{holder_};
    games.clear();
    ++count_;
    return true;
}

std::optional<std::string> GamesTextWriter::finish(toml::table top) {
    if (count_ == 0) {
        top.insert_or_assign("games", toml::array());
        return format_config_text(top);
    }
    if (needs_escaped_strings(top)) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << toml::toml_formatter{top};
    std::string const head = std::move(out).str();
    // The games' text becomes the whole text in place: the top level goes in front of it.
    std::string text = std::move(games_).str();
    if (head.empty()) {
        text.erase(0, 2); // the separator before the first game ends what the top level wrote
    } else {
        text.insert(0, head);
    }
    text += '\n';
    return text;
}

std::string toml_quote(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0D: out += "\\r"; break;
        case 0x22: out += "\\\""; break;
        case 0x5C: out += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string string_field(toml::table const& table, std::string_view key) {
    if (auto const* node = table.get(key)) {
        if (auto const* value = node->as_string()) {
            return value->get();
        }
    }
    return {};
}

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

} // namespace vorn
