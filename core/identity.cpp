/*
 * Reads a file's identity and compares it with one taken earlier, before a removal or for a
 * snapshot. The four fields are filled in the same order wherever an identity is built, so plain
 * equality decides. Failures to examine a file stay distinct from the finding that it changed.
 */
#include "core/identity.hpp"

#include "core/error.hpp"
#include "core/os.hpp"
#include "core/text.hpp"

namespace vorn {

namespace fs = std::filesystem;

FileIdentity file_identity(fs::path const& file) {
    os::FileInfo info;
    bool reached = false;
    std::error_code const error = os::entry_info(file, info, &reached);
    // Both failures carry the same code; `reached` merely selects the message.
    if (error && !reached) {
        throw Error("IO_READ", "无法检查文件：" + generic_utf8(file));
    }
    if (error || info.directory || info.reparse) {
        throw Error("IO_READ", "无法检查普通文件：" + generic_utf8(file));
    }
    return {info.size, info.volume_serial, info.file_index, info.last_write};
}

Removal remove_if_unchanged(fs::path const& file, FileIdentity const& identity) {
    bool refused = false;
    std::error_code const error = os::remove_file_if(
        file,
        [&](os::FileInfo const& info) {
            return FileIdentity{info.size, info.volume_serial, info.file_index, info.last_write} == identity;
        },
        refused);
    if (error) {
        // A file that has already vanished is a result for the caller, so this test must precede
        // the throw.
        if (os::is_not_found(error)) {
            return Removal::gone;
        }
        throw fs::filesystem_error("remove", file, error);
    }
    return refused ? Removal::changed : Removal::removed;
}

void FileSnapshot::verify() const {
    // Mostly the file is still the regular file it was: then what the entry itself says answers
    // both questions (with links followed it is the same entry), in one query.
    os::FileInfo info;
    if (!os::entry_info(path, info) && info.regular) {
        if (FileIdentity{info.size, info.volume_serial, info.file_index, info.last_write} != identity) {
            throw Error("SOURCE_CHANGED", "检查后来源文件已改变：" + generic_utf8(path));
        }
        return;
    }
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    // A missing file also sets `error`, but it is an answer here: it falls through and is reported
    // as SOURCE_CHANGED.
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("FileSnapshot::verify", path, error);
    }
    if (!fs::is_regular_file(status) || file_identity(path) != identity) {
        throw Error("SOURCE_CHANGED", "检查后来源文件已改变：" + generic_utf8(path));
    }
}

} // namespace vorn
