#include "core/save.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

#include "core/error.hpp"
#include "core/io_buffer.hpp"
#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/schema.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Removes the save's temporary file when the save ends without having moved it into place.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    TemporaryFile(TemporaryFile const&) = delete;
    TemporaryFile& operator=(TemporaryFile const&) = delete;
    ~TemporaryFile() {
        if (armed_) {
            try {
                (void)os::remove_file(path_);
            } catch (...) {
                // The removal is best effort; the failure that ends the save is what counts.
            }
        }
    }

    fs::path const& path() const { return path_; }
    void keep() { armed_ = false; }

private:
    fs::path path_;
    bool armed_ = true;
};

// Whether read_text_file(file) would return exactly `expected`, a strict UTF-8 text within the
// limit, without holding a second copy of the configuration: the file is compared piece by piece.
// Only a file that does not match, or cannot be read this way, is read whole, so that it gives
// exactly the verdict or the error of read_text_file.
bool holds_text(fs::path const& file, std::string_view expected) {
    std::error_code error;
    std::uintmax_t const size = fs::file_size(file, error);
    if (!error && size == expected.size()) {
        std::ifstream in(file, std::ios::binary);
        bool same = in.is_open();
        IoBuffer buffer(1 << 20);
        for (std::size_t done = 0; same && done < expected.size();) {
            std::size_t const want = std::min(buffer.size(), expected.size() - done);
            in.read(buffer.data(), static_cast<std::streamsize>(want));
            same = static_cast<std::size_t>(in.gcount()) == want &&
                   std::memcmp(buffer.data(), expected.data() + done, want) == 0;
            done += want;
        }
        // Nothing may follow: the file did not grow meanwhile.
        if (same && in.peek() == std::ifstream::traits_type::eof() && !in.bad()) {
            return true;
        }
    }
    return read_text_file(file) == expected;
}

// A text the configuration file is compared with, checked once for strict UTF-8 so that the
// comparisons can skip reading the file into memory.
class ExpectedText {
public:
    explicit ExpectedText(std::string const& text)
        : text_(text), checked_(text.size() <= text_limit && is_strict_utf8(text)) {}

    // read_text_file(file) == the text.
    bool held_by(fs::path const& file) const {
        return checked_ ? holds_text(file, text_) : read_text_file(file) == text_;
    }

private:
    std::string const& text_;
    bool checked_;
};

} // namespace

void write_new_file(fs::path const& file, std::string_view bytes) {
    os::File handle;
    if (os::create_new_file(file, handle)) {
        throw Error("IO_WRITE", "无法创建：" + generic_utf8(file));
    }
    if (os::write_all(handle, bytes)) {
        handle.close();
        throw Error("IO_WRITE", "写入失败：" + generic_utf8(file));
    }
    std::error_code flushed = os::flush(handle);
    handle.close();
    if (flushed) {
        throw Error("IO_WRITE", "写入失败：" + generic_utf8(file));
    }
}

bool config_file_equals(Document const& document, std::string const& text) {
    fs::path const target = document.root / config_file_name;
    if (!fs::exists(target)) {
        return false;
    }
    return read_text_file(target) == text;
}

void save_document(Document& document) {
    if (!document.media_sources.empty()) {
        throw Error("ESDE_IMPORT_REQUIRED", "此 ES-DE 包的媒体位于独立目录，请通过导入游戏包转换到 Morvesk 游戏库");
    }
    validate_config(document.table);
    fs::path const target = document.root / config_file_name;

    // While an existing configuration is replaced, this handle keeps other writers out; readers,
    // and the replace itself, still get through.
    os::File guard;
    bool const replacing = document.format == "Morvesk";
    ExpectedText const new_text(document.text);
    std::optional<ExpectedText> old_text;
    if (replacing) {
        if (os::open_guard(target, guard)) {
            throw Error("CONFLICT", "配置正在使用或已不可读，请重新打开目录");
        }
        resolve_in_root(document.root, config_file_name, true);
        old_text.emplace(document.loaded_text);
        if (!old_text->held_by(target)) {
            throw Error("CONFLICT", "配置已被其他程序修改，请重新打开目录");
        }
    } else {
        if (!document.source_path.empty() && read_text_file(document.source_path) != document.loaded_text) {
            throw Error("CONFLICT", "来源配置已改变，请重新打开目录");
        }
        if (fs::exists(target)) {
            throw Error("CONFLICT", "morvesk.toml 已存在，请重新打开目录");
        }
    }

    TemporaryFile temporary(document.root / utf8_path(".morvesk-save-" + new_uuid() + ".tmp"));
    write_new_file(temporary.path(), document.text);
    if (!new_text.held_by(temporary.path())) {
        throw Error("VERIFY_FAILED", "配置回读校验失败");
    }

    if (replacing) {
        if (!old_text->held_by(target)) {
            throw Error("CONFLICT", "配置已改变，请重新打开目录");
        }
        if (os::replace_file(target, temporary.path())) {
            // A replace that fails half-way can take the old configuration away and leave the new
            // text only in the temporary file. Then the new text is moved into place; if even that
            // fails, the temporary file is kept, as it holds the platform's only configuration.
            guard.close();
            if (entry_present(target) || !entry_present(temporary.path())) {
                throw Error("IO_WRITE", "无法提交配置，请检查占用或权限");
            }
            if (os::move_no_replace(temporary.path(), target)) {
                temporary.keep();
                throw Error("IO_WRITE", "无法提交配置，请检查占用或权限");
            }
        }
    } else if (os::move_no_replace(temporary.path(), target)) {
        throw Error("IO_WRITE", "无法创建配置，请重新打开目录");
    }
    temporary.keep();

    if (!new_text.held_by(target)) {
        throw Error("VERIFY_FAILED", "保存后配置校验失败，请重新读取并检查配置文件");
    }
    // The document changes all at once or not at all: what can fail comes first. The text is copied
    // into the buffer the loaded text already has, which is about as large, so that no new pages are
    // taken up and touched for the copy.
    fs::path source = target;
    std::string format = "Morvesk";
    document.loaded_text.assign(document.text);
    document.source_path = std::move(source);
    document.format = std::move(format);
    document.dirty = false;
}

} // namespace vorn
