// JunitReport: the run as one single-line JUnit XML document, written when the run ends.
#pragma once

#include <memory>

#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// The junit writer, which owns `out`. Writes the XML declaration at begin_run and everything else
// at end_run, in pieces, its captured outputs converted as they go out; keeps each result until
// then, its captured output shared with the result (not copied). Lists nothing (the junit format
// lists in the pretty form). Never colors.
// show_output: a passing case's captured output goes into its testcase element too; timed: run
// times are measured (each time is 0 otherwise).
std::unique_ptr<ReportWriter> make_junit_report(std::unique_ptr<ReportOutput> out, bool show_output, bool timed);

}  // namespace caserun
