// The log file (--logfile): one plain line per listed case or case result.
#pragma once

#include <memory>
#include <string>

#include "caserun/platform/error/result.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// A report writer that creates (or truncates) `path` now and then writes, unbuffered and never
// colored, "KIND NAME" for every listed case and log_line for every result; nothing else.
// timed: run times are measured. Fails with the file's error when it cannot be created.
platform::Result<std::unique_ptr<ReportWriter>> open_log_file(const std::string& path, bool timed);

// The log file's line for a result, line feed included: "ok name", "failed: M name <0.052s>",
// "ignored: reason name", ...; the run time only when `timed` and the result has one.
std::string log_line(const CompletedCase& completed, bool timed);

}  // namespace caserun
