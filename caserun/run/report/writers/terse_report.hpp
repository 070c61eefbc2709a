// TerseReport: one mark per passing or ignored case, a line per failure, progress every 87 marks.
#pragma once

#include <memory>

#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// The terse writer, which owns `out`. color: the color decision; show_output: the captured
// output of passing cases is shown too. The worker count changes nothing in the terse report.
std::unique_ptr<ReportWriter> make_terse_report(std::unique_ptr<ReportOutput> out, bool color, bool show_output);

}  // namespace caserun
