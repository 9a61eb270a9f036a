/*
 * Builds the texts of an import's notes and stores the full record under the library root. The
 * file and the message box end each note with CR LF; the box is limited in notes and bytes, the
 * file is not.
 */
#include "tasks/import_report.hpp"

#include <fstream>

#include "core/paths.hpp"
#include "core/uuid.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view crlf = "\r\n";

// The longest start of `text` of at most `limit` bytes that ends at a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) until the cut falls before a lead byte.
    // With "a封" (1 + 3 bytes) and a limit of 2, the end moves from 2 to 1 and "a" remains. Reading
    // `text[end]` is in range because the text is longer than the limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

std::string import_notes_text(std::vector<std::string> const& notes) {
    // Sums the sizes first so that the text is allocated once.
    std::size_t size = 0;
    for (std::string const& note : notes) {
        size += note.size() + crlf.size();
    }
    std::string text;
    text.reserve(size);
    for (std::string const& note : notes) {
        text += note;
        text += crlf;
    }
    return text;
}

std::string import_report_bytes(std::string_view summary, std::vector<std::string> const& notes) {
    std::string bytes = "\xEF\xBB\xBF";
    bytes += summary;
    bytes += "\r\n\r\n";
    bytes += import_notes_text(notes);
    return bytes;
}

fs::path write_import_report(fs::path const& root, std::string_view summary, std::vector<std::string> const& notes) {
    if (notes.empty()) {
        return {};
    }
    try {
        fs::path file = resolve_in_root(root, ".morvesk/import-reports/" + new_uuid() + ".txt", false);
        fs::create_directories(file.parent_path());
        std::string const bytes = import_report_bytes(summary, notes);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // The stream reports failures by its state, not by throwing. Testing it after `close` also
        // catches a failure while the last buffered bytes are written.
        return out ? file : fs::path();
    } catch (std::exception const&) {
        // An empty path stands for every failure, so a report that cannot be written does not fail
        // its caller.
        return {};
    }
}

std::string import_report_content(std::string_view notice, std::size_t note_count, bool written) {
    std::string text;
    if (!notice.empty()) {
        text += notice;
        text += "\n\n";
    }
    text += "有 " + std::to_string(note_count) + " 项导入提示。";
    if (written) {
        text += "完整记录已保存在游戏库中。";
    }
    return text;
}

std::string import_report_fallback_text(std::string_view summary, std::string_view notice,
                                        std::vector<std::string> const& notes, bool written) {
    std::string text = std::string(summary) + "\n\n" + std::string(notice) + "\n\n";
    std::size_t listed = 0;
    std::size_t bytes = 0;
    for (std::string const& note : notes) {
        if (listed == fallback_note_lines) {
            break;
        }
        // Only notes and their line ends count towards the limit, not the summary or the notice. A
        // first note of 4094 bytes just fits with its CR LF; one of 4095 is cut.
        if (bytes + note.size() + crlf.size() > fallback_note_bytes) {
            // The cut leaves at most 4096 - 2 - 3 = 4091 bytes, making room for the CR LF and the
            // three bytes of the ellipsis. A later note that does not fit is left out whole and
            // ends the list, even if shorter ones follow.
            if (listed == 0) {
                // One note longer than the whole box: its start stands for it.
                text += utf8_prefix(note, fallback_note_bytes - crlf.size() - 3);
                text += "…";
                text += crlf;
                ++listed;
            }
            break;
        }
        text += note;
        text += crlf;
        bytes += note.size() + crlf.size();
        ++listed;
    }
    // A shortened note counts as listed. With 32 short notes, 30 are shown and this line reports
    // 2.
    if (listed < notes.size()) {
        text += "……另有 " + std::to_string(notes.size() - listed) + " 项导入提示未列出。";
        if (written) {
            text += "完整记录已保存在游戏库中。";
        }
    }
    return text;
}

} // namespace vorn::tasks
