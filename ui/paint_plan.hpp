#pragma once

// What the main window paints where, beyond the plain coordinates: the welcome page's block, and
// the empty states of the game list.

#include <string>

namespace vorn::ui {

// The welcome page's text column and illustration, in units.
struct WelcomeGeometry {
    int block = 0;   // M: the block's width, at most 932
    int column = 0;  // T: width of the text column
    int left = 0;    // x0: left of the text column (also of button 100)
    int top = 0;     // y0
    int picture = 0; // u: left of the illustration
};

WelcomeGeometry welcome_geometry(int client_width, int client_height);

enum class EmptyIcon { folder = 0, game_card = 1, magnifier = 2, checked = 3 };

struct EmptyListContent {
    EmptyIcon icon = EmptyIcon::game_card;
    std::string title;
    std::string hint;
};

// The empty game list: `checking` while the anomaly filter waits for statuses still unknown.
EmptyListContent empty_list_content(bool checking, bool search_has_text, bool anomaly_filter);

} // namespace vorn::ui
