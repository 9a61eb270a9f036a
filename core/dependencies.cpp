/*
 * Follows a file to everything it leads to. A Collection visits a file, picks a grammar by its
 * extension and gives read_disc_list a callback; the callback checks a reference, joins it to the
 * folder of its list and visits the result. Parsing and recursion thus interleave, and a syntax
 * error late in a list surfaces after its earlier references were followed. Two key sets hold the
 * state of the walk: files still being read, which reveal cycles, and finished files, which are
 * skipped. game_files adds the cover and the video to the result.
 */
#include "core/dependencies.hpp"

#include <limits>
#include <unordered_set>

#include "core/error.hpp"
#include "core/media.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Depth is 0 at the game's own file, so a chain may reach depth 64 and fails at 65. This also
// bounds the recursion of visit.
constexpr int depth_limit = 64;
constexpr std::size_t file_limit = 100000;

[[noreturn]] void syntax(char const* message) {
    throw Error("DEPENDENCY_SYNTAX", message);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A ".cue" line: only FILE lines name files.
void cue_line(std::string const& line, bool& any_file, std::function<void(std::string const&)> const& reference) {
    // The line arrives trimmed, so a blank after the four letters means that an argument follows.
    // A word such as FILENAME fails this test and is skipped.
    if (line.size() < 5 || !is_blank(line[4])) {
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (ascii_lower(line[i]) != "file"[i]) {
            return;
        }
    }
    any_file = true;
    std::string const argument = trim_space(line.substr(4));
    if (!argument.empty() && argument.front() == '"') {
        std::size_t close = argument.find('"', 1);
        if (close == std::string::npos) {
            syntax("CUE 文件名引号未闭合");
        }
        reference(argument.substr(1, close - 1));
        return;
    }
    std::size_t blank = argument.find_first_of(" \t");
    if (blank == std::string::npos) {
        syntax("CUE FILE 缺少类型");
    }
    reference(argument.substr(0, blank));
}

// Reads the tokens of one ".gdi" line, blanks and tabs between them.
class GdiLine {
public:
    // Keeps a reference, so the line must outlive the reader. A failed number or name moves past
    // blanks at most.
    explicit GdiLine(std::string const& line) : line_(line) {}

    // A whole number (optional sign, then digits) in [low, high]; false when there is none or it
    // does not fit.
    bool number(std::int64_t low, std::int64_t high, std::int64_t& value) {
        skip_blanks();
        std::size_t at = at_;
        bool negative = false;
        if (at < line_.size() && (line_[at] == '+' || line_[at] == '-')) {
            negative = line_[at] == '-';
            ++at;
        }
        std::size_t const digits = at;
        std::uint64_t magnitude = 0;
        constexpr std::uint64_t cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        while (at < line_.size() && line_[at] >= '0' && line_[at] <= '9') {
            auto const digit = static_cast<std::uint64_t>(line_[at] - '0');
            // Tests before multiplying, so that magnitude never exceeds cap, 2^63. After
            // 922337203685477580 a digit 8 gives exactly cap, while a 9 lowers the bound to
            // 922337203685477579 and is refused.
            if (magnitude > (cap - digit) / 10) {
                return false;
            }
            magnitude = magnitude * 10 + digit;
            ++at;
        }
        if (at == digits || (!negative && magnitude == cap)) {
            return false;
        }
        // The negation is unsigned because 2^63 has no positive signed form: 0 - 2^63 wraps to
        // 2^63, and its cast is the signed minimum.
        value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        // value is already overwritten when this check fails, so callers must go by the result
        // alone.
        if (value < low || value > high) {
            return false;
        }
        at_ = at;
        return true;
    }

    // A double-quoted name (a backslash makes the next character literal) or a run of non-blanks.
    bool name(std::string& value) {
        skip_blanks();
        value.clear();
        if (at_ >= line_.size()) {
            return false;
        }
        if (line_[at_] != '"') {
            while (at_ < line_.size() && !is_blank(line_[at_])) {
                value.push_back(line_[at_++]);
            }
            return true;
        }
        // at_ moves only when the closing quote is found. A backslash as the last character leaves
        // the name unclosed and fails; an empty pair of quotes succeeds with an empty name, which
        // visit later refuses.
        for (std::size_t at = at_ + 1; at < line_.size(); ++at) {
            if (line_[at] == '"') {
                at_ = at + 1;
                return true;
            }
            if (line_[at] == '\\') {
                if (++at == line_.size()) {
                    break;
                }
            }
            value.push_back(line_[at]);
        }
        return false;
    }

    bool at_end() {
        skip_blanks();
        return at_ == line_.size();
    }

private:
    void skip_blanks() {
        while (at_ < line_.size() && is_blank(line_[at_])) {
            ++at_;
        }
    }

    std::string const& line_;
    std::size_t at_ = 0;
};

void gdi_first_line(std::string const& line, std::int64_t& tracks) {
    GdiLine reader(line);
    if (!reader.number(1, 100000, tracks)) {
        syntax("GDI 轨道数无效");
    }
    if (!reader.at_end()) {
        syntax("GDI 首行无效");
    }
}

// The numbers are checked for form and range and then dropped. The reference goes out last, so a
// malformed record never reaches the callback.
void gdi_track(std::string const& line, std::function<void(std::string const&)> const& reference) {
    constexpr std::int64_t int_low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t int_high = std::numeric_limits<std::int32_t>::max();
    GdiLine reader(line);
    std::int64_t number = 0;
    std::string file;
    for (int i = 0; i < 4; ++i) {
        if (!reader.number(int_low, int_high, number)) {
            syntax("GDI 轨道记录无效");
        }
    }
    if (!reader.name(file) ||
        !reader.number(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), number)) {
        syntax("GDI 轨道记录无效");
    }
    if (!reader.at_end()) {
        syntax("GDI 轨道记录有多余内容");
    }
    reference(file);
}

// The folder of a package path joined with a reference, lexically normalised, with "/" separators.
std::string child_path(std::string const& list, std::string const& reference) {
    // For the list "discs/game.m3u" and the reference "../cd/a.cue" the join is
    // "discs/../cd/a.cue" and the result "cd/a.cue". Leading ".." parts with nothing to cancel
    // survive, so the caller checks the result afterwards.
    std::size_t slash = list.rfind('/');
    std::string joined = slash == std::string::npos ? reference : list.substr(0, slash + 1) + reference;
    return generic_utf8(utf8_path(joined).lexically_normal());
}

// One depth-first walk. The root is held by reference and must outlive the object; take moves the
// result out and so ends its use.
class Collection {
public:
    Collection(fs::path const& root, bool keep_missing, bool* missing_list)
        : root_(root), keep_missing_(keep_missing), missing_list_(missing_list) {}

    void visit(std::string const& file, int depth) {
        if (depth > depth_limit || finished_.size() > file_limit) {
            throw Error("DEPENDENCY_LIMIT", "依赖嵌套过深或数量过多");
        }
        std::string const key = path_key(file);
        // A key stays in reading_ while its file is being visited, so a hit means that the file
        // leads back to itself: a.m3u naming b.m3u naming a.m3u fails at the second a.m3u. A file
        // that is merely named twice is found in finished_ instead.
        if (reading_.contains(key)) {
            throw Error("DEPENDENCY_CYCLE", "清单循环引用：" + file);
        }
        if (finished_.contains(key)) {
            return;
        }
        // What the link checks learned of the entry answers the questions below where it can.
        fs::file_type type = fs::file_type::none;
        fs::path const location = resolve_in_root(root_, file, false, type);
        DiscListKind const kind = disc_list_kind(generic_utf8(location.filename()));
        if (keep_missing_) {
            std::error_code ignored;
            fs::file_type const present =
                type != fs::file_type::none ? type : fs::symlink_status(location, ignored).type();
            if (present == fs::file_type::not_found) {
                // What a missing list would name stays unknown, so the flag tells the caller that
                // the result may be incomplete. It is set here but never cleared, so the caller
                // must initialise it.
                if (kind != DiscListKind::none && missing_list_ != nullptr) {
                    *missing_list_ = true;
                }
                finish(key, file);
                return;
            }
        }
        if (type != fs::file_type::regular) {
            resolve_in_root(root_, file, true);
        }
        reading_.insert(key);
        if (kind != DiscListKind::none) {
            std::string const text = read_text_file(location);
            read_disc_list(kind, text, [&](std::string const& reference) {
                // Tested on the raw text, because the join hides the evidence: "discs/" and
                // "/a.bin" would normalise to "discs/a.bin". The colon test covers drive prefixes
                // and URLs.
                if (reference.empty() || reference.front() == '/' || reference.find(':') != std::string::npos ||
                    reference.find('\\') != std::string::npos) {
                    throw Error("PATH_INVALID", "清单引用不是相对路径：" + reference);
                }
                std::string const child = child_path(file, reference);
                check_package_path(child);
                visit(child, depth + 1);
            });
        }
        reading_.erase(key);
        finish(key, file);
    }

    std::vector<std::string> take() { return std::move(result_); }

private:
    void finish(std::string const& key, std::string const& file) {
        finished_.insert(key);
        result_.push_back(file);
    }

    fs::path const& root_;
    bool const keep_missing_;
    bool* const missing_list_;
    std::unordered_set<std::string> finished_;
    std::unordered_set<std::string> reading_;
    std::vector<std::string> result_;
};

} // namespace

DiscListKind disc_list_kind(std::string_view file_name) {
    // As the extension of a path: a name that only begins with its dot has none.
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return DiscListKind::none;
    }
    std::string extension;
    for (char c : file_name.substr(dot)) {
        extension.push_back(ascii_lower(c));
    }
    if (extension == ".cue") {
        return DiscListKind::cue;
    }
    if (extension == ".gdi") {
        return DiscListKind::gdi;
    }
    if (extension == ".m3u") {
        return DiscListKind::m3u;
    }
    return DiscListKind::none;
}

void read_disc_list(DiscListKind kind, std::string_view text,
                    std::function<void(std::string const&)> const& reference) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    bool any_file = false;
    bool first = true;
    std::int64_t tracks = 0;
    std::int64_t records = 0;
    std::size_t start = 0;
    // For "a\n" the passes see "a" and then an empty rest at start == size, which is skipped;
    // start = end + 1 then exceeds the size and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string const line = trim_space(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        switch (kind) {
        case DiscListKind::m3u:
            if (line.front() != '#') {
                reference(line);
            }
            break;
        case DiscListKind::cue: cue_line(line, any_file, reference); break;
        case DiscListKind::gdi:
            if (first) {
                gdi_first_line(line, tracks);
            } else {
                gdi_track(line, reference);
                ++records;
            }
            break;
        case DiscListKind::none: return;
        }
        first = false;
    }
    if (kind == DiscListKind::cue && !any_file) {
        syntax("CUE 未包含 FILE");
    }
    // first is still true when no line held text, so a blank GDI list names nothing and passes,
    // whereas a blank CUE list fails above.
    if (kind == DiscListKind::gdi && !first && records != tracks) {
        syntax("GDI 轨道数不匹配");
    }
}

std::vector<std::string> collect_dependencies(fs::path const& root, std::string const& file, bool keep_missing,
                                              bool* missing_list) {
    Collection collection(root, keep_missing, missing_list);
    collection.visit(file, 0);
    return collection.take();
}

std::vector<std::string> collect_dependencies_default(fs::path const& root, std::string const& file) {
    return collect_dependencies(root, file, false, nullptr);
}

std::set<std::string> game_files(Document const& document, std::uint64_t index, bool keep_missing, bool* missing_list) {
    toml::table const& game = *game_table(document, static_cast<std::size_t>(index));
    std::set<std::string> files;
    for (std::string& file :
         collect_dependencies(document.root, string_field(game, "file"), keep_missing, missing_list)) {
        files.insert(std::move(file));
    }
    for (bool video : {false, true}) {
        std::string medium = media_path(document, index, video);
        if (medium.empty()) {
            continue;
        }
        fs::path const location = resolve_in_root(document.root, medium, false);
        std::error_code ignored;
        // Absence is the one outcome that keep_missing forgives. A medium present in some form,
        // even as a link, takes the second lookup in both modes.
        if (!keep_missing || fs::symlink_status(location, ignored).type() != fs::file_type::not_found) {
            resolve_in_root(document.root, medium, true);
        }
        files.insert(std::move(medium));
    }
    return files;
}

} // namespace vorn
