/*
 * Shows mirror files under the handheld's display name and saves platform configurations either
 * locally or through the handheld's session, undoing the change in memory when a commit fails.
 */
#include "tasks/handheld.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "device/open.hpp"

namespace vorn::tasks {

namespace fs = std::filesystem;

std::string wide_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint32_t>(text[i]);
        // With 16-bit `wchar_t` a surrogate pair becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone half stays as it is and is refused below.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            auto const low = static_cast<std::uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            throw Error("UTF8", "文字编码无效");
        }
        utf8::append(static_cast<char32_t>(c), out);
    }
    return out;
}

fs::path handheld_display_path(device::Session const& session, fs::path const& mirror_path) {
    fs::path const relative = mirror_path.lexically_relative(session.library.root);
    fs::path shown = utf8_path(wide_to_utf8(session.display_name));
    // The relative path is "." for the mirror itself and empty when none can be formed; both show
    // the display name alone.
    if (!relative.empty() && relative != ".") {
        shown /= relative;
    }
    return shown;
}

void commit_platform_change(device::Session& session, Document& document,
                            std::function<void(Document&)> const& local_step) {
    // Copied before anything can fail, so the handler can put the whole document back.
    Document before(document);
    bool taken = false;
    try {
        // Opened before the local step, so a handheld that cannot be reached leaves the mirror and
        // the document unchanged.
        std::unique_ptr<device::Storage> storage = device::open_device_storage(session);
        session.library.change_and_commit(*storage, document, local_step, taken);
    } catch (...) {
        // Unless the handheld holds the saved configuration now, the document goes back with the
        // mirror.
        if (!taken) {
            document = std::move(before);
        }
        throw;
    }
}

void save_platform_document(Document& document, SessionPtr const& session) {
    if (!session) {
        save_document(document);
        return;
    }
    commit_platform_change(*session, document, [](Document& saved) { save_document(saved); });
}

} // namespace vorn::tasks
