#pragma once

#include <atomic>
#include <stdexcept>
#include <string>

namespace vorn {

// The one exception type of the core: `what()` is the user-facing (Chinese, UTF-8) message,
// `code` an upper-case ASCII word that callers test to react to one particular failure.
class Error : public std::runtime_error {
public:
    Error(std::string code_word, std::string const& message)
        : std::runtime_error(message), code(std::move(code_word)) {}

    std::string code;
};

// Throws "CANCELLED" when `cancel` is set; a null flag means the operation cannot be cancelled.
void check_cancelled(std::atomic<bool> const* cancel);

} // namespace vorn
