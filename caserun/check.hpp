// Checks inside a case. CASERUN_CHECK... end the case at once when they fail; CASERUN_EXPECT...
// record the failure with its place and let the case go on, and the case fails at its end with
// every recorded message in order. A failing comparison shows both expressions and both values.
// Every check takes a message after it, evaluated only when the check fails:
//
//   CASERUN_CHECK_EQ(reply.code, 0) << "while reading " << path;
//
// which the failure shows after its first line: "check `reply.code == 0` failed: while reading a.json".
// The text checks are in text_checks.hpp, the golden files in golden.hpp, traces in trace.hpp.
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

#include "caserun/check_message.hpp"
#include "caserun/check_note.hpp"
#include "caserun/expectations.hpp"
#include "caserun/failure.hpp"
#include "caserun/golden.hpp"
#include "caserun/text_checks.hpp"
#include "caserun/trace.hpp"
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

// Values a comparison check can compare: integers always, anything else by its own operator.
template <class A, class B>
concept equality_comparable_values = (plain_integer<A> && plain_integer<B>) || requires(const A& a, const B& b) {
    { a == b } -> std::convertible_to<bool>;
};
template <class A, class B>
concept ordered_values = (plain_integer<A> && plain_integer<B>) || requires(const A& a, const B& b) {
    { a < b } -> std::convertible_to<bool>;
    { b < a } -> std::convertible_to<bool>;
};

struct Equal {
    static constexpr bool ordering = false;
    static constexpr std::string_view op = "==";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return equal(a, b); }
};
struct NotEqual {
    static constexpr bool ordering = false;
    static constexpr std::string_view op = "!=";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return !equal(a, b); }
};
struct Less {
    static constexpr bool ordering = true;
    static constexpr std::string_view op = "<";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return less(a, b); }
};
struct LessEqual {
    static constexpr bool ordering = true;
    static constexpr std::string_view op = "<=";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return !less(b, a); }
};
struct Greater {
    static constexpr bool ordering = true;
    static constexpr std::string_view op = ">";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return less(b, a); }
};
struct GreaterEqual {
    static constexpr bool ordering = true;
    static constexpr std::string_view op = ">=";
    template <class A, class B>
    static bool holds(const A& a, const B& b) { return !less(a, b); }
};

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
std::optional<std::string> compare(std::string_view arguments, const Values&... values) {
    static_assert(sizeof...(Values) == 2, "a comparison check takes two values: CASERUN_CHECK_EQ(value, expected)");
    if constexpr (sizeof...(Values) == 2) {
        const auto& [left, right] = std::tie(values...);
        using A = std::remove_cvref_t<decltype(left)>;
        using B = std::remove_cvref_t<decltype(right)>;
        if constexpr (Op::ordering) {
            static_assert(ordered_values<A, B>,
                          "CASERUN_CHECK_LT, _LE, _GT and _GE compare with <: these two values have no operator< "
                          "between them");
        } else {
            static_assert(equality_comparable_values<A, B>,
                          "CASERUN_CHECK_EQ and CASERUN_CHECK_NE compare with ==: these two values have no operator== "
                          "between them");
        }
        if constexpr (Op::ordering ? ordered_values<A, B> : equality_comparable_values<A, B>) {
            if (Op::holds(left, right)) return std::nullopt;
            namespace d = value_text_detail;
            if constexpr (std::same_as<Op, Equal> && d::char_text_like<A> && d::char_text_like<B> &&
                          !has_value_text_hook<A> && !has_value_text_hook<B>) {
                const auto l = d::char_text(left);
                const auto r = d::char_text(right);
                if (l && r && l->find('\n') != std::string_view::npos && r->find('\n') != std::string_view::npos)
                    return lines_message(arguments, *l, *r);
            }
            return comparison_message(arguments, Op::op, shown_pair(left, right));
        }
    }
    return std::nullopt;
}

// Not named `near`: <windows.h> defines near (and far) as macros.
template <class... Values>
std::optional<std::string> near_equal(std::string_view arguments, const Values&... values) {
    static_assert(sizeof...(Values) == 3, "CASERUN_CHECK_NEAR takes a value, the expected value and a tolerance");
    if constexpr (sizeof...(Values) == 3) {
        const auto& [value, expected, tolerance] = std::tie(values...);
        using A = std::remove_cvref_t<decltype(value)>;
        using B = std::remove_cvref_t<decltype(expected)>;
        using T = std::remove_cvref_t<decltype(tolerance)>;
        static_assert(std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<T>,
                      "CASERUN_CHECK_NEAR compares numbers");
        if constexpr (std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<T>) {
            using F = std::common_type_t<A, B, T, float>;
            const F difference = std::fabs(static_cast<F>(value) - static_cast<F>(expected));
            // Equal values pass even where their difference is no number (two infinities of one sign).
            if (static_cast<F>(value) == static_cast<F>(expected) || difference <= static_cast<F>(tolerance))
                return std::nullopt;
            return near_message(arguments, show(value), show(expected), show(difference), show(tolerance));
        }
    }
    return std::nullopt;
}

// A condition check: nothing when the condition holds, else "check `<condition>` failed".
template <class... Condition>
std::optional<std::string> condition(std::string_view text, const Condition&... condition) {
    static_assert(sizeof...(Condition) == 1,
                  "CASERUN_CHECK takes one condition; write a message after the check: CASERUN_CHECK(ok) << \"why\"");
    if constexpr (sizeof...(Condition) == 1) {
        static_assert((std::is_constructible_v<bool, const Condition&> && ...),
                      "CASERUN_CHECK takes a condition that converts to bool; to compare two values write "
                      "CASERUN_CHECK_EQ(value, expected)");
        if constexpr ((std::is_constructible_v<bool, const Condition&> && ...)) {
            if ((static_cast<bool>(condition) && ...)) return std::nullopt;
        }
    }
    return "check `" + std::string(text) + "` failed";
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
    CASERUN_VERDICT_(fatal, ::caserun::check_detail::condition(#__VA_ARGS__, __VA_ARGS__))

#define CASERUN_COMPARE_(fatal, op, ...)                                                             \
    CASERUN_VERDICT_(fatal, ::caserun::check_detail::compare<::caserun::check_detail::op>(#__VA_ARGS__, __VA_ARGS__))

#define CASERUN_NEAR_(fatal, ...)                                                                    \
    CASERUN_VERDICT_(fatal, ::caserun::check_detail::near_equal(#__VA_ARGS__, __VA_ARGS__))

// The expression is evaluated in a lambda of its own, so that the whole check stays one statement.
#define CASERUN_THROWS_(fatal, expression, ...)                                                      \
    CASERUN_VERDICT_(fatal, ::caserun::check_detail::throws_verdict(#expression, #__VA_ARGS__, [&]() -> ::std::string { \
        try {                                                                                        \
            static_cast<void>(expression);                                                           \
        } catch (const __VA_ARGS__&) {                                                               \
            return {};                                                                               \
        } catch (const ::caserun::CaseFailure&) {                                                    \
            throw;                                                                                   \
        } catch (...) {                                                                              \
            return ::caserun::check_detail::current_exception_text();                                \
        }                                                                                            \
        return "nothing";                                                                            \
    }()))
