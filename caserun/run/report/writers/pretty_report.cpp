// PrettyReport: one line per case, the results blocks and the summary; the pretty listing.
#include "caserun/run/report/writers/pretty_report.hpp"

#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/writers/console_report.hpp"
#include "caserun/run/report/time_text.hpp"

namespace caserun {
namespace {

// "test NAME ... " or "test NAME - MODE ... ".
std::string case_prefix(const CaseDescriptor& desc) {
    // An ignored case keeps an empty mode, so one expected to panic still reads "test a ...
    // ignored". Otherwise the first match wins: an expected failure hides the compile modes, and
    // compile_fail hides compile_only.
    std::string_view mode;
    if (!desc.ignore) {
        if (desc.expected_failure.mode != ExpectedFailure::Mode::none) mode = "should panic";
        else if (desc.compile_fail) mode = "compile fail";
        else if (desc.compile_only) mode = "compile";
    }
    if (mode.empty()) return "test " + desc.name + " ... ";
    return "test " + desc.name + " - " + std::string(mode) + " ... ";
}

// Only a count of exactly 1 is singular, so zero gives "0 tests". The plural is a bare "s", which
// the noun must allow.
std::string count_phrase(std::size_t count, std::string_view noun) {
    if (count == 1) return "1 " + std::string(noun);
    return std::to_string(count) + " " + std::string(noun) + "s";
}

// Builds each case line in one or two steps. With one worker, case_started writes the prefix and
// case_finished completes the same line, so the name shows while the case runs. With several
// workers, cases overlap and a prefix could be followed by another case's result, so case_finished
// writes the whole line.
class PrettyReport final : public ConsoleReport {
public:
    PrettyReport(std::unique_ptr<ReportOutput> out, bool color, bool multiple_workers, bool show_output,
                 std::optional<TimeOptions> time_options)
        : ConsoleReport(std::move(out), color, show_output),
          multiple_workers_(multiple_workers),
          time_options_(time_options) {}

    platform::Result<void> end_listing(const ListTally& tally) override;
    platform::Result<void> case_started(const CaseDescriptor& desc) override;
    platform::Result<void> case_finished(const CompletedCase& completed) override;

private:
    void write_failures(ConsoleText& out, const RunTally& tally) const override;

    bool multiple_workers_;
    std::optional<TimeOptions> time_options_;
};

platform::Result<void> PrettyReport::end_listing(const ListTally& tally) {
    // The blank line sets the totals apart from the entries above; an empty listing has none and
    // prints just "0 tests, 0 benchmarks".
    if (tally.cases + tally.benchmarks > 0) {
        if (auto written = listing().add("\n"); !written) return written;
    }
    auto written = listing().add(count_phrase(tally.cases, "test") + ", " + count_phrase(tally.benchmarks, "benchmark") + "\n");
    if (!written) return written;
    return listing().finish();
}

platform::Result<void> PrettyReport::case_started(const CaseDescriptor& desc) {
    // Must stay the opposite of the test in case_finished: the prefix is written by exactly one of
    // the two, or it would be doubled or lost.
    if (multiple_workers_) return {};
    ConsoleText out = event_text();
    out.text(case_prefix(desc));
    return out.finish();
}

platform::Result<void> PrettyReport::case_finished(const CompletedCase& completed) {
    ConsoleText out = event_text();
    const CaseDescriptor& desc = completed.desc;
    if (multiple_workers_) out.text(case_prefix(desc));

    switch (completed.result.kind) {
        case CaseResult::Kind::ok:
        case CaseResult::Kind::bench:
            out.word("ok", kGreen);
            // With tries() at 2 and tries_allowed at 3, a flaky pass reads "ok (flaky: passed on
            // try 2 of 3)".
            if (completed.flaky())
                out.text(" (flaky: passed on try " + std::to_string(completed.tries()) + " of " +
                         std::to_string(completed.tries_allowed) + ")");
            break;
        case CaseResult::Kind::failed:
        case CaseResult::Kind::failed_with_message:
            out.word("FAILED", kRed);
            // A case that had a single try gets no note, since "failed all 1 tries" would tell
            // nothing.
            if (completed.tries() > 1) out.text(" (failed all " + std::to_string(completed.tries()) + " tries)");
            break;
        case CaseResult::Kind::ignored:
            out.word(desc.ignore_message ? "ignored, " + *desc.ignore_message : std::string("ignored"), kYellow);
            break;
        case CaseResult::Kind::failed_time_limit:
            out.word("FAILED (time limit exceeded)", kRed);
            if (completed.tries() > 1) out.text(" (failed all " + std::to_string(completed.tries()) + " tries)");
            break;
    }

    // Both are needed: the options carry the thresholds, and a result may come without a time, as
    // a benchmark's does after run_bench resets it.
    if (time_options_ && completed.run_time) {
        const std::string suffix = " <" + fixed_seconds(*completed.run_time, 3) + ">";
        const TimeThresholds limits = time_options_->thresholds_for(desc.kind);
        // The critical limit is tested first, so a time past both limits is red, not yellow. A
        // time equal to a limit already counts as reaching it.
        if (color() && *completed.run_time >= limits.critical) out.word(suffix, kRed);
        else if (color() && *completed.run_time >= limits.warn) out.word(suffix, kYellow);
        else out.text(suffix);
    }
    out.text("\n");
    return out.finish();
}

void PrettyReport::write_failures(ConsoleText& out, const RunTally& tally) const {
    // Each block appears only when its own list has entries, so a run whose failures all broke the
    // time limit prints just the second heading.
    if (tally.failed == 0) return;
    if (!tally.failures.empty()) write_results_block(out, "failures", tally.failures);
    if (!tally.time_failures.empty()) write_results_block(out, "failures (time limit exceeded)", tally.time_failures);
}

}  // namespace

std::unique_ptr<ReportWriter> make_pretty_report(std::unique_ptr<ReportOutput> out, bool color, bool multiple_workers,
                                                 bool show_output, std::optional<TimeOptions> time_options) {
    return std::make_unique<PrettyReport>(std::move(out), color, multiple_workers, show_output, time_options);
}

}  // namespace caserun
