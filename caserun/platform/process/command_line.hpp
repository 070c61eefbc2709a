// Joining program and arguments into one Windows command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace caserun::platform {

// One argument as the standard Windows argument parser (CommandLineToArgvW, the C runtime's
// startup code) reads it back unchanged: left bare when it is not empty and holds no blank, tab,
// line feed, vertical tab or double quote; otherwise between double quotes, with each double
// quote escaped by a backslash and the backslashes before an escaped quote or before the closing
// quote doubled. Works on WTF-8 bytes: only ASCII characters are special.
std::string quote_command_line_argument(std::string_view argument);

// The program and the arguments, each quoted, separated by one blank.
std::string join_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace caserun::platform
