// Decimal integers: digits after an optional "+", and the problem as a value when there is one.
#include "caserun/decimal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using caserun::DecimalProblem;

TEST(ParseDecimal, ValuesAndProblems) {
    struct Row {
        std::string text;
        std::optional<std::uint64_t> value;
        DecimalProblem problem;
    };
    const Row rows[] = {
        {"0", 0, DecimalProblem::None},
        {"+7", 7, DecimalProblem::None},
        {"007", 7, DecimalProblem::None},
        {"18446744073709551615", 18446744073709551615u, DecimalProblem::None},
        {"", std::nullopt, DecimalProblem::Empty},
        {"+", std::nullopt, DecimalProblem::InvalidDigit},
        {"-1", std::nullopt, DecimalProblem::InvalidDigit},
        {" 5", std::nullopt, DecimalProblem::InvalidDigit},
        {"1.5", std::nullopt, DecimalProblem::InvalidDigit},
        {"18446744073709551616", std::nullopt, DecimalProblem::TooLarge},
        // Whichever comes first: the overflow before a later bad digit, a bad digit before a later overflow.
        {"99999999999999999999x", std::nullopt, DecimalProblem::TooLarge},
        {"x99999999999999999999", std::nullopt, DecimalProblem::InvalidDigit},
    };
    for (const Row& row : rows) {
        const auto parsed = caserun::parse_decimal(row.text);
        EXPECT_EQ(parsed.value, row.value) << row.text;
        EXPECT_EQ(parsed.problem, row.problem) << row.text;
    }
}

TEST(ParseDecimal, ReasonsInTheWordsTheMessagesQuote) {
    EXPECT_EQ(caserun::parse_decimal("").reason(), "cannot parse integer from empty string");
    EXPECT_EQ(caserun::parse_decimal("a").reason(), "invalid digit found in string");
    EXPECT_EQ(caserun::parse_decimal("99999999999999999999").reason(), "number too large to fit in target type");
    EXPECT_EQ(caserun::parse_decimal("9").reason(), "");
}

}  // namespace
