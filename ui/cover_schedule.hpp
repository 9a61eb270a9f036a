#pragma once

// Which covers the loaders are asked for, in which order, and what the window does with what
// they deliver: the visible rows first, then their neighbours in the direction of scrolling, then
// a background preload around the cover wall; the results go into the caches and name the rows
// to repaint. Plain functions over the caches and the loader state.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/cover_cache.hpp"
#include "ui/cover_queue.hpp"
#include "ui/cover_types.hpp"

namespace vorn::ui {

// Rows first … end (exclusive).
struct RowRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool empty() const { return first >= end; }
    bool contains(std::int64_t row) const { return row >= first && row < end; }
    bool operator==(RowRange const&) const = default;
};

inline constexpr std::size_t prefetch_limit = 384;

// At most 384 rows of `n` in the order they are wanted: the current range, the target range, then
// a screen or two beyond them in the direction `direction` (1 down, −1 up, 0 unknown) and one the
// other way.
std::vector<std::int64_t> prefetch_order(std::int64_t n, RowRange current, RowRange target, int direction);

// What the last pass of visible requests asked for; a pass that would ask for the same again
// does nothing.
struct VisibleRequestState {
    std::uint64_t rows_version = 0;
    bool wall = false;
    RowRange current;
    RowRange target;
    int direction = 0;
    bool set = false;
    bool operator==(VisibleRequestState const&) const = default;
};

// A row's cover: its cache key and its cover text.
struct CoverCandidate {
    std::filesystem::path key;
    std::string file;
};

// The cover of row `row` (a visible row index); an empty key when the row has none.
using RowCover = std::function<CoverCandidate(std::int64_t row)>;

// The candidates of a pass in the order they are asked for.
struct CoverCandidates {
    std::vector<CoverCandidate> covers;
    // The leading covers that the view shows or scrolls to, and those the wall's tile shape waits
    // for; the covers after them are prefetched.
    std::size_t wanted = 0;
};

// The candidates of a pass: the leading rows of `order` inside the current or the target range,
// then `extra` (the covers the wall's tile shape waits for), then the rest of `order`. Rows
// without a cover are skipped.
CoverCandidates visible_cover_candidates(std::vector<std::int64_t> const& order, RowRange current, RowRange target,
                                         RowCover const& cover_of, std::vector<CoverCandidate> const& extra);

// What the requests of one pass share.
struct RequestTemplate {
    std::filesystem::path root;
    std::uint64_t generation = 0;
    int width = 0;
    int height = 0;
    bool wall = false;
    bool background = false;
    // The handheld fetch of a cover text; empty (or answering empty) for a local library.
    std::function<CoverFetch(std::string const& file)> fetch_for;
};

inline constexpr std::size_t all_wanted = static_cast<std::size_t>(-1);

// Under the mutex (nothing once the loaders stop): the queued requests are dropped and the
// candidates without an entry in the view's cache are entered as pending and queued, up to 384
// waiting requests; then the loaders are woken. The first `wanted` candidates are always asked
// for; the prefetch after them stops where the view's cache could no longer hold every candidate
// of the pass together (by its entry and byte limits, a cover not loaded yet counted as the most
// its box can take), so that what the prefetch brings never pushes a shown cover out.
void queue_visible_covers(CoverLoaderState& state, CoverCaches& caches, std::vector<CoverCandidate> const& candidates,
                          RequestTemplate const& request, std::size_t wanted = all_wanted);

// The rows the preload covers: all of `n` up to 1536 rows, else 1536 rows around `anchor` that
// move in steps of 512.
RowRange preload_window(std::int64_t n, std::int64_t anchor);

// Rows of `window` alternating outwards from `anchor`: anchor, anchor − 1, anchor + 1, …
std::vector<std::int64_t> preload_rows(RowRange window, std::int64_t anchor);

struct PreloadState {
    std::uint64_t rows_version = 0;
    RowRange window;
    bool set = false;
    bool operator==(PreloadState const&) const = default;
};

// Under the mutex (nothing once the loaders stop): the queued preloads are dropped and the
// candidates that the wall cache neither holds nor waits for, and the preload cache does not
// hold, are entered as pending there and queued for the background thread; then the loaders are
// woken.
void queue_preload_covers(CoverLoaderState& state, CoverCaches& caches, std::vector<CoverCandidate> const& candidates,
                          RequestTemplate const& request);

// What `apply_cover_results` did.
struct AppliedCovers {
    // Keys whose cached image changed, sorted, each once.
    std::vector<std::filesystem::path> changed;
    // The last preview result of the current generation, if any.
    std::optional<CoverResult> preview;
};

// The covers the view shows now: the keys of its visible rows or tiles in the wall's or the
// list's cache.
struct ShownCovers {
    bool wall = false;
    std::vector<std::filesystem::path> keys;
};

// Results of another generation are dropped; the last preview result is kept apart; background
// results go to the preload cache; every other result puts its thumbnail in the preload cache and
// its image (or its failure) in the wall or list cache. Then the caches are trimmed, the shown
// covers first made the most recent of their cache and never trimmed.
AppliedCovers apply_cover_results(std::vector<CoverResult> results, std::uint64_t generation, CoverCaches& caches,
                                  ShownCovers const& shown = {});

// Runs of consecutive rows of `range` whose cover key is among `changed` (sorted), each as
// (first, last) inclusive.
std::vector<std::pair<std::int64_t, std::int64_t>>
changed_row_runs(RowRange range, std::function<std::filesystem::path const*(std::int64_t row)> const& key_of,
                 std::vector<std::filesystem::path> const& changed);

// The previews' state: the cover they show or wait for, its image, and the recent previews.
struct PreviewState {
    std::filesystem::path key;
    std::shared_ptr<CoverImage> image;
    bool loading = false;
    bool full = false;
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    PreviewList list;
};

// What a preview request has to do next.
enum class PreviewStep {
    unchanged, // the same cover and generation: nothing to do
    shown,     // a cached image is shown: empty the slot, repaint
    request,   // ask the device thread for the image (`preview_request`)
    empty,     // no cover: empty the slot, repaint
};

struct PreviewDecision {
    PreviewStep step = PreviewStep::unchanged;
    // The key or the generation changed: the fade comes to rest.
    bool new_cover = false;
};

// The preview decision for the selected game's cover `key` (empty: none); `media` when the media
// tab shows (the large image is needed).
PreviewDecision decide_preview(PreviewState& preview, std::filesystem::path const& key, bool media,
                               std::uint64_t generation, CoverCaches& caches);

// The image drawn while the preview loads without one: the wall's image of the cover, else, when
// `allow_list`, the list's.
std::shared_ptr<CoverImage> find_cached_cover(PreviewState const& preview, CoverCaches& caches, bool allow_list);

struct PreviewOutcome {
    bool counted = false;          // the result belongs to the latest request
    bool first_appearance = false; // nothing was shown for the cover before
};

// A preview result: when it is the latest request's, its image (if any) is shown and remembered,
// and the preview stops loading.
PreviewOutcome accept_preview_result(PreviewState& preview, CoverResult result, CoverCaches& caches);

} // namespace vorn::ui
