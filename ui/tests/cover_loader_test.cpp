// The cover loaders' shared state and thread loop, with a fake load and a fake poster.

#include "ui/cover_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vorn::ui {
namespace {

// Key and file are the same text so that results can be told apart by name. A non-empty `fetch` is
// what marks a request as one for the handheld; the fake load never calls it.
CoverRequest request(std::string key, bool handheld = false, std::uint64_t generation = 0) {
    CoverRequest r;
    r.key = key;
    r.file = key;
    r.generation = generation;
    if (handheld) {
        r.fetch = [](std::filesystem::path const&) {};
    }
    return r;
}

// Takes one request and gives its key, or "-" when this kind of loader finds nothing. It takes no
// lock, as no loader threads run in the tests that use it.
std::string taken(CoverLoaderState& state, LoaderKind kind) {
    std::optional<CoverRequest> r = take_cover_request(state, kind);
    return r ? r->key.string() : "-";
}

TEST(CoverLoaderQueue, EachKindOfLoaderTakesOnlyItsOwnWork) {
    CoverLoaderState state;
    state.preview_slot = request("preview");
    state.queue.push_back(request("local1"));
    state.queue.push_back(request("device1", true));
    state.background_queue.push_back(request("preload"));

    // The preview slot goes to the device thread, also for a local library.
    EXPECT_EQ(taken(state, LoaderKind::local), "local1");
    // "device1" is already at the front of the queue, but the device loader serves the slot before
    // the queue. The slot is emptied by this, so its next turn below gets "device1".
    EXPECT_EQ(taken(state, LoaderKind::device), "preview");
    EXPECT_EQ(taken(state, LoaderKind::local), "-"); // the front is a handheld request: left alone
    EXPECT_EQ(taken(state, LoaderKind::background), "preload");
    EXPECT_EQ(taken(state, LoaderKind::background), "-");
    EXPECT_EQ(taken(state, LoaderKind::device), "device1");
    EXPECT_EQ(taken(state, LoaderKind::device), "-");

    // A local request at the front waits for a local thread even when the device thread is idle.
    state.queue.push_back(request("local2"));
    EXPECT_EQ(taken(state, LoaderKind::device), "-");
}

TEST(CoverLoaderQueue, ThePreviewSlotHoldsOnlyTheNewestRequest) {
    // The slot is a single optional and not a queue: setting it replaces what waited there, and
    // `nullopt` empties it, also when it is already empty.
    CoverLoaderState state;
    set_preview_request(state, request("first"));
    set_preview_request(state, request("second"));
    EXPECT_EQ(state.preview_slot->key, "second");
    set_preview_request(state, std::nullopt);
    EXPECT_FALSE(state.preview_slot.has_value());
    set_preview_request(state, std::nullopt);
    EXPECT_FALSE(state.preview_slot.has_value());
}

// Four loader threads as the window runs them, with a load that marks what it did.
class Loaders {
public:
    // `post_` is set before the first thread starts because the loaders read it without a lock.
    // The state is held by reference and must outlive this object, so the tests declare it first.
    explicit Loaders(CoverLoaderState& state, std::function<bool()> post = nullptr) : state_(state) {
        post_ = post ? std::move(post) : [this] {
            ++posts_;
            return true;
        };
        for (LoaderKind kind : {LoaderKind::device, LoaderKind::local, LoaderKind::local, LoaderKind::background}) {
            threads_.emplace_back([this, kind] {
                run_cover_loader(
                    state_, kind,
                    [this, kind](CoverRequest const& r) {
                        if (r.key == "throws") {
                            throw std::runtime_error("broken");
                        }
                        // Holds the loader inside a load until `release()` or `stop()`, so that a
                        // test can change the shared state while a request is neither queued nor
                        // finished.
                        while (r.key == "slow" && !release_) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        if (r.key == "slow") {
                            slow_done_ = true;
                        }
                        CoverResult result = failed_cover_result(r);
                        // The width records which loader did the work: 1 for the device thread, 2
                        // for the local and background ones.
                        result.image = std::make_unique<CoverImage>(kind == LoaderKind::device ? 1 : 2, 1);
                        return result;
                    },
                    post_);
            });
        }
    }
    // An assertion that fails leaves the test early, and destroying a thread that is still
    // joinable would end the whole program. After an explicit `stop()` this second call finds
    // nothing left to join.
    ~Loaders() { stop(); }
    // The stop comes first, then the load being waited for may end.
    void stop() {
        stop_cover_loaders(state_);
        // Released before the stop, the slow load could deliver its result while the loaders still
        // count as running.
        release_ = true;
        for (std::thread& t : threads_) {
            if (t.joinable()) {
                t.join();
            }
        }
    }
    void add(CoverRequest r) {
        {
            std::lock_guard lock(state_.mutex);
            (r.background ? state_.background_queue : state_.queue).push_back(std::move(r));
        }
        // All kinds of loader wait on one condition variable. Waking a single thread could wake
        // one that may not take this request, which would then stay in the queue.
        state_.cv.notify_all();
    }
    // Waits until `count` results wait.
    bool wait_for_results(std::size_t count) {
        // Gives up after 5000 rounds of at least 1 ms each, so a missing result fails the test
        // instead of hanging it.
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard lock(state_.mutex);
                if (state_.results.size() >= count) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    int posts() const { return posts_; }
    void release() { release_ = true; }
    bool slow_done() const { return slow_done_; }

private:
    CoverLoaderState& state_;
    std::function<bool()> post_;
    std::atomic<int> posts_{0};
    std::atomic<bool> release_{false};
    std::atomic<bool> slow_done_{false};
    std::vector<std::thread> threads_;
};

TEST(CoverLoaderThreads, DeliverEveryResultWithOneMessageUntilTheyAreTaken) {
    CoverLoaderState state;
    Loaders loaders(state);
    loaders.add(request("a"));
    loaders.add(request("b", true));
    CoverRequest preload = request("c");
    preload.background = true;
    loaders.add(std::move(preload));
    loaders.add(request("throws"));
    ASSERT_TRUE(loaders.wait_for_results(4));
    // The first result posts a message; the other three join it, because nothing has taken the
    // results yet.
    EXPECT_EQ(loaders.posts(), 1);

    std::vector<CoverResult> results = take_cover_results(state);
    ASSERT_EQ(results.size(), 4u);
    for (CoverResult const& r : results) {
        if (r.key == "throws") {
            EXPECT_EQ(r.image, nullptr); // a failure still delivers its result
        } else if (r.key == "b") {
            EXPECT_EQ(r.image->width(), 1); // only the device thread serves the handheld
        } else {
            EXPECT_EQ(r.image->width(), 2);
        }
    }
    // Taken: the next result posts again.
    loaders.add(request("d"));
    ASSERT_TRUE(loaders.wait_for_results(1));
    EXPECT_EQ(loaders.posts(), 2);
}

TEST(CoverLoaderThreads, AFailedPostIsTriedAgainWithTheNextResult) {
    CoverLoaderState state;
    std::atomic<int> tries{0};
    // The first call counts to 1 and reports failure, the second counts to 2 and succeeds. A
    // failed post must leave `posted` unset, or the second result would not try again.
    Loaders loaders(state, [&] { return ++tries > 1; });
    loaders.add(request("a"));
    ASSERT_TRUE(loaders.wait_for_results(1));
    loaders.add(request("b"));
    ASSERT_TRUE(loaders.wait_for_results(2));
    EXPECT_EQ(tries, 2);
    // Declared after `loaders`, so the lock is released before their destructor joins threads that
    // need the same mutex to end.
    std::lock_guard lock(state.mutex);
    EXPECT_TRUE(state.posted);
}

TEST(CoverLoaderThreads, ResultsOfAnOldGenerationAreDropped) {
    CoverLoaderState state;
    Loaders loaders(state);
    loaders.add(request("slow"));
    // Gives a loader time to take "slow" out of the queue. The reset has to meet it while it is
    // being loaded; a request still waiting would just be dropped with the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard lock(state.mutex);
        reset_cover_queues(state); // the library was reloaded meanwhile
    }
    loaders.release();
    // The reset moved the generation from 0 to 1, so this request is current while "slow" still
    // carries 0.
    loaders.add(request("fresh", false, 1));
    ASSERT_TRUE(loaders.wait_for_results(1));
    // Leaves time for the late result of "slow" to show up if it were wrongly kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<CoverResult> results = take_cover_results(state);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].key, "fresh");
}

TEST(CoverLoaderThreads, StoppingWaitsForTheRequestBeingLoadedAndDropsItsResult) {
    CoverLoaderState state;
    Loaders loaders(state);
    loaders.add(request("slow", true));
    // Both requests are for the handheld and there is one device thread, so this one cannot be
    // started while "slow" is held. The stop must then discard it from the queue.
    loaders.add(request("waiting", true));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loaders.stop(); // stops, releases the slow load, then joins
    EXPECT_TRUE(loaders.slow_done());
    std::lock_guard lock(state.mutex);
    EXPECT_TRUE(state.results.empty());
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(loaders.posts(), 0);
}

} // namespace
} // namespace vorn::ui
