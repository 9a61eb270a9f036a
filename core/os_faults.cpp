#include "core/os.hpp"

#include <atomic>
#include <mutex>

namespace vorn::os::faults {
namespace {

std::mutex plan_mutex;
std::uint64_t counter = 0;
std::uint64_t fail_call = 0; // 0: none
std::error_code fail_error;
std::uint64_t cut_call = 0; // 0: none
bool cut = false;

} // namespace

void fail_at(std::uint64_t n, std::error_code error) {
    std::lock_guard lock(plan_mutex);
    fail_call = counter + n;
    fail_error = error;
}

void cut_power_at(std::uint64_t n) {
    std::lock_guard lock(plan_mutex);
    cut_call = counter + n;
}

void reset() {
    std::lock_guard lock(plan_mutex);
    counter = 0;
    fail_call = 0;
    fail_error = {};
    cut_call = 0;
    cut = false;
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
    std::lock_guard lock(plan_mutex);
    ++counter;
    if (cut || (cut_call != 0 && counter >= cut_call)) {
        cut = true;
        throw PowerCut{};
    }
    if (fail_call != 0 && counter == fail_call) {
        return fail_error;
    }
    return {};
}

} // namespace vorn::os::faults

namespace vorn::os {

File& File::operator=(File&& other) noexcept {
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
