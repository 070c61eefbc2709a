// Reading CASERUN_TOOL_TIMEOUT.
#include "suite/tool_timeout.hpp"

#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/text.hpp"
#include "caserun/decimal.hpp"

namespace suite {

ToolTimeout parse_tool_timeout(const std::optional<std::string>& value) {
    // Empty, as with the runner's other settings, is the same as unset.
    if (!value || value->empty()) return {};
    const caserun::ParsedDecimal parsed = caserun::parse_decimal(*value);
    // Seconds beyond what a duration holds are as good as no bound; the deadline is capped later.
    const std::uint64_t most = static_cast<std::uint64_t>(std::chrono::seconds::max().count());
    if (parsed.value && *parsed.value > 0) return {std::chrono::seconds(std::min(*parsed.value, most)), {}};
    if (parsed.problem == caserun::DecimalProblem::TooLarge) {
        return {std::chrono::seconds::max(), {}};
    }
    return {{}, std::string(kToolTimeoutVariable) + " must be a positive whole number of seconds, not " +
                    caserun::platform::debug_quote(caserun::platform::to_text_lossy(std::string_view(*value)))};
}

const ToolTimeout& tool_timeout() {
    static const ToolTimeout read = parse_tool_timeout(caserun::platform::get_env(kToolTimeoutVariable));
    return read;
}

}  // namespace suite
