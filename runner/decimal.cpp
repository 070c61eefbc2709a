// Decimal integers as the command line and the settings write them.
#include "runner/decimal.hpp"

#include <limits>

namespace runner {

ParsedDecimal parse_decimal(std::string_view text) {
    if (text.empty()) return {std::nullopt, "cannot parse integer from empty string"};
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return {std::nullopt, "invalid digit found in string"};

    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    // Digit by digit, so that whichever comes first, a bad digit or the overflow, is reported.
    for (const char c : text) {
        if (c < '0' || c > '9') return {std::nullopt, "invalid digit found in string"};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return {std::nullopt, "number too large to fit in target type"};
        value = value * 10 + digit;
    }
    return {value, {}};
}

}  // namespace runner
