/*
 * Hands cover requests to the loader threads and their results back, all under state.mutex. A
 * loader takes what its kind may serve, loads it unlocked and appends the result; the first
 * waiting result posts a message, and taking the results allows the next one. The generation tells
 * results that a reset has outdated. Functions that lock the mutex themselves must not be called
 * with it held.
 */
#include "ui/cover_queue.hpp"

#include <utility>

namespace vorn::ui {

// Only the front of the normal queue is looked at, so a local request there holds back handheld
// ones behind it, and the other way round.
std::optional<CoverRequest> take_cover_request(CoverLoaderState& state, LoaderKind kind) {
    auto take_front = [](std::deque<CoverRequest>& queue) {
        std::optional<CoverRequest> request(std::move(queue.front()));
        queue.pop_front();
        return request;
    };
    switch (kind) {
    case LoaderKind::device:
        if (state.preview_slot) {
            std::optional<CoverRequest> request = std::move(state.preview_slot);
            // A moved-from optional still holds a value, so the slot has to be emptied explicitly.
            state.preview_slot.reset();
            return request;
        }
        if (!state.queue.empty() && state.queue.front().fetch) {
            return take_front(state.queue);
        }
        return std::nullopt;
    case LoaderKind::local:
        if (!state.queue.empty() && !state.queue.front().fetch) {
            return take_front(state.queue);
        }
        return std::nullopt;
    case LoaderKind::background:
        if (!state.background_queue.empty()) {
            return take_front(state.background_queue);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void run_cover_loader(CoverLoaderState& state, LoaderKind kind, CoverLoad const& load, CoverPost const& post) {
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (state.stop) {
            return;
        }
        std::optional<CoverRequest> request = take_cover_request(state, kind);
        if (!request) {
            // A wake-up proves nothing by itself: the loop tests the stop and the queues again.
            state.cv.wait(lock);
            continue;
        }
        // A request of the other kind now at the front waits for a thread that may be asleep.
        if (!state.queue.empty() && static_cast<bool>(state.queue.front().fetch) != static_cast<bool>(request->fetch)) {
            state.cv.notify_all();
        }
        lock.unlock();
        CoverResult result;
        try {
            // An exception leaving a thread's function would end the whole program.
            result = load(*request);
        } catch (...) {
            result = failed_cover_result(*request);
        }
        // The request (and the handheld session its fetch holds) goes before the mutex is taken.
        request.reset();
        lock.lock();
        if (state.stop) {
            return; // the window is going: the result is dropped
        }
        if (result.generation != state.generation) {
            continue; // stale: a reset came while it loaded
        }
        state.results.push_back(std::move(result));
        // Posted under the mutex, so the flag cannot be cleared in between. If posting fails it
        // stays false and the next result tries again.
        if (!state.posted) {
            state.posted = post();
        }
    }
}

void set_preview_request(CoverLoaderState& state, std::optional<CoverRequest> request) {
    // Declared outside the locked block, so the old request is destroyed after the mutex is
    // released.
    std::optional<CoverRequest> replaced;
    {
        std::lock_guard lock(state.mutex);
        if (!request && !state.preview_slot) {
            return;
        }
        replaced = std::exchange(state.preview_slot, std::move(request));
        if (!state.preview_slot) {
            return;
        }
    }
    state.cv.notify_all();
}

std::vector<CoverResult> take_cover_results(CoverLoaderState& state) {
    std::vector<CoverResult> taken;
    std::lock_guard lock(state.mutex);
    taken.reserve(state.results.size());
    for (CoverResult& result : state.results) {
        taken.push_back(std::move(result));
    }
    state.results.clear();
    // Cleared under the same lock that empties the results, so a later result posts again.
    state.posted = false;
    return taken;
}

void stop_cover_loaders(CoverLoaderState& state) {
    std::deque<CoverRequest> dropped;
    std::deque<CoverRequest> dropped_background;
    {
        std::lock_guard lock(state.mutex);
        // Set under the mutex, or a loader about to wait could miss the wake-up.
        state.stop = true;
        state.preview_slot.reset();
        dropped.swap(state.queue);
        dropped_background.swap(state.background_queue);
    }
    state.cv.notify_all();
}

void drop_queued_cover_requests(CoverLoaderState& state, CoverCaches& caches) {
    for (CoverRequest const& request : state.queue) {
        // An entry left pending without a request would never load, since insert_pending refuses
        // its key.
        caches.of_view(request.wall).erase_pending(request.key);
    }
    state.queue.clear();
}

void drop_background_cover_requests(CoverLoaderState& state, CoverCaches& caches) {
    for (CoverRequest const& request : state.background_queue) {
        caches.preload.erase_pending(request.key);
    }
    state.background_queue.clear();
}

std::deque<CoverResult> reset_cover_queues(CoverLoaderState& state) {
    // A load under way with generation 4 is discarded once this reads 5. Pending cache entries are
    // left to the caller.
    ++state.generation;
    state.preview_slot.reset();
    state.queue.clear();
    state.background_queue.clear();
    std::deque<CoverResult> dropped;
    dropped.swap(state.results);
    return dropped;
}

} // namespace vorn::ui
