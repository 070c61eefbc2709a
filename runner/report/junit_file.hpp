// The JUnit document beside the console report: a run's junit report also written to a file.
#pragma once

#include <memory>
#include <string>

#include "platform/error/result.hpp"
#include "runner/report/report_writer.hpp"

namespace runner {

// Wraps the run's report writer: every run event goes to `console` and to a JunitReport that
// writes into a temporary file beside `path`; when the run ends (end_run, whatever the verdict)
// the temporary file is renamed to `path`, before the console's end_run. Until then `path` is
// untouched, so it never holds a partial document; a writer destroyed before the run ended (an
// I/O error, an abnormal ending) removes its temporary file, and so does an interrupt of the run
// (platform/process/interrupt.hpp). Listing events go to `console` only.
// show_output is the junit writer's setting, as for --format junit. Fails, before anything is
// written, when the temporary file cannot be created; the error's message names `path`.
platform::Result<std::unique_ptr<ReportWriter>> with_junit_file(std::unique_ptr<ReportWriter> console,
                                                                const std::string& path, bool show_output);

}  // namespace runner
