// TerseReport: one mark per passing or ignored case, a line per failure, progress every 87 marks.
#pragma once

#include <memory>

#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

class TerseReport final : public ReportWriter {
public:
    // colour: the colour decision; show_output: the captured output of passing cases is shown
    // too. The worker count changes nothing in the terse report.
    TerseReport(std::unique_ptr<ReportOutput> out, bool colour, bool show_output);

    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override;
    platform::Result<void> end_listing(const ListTally& tally) override;

    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    platform::Result<void> case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) override;
    platform::Result<void> case_finished(const CompletedCase& completed) override;
    platform::Result<bool> end_run(const RunTally& tally) override;

private:
    std::unique_ptr<ReportOutput> out_;
    ListingText listing_;
    bool colour_;
    bool show_output_;
    std::size_t total_ = 0;
    std::size_t results_written_ = 0;
    std::size_t column_ = 0;
};

}  // namespace caserun
