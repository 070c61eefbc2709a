// Capturing a printable stack backtrace of the calling thread.
#pragma once

#include <string>

namespace platform {

// "stack backtrace:\n" followed by one numbered frame a line, demangled where possible. A short
// backtrace leaves out the frames of the failure machinery and of the runtime below the case.
std::string capture_backtrace(bool full);

}  // namespace platform
