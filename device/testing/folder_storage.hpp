#pragma once

// A handheld played by a local folder, for tests and benchmarks: the storage contract on a
// folder of the computer, with every call counted and faults injected by call number.
//
// Lookups follow the device's rule: a segment is taken exactly when it exists so, else the only
// entry equal to it ignoring case; two or more such entries fail "DEVICE_NAME". Identity texts
// are "mtp-id:" + an identifier list made from the path + ":" + the size + ":" + the two halves of
// the modification time, so they change with the size and the time, as a handheld's do.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/storage.hpp"

namespace vorn::device {

class FolderStorage : public Storage {
public:
    // The handheld's bound folder is `root`, an existing local folder.
    explicit FolderStorage(std::filesystem::path root);

    // ---- Counting and faults -----------------------------------------------------------------
    // Calls are counted from construction, one per operation of the storage interface, whether it
    // succeeds or not. Plans name a call relative to now: 1 is the next call.

    // Calls made so far.
    std::uint64_t calls() const { return calls_; }

    // Bytes that downloads have brought to the computer so far.
    std::uint64_t downloaded_bytes() const { return downloaded_bytes_; }

    // The `n`-th call from now fails "DEVICE_IO" without acting; later calls proceed.
    void fail_call(std::uint64_t n);

    // The `n`-th call from now and every later one fail "DEVICE_IO" without acting, as after the
    // handheld was unplugged.
    void unplug_at(std::uint64_t n);

    // The `write` or `upload` made as the `n`-th call from now stores other bytes than it was
    // given (the last byte changed, or one byte for an empty file), as a transfer that arrived
    // damaged.
    void damage_transfer_at(std::uint64_t n);

    // Runs `action` just before the `n`-th call from now does anything, as another program
    // acting on the handheld between two calls. The action may change the folder directly.
    void act_before(std::uint64_t n, std::function<void()> action);

    // Drops every plan; the count goes on.
    void clear_faults();

    // Whether a planned unplug has happened.
    bool unplugged() const { return unplugged_; }

    // What identity texts hold: everything, nothing, or only the identifier list.
    enum class Identity { full, empty, id_only };
    Identity identity_texts = Identity::full;

    std::filesystem::path const& root() const { return root_; }

    // ---- The storage interface ---------------------------------------------------------------
    std::vector<Entry> list(std::string const& dir) override;
    std::string read(std::string const& path, std::uint64_t max_bytes) override;
    void write(std::string const& path, std::string const& bytes) override;
    void rename(std::string const& path, std::string const& new_name) override;
    void remove_file(std::string const& path) override;
    bool remove_empty_directory(std::string const& path) override;
    void create_directory(std::string const& path) override;
    void copy(std::string const& source, std::string const& target) override;
    void upload(std::filesystem::path const& local, std::string const& target) override;
    void download(std::string const& path, std::filesystem::path const& local) override;
    bool verify(std::string const& path, std::filesystem::path const& local) override;
    std::string identity(std::string const& path) override;
    void remove_tree(std::string const& path) override;
    bool same_content(std::string const& a, std::string const& b) override;

private:
    // Counts the call and applies the plans for it; true when its transfer is to be damaged.
    bool begin_call();
    std::vector<Entry> listing(std::string const& dir);
    std::filesystem::path locate(std::string const& path);
    void store_new_file(std::filesystem::path const& local, std::string bytes, bool damage);

    std::filesystem::path root_;
    std::uint64_t calls_ = 0;
    std::uint64_t downloaded_bytes_ = 0;
    std::map<std::uint64_t, int> failing_;
    std::map<std::uint64_t, int> damaged_;
    std::multimap<std::uint64_t, std::function<void()>> actions_;
    std::uint64_t unplug_at_ = 0;
    bool unplugged_ = false;
};

} // namespace vorn::device
