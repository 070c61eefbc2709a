// PrettyReport: one line per case, the results blocks and the summary; the pretty listing.
#include "caserun/run/report/writers/pretty_report.hpp"

#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/time_text.hpp"

namespace caserun {
namespace {

// "test NAME ... " or "test NAME - MODE ... ".
std::string case_prefix(const CaseDescriptor& desc) {
    std::string_view mode;
    if (!desc.ignore) {
        if (desc.expected_failure.mode != ExpectedFailure::Mode::none) mode = "should panic";
        else if (desc.compile_fail) mode = "compile fail";
        else if (desc.compile_only) mode = "compile";
    }
    if (mode.empty()) return "test " + desc.name + " ... ";
    return "test " + desc.name + " - " + std::string(mode) + " ... ";
}

std::string count_phrase(std::size_t count, std::string_view noun) {
    if (count == 1) return "1 " + std::string(noun);
    return std::to_string(count) + " " + std::string(noun) + "s";
}

class PrettyReport final : public ReportWriter {
public:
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

PrettyReport::PrettyReport(std::unique_ptr<ReportOutput> out, bool colour, bool multiple_workers, bool show_output,
                           std::optional<TimeOptions> time_options)
    : out_(std::move(out)),
      listing_(*out_),
      colour_(colour),
      multiple_workers_(multiple_workers),
      show_output_(show_output),
      time_options_(time_options) {}

platform::Result<void> PrettyReport::list_case(const CaseDescriptor& desc, std::string_view kind_word) {
    return listing_.add(listing_line(desc, kind_word));
}

platform::Result<void> PrettyReport::end_listing(const ListTally& tally) {
    if (tally.cases + tally.benchmarks > 0) {
        if (auto written = listing_.add("\n"); !written) return written;
    }
    auto written = listing_.add(count_phrase(tally.cases, "test") + ", " + count_phrase(tally.benchmarks, "benchmark") + "\n");
    if (!written) return written;
    return listing_.finish();
}

platform::Result<void> PrettyReport::begin_run(std::size_t count, std::optional<std::uint64_t> seed) {
    ConsoleText out(*out_, colour_);
    write_run_start(out, count, seed);
    return out.finish();
}

platform::Result<void> PrettyReport::case_started(const CaseDescriptor& desc) {
    if (multiple_workers_) return {};
    ConsoleText out(*out_, colour_);
    out.text(case_prefix(desc));
    return out.finish();
}

platform::Result<void> PrettyReport::case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) {
    ConsoleText out(*out_, colour_);
    write_slow_notice(out, desc, after);
    return out.finish();
}

platform::Result<void> PrettyReport::case_finished(const CompletedCase& completed) {
    ConsoleText out(*out_, colour_);
    const CaseDescriptor& desc = completed.desc;
    if (multiple_workers_) out.text(case_prefix(desc));

    switch (completed.result.kind) {
        case CaseResult::Kind::ok:
        case CaseResult::Kind::bench:
            out.word("ok", kGreen);
            if (completed.flaky())
                out.text(" (flaky: passed on try " + std::to_string(completed.tries()) + " of " +
                         std::to_string(completed.tries_allowed) + ")");
            break;
        case CaseResult::Kind::failed:
        case CaseResult::Kind::failed_with_message:
            out.word("FAILED", kRed);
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

    if (time_options_ && completed.run_time) {
        const std::string suffix = " <" + fixed_seconds(*completed.run_time, 3) + ">";
        const TimeThresholds limits = time_options_->thresholds_for(desc.kind);
        if (colour_ && *completed.run_time >= limits.critical) out.word(suffix, kRed);
        else if (colour_ && *completed.run_time >= limits.warn) out.word(suffix, kYellow);
        else out.text(suffix);
    }
    out.text("\n");
    return out.finish();
}

platform::Result<bool> PrettyReport::end_run(const RunTally& tally) {
    ConsoleText out(*out_, colour_);
    if (show_output_) write_results_block(out, "successes", tally.passes);
    if (tally.failed > 0) {
        if (!tally.failures.empty()) write_results_block(out, "failures", tally.failures);
        if (!tally.time_failures.empty())
            write_results_block(out, "failures (time limit exceeded)", tally.time_failures);
    }
    write_summary(out, tally);
    if (auto written = out.finish(); !written) return written.error();
    return tally.failed == 0;
}

}  // namespace

std::unique_ptr<ReportWriter> make_pretty_report(std::unique_ptr<ReportOutput> out, bool colour, bool multiple_workers,
                                                 bool show_output, std::optional<TimeOptions> time_options) {
    return std::make_unique<PrettyReport>(std::move(out), colour, multiple_workers, show_output, time_options);
}

}  // namespace caserun
