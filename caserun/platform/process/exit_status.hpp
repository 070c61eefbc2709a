// How a child process ended, and its debug rendering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace caserun::platform {

// How a child ended. On POSIX a child killed by a signal carries the signal number and is never
// success; on Windows the code is the 32-bit exit code as the system reports it.
struct ExitStatus {
    std::uint32_t code = 0;
    std::optional<int> signal;

    // True exactly when the child exited with code 0.
    bool success() const { return !signal && code == 0; }
    // The child did not exit on its own account: it was killed by a signal (POSIX), or its code
    // lies in the range of exception codes, 0xC0000000 and above (Windows: an access violation,
    // a stack overflow, a failed assertion of the runtime).
    bool abnormal() const { return signal.has_value() || code >= 0xC0000000u; }
};

// "ExitStatus(ExitStatus(1))", "ExitStatus(ExitStatus(3221225477))",
// "ExitStatus(ExitStatus(signal: 9))".
std::string debug_string(const ExitStatus& status);

}  // namespace caserun::platform
