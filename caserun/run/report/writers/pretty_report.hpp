// PrettyReport: one line per case, the results blocks and the summary; the pretty listing.
#pragma once

#include <memory>
#include <optional>

#include "caserun/run/options.hpp"
#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

class PrettyReport final : public ReportWriter {
public:
    // colour: the colour decision; multiple_workers: more than one worker, so case lines are
    // written whole when a case finishes; show_output: the captured output of passing cases is
    // shown too; time_options: present when run times are measured.
    PrettyReport(std::unique_ptr<ReportOutput> out, bool colour, bool multiple_workers, bool show_output,
                 std::optional<TimeOptions> time_options);

    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override;
    platform::Result<void> end_listing(const ListTally& tally) override;

    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    platform::Result<void> case_started(const CaseDescriptor& desc) override;
    platform::Result<void> case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) override;
    platform::Result<void> case_finished(const CompletedCase& completed) override;
    platform::Result<bool> end_run(const RunTally& tally) override;

private:
    std::unique_ptr<ReportOutput> out_;
    ListingText listing_;
    bool colour_;
    bool multiple_workers_;
    bool show_output_;
    std::optional<TimeOptions> time_options_;
};

}  // namespace caserun
