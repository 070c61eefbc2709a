// Durations as the reports write them.
#pragma once

#include <chrono>
#include <string>

namespace caserun {

// Seconds as a double: whole seconds plus nanoseconds / 1e9.
double to_seconds(std::chrono::nanoseconds duration);

// Fixed point with `digits` digits after the point and "s": the exact value of the double
// rounded to that many digits, a tie going to the even digit ("0.052s", "1.23s").
std::string fixed_seconds(std::chrono::nanoseconds duration, int digits);

// The shortest decimal that reads back as the same double, never with an exponent, with no
// decimal point when integral ("1", "0.1", "0.0015").
std::string shortest_decimal(double value);

}  // namespace caserun
