// Making the report writer for a format, a listing or run, and the colour decision.
#pragma once

#include <cstddef>
#include <memory>

#include "caserun/run/options.hpp"
#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// The writer for options.format: pretty, terse and json for both uses; junit for a run, and the
// pretty writer for a listing. The colour decision is made here, once: never in a listing,
// otherwise by options.color (auto needs capture on, NO_COLOR unset or empty, and standard output
// a terminal).
// worker_count > 1 makes the pretty report write whole case lines. The writer owns `out`.
std::unique_ptr<ReportWriter> make_report_writer(const TestOptions& options, bool listing, std::size_t worker_count,
                                                 std::unique_ptr<ReportOutput> out);

}  // namespace caserun
