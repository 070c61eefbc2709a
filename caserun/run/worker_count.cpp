// How many cases a run keeps going at once.
#include "caserun/run/worker_count.hpp"

#include <limits>
#include <string>

#include "caserun/decimal.hpp"

namespace caserun {

SettingValue<std::size_t> parse_worker_count_setting(std::string_view text) {
    const ParsedDecimal parsed = parse_decimal(text);
    if (!parsed.value || *parsed.value == 0 || *parsed.value > std::numeric_limits<std::size_t>::max())
        return SettingError{std::string(kTestThreadsVar) + " is `" + std::string(text) + "`, should be a positive integer."};
    return static_cast<std::size_t>(*parsed.value);
}

std::size_t worker_count(const TestOptions& options, const SettingReader& settings, std::size_t processors) {
    if (options.test_threads) return *options.test_threads;
    if (const auto setting = text_setting(settings, kTestThreadsVar)) return value_or_fail(parse_worker_count_setting(*setting));
    return processors == 0 ? 1 : processors;
}

}  // namespace caserun
