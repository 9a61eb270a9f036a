#pragma once

// The window's cover caches and what it asks the loaders for: the visible rows or tiles first,
// the preload around the wall, the previews' cover; and what it does with the results (WM_APP+6
// and timer 4).

#include <cstdint>

#include "ui/cover_cache.hpp"
#include "ui/cover_schedule.hpp"
#include "ui/game_rows.hpp"

namespace vorn::ui {

// The list, wall and preload caches.
extern CoverCaches g_cover_caches;
// The cover the previews show or wait for, and the recent previews.
extern PreviewState g_preview;
extern VisibleRequestState g_visible_request_state;
extern PreloadState g_preload_window;

// Asks for the covers the view shows and will show next. Runs after every paint of the list and
// the wall, after scrolling and after the rows or the view change; a pass that would ask for the
// same again returns at once.
void request_visible_covers();

void schedule_cover_preload(StatusTable const& table, std::int64_t anchor);

// Asks for the selected game's cover for the previews (or shows it from the caches).
void request_preview_cover();

// Timer 4: takes the loaders' results into the caches and repaints what changed.
void apply_loaded_covers();

// WM_APP+6: timer 4 gathers a burst of results; without a timer they are taken at once.
void on_covers_loaded();

// A new cover generation: nothing of the old one is asked for, delivered or cached any more.
void reset_cover_loader();

// Under the cover mutex: the queued normal and background requests go and the rows version
// advances (the rows or the view changed).
void drop_queued_covers();

// WM_DESTROY, after the loaders are joined: every waiting result and every cached cover goes.
void forget_covers();

// The cover key of visible row `row` (null when there is none).
std::filesystem::path const* row_cover_key(std::int64_t row);

} // namespace vorn::ui
