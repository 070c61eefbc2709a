// Debug quoting of text, the one scheme every failure message uses to show a value.
#pragma once

#include <string>
#include <string_view>

namespace caserun::platform {

// The text between double quotes: backslash and double quote get a backslash before them;
// tab, carriage return, line feed and NUL are written \t \r \n \0; other control characters
// (below 0x20, and 0x7F) as \u{1b}; bytes that are not valid UTF-8 as \x.. with two hex digits.
// Everything else, non-ASCII text included, is copied unchanged.
std::string debug_quote(std::string_view text);

}  // namespace caserun::platform
