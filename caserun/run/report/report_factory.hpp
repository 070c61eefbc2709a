// Making the report writers of a listing or run: the console writer of the format, with the
// color decision, and the files beside it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "caserun/platform/error/result.hpp"

#include "caserun/run/test_options.hpp"
#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// The writer for options.format: pretty, terse and json for both uses; junit for a run, and the
// pretty writer for a listing. The color decision is made here, once: never in a listing,
// otherwise by options.color (auto needs capture on, NO_COLOR unset or empty, and standard output
// a terminal).
// worker_count > 1 makes the pretty report write whole case lines. The writer owns `out`.
std::unique_ptr<ReportWriter> make_report_writer(const TestOptions& options, bool listing, std::size_t worker_count,
                                                 std::unique_ptr<ReportOutput> out);

// The same writer for standard output. Its output is make_stdout_output() only when the color
// decision is on: a report that colors nothing writes the same bytes through plain standard
// output, and then no terminal description is looked for and read.
std::unique_ptr<ReportWriter> make_stdout_report_writer(const TestOptions& options, bool listing,
                                                        std::size_t worker_count);

// The files the options ask for beside the console report, in the order they hear each event:
// the JUnit file (a run only: open_junit_file), then the log file (--logfile: open_log_file).
// Fails with the first that cannot be made, before anything is written.
platform::Result<std::vector<std::unique_ptr<ReportWriter>>> open_report_files(const TestOptions& options,
                                                                               bool listing);

}  // namespace caserun
