// Decimal integers as the command line and the settings write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace caserun {

// Why a text is no unsigned 64-bit decimal.
enum class DecimalProblem { None, Empty, InvalidDigit, TooLarge };

// A parsed unsigned 64-bit decimal, or the problem that keeps it from being one.
struct ParsedDecimal {
    std::optional<std::uint64_t> value;
    DecimalProblem problem = DecimalProblem::None;

    // The problem in the words of the messages that quote it: "cannot parse integer from empty
    // string", "invalid digit found in string" or "number too large to fit in target type"; empty
    // for None.
    std::string_view reason() const;
};

// Digits only, after an optional leading "+"; no blanks, no "-".
ParsedDecimal parse_decimal(std::string_view text);

}  // namespace caserun
