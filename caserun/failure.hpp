// Failing a case: fail(), and the failure it throws, which is also what the reports read.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>

#include "caserun/case_failure.hpp"

namespace caserun {

// Ends the calling case at once with `message` and a line for each trace alive on the thread
// (caserun/trace.hpp): writes the failure report (into the case's captured output while capture
// is on, otherwise to standard error), then throws CaseFailure. Failures the case's non-fatal
// checks recorded before come first, in the report and in the message.
// Outside a case (the main thread) the runner's entry turns it into exit status 101.
//
// The message is taken over: a message that keeps kReportRoom bytes of room (its capacity beyond
// its size) becomes part of the captured output as it is, so that however large it is, it is
// held once, by the captured output, and never copied.
[[noreturn]] void fail(std::string message, std::source_location where = std::source_location::current());

// The room a large failure message keeps for the report and the captured output around it.
inline constexpr std::size_t kReportRoom = 64 * 1024;

}  // namespace caserun
