#pragma once

// Safe saving of a platform's configuration. The new text goes to an exclusively created
// temporary file beside `morvesk.toml`, is flushed and read back, and replaces the configuration
// in one system call (or is moved into place, never over anything, when the platform had none);
// the result is read back once more. Changes made by other programs since the document was read
// are detected by comparing the whole file, and while an existing configuration is replaced a
// handle on it keeps other writers out.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/document.hpp"

namespace vorn {

// The configuration file of a platform folder.
inline constexpr char config_file_name[] = "morvesk.toml";

// Saves `document.text` as `morvesk.toml` in `document.root`. On success `loaded_text` equals
// `text`, `source_path` is the configuration, `format` is "Morvesk" and `dirty` is false. On
// failure the document is unchanged; so is the disk unless the new text already reached its place,
// and no temporary file is left behind unless it holds the only copy of the configuration (a
// replace that failed half-way and took the old file with it).
void save_document(Document& document);

// Whether `morvesk.toml` exists in the document's folder and holds exactly `text`.
bool config_file_equals(Document const& document, std::string const& text);

// Creates `file` exclusively, writes `bytes` with one call and flushes it to the device.
// "IO_WRITE" on failure; a file created but not written completely stays for the caller.
void write_new_file(std::filesystem::path const& file, std::string_view bytes);

} // namespace vorn
