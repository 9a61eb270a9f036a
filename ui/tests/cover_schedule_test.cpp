/*
 * Follows covers from the rows on screen to the images in the caches, with no threads: the tests
 * take requests and hand back results themselves. A pass turns the visible range into an ordered
 * row list, then into cover candidates, then into queued requests, each with a pending entry in
 * its cache. Results are applied in batches, which settles the pending entries, trims the caches
 * and names the covers to repaint. The requests and the results of a pass must carry the same
 * generation, or the results are discarded. The preview follows its own path, with a serial number
 * that tells its newest request from older ones.
 */
#include "ui/cover_schedule.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "tests/support/numbered.hpp"

namespace vorn::ui {
namespace {

using vorn::testing::numbered;

// Both ends are included, and a first value above the last counts downwards: `seq(19, 15)` is 19,
// 18, 17, 16, 15. It therefore cannot give an empty list.
std::vector<std::int64_t> seq(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> v;
    if (first <= last) {
        for (std::int64_t i = first; i <= last; ++i) {
            v.push_back(i);
        }
    } else {
        for (std::int64_t i = first; i >= last; --i) {
            v.push_back(i);
        }
    }
    return v;
}

std::vector<std::int64_t> cat(std::initializer_list<std::vector<std::int64_t>> parts) {
    std::vector<std::int64_t> v;
    for (auto const& p : parts) {
        v.insert(v.end(), p.begin(), p.end());
    }
    return v;
}

TEST(PrefetchOrder, VisibleRowsFirstThenAheadInTheScrollDirection) {
    struct Case {
        char const* what;
        std::int64_t n;
        RowRange current;
        RowRange target;
        int direction;
        std::vector<std::int64_t> expected;
    };
    // Ranges exclude their end, so {20, 25} is a screen of five rows. The order is the current
    // screen, the target screen, the gap between them, two screens beyond the target and one
    // screen behind. Scrolling down from 20 to 30 thus ends with 35 to 44 ahead and 19 to 15
    // behind. With an unknown direction each side gets one screen. In the last case two screens
    // ahead would reach row 8, but the platform ends at 7.
    Case const cases[] = {
        {"nothing visible", 100, {5, 5}, {5, 5}, 1, {}},
        {"resting, unknown direction: below, then above",
         100,
         {20, 25},
         {20, 25},
         0,
         cat({seq(20, 24), seq(25, 29), seq(19, 15)})},
        {"scrolling down towards the target",
         100,
         {20, 25},
         {30, 35},
         1,
         cat({seq(20, 24), seq(30, 34), seq(25, 29), seq(35, 44), seq(19, 15)})},
        {"scrolling up: bottom row first",
         100,
         {20, 25},
         {10, 15},
         -1,
         cat({seq(24, 20), seq(14, 10), seq(19, 15), seq(9, 0), seq(25, 29)})},
        {"clipped at both ends", 8, {0, 3}, {0, 3}, 1, cat({seq(0, 2), seq(3, 7)})},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(prefetch_order(c.n, c.current, c.target, c.direction), c.expected) << c.what;
    }
    // At most 384 rows, each once.
    std::vector<std::int64_t> big = prefetch_order(100000, {1000, 1300}, {5000, 5300}, 1);
    EXPECT_EQ(big.size(), prefetch_limit);
    // The current screen fills the first 300 places, so the target starts at index 300 and only
    // its first 84 rows fit below the limit of 384.
    EXPECT_EQ(big[300], 5000);
}

TEST(PreloadWindow, MovesInStepsOf512AroundTheAnchor) {
    EXPECT_EQ(preload_window(1000, 600), (RowRange{0, 1000}));
    // The anchor is rounded down to a multiple of 512 and the window runs from one step before
    // that to two steps after it: 2600 gives 2560, so 2048 to 3584. Scrolling within a step leaves
    // the window as it was.
    EXPECT_EQ(preload_window(5000, 2600), (RowRange{2048, 3584}));
    EXPECT_EQ(preload_window(5000, 2047), (RowRange{1024, 2560}));
    EXPECT_EQ(preload_window(5000, 100), (RowRange{0, 1536}));
    // 4999 rounds down to 4608, which would give 4096 to 5632. The window is moved back to end at
    // the last row and keeps its 1536 rows: 5000 - 1536 is 3464.
    EXPECT_EQ(preload_window(5000, 4999), (RowRange{3464, 5000}));
    // An anchor of -1 gives the same window as one at the top.
    EXPECT_EQ(preload_window(5000, -1), (RowRange{0, 1536}));

    std::vector<std::int64_t> rows = preload_rows({2048, 3584}, 2600);
    ASSERT_EQ(rows.size(), 1536u);
    // The rows spread out from the anchor in turns, the one before it first, so the covers nearest
    // to the screen are loaded soonest.
    EXPECT_EQ((std::vector<std::int64_t>(rows.begin(), rows.begin() + 5)),
              (std::vector<std::int64_t>{2600, 2599, 2601, 2598, 2602}));
    // The anchor has 552 rows before it and 983 after it. Once the near side runs out at 2048, the
    // rest follows upwards in plain order to the end of the window.
    EXPECT_EQ(rows.back(), 3583);
    std::vector<std::int64_t> sorted = rows;
    // Comparing a sorted copy with the full range shows that no row is missing and none comes
    // twice.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, seq(2048, 3583));
}

// A platform of rows whose every third row has no cover.
CoverCandidate cover_of(std::int64_t row) {
    // Rows 2, 5, 8 and so on give an empty candidate, which stands for a game without a cover.
    if (row % 3 == 2) {
        return {};
    }
    return {numbered("/p/c", row), numbered("c", row)};
}

TEST(VisibleCovers, CandidatesPutTheVisibleRowsAndTheTileShapeCoversFirst) {
    std::vector<std::int64_t> order = {3, 4, 5, 9, 0, 1};
    std::vector<CoverCandidate> extra = {{"/p/aspect", "aspect"}, {}};
    // Row 5 is visible but has no cover, and the second extra is empty; both are left out. The
    // extra cover goes between the visible rows and the prefetched ones, which puts "/p/aspect"
    // before "/p/c9".
    CoverCandidates got = visible_cover_candidates(order, {3, 6}, {3, 6}, cover_of, extra);
    std::vector<std::string> keys;
    for (CoverCandidate const& c : got.covers) {
        keys.push_back(c.key.string());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/p/c3", "/p/c4", "/p/aspect", "/p/c9", "/p/c0", "/p/c1"}));
    EXPECT_EQ(got.wanted, 3u); // the visible covers and the tile shape's; the rest is prefetch
}

// Generation 7 is what the longer tests below pass when they apply results. `wall` stays unset, so
// these requests belong to the list's cache.
RequestTemplate list_request() {
    RequestTemplate t;
    t.root = "/p";
    t.generation = 7;
    t.width = 32;
    t.height = 42;
    return t;
}

std::vector<std::string> queued(CoverLoaderState& state) {
    std::vector<std::string> keys;
    for (CoverRequest const& r : state.queue) {
        keys.push_back(r.key.string());
    }
    return keys;
}

TEST(VisibleCovers, EachPassRequeuesInItsOwnOrderAndNeverAsksTwice) {
    CoverLoaderState state;
    CoverCaches caches;
    std::vector<CoverCandidate> first = {{"/p/a", "a"}, {"/p/b", "b"}, {"/p/c", "c"}};
    queue_visible_covers(state, caches, first, list_request());
    EXPECT_EQ(queued(state), (std::vector<std::string>{"/p/a", "/p/b", "/p/c"}));
    // The pass copies the template into each request and adds the candidate's key and file.
    EXPECT_EQ(state.queue.front().generation, 7u);
    EXPECT_EQ(state.queue.front().file, "a");
    EXPECT_EQ(state.queue.front().width, 32);
    EXPECT_FALSE(state.queue.front().fetch);

    // A loader took "a" and reads it; "b" and "c" still wait. The user scrolled back: d, c, a.
    state.queue.pop_front();
    queue_visible_covers(state, caches, {{"/p/d", "d"}, {"/p/c", "c"}, {"/p/a", "a"}}, list_request());
    // "a" is pending but no longer queued, which means a loader has it, so it is not queued again.
    // "c" was still waiting and moves to its place in the new order.
    EXPECT_EQ(queued(state), (std::vector<std::string>{"/p/d", "/p/c"}));
    EXPECT_EQ(caches.list.state("/p/b"), CoverCache::State::absent);  // dropped with its request
    EXPECT_EQ(caches.list.state("/p/a"), CoverCache::State::pending); // still being read
    EXPECT_EQ(caches.wall.size(), 0u);

    // Loaded covers are not asked for again; the wall has a cache of its own.
    caches.list.store("/p/d", std::make_shared<CoverImage>(1, 1), false);
    RequestTemplate wall = list_request();
    wall.wall = true;
    // The template makes a fetch for each file; the requests that carry one are for the handheld.
    wall.fetch_for = [](std::string const&) { return CoverFetch([](std::filesystem::path const&) {}); };
    queue_visible_covers(state, caches, {{"/p/d", "d"}}, wall);
    // The list already holds "/p/d", but that does not count for the wall, so the cover is
    // requested once more.
    ASSERT_EQ(queued(state), (std::vector<std::string>{"/p/d"}));
    EXPECT_TRUE(state.queue.front().wall);
    EXPECT_TRUE(state.queue.front().fetch);
    // The wall pass also replaced what the list had waiting. The pending entry must go with the
    // request, or the cover would count as being loaded and would not be asked for again.
    EXPECT_EQ(caches.list.state("/p/c"), CoverCache::State::absent);

    // At most 384 requests wait; once the loaders stop nothing is queued.
    std::vector<CoverCandidate> many;
    for (int i = 0; i < 500; ++i) {
        many.push_back({numbered("/p/m", i), "m"});
    }
    queue_visible_covers(state, caches, many, list_request());
    EXPECT_EQ(state.queue.size(), cover_queue_limit);
    // The keys run from m0, so m383 is the last to fit. The ones cut off get no pending entry and
    // can be asked for in a later pass.
    EXPECT_EQ(caches.list.state("/p/m384"), CoverCache::State::absent);
    stop_cover_loaders(state);
    queue_visible_covers(state, caches, first, list_request());
    EXPECT_TRUE(state.queue.empty());
}

TEST(PreloadCovers, SkipWhatTheWallHoldsOrWaitsFor) {
    CoverLoaderState state;
    CoverCaches caches;
    caches.wall.insert_pending("/p/a");
    // A failed load counts as held too, so preloading does not try "/p/b" again.
    caches.wall.store("/p/b", nullptr, true);
    caches.preload.store("/p/c", std::make_shared<CoverImage>(1, 1), true);
    RequestTemplate t = list_request();
    t.background = true;
    t.wall = true;
    std::vector<CoverCandidate> candidates = {{"/p/a", "a"}, {"/p/b", "b"}, {"/p/c", "c"}, {"/p/d", "d"}};
    queue_preload_covers(state, caches, candidates, t);
    ASSERT_EQ(state.background_queue.size(), 1u);
    EXPECT_EQ(state.background_queue.front().key, "/p/d");
    EXPECT_TRUE(state.background_queue.front().background);
    // A new pass drops the queued preload together with its pending entry, then queues again.
    queue_preload_covers(state, caches, {{"/p/e", "e"}}, t);
    ASSERT_EQ(state.background_queue.size(), 1u);
    EXPECT_EQ(state.background_queue.front().key, "/p/e");
    EXPECT_EQ(caches.preload.state("/p/d"), CoverCache::State::absent);
    // A new pass clears away only what was still waiting; the image already loaded stays.
    EXPECT_EQ(caches.preload.state("/p/c"), CoverCache::State::loaded);
}

// A `preview` other than 0 makes this a result for the preview. A wall result with an image also
// carries a small thumbnail, as the wall's own loads do, and the different widths show later which
// of the two a cache received.
CoverResult result(std::string key, std::uint64_t generation, bool with_image, bool wall = false,
                   bool background = false, std::uint64_t preview = 0) {
    CoverResult r;
    r.key = key;
    r.generation = generation;
    r.wall = wall;
    r.background = background;
    r.preview_serial = preview;
    if (with_image) {
        r.image = std::make_unique<CoverImage>(10, 10);
        if (wall && !background) {
            r.thumbnail = std::make_unique<CoverImage>(2, 2);
        }
    }
    return r;
}

TEST(ApplyCovers, ResultsLandInTheirCachesAndNameWhatChanged) {
    CoverCaches caches;
    for (char const* key : {"/l1", "/l2", "/w1", "/w2"}) {
        // The second character of the key selects the cache: "/w1" and "/w2" go to the wall, the
        // "/l" keys to the list.
        caches.of_view(key[1] == 'w').insert_pending(key);
    }
    caches.preload.insert_pending("/b1");
    caches.preload.insert_pending("/b2");
    std::vector<CoverResult> results;
    results.push_back(result("/w1", 3, true, true));
    // Generation 2 against the current 3: the result is discarded and leaves the pending entry as
    // it is.
    results.push_back(result("/l1", 2, true));  // a library ago
    results.push_back(result("/l2", 3, false)); // failed
    results.push_back(result("/w2", 3, false, true));
    results.push_back(result("/b1", 3, true, true, true));
    results.push_back(result("/b2", 3, false, true, true));
    results.push_back(result("/p", 3, true, false, false, 4));
    // Of two preview results in one batch the later one, with serial 5, is handed on.
    results.push_back(result("/p", 3, true, false, false, 5));
    results.push_back(result("/w1", 3, true, true)); // a second copy changes nothing
    AppliedCovers applied = apply_cover_results(std::move(results), 3, caches);

    // The changed keys come sorted and without duplicates, though "/w1" was delivered twice.
    // Failed covers of the list and the wall are named as well, while the failed preload "/b2" is
    // not.
    EXPECT_EQ(applied.changed, (std::vector<std::filesystem::path>{"/b1", "/l2", "/w1", "/w2"}));
    ASSERT_TRUE(applied.preview.has_value());
    EXPECT_EQ(applied.preview->preview_serial, 5u);
    EXPECT_EQ(caches.list.state("/l1"), CoverCache::State::pending); // still waits for its own result
    EXPECT_EQ(caches.list.state("/l2"), CoverCache::State::loaded);
    EXPECT_EQ(caches.list.peek_image("/l2"), nullptr);
    EXPECT_NE(caches.wall.peek_image("/w1"), nullptr);
    EXPECT_EQ(caches.wall.state("/w2"), CoverCache::State::loaded);
    EXPECT_NE(caches.preload.peek_image("/w1"), nullptr); // the wall's thumbnail
    EXPECT_EQ(caches.preload.peek_image("/w1")->width(), 2);
    EXPECT_EQ(caches.preload.state("/b2"), CoverCache::State::loaded);
    // `size()` includes pending entries, so it counts "/l1", which still waits, and "/l2", which
    // failed.
    EXPECT_EQ(caches.list.size(), 2u); // the preview's image is not one of the list's thumbnails
}

TEST(ApplyCovers, CachesAreTrimmedToTheirBudgets) {
    CoverCaches caches;
    std::vector<CoverResult> results;
    for (int i = 0; i < 800; ++i) {
        std::string key = numbered("/k", i);
        caches.list.insert_pending(key);
        results.push_back(result(key, 0, true));
    }
    apply_cover_results(std::move(results), 0, caches);
    // 800 images of 400 bytes are 320,000 bytes, less than 1 MiB, so here it is the number of
    // entries that forces the trim. The first ones stored are the first to go.
    EXPECT_EQ(caches.list.count(), list_cache_limits.entries);
    EXPECT_EQ(caches.list.state("/k0"), CoverCache::State::absent);
    EXPECT_EQ(caches.list.state("/k799"), CoverCache::State::loaded);
}

TEST(ApplyCovers, ChangedRowsAreRepaintedInRuns) {
    std::vector<std::filesystem::path> keys = {"/a", "/b", "", "/c", "/b", "/d"};
    auto key_of = [&](std::int64_t row) { return &keys[static_cast<std::size_t>(row)]; };
    std::vector<std::filesystem::path> changed = {"/a", "/b", "/d"};
    using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // The range passed in excludes its end, but the runs given back include theirs. The row
    // without a key and the unchanged "/c" break the run, and "/b" is repainted on both rows that
    // show it.
    EXPECT_EQ(changed_row_runs({0, 6}, key_of, changed), (Runs{{0, 1}, {4, 5}}));
    // Rows 1 to 3 are looked at; row 4 shows "/b" too but lies outside the range.
    EXPECT_EQ(changed_row_runs({1, 4}, key_of, changed), (Runs{{1, 1}}));
    EXPECT_EQ(changed_row_runs({3, 3}, key_of, changed), Runs{});
}

// The previews' decisions, step by step as a user selects games and tabs.
TEST(Previews, ShowCachedCoversAtOnceAndAskForTheLargeImageOnTheMediaTab) {
    CoverCaches caches;
    PreviewState preview;
    caches.wall.store("/a", std::make_shared<CoverImage>(216, 270), true);

    // A cover the wall holds shows at once in the small preview, without loading.
    PreviewDecision d = decide_preview(preview, "/a", false, 0, caches);
    EXPECT_EQ(d.step, PreviewStep::shown);
    EXPECT_TRUE(d.new_cover);
    EXPECT_FALSE(preview.loading);
    EXPECT_NE(preview.image, nullptr);
    // Asking again with the same cover, size and generation does nothing, so repeated selection
    // events start no second load.
    EXPECT_EQ(decide_preview(preview, "/a", false, 0, caches).step, PreviewStep::unchanged);

    // The media tab asks for the large image while the small one stays.
    d = decide_preview(preview, "/a", true, 0, caches);
    EXPECT_EQ(d.step, PreviewStep::request);
    // The game is the same and only the wanted size has grown, so this is not a new cover and the
    // small image may stay until the large one arrives.
    EXPECT_FALSE(d.new_cover);
    EXPECT_TRUE(preview.loading);
    EXPECT_TRUE(preview.full);
    EXPECT_NE(preview.image, nullptr);
    std::uint64_t serial = preview.serial;
    CoverResult large = result("/a", 0, true, false, false, serial);
    PreviewOutcome o = accept_preview_result(preview, std::move(large), caches);
    EXPECT_TRUE(o.counted);
    // An image was already on show, so the larger one replaces it and does not count as appearing
    // for the first time.
    EXPECT_FALSE(o.first_appearance);
    EXPECT_FALSE(preview.loading);
    // The large image is put into the preview's own list, from which the return to "/a" further
    // down is served without a request.
    EXPECT_EQ(preview.list.size(), 1u);

    // Another game whose preview loads, then a third before it arrived: the late result drops.
    d = decide_preview(preview, "/b", true, 0, caches);
    EXPECT_EQ(d.step, PreviewStep::request);
    EXPECT_EQ(preview.image, nullptr);
    std::uint64_t late = preview.serial;
    // Deciding for "/c" starts a new request with a new serial, which makes the serial saved for
    // "/b" out of date.
    decide_preview(preview, "/c", true, 0, caches);
    EXPECT_FALSE(accept_preview_result(preview, result("/b", 0, true, false, false, late), caches).counted);
    o = accept_preview_result(preview, result("/c", 0, true, false, false, preview.serial), caches);
    EXPECT_TRUE(o.counted);
    EXPECT_TRUE(o.first_appearance);

    // Back to the first game on the media tab: the large image is remembered.
    d = decide_preview(preview, "/a", true, 0, caches);
    EXPECT_EQ(d.step, PreviewStep::shown);
    EXPECT_TRUE(preview.full);

    // No cover, and a new generation (a reload) that asks again.
    EXPECT_EQ(decide_preview(preview, "", false, 0, caches).step, PreviewStep::empty);
    EXPECT_FALSE(preview.loading);
    EXPECT_EQ(decide_preview(preview, "", false, 0, caches).step, PreviewStep::unchanged);
    // Both the preview's list and the caches must be emptied; either could still supply an image
    // for "/a", and the next decision would then show it.
    preview.list.clear();
    caches.clear();
    d = decide_preview(preview, "/a", false, 1, caches);
    EXPECT_EQ(d.step, PreviewStep::request);
    // The serial matches but the result carries generation 0 while the preview is at 1. Both must
    // agree for a result to count.
    EXPECT_FALSE(accept_preview_result(preview, result("/a", 0, true, false, false, preview.serial), caches).counted);
}

TEST(Previews, AFailedLoadEndsTheLoadingWithoutAnImage) {
    CoverCaches caches;
    PreviewState preview;
    caches.list.store("/a", std::make_shared<CoverImage>(32, 42), true);
    decide_preview(preview, "/a", false, 0, caches);
    EXPECT_TRUE(preview.loading); // the list's thumbnail is only a stand-in
    // The last argument decides whether a thumbnail from the list is good enough. With `true` it
    // is found as something to show for now, with `false` it does not count, which is why the load
    // goes on.
    EXPECT_NE(find_cached_cover(preview, caches, true), nullptr);
    EXPECT_EQ(find_cached_cover(preview, caches, false), nullptr);
    PreviewOutcome o = accept_preview_result(preview, result("/a", 0, false, false, false, preview.serial), caches);
    EXPECT_TRUE(o.counted);
    EXPECT_FALSE(o.first_appearance); // the stand-in was shown
    EXPECT_FALSE(preview.loading);
    // The failure also takes away the thumbnail shown meanwhile, and nothing is remembered for the
    // next visit.
    EXPECT_EQ(preview.image, nullptr);
    EXPECT_EQ(preview.list.size(), 0u);
}

// A platform of 1000 games on the wall, scrolled down two screens while loaders that fail on every
// seventh cover deliver: every cover ends loaded, with or without an image, in the wall or the
// preload cache, and none is left waiting.
TEST(VisibleCovers, EveryRowOfAPlatformEndsLoaded) {
    CoverLoaderState state;
    CoverCaches caches;
    std::int64_t const n = 1000;
    // The file name is the plain row number, so the fake loader below can read the row back from
    // the request.
    auto cover = [](std::int64_t row) -> CoverCandidate { return {numbered("/p/", row), std::to_string(row)}; };
    RequestTemplate wall = list_request();
    wall.wall = true;
    RequestTemplate background = wall;
    background.background = true;
    // Plays one round of a local and a background loader, each taking up to `per_loader` requests,
    // and applies everything as one batch. It returns whether requests are still waiting.
    auto deliver = [&](std::size_t per_loader) {
        std::vector<CoverResult> delivered;
        for (LoaderKind kind : {LoaderKind::local, LoaderKind::background}) {
            for (std::size_t i = 0; i < per_loader; ++i) {
                std::optional<CoverRequest> r = take_cover_request(state, kind);
                if (!r) {
                    break;
                }
                CoverResult done = failed_cover_result(*r);
                // Rows 0, 7, 14 and so on fail: their results keep no image but are delivered all
                // the same, which is what ends their pending state.
                if (std::stoi(r->file) % 7 != 0) {
                    done.image = std::make_unique<CoverImage>(4, 5);
                    if (!r->background) {
                        done.thumbnail = std::make_unique<CoverImage>(2, 2);
                    }
                }
                delivered.push_back(std::move(done));
            }
        }
        apply_cover_results(std::move(delivered), 7, caches);
        return !state.queue.empty() || !state.background_queue.empty();
    };
    // Three screens of 40 rows. The first has no scroll direction yet, the next two come from
    // scrolling down.
    for (std::int64_t first : {0, 40, 80}) {
        RowRange view{first, first + 40};
        std::vector<std::int64_t> order = prefetch_order(n, view, view, first == 0 ? 0 : 1);
        CoverCandidates candidates = visible_cover_candidates(order, view, view, cover, {});
        queue_visible_covers(state, caches, candidates.covers, wall, candidates.wanted);
        if (first == 0) {
            std::vector<CoverCandidate> around;
            // With 1000 rows the preload window is the whole platform, so rows that no screen
            // comes near are reached through the background queue.
            for (std::int64_t row : preload_rows(preload_window(n, first), first)) {
                around.push_back(cover(row));
            }
            queue_preload_covers(state, caches, around, background);
        }
        deliver(100);
    }
    // No request here has a fetch, so the local loader can take whatever is at the front and both
    // queues run empty.
    while (deliver(50)) {
    }
    for (std::int64_t row = 0; row < n; ++row) {
        std::filesystem::path key = cover(row).key;
        // A cover may have come through the wall or through preloading, so either cache will do. A
        // failed load also counts as loaded.
        bool loaded = caches.wall.state(key) == CoverCache::State::loaded ||
                      caches.preload.state(key) == CoverCache::State::loaded;
        EXPECT_TRUE(loaded) << row;
        EXPECT_NE(caches.wall.state(key), CoverCache::State::pending) << row;
        EXPECT_NE(caches.preload.state(key), CoverCache::State::pending) << row;
    }
}

// Large walls: a pass asks for up to 384 covers while the wall cache holds 64 MiB, so with large
// boxes the prefetch alone would fill it. A platform of 5000 games is shown at the top, then one
// screen further down after a scroll downwards; the loaders deliver each pass in batches of 16,
// the window applying them with the tiles then on screen. The covers of the shown tiles must all
// stay, the second pass must ask for no more than the cache holds, and the cache keeps its budget
// unless the shown tiles alone exceed it.
TEST(VisibleCovers, APrefetchNeverPushesAShownCoverOut) {
    struct Case {
        char const* what;
        bool wall;
        int box_width;
        int box_height;
        std::int64_t visible;
        // How many of the second pass's candidates it covers (asked for or already loaded).
        std::size_t covered;
        bool within_budget;
    };
    // Except in the last two cases `covered` is the 64 MiB budget divided by the size of one image
    // at 4 bytes per pixel. 216 × 270 takes 233,280 bytes and fits 287 times, 320 × 400 fits 131
    // times and 432 × 540 fits 71 times. Ninety shown tiles of the largest box pass the budget by
    // themselves, so just those are asked for. The list's pass is 30 visible rows, 60 ahead and 30
    // behind, 120 in all.
    Case const cases[] = {
        {"1900 × 1250 at 96 dpi: 104 tiles of the smallest wall box", true, 216, 270, 104, 287, true},
        {"the same window at 192 dpi", true, 320, 400, 36, 131, true},
        {"the largest wall box", true, 432, 540, 60, 71, true},
        {"shown tiles alone beyond the budget: they stay, nothing is prefetched", true, 432, 540, 90, 90, false},
        {"the list: the whole pass fits", false, 32, 42, 30, 120, true},
    };
    std::int64_t const n = 5000;
    auto cover = [](std::int64_t row) -> CoverCandidate { return {numbered("/p/", row), std::to_string(row)}; };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CoverLoaderState state;
        CoverCaches caches;
        RequestTemplate request = list_request();
        request.wall = c.wall;
        request.width = c.box_width;
        request.height = c.box_height;
        CacheLimits limits = c.wall ? wall_cache_limits : list_cache_limits;
        CoverCache& cache = caches.of_view(c.wall);
        RowRange view;
        // Reads `view` through a reference each time it is called, so a batch is applied with the
        // tiles on screen at that moment and not with those of the first pass.
        auto shown = [&] {
            ShownCovers s{c.wall, {}};
            for (std::int64_t row = view.first; row < view.end; ++row) {
                s.keys.push_back(cover(row).key);
            }
            return s;
        };
        // Every request ends with an image that fills its box.
        auto deliver_all = [&] {
            for (;;) {
                std::vector<CoverResult> batch;
                while (batch.size() < 16) {
                    std::optional<CoverRequest> r = take_cover_request(state, LoaderKind::local);
                    if (!r) {
                        break;
                    }
                    CoverResult done = failed_cover_result(*r);
                    // An image as large as its box is the most a cover can take, so the budget is
                    // put under the greatest pressure.
                    done.image = std::make_unique<CoverImage>(r->width, r->height);
                    batch.push_back(std::move(done));
                }
                if (batch.empty()) {
                    return;
                }
                // The shown keys let the trim after each batch spare the covers on screen,
                // although later prefetched covers are more recent.
                apply_cover_results(std::move(batch), 7, caches, shown());
            }
        };
        // The direction also serves as the number of the screen: 0 shows the first `visible` rows
        // at rest, 1 the next `visible` rows after scrolling down.
        for (int direction : {0, 1}) {
            view = {direction * c.visible, (direction + 1) * c.visible};
            std::vector<std::int64_t> order = prefetch_order(n, view, view, direction);
            CoverCandidates pass = visible_cover_candidates(order, view, view, cover, {});
            ASSERT_EQ(pass.wanted, static_cast<std::size_t>(c.visible));
            if (direction == 1) {
                // Noted before the pass is queued, because covers loaded by the first pass are not
                // requested again and would otherwise look as if they had been left out.
                std::set<std::filesystem::path> loaded;
                for (CoverCandidate const& candidate : pass.covers) {
                    if (cache.state(candidate.key) == CoverCache::State::loaded) {
                        loaded.insert(candidate.key);
                    }
                }
                queue_visible_covers(state, caches, pass.covers, request, pass.wanted);
                std::set<std::filesystem::path> asked;
                for (CoverRequest const& r : state.queue) {
                    asked.insert(r.key);
                }
                for (std::size_t i = 0; i < pass.covers.size(); ++i) {
                    std::filesystem::path const& key = pass.covers[i].key;
                    // Candidates are in order of importance, so the budget cuts the list at one
                    // index. Up to there each cover is asked for or already loaded; past it none
                    // is asked for, though one may still be loaded from the first pass.
                    if (i < c.covered) {
                        EXPECT_TRUE(asked.count(key) != 0 || loaded.count(key) != 0) << i;
                    } else {
                        EXPECT_EQ(asked.count(key), 0u) << i;
                    }
                }
            } else {
                queue_visible_covers(state, caches, pass.covers, request, pass.wanted);
            }
            deliver_all();
        }
        // `view` still holds the second screen here. Testing for the image and not just the state
        // makes sure that the picture itself survived the trims.
        for (std::int64_t row = view.first; row < view.end; ++row) {
            EXPECT_NE(cache.peek_image(cover(row).key), nullptr) << "shown row " << row;
        }
        if (c.within_budget) {
            // The limit is kept in MiB, and shifting by 20 turns it into the bytes the cache
            // counts.
            EXPECT_LE(cache.bytes(), limits.mebibytes << 20);
            EXPECT_LE(cache.count(), limits.entries);
        } else {
            EXPECT_EQ(cache.count(), static_cast<std::size_t>(c.visible)); // every other cover went
        }
    }
}

} // namespace
} // namespace vorn::ui
