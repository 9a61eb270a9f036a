/*
 * Chooses which covers to load and in what order, then files the results. Visible rows go through
 * prefetch_order and visible_cover_candidates to queue_visible_covers, while preloads go through
 * preload_window and preload_rows to queue_preload_covers; both mark a key pending in a cache as
 * they queue it. apply_cover_results stores and trims, and its changed keys become row runs in
 * changed_row_runs. The preview has its own path: decide_preview raises a serial, and
 * accept_preview_result takes only a result that carries it.
 */
#include "ui/cover_schedule.hpp"

#include <algorithm>
#include <set>

namespace vorn::ui {

namespace {

// Collects row indices once each, up to the prefetch limit.
class OrderBuilder {
public:
    explicit OrderBuilder(std::int64_t n) : n_(n) {}
    bool full() const { return rows_.size() >= prefetch_limit; }
    // Rows outside the list and repeats are ignored, so callers may pass overlapping ranges; a row
    // keeps the place where it was first added.
    void add(std::int64_t row) {
        if (row < 0 || row >= n_ || full() || !seen_.insert(row).second) {
            return;
        }
        rows_.push_back(row);
    }
    // first up to last, or down when first > last (both inclusive).
    void walk(std::int64_t first, std::int64_t last) {
        if (first <= last) {
            for (std::int64_t row = std::max<std::int64_t>(first, 0); row <= last && row < n_ && !full(); ++row) {
                add(row);
            }
        } else {
            for (std::int64_t row = std::min(first, n_ - 1); row >= last && row >= 0 && !full(); --row) {
                add(row);
            }
        }
    }
    std::vector<std::int64_t> take() { return std::move(rows_); }

private:
    std::int64_t n_;
    std::set<std::int64_t> seen_;
    std::vector<std::int64_t> rows_;
};

} // namespace

// Visible rows come first, then the target's, then those ahead in the scroll direction, and the
// other side last. With 100 rows, both ranges 10 to 13 and direction 1, the order is 10–13, 14–17,
// 18–21, then 9 down to 6, if the limit leaves room.
std::vector<std::int64_t> prefetch_order(std::int64_t n, RowRange current, RowRange target, int direction) {
    std::int64_t f = current.first;
    std::int64_t e = current.end;
    if (f >= e) {
        return {};
    }
    // One screenful of rows, the unit of every prefetch step below.
    std::int64_t span = std::min<std::int64_t>(e - f, static_cast<std::int64_t>(prefetch_limit));
    // The outer ends of both ranges, so the later walks start beyond the target after a jump.
    std::int64_t lo = std::min(f, target.first);
    std::int64_t hi = std::max(e, target.end);
    OrderBuilder order(n);
    auto range = [&](RowRange r) {
        // walk cannot express an empty range: from 5 to 4 it would visit both rows.
        if (r.first >= r.end) {
            return;
        }
        if (direction < 0) {
            order.walk(r.end - 1, r.first);
        } else {
            order.walk(r.first, r.end - 1);
        }
    };
    range(current);
    range(target);
    if (direction < 0) {
        order.walk(f - 1, f - span);
        order.walk(lo - 1, lo - 2 * span);
        order.walk(hi, hi + span - 1);
    } else {
        order.walk(e, e + span - 1);
        if (direction > 0) {
            order.walk(hi, hi + 2 * span - 1);
        }
        order.walk(lo - 1, lo - span);
    }
    return order.take();
}

CoverCandidates visible_cover_candidates(std::vector<std::int64_t> const& order, RowRange current, RowRange target,
                                         RowCover const& cover_of, std::vector<CoverCandidate> const& extra) {
    CoverCandidates candidates;
    auto add_row = [&](std::int64_t row) {
        CoverCandidate c = cover_of(row);
        if (!c.key.empty()) {
            candidates.covers.push_back(std::move(c));
        }
    };
    std::size_t i = 0;
    // Relies on prefetch_order putting current and target rows first; the first row outside both
    // starts the prefetch part.
    for (; i < order.size() && (current.contains(order[i]) || target.contains(order[i])); ++i) {
        add_row(order[i]);
    }
    for (CoverCandidate const& c : extra) {
        if (!c.key.empty()) {
            candidates.covers.push_back(c);
        }
    }
    // Counts covers, not rows: four visible rows, one of them without a cover, plus one extra give
    // 4. Candidates before this index are exempt from the cache budget when queued.
    candidates.wanted = candidates.covers.size();
    for (; i < order.size(); ++i) {
        add_row(order[i]);
    }
    return candidates;
}

namespace {

CoverRequest make_request(RequestTemplate const& t, CoverCandidate const& c) {
    CoverRequest r;
    r.root = t.root;
    r.key = c.key;
    r.file = c.file;
    r.generation = t.generation;
    r.width = t.width;
    r.height = t.height;
    r.wall = t.wall;
    r.background = t.background;
    // In the normal queue, having a fetch is what sends a request to the device loader instead of
    // a local one.
    if (t.fetch_for) {
        r.fetch = t.fetch_for(c.file);
    }
    return r;
}

} // namespace

void queue_visible_covers(CoverLoaderState& state, CoverCaches& caches, std::vector<CoverCandidate> const& candidates,
                          RequestTemplate const& request, std::size_t wanted) {
    CacheLimits const limits = request.wall ? wall_cache_limits : list_cache_limits;
    std::uint64_t const byte_limit = limits.mebibytes << 20;
    // A loaded image is scaled down into its box, never up: the box is the most it can take.
    std::uint64_t const box_bytes = static_cast<std::uint64_t>(std::max(request.width, 0)) *
                                    static_cast<std::uint64_t>(std::max(request.height, 0)) * 4;
    {
        std::lock_guard lock(state.mutex);
        if (state.stop) {
            return;
        }
        // Each pass rebuilds the queue. Dropped keys become absent and can be queued again, while
        // a request already being loaded keeps its pending entry and is not queued twice.
        drop_queued_cover_requests(state, caches);
        CoverCache& cache = caches.of_view(request.wall);
        // What the pass's covers take together, each counted once.
        std::set<std::filesystem::path> counted;
        std::size_t entries = 0;
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            CoverCandidate const& c = candidates[i];
            // This limit holds for wanted covers too.
            if (state.queue.size() >= cover_queue_limit) {
                break;
            }
            if (counted.insert(c.key).second) {
                // A cover not loaded yet is charged its whole box, for example 64 × 80 × 4 = 20480
                // bytes; a loaded one costs what it holds, and a failed one nothing.
                std::uint64_t cost = box_bytes;
                if (cache.state(c.key) == CoverCache::State::loaded) {
                    std::shared_ptr<CoverImage> image = cache.peek_image(c.key);
                    cost = image ? image->bytes() : 0;
                }
                // Wanted covers skip this test but still use up the budget. Prefetching past it
                // would load covers only for trim to evict them.
                if (i >= wanted && (entries + 1 > limits.entries || bytes + cost > byte_limit)) {
                    break; // the prefetch stops at what the cache holds
                }
                ++entries;
                bytes += cost;
            }
            // Refuses pending and loaded keys, including those whose load failed.
            if (cache.insert_pending(c.key)) {
                state.queue.push_back(make_request(request, c));
            }
        }
    }
    // All are woken because the loaders share one condition variable, and a single wake-up could
    // reach one that cannot serve the request.
    state.cv.notify_all();
}

// A window of three 512-row blocks with the anchor's block in the middle, so it stays put while
// the anchor moves within a block. With 5000 rows and anchor 1300 the block starts at 1024 and the
// window is 512 to 2048; anchor 4999 is clamped to 3464 to 5000.
RowRange preload_window(std::int64_t n, std::int64_t anchor) {
    constexpr std::int64_t size = 1536;
    // Also keeps the upper bound of the clamp below from becoming negative.
    if (n <= size) {
        return {0, std::max<std::int64_t>(n, 0)};
    }
    std::int64_t b = anchor < 0 ? -512 : (std::min(anchor, n - 1) & ~std::int64_t{511}) - 512;
    b = std::clamp<std::int64_t>(b, 0, n - size);
    return {b, b + size};
}

// Works outwards from the anchor, the lower row first: window 0 to 6 with anchor 2 gives 2, 1, 3,
// 0, 4, 5. An anchor of -1 gives the rows from 0 upwards.
std::vector<std::int64_t> preload_rows(RowRange window, std::int64_t anchor) {
    std::vector<std::int64_t> rows;
    if (window.empty()) {
        return rows;
    }
    rows.reserve(static_cast<std::size_t>(window.end - window.first));
    for (std::int64_t step = 0;; ++step) {
        std::int64_t down = anchor - step;
        std::int64_t up = anchor + step;
        if (down < window.first && up >= window.end) {
            break; // both directions have left the window
        }
        if (window.contains(down)) {
            rows.push_back(down);
        }
        // At step 0 both directions are the same row, which must go in once.
        if (step != 0 && window.contains(up)) {
            rows.push_back(up);
        }
    }
    return rows;
}

void queue_preload_covers(CoverLoaderState& state, CoverCaches& caches, std::vector<CoverCandidate> const& candidates,
                          RequestTemplate const& request) {
    {
        std::lock_guard lock(state.mutex);
        if (state.stop) {
            return;
        }
        drop_background_cover_requests(state, caches);
        for (CoverCandidate const& c : candidates) {
            // Skipped even when the wall entry is still pending or has no image.
            if (caches.wall.contains(c.key)) {
                continue;
            }
            if (caches.preload.insert_pending(c.key)) {
                state.background_queue.push_back(make_request(request, c));
            }
        }
    }
    state.cv.notify_all();
}

AppliedCovers apply_cover_results(std::vector<CoverResult> results, std::uint64_t generation, CoverCaches& caches,
                                  ShownCovers const& shown) {
    AppliedCovers applied;
    for (CoverResult& result : results) {
        if (result.generation != generation) {
            continue; // of a library or a dpi that is gone
        }
        if (result.preview_serial != 0) {
            // Handed back instead of cached; if several arrive together, the last one wins.
            applied.preview = std::move(result);
            continue;
        }
        if (result.background) {
            // Noted now because the move below gives the image away.
            bool has_image = result.image != nullptr;
            // A failed preload is stored, so it is not asked for again, but it is not reported as
            // a change.
            if (caches.preload.store(result.key, std::move(result.image), false) && has_image) {
                applied.changed.push_back(result.key);
            }
            continue;
        }
        if (result.thumbnail) {
            // Created if missing, since the thumbnail comes along with a normal load and no
            // preload need have asked for it.
            caches.preload.store(result.key, std::move(result.thumbnail), true);
        }
        // Without an entry the result is dropped. A failed load does count as a change here,
        // unlike a failed preload.
        if (caches.of_view(result.wall).store(result.key, std::move(result.image), false)) {
            applied.changed.push_back(result.key);
        }
    }
    // The shown covers go in front of everything the prefetch brought, so that trimming takes
    // covers out of view first, and they stay even when they alone exceed the budget.
    std::size_t shown_list = shown.wall ? 0 : caches.list.keep_in_front(shown.keys);
    // Only one view is shown, so the other cache is trimmed with nothing protected. With 800
    // loaded covers shown in the list, all 800 stay despite the limit of 768.
    std::size_t shown_wall = shown.wall ? caches.wall.keep_in_front(shown.keys) : 0;
    caches.list.trim(list_cache_limits.entries, list_cache_limits.mebibytes, shown_list);
    caches.wall.trim(wall_cache_limits.entries, wall_cache_limits.mebibytes, shown_wall);
    caches.preload.trim(preload_cache_limits.entries, preload_cache_limits.mebibytes);
    // changed_row_runs searches these keys by bisection and would miss some if they were unsorted.
    std::sort(applied.changed.begin(), applied.changed.end());
    applied.changed.erase(std::unique(applied.changed.begin(), applied.changed.end()), applied.changed.end());
    return applied;
}

std::vector<std::pair<std::int64_t, std::int64_t>>
changed_row_runs(RowRange range, std::function<std::filesystem::path const*(std::int64_t row)> const& key_of,
                 std::vector<std::filesystem::path> const& changed) {
    // Pairs of first and last row, both inclusive: hits in rows 1, 2 and 4 give (1, 2) and (4, 4).
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    bool open = false;
    for (std::int64_t row = range.first; row < range.end; ++row) {
        std::filesystem::path const* key = key_of(row);
        bool hit = key != nullptr && !key->empty() && std::binary_search(changed.begin(), changed.end(), *key);
        if (hit && open) {
            runs.back().second = row;
        } else if (hit) {
            runs.emplace_back(row, row);
        }
        open = hit;
    }
    return runs;
}

PreviewDecision decide_preview(PreviewState& preview, std::filesystem::path const& key, bool media,
                               std::uint64_t generation, CoverCaches& caches) {
    bool new_cover = key != preview.key || generation != preview.generation;
    // The same cover again, now with `media` set and not yet requested that way.
    bool upgrade = !key.empty() && media && !preview.full;
    if (!new_cover && !upgrade) {
        return {PreviewStep::unchanged, false};
    }
    preview.key = key;
    // Raised even when a cached image is enough, so that a late result for the previous selection
    // is refused.
    ++preview.serial;
    preview.generation = generation;
    if (new_cover) {
        std::shared_ptr<CoverImage> image;
        bool full = false;
        if (PreviewList::Entry const* recent = preview.list.use(key)) {
            image = recent->image;
            full = recent->full;
        }
        if (!image && !media) {
            image = caches.wall.use_image(key);
        }
        // May be null, which takes the old cover away. An upgrade does not come here and keeps its
        // image until the better one arrives.
        preview.image = image;
        if (image && (!media || full)) {
            preview.loading = false;
            preview.full = full;
            return {PreviewStep::shown, true};
        }
    }
    preview.loading = !key.empty();
    // Records what is asked for, not what has arrived, so repeating the same call gives unchanged
    // instead of a second request.
    preview.full = media;
    return {key.empty() ? PreviewStep::empty : PreviewStep::request, new_cover};
}

// A hit also counts as use and moves the cover to the front of its cache.
std::shared_ptr<CoverImage> find_cached_cover(PreviewState const& preview, CoverCaches& caches, bool allow_list) {
    if (preview.key.empty()) {
        return nullptr;
    }
    if (std::shared_ptr<CoverImage> image = caches.wall.use_image(preview.key)) {
        return image;
    }
    return allow_list ? caches.list.use_image(preview.key) : nullptr;
}

PreviewOutcome accept_preview_result(PreviewState& preview, CoverResult result, CoverCaches& caches) {
    if (result.preview_serial != preview.serial || result.generation != preview.generation) {
        return {}; // the selection has moved on
    }
    PreviewOutcome outcome;
    outcome.counted = true;
    // Must be worked out before the new image is set below: it is true only when neither the
    // preview nor a cache had something to show.
    outcome.first_appearance = !preview.image && !find_cached_cover(preview, caches, !preview.full);
    // A failed load keeps whatever image was there, and loading ends either way.
    if (result.image) {
        std::shared_ptr<CoverImage> image(std::move(result.image));
        preview.image = image;
        preview.list.put(preview.key, std::move(image), preview.full);
    }
    preview.loading = false;
    return outcome;
}

} // namespace vorn::ui
