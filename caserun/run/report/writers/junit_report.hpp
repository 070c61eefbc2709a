// JunitReport: the run as one single-line JUnit XML document, written when the run ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// Writes the XML declaration at begin_run and everything else at end_run; keeps each result,
// with a copy of its captured output, until then. Lists nothing (the junit format lists in the
// pretty form). Never colours.
class JunitReport final : public ReportWriter {
public:
    // show_output: a passing case's captured output goes into its testcase element too; timed:
    // run times are measured (each time is 0 otherwise).
    JunitReport(std::unique_ptr<ReportOutput> out, bool show_output, bool timed);

    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    platform::Result<void> case_finished(const CompletedCase& completed) override;
    platform::Result<bool> end_run(const RunTally& tally) override;

private:
    struct Entry {
        CaseDescriptor desc;
        CaseResult result;
        std::chrono::nanoseconds run_time{0};  // 0 when times are not measured
        std::string captured;
    };

    std::unique_ptr<ReportOutput> out_;
    bool show_output_;
    bool timed_;
    std::vector<Entry> results_;
};

}  // namespace caserun
