// Checks inside a case. CASERUN_CHECK... end the case at once when they fail; CASERUN_EXPECT...
// record the failure with its place and let the case go on, and the case fails at its end with
// every recorded message in order. A failing comparison shows both expressions and both values.
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <ranges>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "caserun/expectations.hpp"
#include "caserun/failure.hpp"
#include "caserun/value_text.hpp"

namespace caserun::check_detail {

using value_text_detail::plain_integer;

// Integers compare by value, whatever their signs; everything else with its own operators.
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

struct Equal {
    static constexpr std::string_view op = "==";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return equal(a, b); }
};
struct NotEqual {
    static constexpr std::string_view op = "!=";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return !equal(a, b); }
};
struct Less {
    static constexpr std::string_view op = "<";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return less(a, b); }
};
struct LessEqual {
    static constexpr std::string_view op = "<=";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return !less(b, a); }
};
struct Greater {
    static constexpr std::string_view op = ">";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return less(b, a); }
};
struct GreaterEqual {
    static constexpr std::string_view op = ">=";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return !less(a, b); }
};

// The macro's arguments as written, cut into `count` expressions at the commas between them
// (not those inside brackets, braces, parentheses, literals or template arguments).
std::vector<std::string> split_arguments(std::string_view text, std::size_t count);

// Ends the case through fail() (a CHECK), or records the failure and returns (an EXPECT).
void failed(bool fatal, std::string message, std::source_location where);

// The two sides of a failed comparison as shown, and, for long values that differ, where.
struct Shown {
    std::string left;
    std::string right;
    std::optional<std::size_t> first_difference;
};

// Long texts (over kLongText bytes) show a window around their first difference, and their size.
inline constexpr std::size_t kLongText = 80;
// Long ranges (over kShownElements elements) show kWindowElements elements on each side of their
// first difference.
inline constexpr std::size_t kWindowElements = 8;

Shown shown_texts(std::string_view left, std::string_view right);

// "check `<left> <op> <right>` failed\n   left: ...\n  right: ...", then
// "\n  first difference at index N" when the values are long.
std::string comparison_message(std::string_view arguments, std::string_view op, const Shown& shown);
// "check `<value> == <expected> within <tolerance>` failed\n   left: ...\n  right: ...\n   diff: ... (tolerance: ...)".
std::string near_message(std::string_view arguments, const std::string& left, const std::string& right,
                         const std::string& difference, const std::string& tolerance);
// "check `<expression>` throws `<type>` failed\n  threw: nothing" (or the type and what() of what
// was thrown instead).
std::string throws_message(std::string_view expression, std::string_view type, const std::string& thrown);
// The exception being handled as a throws check shows it: "std::out_of_range, what(): \"...\"".
std::string current_exception_text();

template <class T>
concept walked_range = std::ranges::forward_range<const T> && !value_text_detail::text_like<T> &&
                       !std::same_as<T, std::filesystem::path> && !has_value_text_hook<T> &&
                       !value_text_detail::user_function_hook<T> &&
                       !requires { typename T::hasher; };  // unordered: no first difference by position

template <class A, class B>
concept elements_compare = requires(const std::ranges::range_value_t<const A>& a,
                                    const std::ranges::range_value_t<const B>& b) {
    { equal(a, b) } -> std::convertible_to<bool>;
};

// Two long ranges: a window of kWindowElements elements on each side of the first difference.
template <class A, class B>
Shown shown_ranges(const A& left, const B& right) {
    const auto left_size = static_cast<std::size_t>(std::ranges::distance(left));
    const auto right_size = static_cast<std::size_t>(std::ranges::distance(right));
    if (left_size <= kShownElements && right_size <= kShownElements) return {show(left), show(right), std::nullopt};
    std::size_t at = 0;
    auto l = std::ranges::begin(left);
    auto r = std::ranges::begin(right);
    for (; at < left_size && at < right_size; ++at, ++l, ++r)
        if (!equal(*l, *r)) break;
    // Equal ranges (a failed !=, <, >) show their start, as any range does.
    if (at == left_size && at == right_size) return {show(left), show(right), std::nullopt};
    const std::size_t first = at > kWindowElements ? at - kWindowElements : 0;
    const auto window = [&](const auto& range, std::size_t size) {
        std::string shown[2 * kWindowElements];
        std::size_t count = 0;
        std::size_t index = 0;
        for (const auto& element : range) {
            if (index >= first && count < 2 * kWindowElements)
                shown[count++] = value_text_detail::element_text<std::remove_cvref_t<decltype(range)>>(element);
            if (++index >= first + 2 * kWindowElements) break;
        }
        using R = std::remove_cvref_t<decltype(range)>;
        return value_text_detail::elements_text(value_text_detail::opening<R>(), value_text_detail::closing<R>(), first,
                                                shown, count, size - first - count);
    };
    return {window(left, left_size), window(right, right_size), at};
}

template <class A, class B>
Shown shown_pair(const A& left, const B& right) {
    namespace d = value_text_detail;
    if constexpr (d::char_text_like<A> && d::char_text_like<B> && !has_value_text_hook<A> &&
                  !has_value_text_hook<B>) {
        const auto l = d::char_text(left);
        const auto r = d::char_text(right);
        if (l && r) return shown_texts(*l, *r);
    } else if constexpr (walked_range<A> && walked_range<B> && elements_compare<A, B>) {
        return shown_ranges(left, right);
    }
    return {show(left), show(right), std::nullopt};
}

template <class Op, class... Values>
void compare(bool fatal, std::string_view arguments, std::source_location where, const Values&... values) {
    static_assert(sizeof...(Values) == 2, "a comparison check takes two values");
    const auto& [left, right] = std::tie(values...);
    if (Op::holds(left, right)) return;
    failed(fatal, comparison_message(arguments, Op::op, shown_pair(left, right)), where);
}

// Not named `near`: <windows.h> defines near (and far) as macros.
template <class... Values>
void near_equal(bool fatal, std::string_view arguments, std::source_location where, const Values&... values) {
    static_assert(sizeof...(Values) == 3, "CASERUN_CHECK_NEAR takes a value, the expected value and a tolerance");
    const auto& [value, expected, tolerance] = std::tie(values...);
    using A = std::remove_cvref_t<decltype(value)>;
    using B = std::remove_cvref_t<decltype(expected)>;
    using T = std::remove_cvref_t<decltype(tolerance)>;
    static_assert(std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<T>,
                  "CASERUN_CHECK_NEAR compares numbers");
    using F = std::common_type_t<A, B, T, float>;
    const F difference = std::fabs(static_cast<F>(value) - static_cast<F>(expected));
    // Equal values pass even where their difference is no number (two infinities of one sign).
    if (static_cast<F>(value) == static_cast<F>(expected) || difference <= static_cast<F>(tolerance)) return;
    failed(fatal, near_message(arguments, show(value), show(expected), show(difference), show(tolerance)), where);
}

}  // namespace caserun::check_detail

// Fails the case, at this place, when `condition` is false: "check `<condition>` failed".
#define CASERUN_CHECK(...) CASERUN_CONDITION_(true, __VA_ARGS__)
#define CASERUN_EXPECT(...) CASERUN_CONDITION_(false, __VA_ARGS__)

// Comparisons: each side is evaluated once; integers of different signs compare by value. The
// values may be written with braces (`std::vector{1, 2, 3}`): the macros take the commas in them.
#define CASERUN_CHECK_EQ(...) CASERUN_COMPARE_(true, Equal, __VA_ARGS__)
#define CASERUN_CHECK_NE(...) CASERUN_COMPARE_(true, NotEqual, __VA_ARGS__)
#define CASERUN_CHECK_LT(...) CASERUN_COMPARE_(true, Less, __VA_ARGS__)
#define CASERUN_CHECK_LE(...) CASERUN_COMPARE_(true, LessEqual, __VA_ARGS__)
#define CASERUN_CHECK_GT(...) CASERUN_COMPARE_(true, Greater, __VA_ARGS__)
#define CASERUN_CHECK_GE(...) CASERUN_COMPARE_(true, GreaterEqual, __VA_ARGS__)
#define CASERUN_EXPECT_EQ(...) CASERUN_COMPARE_(false, Equal, __VA_ARGS__)
#define CASERUN_EXPECT_NE(...) CASERUN_COMPARE_(false, NotEqual, __VA_ARGS__)
#define CASERUN_EXPECT_LT(...) CASERUN_COMPARE_(false, Less, __VA_ARGS__)
#define CASERUN_EXPECT_LE(...) CASERUN_COMPARE_(false, LessEqual, __VA_ARGS__)
#define CASERUN_EXPECT_GT(...) CASERUN_COMPARE_(false, Greater, __VA_ARGS__)
#define CASERUN_EXPECT_GE(...) CASERUN_COMPARE_(false, GreaterEqual, __VA_ARGS__)

// CASERUN_CHECK_NEAR(value, expected, tolerance): the two numbers differ by at most the tolerance.
#define CASERUN_CHECK_NEAR(...) CASERUN_NEAR_(true, __VA_ARGS__)
#define CASERUN_EXPECT_NEAR(...) CASERUN_NEAR_(false, __VA_ARGS__)

// CASERUN_CHECK_THROWS(expression, Type): evaluating the expression throws a Type (or a type
// derived from it). A fatal check failing inside the expression ends the case as it would anywhere.
#define CASERUN_CHECK_THROWS(expression, ...) CASERUN_THROWS_(true, expression, __VA_ARGS__)
#define CASERUN_EXPECT_THROWS(expression, ...) CASERUN_THROWS_(false, expression, __VA_ARGS__)

#define CASERUN_CONDITION_(fatal, ...)                                                               \
    do {                                                                                             \
        if (!static_cast<bool>(__VA_ARGS__))                                                         \
            ::caserun::check_detail::failed(fatal, "check `" #__VA_ARGS__ "` failed",                \
                                            std::source_location::current());                        \
    } while (false)

#define CASERUN_COMPARE_(fatal, op, ...)                                                             \
    ::caserun::check_detail::compare<::caserun::check_detail::op>(fatal, #__VA_ARGS__,               \
                                                                   std::source_location::current(), \
                                                                   __VA_ARGS__)

#define CASERUN_NEAR_(fatal, ...)                                                                    \
    ::caserun::check_detail::near_equal(fatal, #__VA_ARGS__, std::source_location::current(), __VA_ARGS__)

#define CASERUN_THROWS_(fatal, expression, ...)                                                      \
    do {                                                                                             \
        std::string caserun_thrown_ = "nothing";                                                     \
        try {                                                                                        \
            static_cast<void>(expression);                                                           \
        } catch (const __VA_ARGS__&) {                                                               \
            caserun_thrown_.clear();                                                                 \
        } catch (const ::caserun::CaseFailure&) {                                                    \
            throw;                                                                                   \
        } catch (...) {                                                                              \
            caserun_thrown_ = ::caserun::check_detail::current_exception_text();                     \
        }                                                                                            \
        if (!caserun_thrown_.empty())                                                                \
            ::caserun::check_detail::failed(                                                         \
                fatal, ::caserun::check_detail::throws_message(#expression, #__VA_ARGS__, caserun_thrown_), \
                std::source_location::current());                                                    \
    } while (false)
