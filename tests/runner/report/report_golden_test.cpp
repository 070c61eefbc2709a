// Whole reports of small runs in every format, compared with golden files.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"
#include "runner/report/json_report.hpp"
#include "runner/report/junit_report.hpp"
#include "runner/report/pretty_report.hpp"
#include "runner/report/terse_report.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::completed;
using report_test::expect_golden;
using report_test::integration_case;
using report_test::RunScript;
using report_test::StringOutput;
using Kind = runner::CaseResult::Kind;

// Shared by the tests below and const: a test that needs a changed descriptor copies it first.
const runner::CaseDescriptor kClear = integration_case("coexists_with_velorance_reorientation_on_clear");
const runner::CaseDescriptor kClean = integration_case("emits_auto_pick_on_clean_startup");
const runner::CaseDescriptor kQuenna = integration_case("rejects_quenna_wrapper_agent_type");
const runner::CaseDescriptor kHandoff = integration_case("rejects_silently_when_handoff_child");

// The thread id and source position are fixed text, so the golden files do not vary between runs.
const std::string kFailureReport =
    "\nthread 'emits_auto_pick_on_clean_startup' (4242) panicked at suite/cases.cpp:61:9:\n"
    "vorn plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(1)) stderr=boom\n"
    "note: run with `CASERUN_BACKTRACE=1` environment variable to display a backtrace\n";

// The name becomes the suffix of the golden file. make takes over the output and returns a fresh
// writer, so one list can serve one scenario after another.
struct Format {
    std::string name;
    std::function<std::unique_ptr<runner::ReportWriter>(std::unique_ptr<runner::ReportOutput>)> make;
};

// Console formats take the colour decision, the worker count and the time options of the run;
// every format takes the show-output setting.
std::vector<Format> formats(bool colour, bool multiple_workers, std::optional<runner::TimeOptions> times = {},
                            bool show_output = false) {
    // The lambdas capture by value because they are called after this function has returned;
    // captured references would dangle. Keep junit last: ShuffledRun drops it by position.
    return {
        {"pretty",
         [=](auto out) {
             return std::make_unique<runner::PrettyReport>(std::move(out), colour, multiple_workers, show_output, times);
         }},
        {"terse", [=](auto out) { return std::make_unique<runner::TerseReport>(std::move(out), colour, show_output); }},
        {"json", [=](auto out) { return std::make_unique<runner::JsonReport>(std::move(out), show_output); }},
        {"junit", [=](auto out) { return std::make_unique<runner::JunitReport>(std::move(out), show_output); }},
    };
}

// Replays the run through a new writer for each format and checks both the verdict and the text.
// Scenario "all_pass" with format "pretty" is compared with the golden named "all_pass.pretty".
void expect_goldens(const std::string& scenario, const std::vector<Format>& formats, const RunScript& run, bool verdict) {
    for (const auto& format : formats) {
        auto output = std::make_unique<StringOutput>();
        // The writer owns the output from the next line on, so the text has to be read before the
        // writer goes out of scope.
        const StringOutput& text = *output;
        auto writer = format.make(std::move(output));
        EXPECT_EQ(report_test::play(*writer, run), verdict) << format.name;
        expect_golden(scenario + "." + format.name, text.text());
    }
}

TEST(ReportGolden, AllPassWithOneWorkerAndColour) {
    RunScript run;
    run.results = {completed(kClear, Kind::ok), completed(kClean, Kind::ok), completed(kQuenna, Kind::ok),
                   completed(kHandoff, Kind::ok)};
    expect_goldens("all_pass", formats(true, false), run, true);
}

TEST(ReportGolden, OneFailsWithSeveralWorkers) {
    RunScript run;
    // The worker setting is given twice, here for the script and below in formats() for the pretty
    // writer; the two must agree.
    run.multiple_workers = true;
    run.results = {completed(kHandoff, Kind::ok), completed(kQuenna, Kind::ok),
                   completed(kClean, Kind::failed, kFailureReport), completed(kClear, Kind::ok)};
    expect_goldens("one_fails", formats(false, true), run, false);
}

TEST(ReportGolden, IgnoredCases) {
    // One ignored case with a reason and one without. Neither counts as a failure, so the verdict
    // stays true.
    runner::CaseDescriptor reasoned = kClean;
    reasoned.ignore = true;
    // The inner quotes need escaping wherever a format puts the reason inside a quoted string.
    reasoned.ignore_message = "needs a \"live\" tool";
    runner::CaseDescriptor bare = kQuenna;
    bare.ignore = true;
    RunScript run;
    run.results = {completed(kClear, Kind::ok), completed(reasoned, Kind::ignored), completed(bare, Kind::ignored),
                   completed(kHandoff, Kind::ok)};
    run.filtered_out = 1;
    expect_goldens("ignored", formats(true, false), run, true);
}

TEST(ReportGolden, ShowOutputWithAMessageFailure) {
    RunScript run;
    // The captured texts are awkward on purpose: in XML `<?` opens a processing instruction and
    // `]]>` closes a CDATA section, and the last text has an empty line and no final newline.
    run.results = {completed(kHandoff, Kind::ok, "hello <?there?>\n"), completed(kQuenna, Kind::ok),
                   completed(kClean, Kind::failed_with_message, "checked\n", std::nullopt, "test did not panic as expected"),
                   completed(kClear, Kind::ok, "line one\n\nline ]]> three")};
    expect_goldens("show_output", formats(false, false, std::nullopt, true), run, false);
}

TEST(ReportGolden, TimeLimitFailureWithMeasuredTimes) {
    runner::TimeOptions times;
    times.error_on_excess = true;
    RunScript run;
    // Nothing is timed here: the script supplies the durations and the time-limit failure itself,
    // so the reports are the same on a slow machine.
    run.results = {completed(kClear, Kind::ok, "", 52ms), completed(kClean, Kind::failed_time_limit, "slow\n", 1250ms),
                   completed(kQuenna, Kind::ok, "", 500ms), completed(kHandoff, Kind::ok, "", 1500us)};
    // One nanosecond short of 1.805 s, so a figure with three decimals shows whether it was cut
    // (1.804) or rounded (1.805).
    run.elapsed = 1'804'999'999ns;
    // Of the four formats, only pretty is handed the time options.
    expect_goldens("time_limit", formats(true, false, times), run, false);
}

TEST(ReportGolden, ShuffledRun) {
    RunScript run;
    // The seed is only reported: the results below are already listed in their shuffled order.
    run.seed = 42;
    run.results = {completed(kQuenna, Kind::ok), completed(kClear, Kind::ok), completed(kHandoff, Kind::ok),
                   completed(kClean, Kind::ok)};
    auto console_and_json = formats(false, false);
    // Relies on junit being the last entry of formats().
    console_and_json.pop_back();  // the JUnit document does not carry the seed
    expect_goldens("shuffled", console_and_json, run, true);
}

}  // namespace
