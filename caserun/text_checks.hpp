// Checks on a text that show the text they searched:
//
//   CASERUN_CHECK_CONTAINS(text, part)        the text holds `part`
//   CASERUN_CHECK_STARTS_WITH(text, prefix)   the text begins with `prefix`
//   CASERUN_CHECK_ENDS_WITH(text, suffix)     the text ends with `suffix`
//   CASERUN_CHECK_MATCHES(text, pattern)      the ECMAScript regular expression `pattern` matches
//                                             somewhere in the text (std::regex_search); write
//                                             ^ and $ to match the whole text
//
// and CASERUN_EXPECT_CONTAINS ... _MATCHES, which let the case go on. The texts are of char
// (std::string, std::string_view, literals, char pointers; a null pointer holds nothing). A
// failure shows both, quoted and escaped as the comparisons show texts; a text longer than
// kLongText bytes shows 64 of them, its start (its end for ENDS_WITH, the window around the first
// difference for STARTS_WITH), and its size:
//
//   check `err contains "no such column"` failed
//      text: "Error: no such table: t\n"
//      part: "no such column"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "caserun/check_note.hpp"
#include "caserun/value_text.hpp"

namespace caserun::check_detail {

enum class TextCheck { contains, starts_with, ends_with, matches };

// The failure message of a text check, or nothing when it holds. `arguments` are the macro's, as
// written; a null text (or part) fails.
std::optional<std::string> text_verdict(TextCheck check, std::string_view arguments,
                                        std::optional<std::string_view> text, std::optional<std::string_view> part);

template <class... Texts>
std::optional<std::string> text_check(TextCheck check, std::string_view arguments, const Texts&... texts) {
    static_assert(sizeof...(Texts) == 2,
                  "a text check takes the text and what to look for in it: CASERUN_CHECK_CONTAINS(text, part)");
    if constexpr (sizeof...(Texts) == 2) {
        static_assert((value_text_detail::char_text_like<Texts> && ...),
                      "the text checks take texts of char (std::string, std::string_view, a literal, a char "
                      "pointer); CASERUN_CHECK_MATCHES takes its pattern as such a text");
        if constexpr ((value_text_detail::char_text_like<Texts> && ...))
            return text_verdict(check, arguments, value_text_detail::char_text(texts)...);
    }
    return std::nullopt;
}

}  // namespace caserun::check_detail

#define CASERUN_CHECK_CONTAINS(...) CASERUN_TEXT_CHECK_(true, contains, __VA_ARGS__)
#define CASERUN_CHECK_STARTS_WITH(...) CASERUN_TEXT_CHECK_(true, starts_with, __VA_ARGS__)
#define CASERUN_CHECK_ENDS_WITH(...) CASERUN_TEXT_CHECK_(true, ends_with, __VA_ARGS__)
#define CASERUN_CHECK_MATCHES(...) CASERUN_TEXT_CHECK_(true, matches, __VA_ARGS__)
#define CASERUN_EXPECT_CONTAINS(...) CASERUN_TEXT_CHECK_(false, contains, __VA_ARGS__)
#define CASERUN_EXPECT_STARTS_WITH(...) CASERUN_TEXT_CHECK_(false, starts_with, __VA_ARGS__)
#define CASERUN_EXPECT_ENDS_WITH(...) CASERUN_TEXT_CHECK_(false, ends_with, __VA_ARGS__)
#define CASERUN_EXPECT_MATCHES(...) CASERUN_TEXT_CHECK_(false, matches, __VA_ARGS__)

#define CASERUN_TEXT_CHECK_(fatal, check, ...)                                                       \
    CASERUN_VERDICT_(fatal, ::caserun::check_detail::text_check(::caserun::check_detail::TextCheck::check, \
                                                                #__VA_ARGS__, __VA_ARGS__))
