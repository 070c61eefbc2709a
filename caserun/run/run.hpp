// The run: selection and order, the workers, the slow-case notice, fail fast and benchmarks.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/case.hpp"
#include "caserun/run/test_options.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// What a run takes besides the options; tests replace the parts they control.
struct RunSetup {
    // How long a case may run before its slow-case notice (several workers only).
    std::chrono::nanoseconds slow_after = std::chrono::seconds(60);
    // Makes the report writer once the worker count is known; empty: the writer of the options'
    // format for standard output.
    std::function<std::unique_ptr<ReportWriter>(std::size_t workers)> make_writer;
};

// Runs the cases the options select, on at most the worker count of threads at once, and
// delivers every event to the report writers through the fan-out (ReportFanOut), all on the
// calling thread: the console report and the files the options ask for (open_report_files).
// Returns true when no case failed, or the first I/O error of the console report (which ends the
// run at once), of a file that could not be made (before the run starts) or of a file that could
// not be written (once the console report has ended).
// The options hold the settings read when a run starts (apply_run_settings); their worker count,
// else the processor count, is how many cases run at once (worker_count). A refused worker
// thread and a system clock before 1970 end the runner through fail(). A run stopped early (fail fast, an I/O error) still waits for the
// cases left running before it returns, without reporting them.
platform::Result<bool> run_tests(const TestOptions& options, const std::vector<CaseEntry>& table,
                                 const RunSetup& setup = {});

}  // namespace caserun
