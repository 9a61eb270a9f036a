/*
 * Decides which covers the loaders should fetch for the list, the wall and the previews, and
 * brings their results back to the screen. A pass works out the rows in view and those a running
 * scroll will reach, compares itself with the last recorded pass and queues requests only when
 * something differs. Results wait in g_covers until a short timer has them moved into
 * g_cover_caches and the affected rows repainted. The cover generation ties results to the library
 * they were asked for, and g_rows_version makes a recorded pass stale. The queues are shared with
 * the loader threads, so they are changed under the cover mutex.
 */
#include "ui/win/cover_requests.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "core/text.hpp"
#include "device/session.hpp"
#include "tasks/platform_tasks.hpp"
#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/game_list.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/library_view.hpp"
#include "ui/win/previews.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

CoverCaches g_cover_caches;
PreviewState g_preview;
VisibleRequestState g_visible_request_state;
PreloadState g_preload_window;

namespace {

// Goes through two indexes: g_rows maps a visible row to a game, and the game indexes the table.
// With g_rows = {5, 2}, row 1 gives table->rows[2]. Both steps are range-checked, and the pointer
// is good only while the table stays as it is.
GameRow const* visible_row(std::int64_t row) {
    StatusTable const* table = current_status_table();
    if (table == nullptr || row < 0 || static_cast<std::size_t>(row) >= g_rows.size()) {
        return nullptr;
    }
    std::uint64_t game = g_rows[static_cast<std::size_t>(row)];
    return game < table->rows.size() ? &table->rows[game] : nullptr;
}

// A row without a cover gives a candidate with an empty key, which schedule_cover_preload tests
// for.
CoverCandidate row_candidate(std::int64_t row) {
    GameRow const* r = visible_row(row);
    if (r == nullptr || r->cover_path.empty()) {
        return {};
    }
    return {r->cover_path, r->cover};
}

// Gives -1, 0 or 1: for -30 the comparisons yield 0 - 1 = -1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

// The path pointed to may be empty when the game has no cover, so callers test for both null and
// empty.
std::filesystem::path const* row_cover_key(std::int64_t row) {
    GameRow const* r = visible_row(row);
    return r != nullptr ? &r->cover_path : nullptr;
}

// Collects the view's state in `pass`, orders the rows by current range, scroll target and
// direction, and queues the covers found. The early returns leave g_visible_request_state alone,
// so a pass skipped for a hidden view or a running task is not recorded as done.
void request_visible_covers() {
    StatusTable* table = current_status_table();
    if (table == nullptr || g_task_running || g_rows.empty()) {
        return;
    }
    bool wall = g_cover_wall_shown;
    VisibleRequestState pass;
    pass.rows_version = g_rows_version;
    pass.wall = wall;
    pass.set = true;
    auto rows = static_cast<std::int64_t>(g_rows.size());
    if (wall) {
        if (!wall_visible()) {
            return;
        }
        HWND view = control(id_cover_wall);
        RECT client;
        GetClientRect(view, &client);
        CoverWallMetrics m = cover_wall_metrics();
        int current = g_wall_scroll_pos;
        // A duration other than 0 means a scroll animation is running; its end position is then
        // used so that covers there can be asked for before the view arrives.
        int target = g_wall_scroll.duration_ms != 0 ? static_cast<int>(std::lround(g_wall_scroll.target)) : current;
        pass.current = visible_tile_range(m, current, client.top, client.bottom, rows);
        pass.target = visible_tile_range(m, target, client.top, client.bottom, rows);
        // From 300 to 900 the direction is 1, from 900 to 300 it is -1. At rest the wall falls
        // back on g_wall_direction, whereas the list below gets 0.
        pass.direction = current == target ? g_wall_direction : target > current ? 1 : -1;
    } else {
        HWND view = control(id_game_list);
        if (view == nullptr || !IsWindowVisible(view)) {
            return;
        }
        GameListMetrics m = game_list_metrics();
        int current = game_list_offset(m);
        int target = g_list_scroll.duration_ms != 0 ? static_cast<int>(std::lround(g_list_scroll.target)) : current;
        pass.current = visible_list_rows(m, current);
        pass.target = visible_list_rows(m, target);
        pass.direction = sign(target - current);
    }
    // The rows version is part of the comparison, so changed rows start a new pass even when the
    // same range is in view.
    if (g_visible_request_state == pass) {
        return;
    }
    g_visible_request_state = pass;

    std::vector<std::int64_t> order = prefetch_order(rows, pass.current, pass.target, pass.direction);
    std::vector<CoverCandidate> extra;
    // While the table's tile aspect is pending, the covers listed for it are added even if their
    // rows are out of view.
    if (wall && table->aspect_pending) {
        for (std::string const& text : table->aspect_covers) {
            extra.push_back({g_shown_platform_root / utf8_path(text), text});
        }
    }
    RequestTemplate request;
    request.root = g_shown_platform_root;
    // apply_loaded_covers hands the then current generation to apply_cover_results along with the
    // results, which is how answers to an older library are told apart.
    request.generation = cover_generation();
    request.wall = wall;
    if (wall) {
        PixelSize size = wall_request_size(g_dpi);
        request.width = size.width;
        request.height = size.height;
    } else {
        // The list's thumbnail box is 32 × 42 units.
        request.width = scale(32, g_dpi);
        request.height = scale(42, g_dpi);
    }
    // Covers of a handheld library are fetched from the handheld; local covers need none.
    request.fetch_for = [root = request.root](std::string const& file) {
        return tasks::device_cover_loader(g_session, root, file);
    };
    CoverCandidates candidates = visible_cover_candidates(order, pass.current, pass.target, row_candidate, extra);
    queue_visible_covers(g_covers, g_cover_caches, candidates.covers, request, candidates.wanted);
    // The preload is centred on the first tile in view now, not on the scroll target.
    if (wall && !pass.current.empty()) {
        schedule_cover_preload(*table, pass.current.first);
    }
}

// Queues small wall covers for the rows around `anchor` as background work. The table itself is
// not used; rows are looked up through row_candidate.
void schedule_cover_preload(StatusTable const&, std::int64_t anchor) {
    if (g_session) {
        return; // handheld covers are copied only when a view needs them
    }
    PreloadState pass;
    pass.rows_version = g_rows_version;
    pass.window = preload_window(static_cast<std::int64_t>(g_rows.size()), anchor);
    pass.set = true;
    // The window is compared, not the anchor, so scrolling that leaves the preload window
    // unchanged queues nothing.
    if (g_preload_window == pass) {
        return;
    }
    g_preload_window = pass;
    std::vector<CoverCandidate> candidates;
    for (std::int64_t row : preload_rows(pass.window, anchor)) {
        CoverCandidate c = row_candidate(row);
        if (!c.key.empty()) {
            candidates.push_back(std::move(c));
        }
    }
    RequestTemplate request;
    request.root = g_shown_platform_root;
    request.generation = cover_generation();
    // The same 64 × 80 box as the thumbnail that load makes from a full wall cover. With
    // `background` set, load scales with the fast filter and makes no second thumbnail.
    request.width = 64;
    request.height = 80;
    request.wall = true;
    request.background = true;
    queue_preload_covers(g_covers, g_cover_caches, candidates, request);
}

// Works out the key of the selected game's cover and lets decide_preview choose between keeping
// the preview, asking a loader or doing without one. Nothing happens while the platform settings
// are shown.
void request_preview_cover() {
    if (g_platform_settings_shown) {
        return;
    }
    GameRow const* row = nullptr;
    if (StatusTable const* table = current_status_table();
        table != nullptr && g_selected_game >= 0 && static_cast<std::size_t>(g_selected_game) < table->rows.size()) {
        row = &table->rows[static_cast<std::size_t>(g_selected_game)];
    }
    // No selection and a game without a cover both become an empty key, so decide_preview sees
    // them as the same case.
    std::filesystem::path key = row != nullptr && !row->cover.empty() ? row->cover_path : std::filesystem::path();
    bool media = g_detail_tab == 1;
    std::uint64_t generation = cover_generation();
    PreviewDecision decision = decide_preview(g_preview, key, media, generation, g_cover_caches);
    if (decision.step == PreviewStep::unchanged) {
        return;
    }
    // Ends a fade that belongs to the previous cover before the new one is handled.
    if (decision.new_cover) {
        rest_preview_fade();
    }
    if (decision.step == PreviewStep::request) {
        CoverRequest request;
        std::optional<std::filesystem::path> root = selected_platform_root();
        request.root = root ? *root : std::filesystem::path();
        request.key = key;
        request.file = row->cover;
        request.generation = generation;
        // The box depends on the detail tab: 640 × 480 units on tab 1, otherwise 192 × 160, each
        // scaled to the window's dpi.
        request.width = scale(media ? 640 : 192, g_dpi);
        request.height = scale(media ? 480 : 160, g_dpi);
        // Read after decide_preview has run. A serial other than 0 also makes load keep the
        // cover's shape instead of adding borders.
        request.preview_serial = g_preview.serial;
        request.fetch = tasks::device_cover_loader(g_session, request.root, row->cover);
        set_preview_request(g_covers, std::move(request));
    } else {
        set_preview_request(g_covers, std::nullopt);
    }
    invalidate_previews();
}

namespace {

// The cover keys of the rows or tiles the view shows now (none while it is hidden).
ShownCovers shown_covers() {
    ShownCovers shown;
    shown.wall = g_cover_wall_shown;
    HWND list = control(id_game_list);
    bool visible = shown.wall ? wall_visible() : list != nullptr && IsWindowVisible(list);
    if (current_status_table() == nullptr || !visible) {
        return shown;
    }
    // The range is half open: first = 4 and end = 7 cover rows 4, 5 and 6.
    RowRange range = visible_row_range();
    for (std::int64_t row = range.first; row < range.end; ++row) {
        if (std::filesystem::path const* key = row_cover_key(row); key != nullptr && !key->empty()) {
            shown.keys.push_back(*key);
        }
    }
    return shown;
}

} // namespace

// Moves the waiting results into the caches, then handles the preview before the rows, because a
// preview result may arrive without any changed row and the function returns early in that case.
void apply_loaded_covers() {
    AppliedCovers applied =
        apply_cover_results(take_cover_results(g_covers), cover_generation(), g_cover_caches, shown_covers());
    if (applied.preview) {
        PreviewOutcome outcome = accept_preview_result(g_preview, std::move(*applied.preview), g_cover_caches);
        // Only a result that accept_preview_result counts may touch the fade or repaint the
        // previews. The fade starts just for the first appearance of an image that really loaded.
        if (outcome.counted) {
            if (outcome.first_appearance && g_preview.image) {
                start_preview_fade();
            } else {
                rest_preview_fade();
            }
            invalidate_previews();
        }
    }
    if (current_status_table() == nullptr || applied.changed.empty()) {
        return;
    }
    update_tile_aspect(false);
    // While the preview's own image is still loading, a list or wall result for the same cover
    // also repaints the previews. The binary search relies on `changed` being sorted by key.
    if (g_preview.loading && !g_preview.image &&
        std::binary_search(applied.changed.begin(), applied.changed.end(), g_preview.key)) {
        invalidate_previews();
    }
    // Neighbouring changed rows are repainted as one run, and rows outside the visible range are
    // left out.
    for (auto [first, last] : changed_row_runs(visible_row_range(), row_cover_key, applied.changed)) {
        invalidate_list_rows(first, last);
    }
}

void on_covers_loaded() {
    // Setting the same timer id again replaces the running timer and starts its 10 ms afresh, so a
    // burst of messages does not pile up timers.
    if (SetTimer(g_main_window, timer_covers, 10, nullptr) == 0) {
        apply_loaded_covers();
    }
}

void reset_cover_loader() {
    // Declared outside the locked block so that the old results and their bitmaps are destroyed
    // after the mutex is released, without holding up the loaders.
    std::deque<CoverResult> dropped;
    {
        std::lock_guard lock(g_covers.mutex);
        dropped = reset_cover_queues(g_covers);
        ++g_rows_version;
    }
    g_cover_caches.clear();
    // Only the recent previews are cleared here; the rest of g_preview stays, unlike in
    // forget_covers.
    g_preview.list.clear();
}

void drop_queued_covers() {
    std::lock_guard lock(g_covers.mutex);
    drop_queued_cover_requests(g_covers, g_cover_caches);
    drop_background_cover_requests(g_covers, g_cover_caches);
    // Without the new version an unchanged view would match its recorded pass in
    // request_visible_covers, and the requests just dropped would not be queued again.
    ++g_rows_version;
}

// Swaps the results out under the lock and frees them after it. The records of the last passes are
// reset too, so nothing left over can make a later pass look already done.
void forget_covers() {
    std::deque<CoverResult> dropped;
    {
        std::lock_guard lock(g_covers.mutex);
        dropped.swap(g_covers.results);
        g_covers.preview_slot.reset();
        g_covers.queue.clear();
        g_covers.background_queue.clear();
        g_covers.posted = false;
    }
    g_cover_caches.clear();
    g_preview = PreviewState{};
    g_visible_request_state = {};
    g_preload_window = {};
}

} // namespace vorn::ui
