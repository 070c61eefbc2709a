// Reading CASERUN_TOOL_TIMEOUT.
#include "suite/tool_timeout.hpp"

#include "platform/text/debug_text.hpp"
#include "platform/system/environment.hpp"
#include "platform/text/text.hpp"
#include "runner/decimal.hpp"

namespace suite {

ToolTimeout parse_tool_timeout(const std::optional<std::string>& value) {
    // Empty, as with the runner's other settings, is the same as unset.
    if (!value || value->empty()) return {};
    const runner::ParsedDecimal parsed = runner::parse_decimal(*value);
    // Seconds beyond what a duration holds are as good as no bound; the deadline is capped later.
    const std::uint64_t most = static_cast<std::uint64_t>(std::chrono::seconds::max().count());
    if (parsed.value && *parsed.value > 0) return {std::chrono::seconds(std::min(*parsed.value, most)), {}};
    if (parsed.problem == runner::DecimalProblem::TooLarge) {
        return {std::chrono::seconds::max(), {}};
    }
    return {{}, std::string(kToolTimeoutVariable) + " must be a positive whole number of seconds, not " +
                    platform::debug_quote(platform::to_text_lossy(std::string_view(*value)))};
}

const ToolTimeout& tool_timeout() {
    static const ToolTimeout read = parse_tool_timeout(platform::get_env(kToolTimeoutVariable));
    return read;
}

}  // namespace suite
