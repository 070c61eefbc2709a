// The opt-in bound on one tool run: CASERUN_TOOL_TIMEOUT, a positive whole number of seconds.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace suite {

inline constexpr std::string_view kToolTimeoutVariable = "CASERUN_TOOL_TIMEOUT";

// The bound a setting's value gives (none when unset or empty; a number of seconds too large for
// the clock is as good as none), or the message that rejects the value: 0, a sign, anything but
// digits.
struct ToolTimeout {
    std::optional<std::chrono::seconds> limit;
    std::optional<std::string> problem;
};
ToolTimeout parse_tool_timeout(const std::optional<std::string>& value);

// The setting as the environment held it at the first call (main makes it before any case runs):
// read once, the same for every run.
const ToolTimeout& tool_timeout();

}  // namespace suite
