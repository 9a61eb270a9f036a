#pragma once

// The covers the views draw from: three least-recently-used caches keyed by the cover's path, and
// the short list of recently shown previews. User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "ui/cover_types.hpp"

namespace vorn::ui {

// A cache entry: pending (asked for, not loaded: not in the use order, not counted), loaded with
// an image, or loaded without one (the load failed: counted with 0 bytes, not asked for again
// while it stays).
struct CoverCacheEntry {
    std::shared_ptr<CoverImage> image;
    bool pending = true;
    std::list<std::filesystem::path>::iterator use;
};

class CoverCache {
public:
    enum class State { absent, pending, loaded };

    State state(std::filesystem::path const& key) const;
    bool contains(std::filesystem::path const& key) const { return entries_.count(key) != 0; }

    // The image of a loaded entry that has one, moved to the front of the use order; null else.
    std::shared_ptr<CoverImage> use_image(std::filesystem::path const& key);

    // The image without touching the use order (null when pending, absent or without image).
    std::shared_ptr<CoverImage> peek_image(std::filesystem::path const& key) const;

    // A pending entry for `key` when there is none; true when it was inserted.
    bool insert_pending(std::filesystem::path const& key);

    // Takes a loaded image (null: the load failed). With `create` a missing entry is made pending
    // first; without it a missing key gives up. A loaded entry that already has an image, or is
    // given none again, stays as it is. A pending entry becomes loaded, with the image or without
    // one. True when the entry changed.
    bool store(std::filesystem::path const& key, std::shared_ptr<CoverImage> image, bool create);

    // Removes the entry of `key` when it is still pending.
    void erase_pending(std::filesystem::path const& key);

    // Moves the loaded entries of `keys` (with or without an image) to the front of the use order;
    // pending and absent keys are passed over. The number of distinct entries moved: they are now
    // the first ones of the use order.
    std::size_t keep_in_front(std::vector<std::filesystem::path> keys);

    // Removes least recently used entries while more than `entries` are counted or more than
    // `mebibytes` MiB are held, but never one of the first `keep` entries of the use order.
    void trim(std::size_t entries, std::uint64_t mebibytes, std::size_t keep = 0);

    void clear();

    std::size_t count() const { return use_order_.size(); }
    std::uint64_t bytes() const { return bytes_; }
    std::size_t size() const { return entries_.size(); }

private:
    void erase(std::map<std::filesystem::path, CoverCacheEntry>::iterator it);

    std::map<std::filesystem::path, CoverCacheEntry> entries_;
    std::list<std::filesystem::path> use_order_; // most recent first
    std::uint64_t bytes_ = 0;
};

// The three caches: game list thumbnails, cover wall images and the 64 × 80 preload thumbnails.
struct CoverCaches {
    CoverCache list;
    CoverCache wall;
    CoverCache preload;

    CoverCache& of_view(bool wall_view) { return wall_view ? wall : list; }
    void clear() {
        list.clear();
        wall.clear();
        preload.clear();
    }
};

struct CacheLimits {
    std::size_t entries;
    std::uint64_t mebibytes;
};
inline constexpr CacheLimits list_cache_limits{768, 24};
inline constexpr CacheLimits wall_cache_limits{384, 64};
inline constexpr CacheLimits preload_cache_limits{4096, 48};

// Recently shown previews, most recent first: at most 24 entries and 16 MiB.
class PreviewList {
public:
    struct Entry {
        std::filesystem::path key;
        std::shared_ptr<CoverImage> image;
        bool full = false;
    };

    // The entry of `key`, moved to the front; null when there is none.
    Entry const* use(std::filesystem::path const& key);

    // Puts an entry at the front, replacing one of the same key, and evicts from the back.
    void put(std::filesystem::path const& key, std::shared_ptr<CoverImage> image, bool full);

    void clear();
    std::size_t size() const { return entries_.size(); }
    std::uint64_t bytes() const { return bytes_; }

private:
    std::list<Entry> entries_;
    std::uint64_t bytes_ = 0;
};

inline constexpr std::size_t preview_list_entries = 24;
inline constexpr std::uint64_t preview_list_bytes = 16u << 20;

} // namespace vorn::ui
