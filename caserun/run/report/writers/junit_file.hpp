// The JUnit file: the run's document for CI tools, written beside whatever the console shows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// temporary file, and so do an interrupt of the run (platform/cleanup/interrupt.hpp) and a crash
// (platform/cleanup/crash.hpp); the scratch file goes by itself. Writes nothing for a listing.
// show_output: a passing case's captured output goes into the file too. Fails, before anything
// is written, when the temporary or the scratch file cannot be created; every error's message
// names `path`.
platform::Result<std::unique_ptr<ReportWriter>> open_junit_file(const std::string& path, JunitSuiteInfo suite,
                                                                bool show_output);

// Why `path`, given by the setting `variable`, can never be the JUnit file: it names a folder (one
// that exists, a link to one included, or a path whose last component is empty, "." or ".."):
// "cannot write the JUnit file <path> (<variable>): a folder, not a file". Nothing when it can be.
std::optional<std::string> junit_file_problem(const std::string& path, std::string_view variable);

// The suite info of this process's run: named after the running executable, this host, now.
JunitSuiteInfo this_run_suite_info();

}  // namespace caserun
