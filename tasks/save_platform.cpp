#include "tasks/save_platform.hpp"

#include <memory>

#include "device/open.hpp"

namespace vorn::tasks {

void save_on_handheld(device::Session& session, Document& document) {
    Document backup(document);
    std::unique_ptr<device::Storage> storage = device::open_device_storage(session);
    bool taken = false;
    try {
        session.library.save_and_commit(*storage, document, taken);
    } catch (...) {
        // Unless the handheld holds the saved configuration now, the document goes back with the
        // mirror.
        if (!taken) {
            document = std::move(backup);
        }
        throw;
    }
}

} // namespace vorn::tasks
