// Joining program and arguments into one Windows command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform {

// One argument as the standard Windows argument parser (CommandLineToArgvW, the C runtime's
// startup code) reads it back unchanged: left bare when it is not empty and holds no blank, tab,
// line feed, vertical tab or double quote; otherwise between double quotes, with each double
// quote escaped by a backslash and the backslashes before an escaped quote or before the closing
// quote doubled. Works on WTF-8 bytes: only ASCII characters are special.
std::string quote_command_line_argument(std::string_view argument);

// The program and the arguments, each quoted, separated by one blank.
std::string join_command_line(std::string_view program, const std::vector<std::string>& arguments);

// The longest command line a Windows process can be started with, in UTF-16 units with the
// terminating NUL.
inline constexpr std::size_t kMaxCommandLineUnits = 32767;

// join_command_line, refused with InvalidInput ("command line is too long ...") when the line in
// UTF-16, with its terminating NUL, is longer than kMaxCommandLineUnits: the system would cut it,
// and the child would get other arguments than these.
Result<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace caserun::platform
