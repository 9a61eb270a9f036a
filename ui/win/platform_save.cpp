#include "ui/win/platform_save.hpp"

#include "core/save.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

void save_platform_document(vorn::Document& document) {
    save_document(document);
}

} // namespace vorn::ui
