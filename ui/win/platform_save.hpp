#pragma once

// Saving a platform document from the window: the safe local save, or with a bound handheld the
// save of its mirror's configuration and the commit onto the handheld.

#include "core/document.hpp"

namespace vorn::ui {

// Saves `document` in place; raises what the save raises, with the document as it was.
// Callable on the user-interface thread and on the task thread.
void save_platform_document(vorn::Document& document);

} // namespace vorn::ui
