// The runner's entry: parse, then exactly one of help, error, listing or run; then the exit.
#pragma once

#include <vector>

#include "caserun/case.hpp"
#include "caserun/failure_exit.hpp"

namespace caserun {

// Runs the table under the process's command line. Returns only for exit status 0 (help shown,
// listing done, every selected case passed); ends the process with kFailureExitStatus otherwise.
// Call it on the main thread before any other thread exists: it installs the interrupt handling,
// so that an interrupt of the run ends every child process tree, runs the clean-up actions and
// then ends the process the interrupt's way (caserun/platform/cleanup/interrupt.hpp).
void run_case_table(int argc, char** argv, const std::vector<CaseEntry>& table);

}  // namespace caserun
