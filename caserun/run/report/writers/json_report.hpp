// JsonReport: one JSON object per line for every listing and run event.
#pragma once

#include <memory>

#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// The json writer, which owns `out`. Each event is one line "{ "key": value, ... }", members in
// the event's fixed order; a run's line is written in one write, a listing's lines in blocks of
// whole lines, written at the latest when the listing ends. Never colors.
// show_output: a passing case's captured output is reported too; timed: run times are measured,
// and a result that has one reports it; list_tags: each listed case's line ends with its tags,
// "tags": ["slow", "db"] (CASERUN_LIST_TAGS, for the CTest discovery's listing).
std::unique_ptr<ReportWriter> make_json_report(std::unique_ptr<ReportOutput> out, bool show_output, bool timed,
                                               bool list_tags = false);

}  // namespace caserun
