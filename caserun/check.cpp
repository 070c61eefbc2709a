// The failure messages of the checks.
#include "caserun/check.hpp"

#include "caserun/platform/text/debug_text.hpp"

namespace caserun::check_detail {

std::string quoted(std::string_view text) { return platform::debug_quote(text); }

std::string quoted_char(char c) {
    // The same escapes as texts, between single quotes.
    std::string text = platform::debug_quote(std::string_view(&c, 1));
    if (text == "\"'\"") return "'\\''";
    if (text == "\"\\\"\"") return "'\"'";
    text.front() = '\'';
    text.back() = '\'';
    return text;
}

void fail_check(std::string_view condition, std::source_location where) {
    fail("check `" + std::string(condition) + "` failed", where);
}

void fail_comparison(std::string_view left, std::string_view op, std::string_view right, const std::string& left_value,
                     const std::string& right_value, std::source_location where) {
    std::string message = "check `";
    message += left;
    message += ' ';
    message += op;
    message += ' ';
    message += right;
    message += "` failed\n   left: ";
    message += left_value;
    message += "\n  right: ";
    message += right_value;
    fail(std::move(message), where);
}

}  // namespace caserun::check_detail
