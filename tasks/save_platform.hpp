#pragma once

// The handheld half of saving a platform document from the window or a task body: the document
// lives in the local mirror of the bound handheld; it is saved there and then committed onto the
// handheld, and what fails puts the mirror and the document back as they were.

#include "core/document.hpp"
#include "device/session.hpp"

namespace vorn::tasks {

// Saves `document` (a platform of `session`'s mirror) into the mirror's `morvesk.toml` and commits
// that file to the handheld with a storage of its own (`open_device_storage`). When the local save,
// the opening of the storage or the commit raises, the mirror's configuration file gets its
// previous bytes back (or goes again when there was none), `document` is what it was before the
// call, and the exception passes on; the restoring itself raises nothing. One exception: when the
// commit failed only after the handheld took the new configuration and the library remembers it
// (a clean-up left undone), the saved document and mirror stay, since they are what the handheld
// holds. A failure to read the mirror's configuration first passes on with nothing changed.
void save_on_handheld(device::Session& session, Document& document);

} // namespace vorn::tasks
