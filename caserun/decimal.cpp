// Decimal integers as the command line and the settings write them.
#include "caserun/decimal.hpp"

#include <limits>

namespace caserun {

std::string_view ParsedDecimal::reason() const {
    switch (problem) {
        case DecimalProblem::None: return {};
        case DecimalProblem::Empty: return "cannot parse integer from empty string";
        case DecimalProblem::InvalidDigit: return "invalid digit found in string";
        case DecimalProblem::TooLarge: return "number too large to fit in target type";
    }
    return {};
}

ParsedDecimal parse_decimal(std::string_view text) {
    if (text.empty()) return {std::nullopt, DecimalProblem::Empty};
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return {std::nullopt, DecimalProblem::InvalidDigit};

    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    // Digit by digit, so that whichever comes first, a bad digit or the overflow, is reported.
    for (const char c : text) {
        if (c < '0' || c > '9') return {std::nullopt, DecimalProblem::InvalidDigit};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return {std::nullopt, DecimalProblem::TooLarge};
        value = value * 10 + digit;
    }
    return {value, DecimalProblem::None};
}

}  // namespace caserun
