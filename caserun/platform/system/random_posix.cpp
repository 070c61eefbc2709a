// The secure random source on Linux: getrandom.
#include "caserun/platform/system/random.hpp"

#include <cerrno>

#include <sys/random.h>

namespace caserun::platform {

// Asks getrandom for the bytes still missing until none are left, as one call may deliver fewer
// than requested; an empty buffer succeeds without a call.
Result<void> fill_secure_random(std::span<std::byte> buffer) {
    while (!buffer.empty()) {
        const ssize_t n = ::getrandom(buffer.data(), buffer.size(), 0);
        if (n < 0) {
            // A signal came before any byte was delivered, so the same range is asked for again.
            if (errno == EINTR) continue;
            return IoError::last_os_error();
        }
        buffer = buffer.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace caserun::platform
