#pragma once

// The import report: the notes an import leaves behind (games skipped for a missing ROM, missing
// covers, games kept unchanged), kept as a text file in the library and shown to the user. The
// file and the texts of the window's report are made here; the window shows them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::tasks {

// Every note followed by CR LF.
std::string import_notes_text(std::vector<std::string> const& notes);

// The report file's bytes: the UTF-8 byte order mark, `summary` as it is, CR LF CR LF, then the
// notes text. A note that holds a line feed is written unchanged.
std::string import_report_bytes(std::string_view summary, std::vector<std::string> const& notes);

// Writes the report into ".morvesk/import-reports/" + a new lower-case UUID + ".txt" under `root`
// (creating the folders) and returns its path; empty when there are no notes or when it could not
// be written: a link on the way (".morvesk" itself, say), a folder that cannot be made, a failed
// write. Never raises for the file; a partly written one may remain.
std::filesystem::path write_import_report(std::filesystem::path const& root, std::string_view summary,
                                          std::vector<std::string> const& notes);

// The report's body line: the notice and an empty line when there is one, then "有 N 项导入提示。"
// and, when the file was written, "完整记录已保存在游戏库中。".
std::string import_report_content(std::string_view notice, std::size_t note_count, bool written);

// The most notes and bytes of notes that the plain message box shows when the report's dialog
// cannot be shown; the file keeps every note.
inline constexpr std::size_t fallback_note_lines = 30;
inline constexpr std::size_t fallback_note_bytes = 4096;

// The text of that message box: the summary, an empty line, the notice, an empty line, then the
// notes (each with CR LF) as far as both limits allow, and for the rest one line "……另有 N 项导入
// 提示未列出。" followed by "完整记录已保存在游戏库中。" when the file was written. A note longer than
// the byte limit is cut at a character boundary.
std::string import_report_fallback_text(std::string_view summary, std::string_view notice,
                                        std::vector<std::string> const& notes, bool written);

} // namespace vorn::tasks
