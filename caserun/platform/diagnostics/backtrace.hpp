// Capturing a printable stack backtrace of the calling thread.
#pragma once

#include <string>
#include <vector>

namespace caserun::platform {

// "stack backtrace:\n" followed by one numbered frame a line, demangled where possible. A short
// backtrace leaves out the frames of the failure machinery and of the runtime below the case.
std::string capture_backtrace(bool full);

// The text of a backtrace from its frame names, innermost first. The short form keeps the frames
// after the innermost one named caserun_short_backtrace_end and before the first one named
// caserun_short_backtrace_begin: the case's own frames.
std::string format_backtrace(const std::vector<std::string>& names, bool full);

}  // namespace caserun::platform
