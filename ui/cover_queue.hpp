#pragma once

// What the cover loader threads share with the user-interface thread: the preview slot, the two
// request queues, the result queue, the posted and stop flags and the cover generation, all under
// one mutex, and the loop every loader thread runs over them. The caches are not here: only the
// user-interface thread touches those.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/cover_cache.hpp"
#include "ui/cover_types.hpp"

namespace vorn::ui {

// At most this many normal requests wait at any time.
inline constexpr std::size_t cover_queue_limit = 384;

struct CoverLoaderState {
    std::mutex mutex;
    // Every change that gives the loaders work, and the stop, wakes all of them.
    std::condition_variable cv;
    bool stop = false;
    // At most one preview request waits; a newer one replaces it.
    std::optional<CoverRequest> preview_slot;
    // Visible rows and tiles and their neighbours, first in first out.
    std::deque<CoverRequest> queue;
    // Preloads.
    std::deque<CoverRequest> background_queue;
    std::deque<CoverResult> results;
    // The window has been told that results wait and has not taken them yet.
    bool posted = false;
    // Only grows; advanced by every reset.
    std::uint64_t generation = 0;
};

// The device thread serves the preview slot and every handheld request, the local threads the
// local requests, the background thread the preloads.
enum class LoaderKind { device, local, background };

// With the mutex held: the request a loader of `kind` takes now, if any.
std::optional<CoverRequest> take_cover_request(CoverLoaderState& state, LoaderKind kind);

// Loads one request; a failure is a result without image (an exception counts as one).
using CoverLoad = std::function<CoverResult(CoverRequest const&)>;
// Tells the window that results wait; false when the message could not be posted.
using CoverPost = std::function<bool()>;

// The loader thread's loop: takes work, loads it with the mutex released, hands the result back
// (dropping it when stale, or when the loaders stop meanwhile) and posts at most one message
// until the window takes the results. Returns when the loaders stop.
void run_cover_loader(CoverLoaderState& state, LoaderKind kind, CoverLoad const& load, CoverPost const& post);

// The preview slot takes `request` (or is emptied by nothing); loaders are woken when it gets one.
void set_preview_request(CoverLoaderState& state, std::optional<CoverRequest> request);

// Takes every waiting result and clears the posted flag.
std::vector<CoverResult> take_cover_results(CoverLoaderState& state);

// The stop: the loaders end (after the request each is loading), the waiting requests go.
void stop_cover_loaders(CoverLoaderState& state);

// With the mutex held: drops every queued normal request together with its pending entry (in
// the wall cache for a wall request, else in the list cache).
void drop_queued_cover_requests(CoverLoaderState& state, CoverCaches& caches);

// With the mutex held: drops every queued preload together with its entry in the preload cache
// when that is still pending.
void drop_background_cover_requests(CoverLoaderState& state, CoverCaches& caches);

// With the mutex held: a new generation, and no request or result of the old one waits any more.
// The results dropped are handed back, to be destroyed without the mutex.
std::deque<CoverResult> reset_cover_queues(CoverLoaderState& state);

} // namespace vorn::ui
