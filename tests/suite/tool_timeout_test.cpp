// The tool deadline setting: a positive whole number of seconds, anything else named in one message.
#include "suite/tool_timeout.hpp"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

TEST(ParseToolTimeout, BoundsAndRejections) {
    struct Row {
        std::optional<std::string> value;
        std::optional<seconds> limit;
        bool rejected;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, false},
        {"", std::nullopt, false},
        {"1", seconds(1), false},
        {"0030", seconds(30), false},
        // Beyond what the clock holds: as good as no bound, never a rejection.
        {"9223372036854775808", seconds::max(), false},
        {"99999999999999999999", seconds::max(), false},
        {"0", std::nullopt, true},
        {"-1", std::nullopt, true},
        {"1.5", std::nullopt, true},
        {"ten", std::nullopt, true},
        {" 5", std::nullopt, true},
    };
    for (const Row& row : rows) {
        const auto parsed = suite::parse_tool_timeout(row.value);
        const std::string shown = row.value.value_or("<unset>");
        EXPECT_EQ(parsed.limit, row.limit) << shown;
        EXPECT_EQ(parsed.problem.has_value(), row.rejected) << shown;
    }
}

TEST(ParseToolTimeout, RejectionNamesTheVariableAndQuotesTheValue) {
    EXPECT_EQ(suite::parse_tool_timeout("a\"b").problem,
              "CASERUN_TOOL_TIMEOUT must be a positive whole number of seconds, not \"a\\\"b\"");
    EXPECT_EQ(suite::parse_tool_timeout(std::string("\xFF")).problem,
              "CASERUN_TOOL_TIMEOUT must be a positive whole number of seconds, not \"\xEF\xBF\xBD\"");
}

}  // namespace
