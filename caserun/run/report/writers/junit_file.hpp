// The JUnit file: the run's document for CI tools, written beside whatever the console shows.
#pragma once

#include <memory>
#include <string>

#include "caserun/platform/error/result.hpp"
#include "caserun/run/report/junit_file_document.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// A report writer of its own, for junit_file_document with the results in table order (by case
// id): each result's testcase element is written as the result arrives, into a scratch file
// that no one sees (beside `path`; Windows: in the temporary folder; platform/files/scratch_file.hpp),
// so that no result is held;
// when the run ends (end_run, whatever the verdict), the document is put together in a temporary
// file beside `path` (the head with the counts, the elements copied in table order, the tail),
// which is renamed to `path`. Until then `path` is untouched, so it never holds a partial
// document; a writer destroyed before the run ended (an I/O error, an abnormal ending) removes its
// temporary file, and so does an interrupt of the run (platform/cleanup/interrupt.hpp); the
// scratch file goes by itself. Writes nothing for a listing.
// show_output: a passing case's captured output goes into the file too. Fails, before anything
// is written, when the temporary or the scratch file cannot be created; every error's message
// names `path`.
platform::Result<std::unique_ptr<ReportWriter>> open_junit_file(const std::string& path, JunitSuiteInfo suite,
                                                                bool show_output);

// The suite info of this process's run: named after the running executable, this host, now.
JunitSuiteInfo this_run_suite_info();

}  // namespace caserun
