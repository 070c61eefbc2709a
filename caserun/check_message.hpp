// The failure messages of the checks: how a failed check shows its expressions and values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caserun::check_detail {

// The macro's arguments as written, cut into `count` expressions at the commas between them
// (not those inside brackets, braces, parentheses, literals or template arguments).
std::vector<std::string> split_arguments(std::string_view text, std::size_t count);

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
// Bytes on each side of the first difference that a long text shows.
inline constexpr std::size_t kWindowBytes = 32;
// `text` from `start` to `end` at most, widened to whole UTF-8 characters where the ends cut one
// (by three bytes at most), between quotes with "..." where the text goes on, then its size:
// ..."abc"... (1501 bytes).
std::string text_window(std::string_view text, std::size_t start, std::size_t end);

// "check `<left> <op> <right>` failed\n   left: ...\n  right: ...", then
// "\n  first difference at index N" when the values are long.
std::string comparison_message(std::string_view arguments, std::string_view op, const Shown& shown);
// Two texts of several lines that differ: "check `<left> == <right>` failed\n" and their unified
// diff (line_diff.hpp), `-` lines the left's, `+` lines the right's.
std::string lines_message(std::string_view arguments, std::string_view left, std::string_view right);
// "check `<value> == <expected> within <tolerance>` failed\n   left: ...\n  right: ...\n   diff: ... (tolerance: ...)".
std::string near_message(std::string_view arguments, const std::string& left, const std::string& right,
                         const std::string& difference, const std::string& tolerance);
// "check `<expression>` throws `<type>` failed\n  threw: nothing" (or the type and what() of what
// was thrown instead).
std::string throws_message(std::string_view expression, std::string_view type, const std::string& thrown);
// The exception being handled as a throws check shows it: "std::out_of_range, what(): \"...\"".
std::string current_exception_text();

// A throws check, given what the expression threw as current_exception_text() shows it, "nothing"
// when it threw nothing, or an empty text when it threw what was asked for.
std::optional<std::string> throws_verdict(std::string_view expression, std::string_view type, std::string thrown);

}  // namespace caserun::check_detail
