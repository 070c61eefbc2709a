// TerseReport: one mark per passing or ignored case, a line per failure, progress every 87 marks.
#include "caserun/run/report/writers/terse_report.hpp"

#include "caserun/run/report/console_text.hpp"

namespace caserun {
namespace {

class TerseReport final : public ReportWriter {
public:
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

TerseReport::TerseReport(std::unique_ptr<ReportOutput> out, bool colour, bool show_output)
    : out_(std::move(out)), listing_(*out_), colour_(colour), show_output_(show_output) {}

platform::Result<void> TerseReport::list_case(const CaseDescriptor& desc, std::string_view kind_word) {
    return listing_.add(listing_line(desc, kind_word));
}

platform::Result<void> TerseReport::end_listing(const ListTally&) { return listing_.finish(); }

platform::Result<void> TerseReport::begin_run(std::size_t count, std::optional<std::uint64_t> seed) {
    total_ = count;
    ConsoleText out(*out_, colour_);
    write_run_start(out, count, seed);
    return out.finish();
}

platform::Result<void> TerseReport::case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) {
    // Follows whatever marks stand on the current line; the column is left as it is.
    ConsoleText out(*out_, colour_);
    write_slow_notice(out, desc, after);
    return out.finish();
}

platform::Result<void> TerseReport::case_finished(const CompletedCase& completed) {
    ConsoleText out(*out_, colour_);
    const auto write_progress = [&] {
        out.text(" " + std::to_string(results_written_) + "/" + std::to_string(total_) + "\n");
        column_ = 0;
    };
    const auto write_mark = [&](std::string_view mark, std::uint8_t colour) {
        out.word(mark, colour);
        ++results_written_;
        ++column_;
        if (column_ % 88 == 87) write_progress();
    };

    if (completed.result.is_failure()) {
        if (column_ != 0) write_progress();
        ++results_written_;
        out.text(completed.desc.name + " --- ");
        out.word("FAILED", kRed);
        out.text("\n");
    } else if (completed.result.kind == CaseResult::Kind::ignored) {
        write_mark("i", kYellow);
    } else {
        write_mark(".", kGreen);
    }
    return out.finish();
}

platform::Result<bool> TerseReport::end_run(const RunTally& tally) {
    ConsoleText out(*out_, colour_);
    if (show_output_) write_results_block(out, "successes", tally.passes);
    // Failures by time limit are counted but never listed here.
    if (tally.failed > 0) write_results_block(out, "failures", tally.failures);
    write_summary(out, tally);
    if (auto written = out.finish(); !written) return written.error();
    return tally.failed == 0;
}

}  // namespace

std::unique_ptr<ReportWriter> make_terse_report(std::unique_ptr<ReportOutput> out, bool colour, bool show_output) {
    return std::make_unique<TerseReport>(std::move(out), colour, show_output);
}

}  // namespace caserun
