#include "tasks/save_platform.hpp"

#include <optional>
#include <string>

#include "core/os.hpp"
#include "core/paths.hpp"
#include "core/save.hpp"
#include "core/text.hpp"
#include "device/open.hpp"

namespace vorn::tasks {

namespace {

namespace fs = std::filesystem;

// Puts the mirror's configuration file back as it was; a failure is ignored.
void restore_mirror_file(fs::path const& file, std::optional<std::string> const& bytes) noexcept {
    try {
        if (bytes) {
            device::write_cache_file(file, *bytes);
        } else {
            (void)os::remove_file(file);
        }
    } catch (...) {
        // The mirror stays as the failed save left it; the next reading of the library replaces it.
    }
}

// Whether the device library remembers `text` as the handheld's configuration of the document's
// platform: the commit then put it in place even though it raised.
bool handheld_holds(device::Library const& library, Document const& document, std::string const& text) {
    std::string const path = generic_utf8((document.root / config_file_name).lexically_relative(library.root));
    auto const remembered = library.texts.find(path);
    return remembered != library.texts.end() && remembered->second == text;
}

} // namespace

void save_on_handheld(device::Session& session, Document& document) {
    fs::path const file = document.root / config_file_name;
    Document backup(document);
    std::optional<std::string> previous;
    if (entry_present(file)) {
        previous = read_text_file(file);
    }
    bool saved_locally = false;
    try {
        save_document(document);
        saved_locally = true;
        std::unique_ptr<device::Storage> storage = device::open_device_storage(session);
        session.library.save_config(*storage, document);
    } catch (...) {
        if (!saved_locally || !handheld_holds(session.library, document, document.text)) {
            restore_mirror_file(file, previous);
            document = std::move(backup);
        }
        throw;
    }
}

} // namespace vorn::tasks
