// How many cases a run keeps going at once.
#include "runner/worker_count.hpp"

#include <limits>
#include <string>

#include "runner/decimal.hpp"
#include "runner/failure.hpp"

namespace runner {

// Takes the first source that gives a count: the option, used as it stands with no range check
// here, then the setting, then the processor count.
std::size_t worker_count(const TestOptions& options, const SettingReader& settings, std::size_t processors) {
    if (options.test_threads) return *options.test_threads;
    if (const auto setting = settings(kTestThreadsVar)) {
        const ParsedDecimal parsed = parse_decimal(*setting);
        // A setting of `0` is refused, not treated as unset; the upper bound keeps the cast below
        // from truncating.
        if (!parsed.value || *parsed.value == 0 || *parsed.value > std::numeric_limits<std::size_t>::max())
            fail(std::string(kTestThreadsVar) + " is `" + *setting + "`, should be a positive integer.");
        return static_cast<std::size_t>(*parsed.value);
    }
    // A processor count of 0 becomes 1, so this fallback never yields zero.
    return processors == 0 ? 1 : processors;
}

}  // namespace runner
