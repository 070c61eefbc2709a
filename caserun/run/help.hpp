// The help text: usage line, one row per option, and the closing notes.
#pragma once

#include <string>
#include <string_view>

namespace caserun {

// The help text for a program name, exactly as --help prints it.
std::string help_text(std::string_view program);

}  // namespace caserun
