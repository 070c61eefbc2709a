// Checks inside a case: CASERUN_CHECK, and comparisons that show both values when they fail.
#pragma once

#include <concepts>
#include <cstddef>
#include <ostream>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "caserun/failure.hpp"

namespace caserun::check_detail {

// Texts in double quotes with the escapes of every failure message.
std::string quoted(std::string_view text);
std::string quoted_char(char c);

// Integers other than bool and the character types: compared by value, whatever their signs.
template <class T>
concept plain_integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                        !std::same_as<T, char32_t>;

template <class T>
concept streamable = requires(std::ostream& out, const T& value) { out << value; };

// The text form of a checked value.
template <class T>
std::string show(const T& value) {
    if constexpr (std::same_as<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::same_as<T, char>) {
        return quoted_char(value);
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return "nullptr";
    } else if constexpr (std::is_pointer_v<T> && std::same_as<std::remove_cv_t<std::remove_pointer_t<T>>, char>) {
        return value ? quoted(value) : std::string("nullptr");
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return quoted(std::string_view(value));
    } else if constexpr (std::is_enum_v<T>) {
        return show(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (plain_integer<T>) {
        return std::to_string(value);
    } else if constexpr (streamable<T>) {
        std::ostringstream out;
        if constexpr (std::is_floating_point_v<T>) out.precision(17);
        out << value;
        return out.str();
    } else {
        return "<a value with no text form>";
    }
}

template <class A, class B>
bool equal(const A& a, const B& b) {
    if constexpr (plain_integer<A> && plain_integer<B>) {
        return std::cmp_equal(a, b);
    } else {
        return a == b;
    }
}
template <class A, class B>
bool less(const A& a, const B& b) {
    if constexpr (plain_integer<A> && plain_integer<B>) {
        return std::cmp_less(a, b);
    } else {
        return a < b;
    }
}
template <class A, class B>
bool not_equal(const A& a, const B& b) { return !equal(a, b); }
template <class A, class B>
bool less_equal(const A& a, const B& b) { return !less(b, a); }
template <class A, class B>
bool greater(const A& a, const B& b) { return less(b, a); }
template <class A, class B>
bool greater_equal(const A& a, const B& b) { return !less(a, b); }

// Ends the case with "check `<condition>` failed".
[[noreturn]] void fail_check(std::string_view condition, std::source_location where);
// Ends the case with "check `<left> <op> <right>` failed", then the two values on lines of their
// own ("   left: ..." and "  right: ...").
[[noreturn]] void fail_comparison(std::string_view left, std::string_view op, std::string_view right,
                                  const std::string& left_value, const std::string& right_value,
                                  std::source_location where);

}  // namespace caserun::check_detail

// Fails the case, at this place, when `condition` is false.
#define CASERUN_CHECK(condition)                                                                      \
    do {                                                                                              \
        if (!static_cast<bool>(condition))                                                            \
            ::caserun::check_detail::fail_check(#condition, std::source_location::current());          \
    } while (false)

// The comparisons evaluate each side once; integers of different signs compare by value.
#define CASERUN_CHECK_EQ(left, right) CASERUN_CHECK_COMPARE_(equal, ==, left, right)
#define CASERUN_CHECK_NE(left, right) CASERUN_CHECK_COMPARE_(not_equal, !=, left, right)
#define CASERUN_CHECK_LT(left, right) CASERUN_CHECK_COMPARE_(less, <, left, right)
#define CASERUN_CHECK_LE(left, right) CASERUN_CHECK_COMPARE_(less_equal, <=, left, right)
#define CASERUN_CHECK_GT(left, right) CASERUN_CHECK_COMPARE_(greater, >, left, right)
#define CASERUN_CHECK_GE(left, right) CASERUN_CHECK_COMPARE_(greater_equal, >=, left, right)

#define CASERUN_CHECK_COMPARE_(test, op, left, right)                                                  \
    do {                                                                                               \
        const auto& caserun_left_ = (left);                                                            \
        const auto& caserun_right_ = (right);                                                          \
        if (!::caserun::check_detail::test(caserun_left_, caserun_right_))                              \
            ::caserun::check_detail::fail_comparison(#left, #op, #right,                                \
                                                    ::caserun::check_detail::show(caserun_left_),       \
                                                    ::caserun::check_detail::show(caserun_right_),      \
                                                    std::source_location::current());                  \
    } while (false)
