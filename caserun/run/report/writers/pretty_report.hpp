// PrettyReport: one line per case, the results blocks and the summary; the pretty listing.
#pragma once

#include <memory>
#include <optional>

#include "caserun/run/test_options.hpp"
#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// The pretty writer, which owns `out`. color: the color decision; multiple_workers: more than
// one worker, so case lines are written whole when a case finishes; show_output: the captured
// output of passing cases is shown too; time_options: present when run times are measured.
std::unique_ptr<ReportWriter> make_pretty_report(std::unique_ptr<ReportOutput> out, bool color, bool multiple_workers,
                                                 bool show_output, std::optional<TimeOptions> time_options);

}  // namespace caserun
