// JsonReport: one JSON object per line for every listing and run event.
#pragma once

#include <memory>

#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// Each event is one line "{ "key": value, ... }" written in one write, members in the event's
// fixed order. Never colours.
class JsonReport final : public ReportWriter {
public:
    // show_output: a passing case's captured output is reported too; timed: run times are
    // measured, and a result that has one reports it.
    JsonReport(std::unique_ptr<ReportOutput> out, bool show_output, bool timed);

    platform::Result<void> begin_listing() override;
    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override;
    platform::Result<void> end_listing(const ListTally& tally) override;

    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    platform::Result<void> case_started(const CaseDescriptor& desc) override;
    platform::Result<void> case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) override;
    platform::Result<void> case_finished(const CompletedCase& completed) override;
    platform::Result<bool> end_run(const RunTally& tally) override;

private:
    std::unique_ptr<ReportOutput> out_;
    bool show_output_;
    bool timed_;
};

}  // namespace caserun
