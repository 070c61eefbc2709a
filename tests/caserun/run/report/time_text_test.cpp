// Time texts: fixed-point seconds rounded from the exact double, and the shortest decimal.
#include <gtest/gtest.h>

#include "caserun/run/report/time_text.hpp"

namespace {

using namespace std::chrono_literals;

TEST(TimeText, FixedSecondsRoundsTheExactBinaryValueHalfToEven) {
    const struct {
        std::chrono::nanoseconds duration;
        int digits;
        const char* text;
    } cases[] = {
        {52ms, 3, "0.052s"},
        {1230ms, 2, "1.23s"},
        {0ns, 2, "0.00s"},
        {2410ms, 2, "2.41s"},
        {62500us, 2, "0.06s"},         // 0.0625 is exact: the tie goes to the even digit
        {125ms, 2, "0.12s"},           // 0.125 is exact: even again
        {375ms, 2, "0.38s"},           // 0.375 is exact: up to the even 8
        {2675ms, 2, "2.67s"},          // 2.675 is 2.67499999... as a double
        {500us, 3, "0.001s"},          // 0.0005 is 0.000500000000000000010... as a double
        {1500us, 3, "0.002s"},
        {1'804'999'999ns, 2, "1.80s"},
        {3600s, 3, "3600.000s"},
    };
    for (const auto& c : cases) EXPECT_EQ(caserun::fixed_seconds(c.duration, c.digits), c.text) << c.text;
}

TEST(TimeText, ShortestDecimalNeverUsesAnExponent) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {0.1, "0.1"},
        {0.0015, "0.0015"},
        {2.41, "2.41"},
        {1.804999999, "1.804999999"},
        {1e-9, "0.000000001"},
        {1.5e-7, "0.00000015"},
        {123456789.0, "123456789"},
        {1e21, "1000000000000000000000"},
        {1.25e22, "12500000000000000000000"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto& c : cases) EXPECT_EQ(caserun::shortest_decimal(c.value), c.text) << c.text;
}

TEST(TimeText, SecondsAreWholeSecondsPlusNanoseconds) {
    EXPECT_EQ(caserun::to_seconds(1s), 1.0);
    EXPECT_EQ(caserun::to_seconds(1500us), 0.0015);
    EXPECT_EQ(caserun::shortest_decimal(caserun::to_seconds(100ms)), "0.1");
    EXPECT_EQ(caserun::shortest_decimal(caserun::to_seconds(86400s + 1ns)), "86400.000000001");
}

}  // namespace
