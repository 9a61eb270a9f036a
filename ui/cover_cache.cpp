/*
 * Keeps covers in memory within a count and a byte budget, evicting the least recently used first.
 * A CoverCache entry begins pending and store makes it loaded; while loaded it owns a node in
 * use_order_ and a share of bytes_, and both must change together with it. PreviewList follows the
 * same idea with one list searched from the front.
 */
#include "ui/cover_cache.hpp"

#include <algorithm>

namespace vorn::ui {

namespace {

// Subtracting works only while an image reports the same size on leaving as on arrival.
std::uint64_t bytes_of(std::shared_ptr<CoverImage> const& image) {
    return image ? image->bytes() : 0;
}

} // namespace

CoverCache::State CoverCache::state(std::filesystem::path const& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        return State::absent;
    }
    return it->second.pending ? State::pending : State::loaded;
}

std::shared_ptr<CoverImage> CoverCache::use_image(std::filesystem::path const& key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.pending || !it->second.image) {
        return nullptr;
    }
    // Splicing relinks the node, so the iterator kept in the entry stays valid.
    use_order_.splice(use_order_.begin(), use_order_, it->second.use);
    return it->second.image;
}

std::shared_ptr<CoverImage> CoverCache::peek_image(std::filesystem::path const& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.pending) {
        return nullptr;
    }
    return it->second.image;
}

bool CoverCache::insert_pending(std::filesystem::path const& key) {
    // A new entry has no node yet, so its `use` must not be touched while it is pending.
    return entries_.try_emplace(key).second;
}

bool CoverCache::store(std::filesystem::path const& key, std::shared_ptr<CoverImage> image, bool create) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (!create) {
            return false;
        }
        it = entries_.try_emplace(key).first;
    }
    CoverCacheEntry& entry = it->second;
    // A loaded entry can only go from no image to an image. It counted 0 bytes, so nothing is
    // taken off first.
    if (!entry.pending) {
        if (entry.image || !image) {
            return false;
        }
        // Loaded without an image before: it is put in front again below, with the image.
        use_order_.erase(entry.use);
    }
    // A pending entry that gets no image becomes loaded without one, so that it is counted and
    // not asked for again, instead of waiting for ever.
    bytes_ += bytes_of(image);
    entry.image = std::move(image);
    entry.pending = false;
    use_order_.push_front(key);
    entry.use = use_order_.begin();
    return true;
}

// Takes an iterator because trim finds the entry through a key in the very node destroyed here.
void CoverCache::erase(std::map<std::filesystem::path, CoverCacheEntry>::iterator it) {
    if (!it->second.pending) {
        bytes_ -= bytes_of(it->second.image);
        use_order_.erase(it->second.use);
    }
    entries_.erase(it);
}

void CoverCache::erase_pending(std::filesystem::path const& key) {
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.pending) {
        erase(it);
    }
}

std::size_t CoverCache::keep_in_front(std::vector<std::filesystem::path> keys) {
    // Duplicates would inflate the count that trim gets as `keep`: a, b, a must give 2, or an
    // unrelated third entry would be protected.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::size_t moved = 0;
    for (std::filesystem::path const& key : keys) {
        auto it = entries_.find(key);
        if (it != entries_.end() && !it->second.pending) {
            use_order_.splice(use_order_.begin(), use_order_, it->second.use);
            ++moved;
        }
    }
    return moved;
}

void CoverCache::trim(std::size_t entries, std::uint64_t mebibytes, std::size_t keep) {
    std::uint64_t limit = mebibytes << 20;
    while (use_order_.size() > keep && (use_order_.size() > entries || bytes_ > limit)) {
        // Each node belongs to a loaded entry, so the key is found.
        erase(entries_.find(use_order_.back()));
    }
}

void CoverCache::clear() {
    entries_.clear();
    use_order_.clear();
    bytes_ = 0;
}

// The pointer holds until that entry is replaced, evicted or cleared.
PreviewList::Entry const* PreviewList::use(std::filesystem::path const& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return &entries_.front();
        }
    }
    return nullptr;
}

void PreviewList::put(std::filesystem::path const& key, std::shared_ptr<CoverImage> image, bool full) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            bytes_ -= bytes_of(it->image);
            entries_.erase(it);
            break;
        }
    }
    bytes_ += bytes_of(image);
    entries_.push_front(Entry{key, std::move(image), full});
    // An image above the byte limit on its own is evicted as well, after all the others, which
    // leaves the list empty.
    while (!entries_.empty() && (entries_.size() > preview_list_entries || bytes_ > preview_list_bytes)) {
        bytes_ -= bytes_of(entries_.back().image);
        entries_.pop_back();
    }
}

void PreviewList::clear() {
    entries_.clear();
    bytes_ = 0;
}

} // namespace vorn::ui
