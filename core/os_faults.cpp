/*
 * Keeps one process-wide plan of injected failures, a power cut and actions, keyed by the running
 * number of mutating calls. Tests fill the plan, and each mutation passes through
 * `before_mutation`, which advances the count and looks its number up. Slow and interrupted calls
 * are separate atomic settings. The handle ownership shared by the platform implementations
 * follows at the end.
 */
#include "core/os.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace vorn::os::faults {
namespace {

std::mutex plan_mutex;
std::uint64_t counter = 0;
std::map<std::uint64_t, std::error_code> failures; // by call number
std::uint64_t cut_call = 0;                        // 0: none
bool cut = false;
std::map<std::uint64_t, std::function<void()>> actions; // by call number
// Read by every write and flush, so without the lock.
std::atomic<std::size_t> write_bytes_limit = 0; // 0: none
std::atomic<bool> interrupting = false;
std::atomic<bool> interrupt_next = true; // alternating, so that each call is interrupted once

} // namespace

void fail_at(std::uint64_t n, std::error_code error) {
    std::lock_guard lock(plan_mutex);
    // Stored as an absolute call number: after 3 mutations, `n` = 2 plans call 5. A second failure
    // for the same call replaces the first.
    failures[counter + n] = error;
}

void cut_power_at(std::uint64_t n) {
    std::lock_guard lock(plan_mutex);
    cut_call = counter + n;
}

void act_before(std::uint64_t n, std::function<void()> action) {
    std::lock_guard lock(plan_mutex);
    actions[counter + n] = std::move(action);
}

void slow_calls(std::size_t most_bytes, bool interrupted) {
    write_bytes_limit = most_bytes;
    interrupting = interrupted;
    interrupt_next = true;
}

std::size_t write_limit(std::size_t wanted) {
    std::size_t const most = write_bytes_limit;
    // With a limit of 4, a 10-byte `write_all` goes out as 4, 4 and 2 bytes.
    return most == 0 ? wanted : std::min(wanted, most);
}

bool interrupt_call() {
    if (!interrupting) {
        return false;
    }
    // The call retried after an interruption goes through; the next one is interrupted again.
    bool const now = interrupt_next.load();
    interrupt_next.store(!now);
    return now;
}

void reset() {
    slow_calls(0, false);
    std::lock_guard lock(plan_mutex);
    counter = 0;
    failures.clear();
    cut_call = 0;
    cut = false;
    actions.clear();
}

std::uint64_t mutations() {
    std::lock_guard lock(plan_mutex);
    return counter;
}

bool power_is_cut() {
    std::lock_guard lock(plan_mutex);
    return cut;
}

std::error_code before_mutation() {
    std::unique_lock lock(plan_mutex);
    ++counter;
    // Tested before actions and failures, so neither happens at or after the cut, though refused
    // calls still count.
    if (cut || (cut_call != 0 && counter >= cut_call)) {
        cut = true;
        throw PowerCut{};
    }
    std::uint64_t const call = counter;
    if (auto planned = actions.find(call); planned != actions.end()) {
        std::function<void()> action = std::move(planned->second);
        actions.erase(planned);
        // The mutex is not recursive, so an action that plans further faults would deadlock if it
        // were still held.
        lock.unlock();
        action();
        lock.lock();
    }
    if (auto planned = failures.find(call); planned != failures.end()) {
        return planned->second;
    }
    return {};
}

} // namespace vorn::os::faults

namespace vorn::os {

File& File::operator=(File&& other) noexcept {
    // Without this test, self-assignment would close the handle and lose it.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = invalid;
    }
    return *this;
}

void File::adopt(std::intptr_t handle) noexcept {
    close();
    handle_ = handle;
}

} // namespace vorn::os
