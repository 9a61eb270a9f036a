#pragma once

// The text of a caught exception and the program's warning box.

#include <exception>
#include <string>
#include <string_view>

namespace vorn::ui {

// The user-facing UTF-8 text of a caught standard exception; file-system errors name their code,
// the system's message and their paths.
std::string exception_text(std::exception const& error);

// The warning box owned by the main window, titled "Dalvane".
void show_error_box(std::string_view text);

} // namespace vorn::ui
