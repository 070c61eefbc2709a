// The names of the environment settings that more than one place of the runner writes. The run's
// own options and settings are defined, names and all, in caserun/run/option_table.cpp.
#pragma once

#include <string_view>

namespace caserun {

// The stack size of a case's thread.
inline constexpr std::string_view kMinStackVar = "CASERUN_MIN_STACK";
inline constexpr std::string_view kBacktraceVar = "CASERUN_BACKTRACE";
// Set, and neither empty nor "0": a run that selects no case fails.
inline constexpr std::string_view kFailOnEmptyVar = "CASERUN_FAIL_ON_EMPTY";
// Whole seconds a case's own code may run.
inline constexpr std::string_view kCaseTimeoutVar = "CASERUN_CASE_TIMEOUT";
// Set by a run for the process it starts for one case: that process runs the case and sends its
// result back (caserun/run/case_process.hpp). Not for users.
inline constexpr std::string_view kCaseProcessVar = "CASERUN_CASE_PROCESS";
// The test-environment protocol's file that stays behind when a run does not end normally.
inline constexpr std::string_view kPrematureExitFileVar = "TEST_PREMATURE_EXIT_FILE";

}  // namespace caserun
