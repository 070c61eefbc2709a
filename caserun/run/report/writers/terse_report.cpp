// TerseReport: one mark per passing or ignored case, a line per failure, progress every 87 marks.
#include "caserun/run/report/writers/terse_report.hpp"

#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/writers/console_report.hpp"

namespace caserun {
namespace {

// Writes a compact run report in which marks gather on a shared line and a failure gets a line of
// its own. The two counters carry the state of that line from one case_finished call to the next,
// so results must arrive one after another. The listing ends without a totals line.
class TerseReport final : public ConsoleReport {
public:
    TerseReport(std::unique_ptr<ReportOutput> out, bool color, bool show_output)
        : ConsoleReport(std::move(out), color, show_output) {}

    platform::Result<void> end_listing(const ListTally&) override { return listing().finish(); }
    platform::Result<void> case_finished(const CompletedCase& completed) override;

private:
    // Failures by time limit are counted but never listed here.
    void write_failures(ConsoleText& out, const RunTally& tally) const override {
        if (tally.failed > 0) write_results_block(out, "failures", tally.failures);
    }

    // Counts failures as well as marks, which makes it the left number of the progress text.
    std::size_t results_written_ = 0;
    // Marks on the unfinished line; 0 means the next output starts a fresh line.
    std::size_t column_ = 0;
};

platform::Result<void> TerseReport::case_finished(const CompletedCase& completed) {
    ConsoleText out = event_text();
    const auto write_progress = [&] {
        out.text(" " + std::to_string(results_written_) + "/" + std::to_string(run_count()) + "\n");
        column_ = 0;
    };
    const auto write_mark = [&](std::string_view mark, std::uint8_t color) {
        out.word(mark, color);
        ++results_written_;
        ++column_;
        // Since write_progress resets the column, this fires at the 87th mark of each line: 200
        // passes give " 87/200", " 174/200" and then 26 marks.
        if (column_ % 88 == 87) write_progress();
    };

    if (completed.result.is_failure()) {
        // Closes a line of marks before the name. The failure is counted only afterwards, so five
        // passes and a failure out of 200 show "..... 5/200" first.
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

}  // namespace

std::unique_ptr<ReportWriter> make_terse_report(std::unique_ptr<ReportOutput> out, bool color, bool show_output) {
    return std::make_unique<TerseReport>(std::move(out), color, show_output);
}

}  // namespace caserun
