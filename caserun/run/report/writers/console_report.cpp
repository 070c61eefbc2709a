// ConsoleReport: the events the pretty and terse writers write alike.
#include "caserun/run/report/writers/console_report.hpp"

#include <utility>

namespace caserun {

// Turns run events into console text: each event gets a fresh text from event_text, fills it
// through shared write functions, and returns what finish reports. Listed cases go through
// listing_ instead. That member is built from *out_, so out_ must be declared before it in the
// class.
ConsoleReport::ConsoleReport(std::unique_ptr<ReportOutput> out, bool color, bool show_output)
    : out_(std::move(out)), listing_(*out_), color_(color), show_output_(show_output) {}

platform::Result<void> ConsoleReport::list_case(const CaseDescriptor& desc, std::string_view kind_word) {
    return listing_.add(listing_line(desc, kind_word));
}

platform::Result<void> ConsoleReport::begin_run(std::size_t count, std::optional<std::uint64_t> seed) {
    run_count_ = count;
    ConsoleText out = event_text();
    write_run_start(out, count, seed);
    return out.finish();
}

platform::Result<void> ConsoleReport::case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) {
    ConsoleText out = event_text();
    write_slow_notice(out, desc, after);
    return out.finish();
}

platform::Result<bool> ConsoleReport::end_run(const RunTally& tally) {
    ConsoleText out = event_text();
    // Passes come before the failures and the summary, which therefore closes the report.
    if (show_output_) write_results_block(out, "successes", tally.passes);
    write_failures(out, tally);
    write_summary(out, tally);
    // A write error takes precedence over the verdict, so a report that could not be written never
    // answers true.
    if (auto written = out.finish(); !written) return written.error();
    return tally.failed == 0;
}

}  // namespace caserun
