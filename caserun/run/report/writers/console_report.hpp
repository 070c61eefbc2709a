// ConsoleReport: what the pretty and terse writers share as writers: the listing's lines, the run
// start line, the slow-case notice and the end of a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/report_writer.hpp"
#include "caserun/run/terminal/report_output.hpp"

namespace caserun {

// A console writer, which owns `out`. color: the color decision; show_output: the captured
// output of passing cases is shown too, in a successes block at the end of the run.
class ConsoleReport : public ReportWriter {
public:
    // "NAME: KIND\n" for each listed case.
    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override;
    // The run start line.
    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    // The slow-case notice, after whatever stands on the current line (a terse report's marks).
    platform::Result<void> case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) override;
    // The successes block (with show_output), the failures blocks (write_failures), the summary.
    platform::Result<bool> end_run(const RunTally& tally) override;

protected:
    ConsoleReport(std::unique_ptr<ReportOutput> out, bool color, bool show_output);

    // The failures blocks of a run's end, before the summary line.
    virtual void write_failures(ConsoleText& out, const RunTally& tally) const = 0;

    // The pieces of one event, to be ended with finish().
    ConsoleText event_text() { return ConsoleText(*out_, color_); }
    ListingText& listing() { return listing_; }
    bool color() const { return color_; }
    // The count begin_run announced.
    std::size_t run_count() const { return run_count_; }

private:
    std::unique_ptr<ReportOutput> out_;
    ListingText listing_;
    bool color_;
    bool show_output_;
    std::size_t run_count_ = 0;
};

}  // namespace caserun
