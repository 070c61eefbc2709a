// The end-to-end tests start the built programs from a clean slate: no setting of the runner, of
// the suite or of a test protocol that the test process itself may have (a developer's shell,
// Bazel, a CI job) reaches them unless a test sets it.
#pragma once

#include "caserun/platform/process/command.hpp"

namespace platform_test {

// Removes from `command`'s environment every variable the runner and the suite read; a test
// sets what it means to give afterwards.
inline caserun::platform::Command& clear_run_settings(caserun::platform::Command& command) {
    for (const char* name : {
             // the runner's own
             "CASERUN_TEST_THREADS", "CASERUN_NOCAPTURE", "CASERUN_BACKTRACE", "CASERUN_PREVIEW", "CASERUN_SHUFFLE",
             "CASERUN_SHUFFLE_SEED", "CASERUN_TIME_UNIT", "CASERUN_TIME_INTEGRATION", "CASERUN_TIME_DOCTEST",
             "CASERUN_MIN_STACK", "CASERUN_FAIL_ON_EMPTY", "CASERUN_JUNIT_FILE", "CASERUN_RETRIES",
             "CASERUN_ISOLATION", "CASERUN_CASE_TIMEOUT", "CASERUN_CASE_PROCESS",
             // the terminal's
             "TERM", "MSYSCON", "NO_COLOR",
             // the test protocols'
             "XML_OUTPUT_FILE", "TESTBRIDGE_TEST_ONLY", "TEST_PREMATURE_EXIT_FILE", "TEST_TOTAL_SHARDS",
             "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE", "TEST_TMPDIR", "TEST_UNDECLARED_OUTPUTS_DIR",
             // the suite's
             "CASERUN_ARTIFACT_DIR", "CASERUN_TOOL_TIMEOUT"}) {
        command.remove_env(name);
    }
    return command;
}

}  // namespace platform_test
