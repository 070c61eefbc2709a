// Decimal integers as the command line and the settings write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

// A parsed unsigned 64-bit decimal, or the reason it is not one.
struct ParsedDecimal {
    std::optional<std::uint64_t> value;
    // Set when value is absent: "cannot parse integer from empty string", "invalid digit found
    // in string" or "number too large to fit in target type".
    std::string_view reason;
};

// Digits only, after an optional leading "+"; no blanks, no "-".
ParsedDecimal parse_decimal(std::string_view text);

}  // namespace runner
