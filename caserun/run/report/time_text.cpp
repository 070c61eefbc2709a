// Durations as the reports write them: fixed-point seconds and the shortest round-trip decimal.
#include "caserun/run/report/time_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace caserun {

double to_seconds(std::chrono::nanoseconds duration) {
    const auto count = duration.count();
    const auto whole = count / 1'000'000'000;
    const auto nanos = count % 1'000'000'000;
    return static_cast<double>(whole) + static_cast<double>(nanos) / 1e9;
}

std::string fixed_seconds(std::chrono::nanoseconds duration, int digits) {
    // to_chars with a fixed precision rounds the exact binary value, ties to even, unlike
    // printf implementations that may round the already-rounded shortest form.
    char buffer[64];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, to_seconds(duration),
                                    std::chars_format::fixed, digits);
    return std::string(buffer, done.ptr) + "s";
}

std::string shortest_decimal(double value) {
    char buffer[64];
    if (!std::isfinite(value)) {
        const auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, done.ptr);
    }
    if (value == 0) return "0";

    // Scientific form with the shortest round-trip digits, "-d.ddde+XX", then placed by hand so
    // that no exponent is ever written.
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(done.ptr - buffer));
    const auto e_at = text.find('e');
    std::string_view mantissa = text.substr(0, e_at);
    int exponent = 0;
    std::from_chars(text.data() + e_at + 1 + (text[e_at + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);

    std::string result;
    if (mantissa.front() == '-') {
        result += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    const int before_point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (before_point <= 0) {
        result += "0.";
        result.append(static_cast<std::size_t>(-before_point), '0');
        result += digits;
    } else if (before_point >= count) {
        result += digits;
        result.append(static_cast<std::size_t>(before_point - count), '0');
    } else {
        result += digits.substr(0, static_cast<std::size_t>(before_point));
        result += '.';
        result += digits.substr(static_cast<std::size_t>(before_point));
    }
    return result;
}

}  // namespace caserun
