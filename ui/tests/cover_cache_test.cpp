#include "ui/cover_cache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/numbered.hpp"

namespace vorn::ui {
namespace {

using vorn::testing::numbered;

std::shared_ptr<CoverImage> image(int width, int height) {
    return std::make_shared<CoverImage>(width, height);
}

using State = CoverCache::State;

// Every state an entry can be in, and what a store does to it.
TEST(CoverCache, StoreMovesAnEntryThroughItsStates) {
    enum class Start { absent, pending, with_image, without_image };
    struct Case {
        Start start;
        bool give_image;
        bool create;
        bool changed;
        State state;
        bool has_image;
        std::size_t count;
        std::uint64_t bytes;
    };
    Case const cases[] = {
        {Start::absent, true, false, false, State::absent, false, 0, 0},
        {Start::absent, true, true, true, State::loaded, true, 1, 400},
        {Start::absent, false, true, true, State::loaded, false, 1, 0},
        {Start::pending, true, false, true, State::loaded, true, 1, 400},
        // A failed load of a pending entry: loaded without an image, counted with 0 bytes.
        {Start::pending, false, false, true, State::loaded, false, 1, 0},
        {Start::with_image, true, false, false, State::loaded, true, 1, 40},
        {Start::with_image, false, false, false, State::loaded, true, 1, 40},
        {Start::without_image, true, false, true, State::loaded, true, 1, 400},
        {Start::without_image, false, false, false, State::loaded, false, 1, 0},
    };
    for (Case const& c : cases) {
        CoverCache cache;
        switch (c.start) {
        case Start::absent: break;
        case Start::pending: cache.insert_pending("k"); break;
        case Start::with_image: cache.store("k", image(2, 5), true); break;
        case Start::without_image: cache.store("k", nullptr, true); break;
        }
        SCOPED_TRACE(static_cast<int>(c.start) * 100 + c.give_image * 10 + c.create);
        EXPECT_EQ(cache.store("k", c.give_image ? image(10, 10) : nullptr, c.create), c.changed);
        EXPECT_EQ(cache.state("k"), c.state);
        EXPECT_EQ(cache.peek_image("k") != nullptr, c.has_image);
        EXPECT_EQ(cache.count(), c.count);
        EXPECT_EQ(cache.bytes(), c.bytes);
    }
}

TEST(CoverCache, HitsMoveToTheFrontAndTrimmingTakesTheLeastRecentlyUsed) {
    CoverCache cache;
    for (char const* key : {"a", "b", "c"}) {
        cache.store(key, image(16, 16), true); // 1 KiB each
    }
    cache.insert_pending("waiting");
    EXPECT_NE(cache.use_image("a"), nullptr); // a is now the most recent: c, b, then a were older
    cache.trim(2, 1);
    EXPECT_EQ(cache.state("b"), State::absent);
    EXPECT_EQ(cache.state("a"), State::loaded);
    EXPECT_EQ(cache.state("c"), State::loaded);
    EXPECT_EQ(cache.state("waiting"), State::pending); // pending entries are never trimmed
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.bytes(), 2048u);

    // By bytes: two images of 1 MiB each pass a 1 MiB budget; the older goes.
    CoverCache big;
    big.store("x", image(512, 512), true);
    big.store("y", image(512, 512), true);
    big.trim(100, 1);
    EXPECT_EQ(big.state("x"), State::absent);
    EXPECT_EQ(big.state("y"), State::loaded);
    EXPECT_EQ(big.bytes(), 1u << 20);

    // A hit on a pending entry or one without image gives nothing and changes no order.
    EXPECT_EQ(cache.use_image("waiting"), nullptr);
    cache.store("none", nullptr, true);
    EXPECT_EQ(cache.use_image("none"), nullptr);
}

// The covers on screen are put in front before a trim and are never trimmed themselves, even when
// they alone pass the budget.
TEST(CoverCache, KeptEntriesGoToTheFrontAndOutlastTheTrim) {
    CoverCache cache;
    for (char const* key : {"a", "b", "c", "d"}) {
        cache.store(key, image(512, 512), true); // 1 MiB each; "a" is the oldest
    }
    cache.store("failed", nullptr, true);
    cache.insert_pending("waiting");
    // Duplicates count once, absent and pending keys not at all; a failed load is kept too.
    EXPECT_EQ(cache.keep_in_front({"a", "b", "a", "failed", "waiting", "gone"}), 3u);
    cache.trim(100, 2, 3);
    EXPECT_EQ(cache.state("c"), State::absent);
    EXPECT_EQ(cache.state("d"), State::absent);
    EXPECT_EQ(cache.state("a"), State::loaded);
    EXPECT_EQ(cache.state("b"), State::loaded);
    EXPECT_EQ(cache.state("failed"), State::loaded);
    EXPECT_EQ(cache.state("waiting"), State::pending);
    EXPECT_EQ(cache.bytes(), 2u << 20);

    // Kept entries beyond the budget stay; without keeping, the trim takes them as before.
    cache.trim(1, 1, 3);
    EXPECT_EQ(cache.count(), 3u);
    cache.trim(1, 1);
    EXPECT_EQ(cache.count(), 1u);
}

TEST(CoverCache, OnlyPendingEntriesAreDroppedWithTheirRequests) {
    CoverCache cache;
    cache.insert_pending("p");
    cache.store("l", image(4, 4), true);
    EXPECT_FALSE(cache.insert_pending("l"));
    cache.erase_pending("p");
    cache.erase_pending("l");
    EXPECT_EQ(cache.state("p"), State::absent);
    EXPECT_EQ(cache.state("l"), State::loaded);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
}

TEST(PreviewList, KeepsTheRecentPreviewsWithinItsLimits) {
    PreviewList list;
    list.put("a", image(10, 10), false);
    list.put("a", image(20, 10), true); // replaces, bytes follow
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.bytes(), 800u);
    EXPECT_TRUE(list.use("a")->full);
    EXPECT_EQ(list.use("b"), nullptr);

    for (int i = 0; i < 30; ++i) {
        list.put(numbered("k", i), image(1, 1), false);
    }
    EXPECT_EQ(list.size(), preview_list_entries);
    EXPECT_EQ(list.use("k5"), nullptr);
    EXPECT_NE(list.use("k6"), nullptr); // now the most recent
    list.put("huge1", image(1024, 1024), false);
    list.put("huge2", image(1024, 1024), false);
    list.put("huge3", image(1024, 1024), false);
    list.put("huge4", image(1024, 1024), false);
    list.put("huge5", image(1024, 1024), false); // 20 MiB in all: the oldest go
    EXPECT_LE(list.bytes(), preview_list_bytes);
    EXPECT_NE(list.use("huge5"), nullptr);
    EXPECT_EQ(list.use("k6"), nullptr);
    list.clear();
    EXPECT_EQ(list.bytes(), 0u);
}

} // namespace
} // namespace vorn::ui
