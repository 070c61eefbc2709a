// The names of the environment settings the runner reads, for every floor of it.
#pragma once

#include <string_view>

namespace caserun {

// Names of the environment settings the runner reads.
inline constexpr std::string_view kTestThreadsVar = "CASERUN_TEST_THREADS";
inline constexpr std::string_view kNoCaptureVar = "CASERUN_NOCAPTURE";
inline constexpr std::string_view kShuffleVar = "CASERUN_SHUFFLE";
inline constexpr std::string_view kShuffleSeedVar = "CASERUN_SHUFFLE_SEED";
inline constexpr std::string_view kTimeUnitVar = "CASERUN_TIME_UNIT";
inline constexpr std::string_view kTimeIntegrationVar = "CASERUN_TIME_INTEGRATION";
inline constexpr std::string_view kTimeDoctestVar = "CASERUN_TIME_DOCTEST";
inline constexpr std::string_view kPreviewVar = "CASERUN_PREVIEW";
inline constexpr std::string_view kMinStackVar = "CASERUN_MIN_STACK";
inline constexpr std::string_view kBacktraceVar = "CASERUN_BACKTRACE";
inline constexpr std::string_view kNoColorVar = "NO_COLOR";
inline constexpr std::string_view kJunitFileVar = "CASERUN_JUNIT_FILE";
inline constexpr std::string_view kXmlOutputFileVar = "XML_OUTPUT_FILE";
// Set, and neither empty nor "0": a run that selects no case fails.
inline constexpr std::string_view kFailOnEmptyVar = "CASERUN_FAIL_ON_EMPTY";
// Set, and neither empty nor "0": a json listing gives each case's tags (the CTest discovery sets it).
inline constexpr std::string_view kListTagsVar = "CASERUN_LIST_TAGS";
// Reruns of a failing case: a count; a case that passes on a rerun is flaky.
inline constexpr std::string_view kRetriesVar = "CASERUN_RETRIES";
// "process": every case runs in a process of its own.
inline constexpr std::string_view kIsolationVar = "CASERUN_ISOLATION";
// Whole seconds a case's own code may run.
inline constexpr std::string_view kCaseTimeoutVar = "CASERUN_CASE_TIMEOUT";
// Set by a run for the process it starts for one case: that process runs the case and sends its
// result back (caserun/run/case_process.hpp). Not for users.
inline constexpr std::string_view kCaseProcessVar = "CASERUN_CASE_PROCESS";
// The test-environment protocol's name filter (used when the command line gives none), and the
// file that stays behind when a run does not end normally.
inline constexpr std::string_view kTestOnlyVar = "TESTBRIDGE_TEST_ONLY";
inline constexpr std::string_view kPrematureExitFileVar = "TEST_PREMATURE_EXIT_FILE";

}  // namespace caserun
