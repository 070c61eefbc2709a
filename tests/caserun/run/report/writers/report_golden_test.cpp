// Whole reports of small runs in every format, compared with golden files.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"
#include "caserun/run/report/writers/json_report.hpp"
#include "caserun/run/report/writers/junit_report.hpp"
#include "caserun/run/report/writers/pretty_report.hpp"
#include "caserun/run/report/writers/terse_report.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::completed;
using report_test::expect_golden;
using report_test::integration_case;
using report_test::RunScript;
using report_test::StringOutput;
using Kind = caserun::CaseResult::Kind;

// A small table of the runner's own, in table order; the second case is the one that fails.
const caserun::CaseDescriptor kAdds = integration_case("adds_two_numbers");
const caserun::CaseDescriptor kCompares = integration_case("compares_greetings");
const caserun::CaseDescriptor kParses = integration_case("parses_a_number");
const caserun::CaseDescriptor kReads = integration_case("reads_an_empty_file");

// Captured output of the failing case. Its quotes and line feeds make the JSON and JUnit writers
// escape or split it, and its leading line feed is part of what the golden files hold.
const std::string kFailureReport =
    "\nthread 'compares_greetings' (4242) panicked at tests/sample_cases.cpp:12:5:\n"
    "greetings differ: \"hello\" != \"hullo\"\n"
    "note: run with `CASERUN_BACKTRACE=1` environment variable to display a backtrace\n";

// The name serves as the suffix of the golden file and as the label of a failed check. A maker is
// kept rather than a writer, because each run needs a fresh writer that owns a fresh output.
struct Format {
    std::string name;
    std::function<std::unique_ptr<caserun::ReportWriter>(std::unique_ptr<caserun::ReportOutput>)> make;
};

// Console formats take the color decision, the worker count and the time options of the run;
// every format takes the show-output setting.
std::vector<Format> formats(bool color, bool multiple_workers, std::optional<caserun::TimeOptions> times = {},
                            bool show_output = false) {
    // The order matters: the shuffled run drops the last entry and the tagged run keeps only the
    // last, so JUnit has to stay at the end. The lambdas capture by copy, since they are called
    // after this function has returned and its parameters are gone.
    return {
        {"pretty",
         [=](auto out) {
             return caserun::make_pretty_report(std::move(out), color, multiple_workers, show_output, times);
         }},
        {"terse", [=](auto out) { return caserun::make_terse_report(std::move(out), color, show_output); }},
        {"json", [=](auto out) { return caserun::make_json_report(std::move(out), show_output, true); }},
        {"junit", [=](auto out) { return caserun::make_junit_report(std::move(out), show_output, true); }},
    };
}

// Plays the same script through each format and compares the text with the golden file named by
// scenario and format, such as "all_pass.pretty". The verdict must be the same in all formats
// given. Failed checks here do not stop the loop, so one run shows which formats differ.
void expect_goldens(const std::string& scenario, const std::vector<Format>& formats, const RunScript& run, bool verdict) {
    for (const auto& format : formats) {
        auto output = std::make_unique<StringOutput>();
        // Taken before the move; the writer then owns the output and lives to the end of the loop
        // body, so the text can still be read.
        const StringOutput& text = *output;
        auto writer = format.make(std::move(output));
        EXPECT_EQ(report_test::play(*writer, run), verdict) << format.name;
        expect_golden(scenario + "." + format.name, text.text());
    }
}

TEST(ReportGolden, AllPassWithOneWorkerAndColor) {
    RunScript run;
    run.results = {completed(kAdds, Kind::ok), completed(kCompares, Kind::ok), completed(kParses, Kind::ok),
                   completed(kReads, Kind::ok)};
    expect_goldens("all_pass", formats(true, false), run, true);
}

TEST(ReportGolden, OneFailsWithSeveralWorkers) {
    RunScript run;
    // The script and the writers are told of several workers separately, here and in the call to
    // formats, and the two have to agree. The results are in order of finishing, which differs
    // from the table.
    run.multiple_workers = true;
    run.results = {completed(kReads, Kind::ok), completed(kParses, Kind::ok),
                   completed(kCompares, Kind::failed, kFailureReport), completed(kAdds, Kind::ok)};
    expect_goldens("one_fails", formats(false, true), run, false);
}

// One ignored case has a reason with quotes in it, which the structured formats must escape, and
// the other has none. Neither ignored nor filtered-out cases spoil the verdict, which stays true.
TEST(ReportGolden, IgnoredCases) {
    caserun::CaseDescriptor reasoned = kCompares;
    reasoned.ignore = true;
    reasoned.ignore_message = "needs a \"live\" tool";
    caserun::CaseDescriptor bare = kParses;
    bare.ignore = true;
    RunScript run;
    run.results = {completed(kAdds, Kind::ok), completed(reasoned, Kind::ignored), completed(bare, Kind::ignored),
                   completed(kReads, Kind::ok)};
    run.filtered_out = 1;
    expect_goldens("ignored", formats(true, false), run, true);
}

TEST(ReportGolden, ShowOutputWithAMessageFailure) {
    RunScript run;
    // The outputs are picked for their edges: "<?" and "]]>" need splitting in CDATA, one text has
    // an empty line inside and no line feed at its end, and one case printed nothing. The
    // failure's message is passed apart from its captured "checked", with no time in between.
    run.results = {completed(kReads, Kind::ok, "hello <?there?>\n"), completed(kParses, Kind::ok),
                   completed(kCompares, Kind::failed_with_message, "checked\n", std::nullopt, "test did not panic as expected"),
                   completed(kAdds, Kind::ok, "line one\n\nline ]]> three")};
    expect_goldens("show_output", formats(false, false, std::nullopt, true), run, false);
}

TEST(ReportGolden, TimeLimitFailureWithMeasuredTimes) {
    caserun::TimeOptions times;
    times.error_on_excess = true;
    RunScript run;
    // The script itself sets the time limit failure; the writers only report it. 500 ms is exactly
    // where an integration case's time starts to be colored, with 52 ms and 1.5 ms below it.
    run.results = {completed(kAdds, Kind::ok, "", 52ms), completed(kCompares, Kind::failed_time_limit, "slow\n", 1250ms),
                   completed(kParses, Kind::ok, "", 500ms), completed(kReads, Kind::ok, "", 1500us)};
    // One nanosecond short of 1.805 s, so the total lies just under a rounding edge at two
    // decimals.
    run.elapsed = 1'804'999'999ns;
    expect_goldens("time_limit", formats(true, false, times), run, false);
}

TEST(ReportGolden, ShuffledRun) {
    // The seed is only reported: the writers do not reorder anything, so the results are listed
    // here in an order already shuffled.
    RunScript run;
    run.seed = 42;
    run.results = {completed(kParses, Kind::ok), completed(kAdds, Kind::ok), completed(kReads, Kind::ok),
                   completed(kCompares, Kind::ok)};
    auto console_and_json = formats(false, false);
    console_and_json.pop_back();  // the JUnit document does not carry the seed
    expect_goldens("shuffled", console_and_json, run, true);
}

// The JUnit document gives a tagged case's tags as its testcase's group.
TEST(ReportGolden, TaggedCases) {
    // The table entries are constant and shared by the other tests, so tags go on copies. Two
    // tags, one tag and none cover the joined, the single and the absent group.
    caserun::CaseDescriptor tagged = kAdds;
    tagged.tags = {"slow", "db"};
    caserun::CaseDescriptor one_tag = kCompares;
    one_tag.tags = {"greetings"};
    RunScript run;
    run.results = {completed(tagged, Kind::ok), completed(one_tag, Kind::failed, kFailureReport),
                   completed(kParses, Kind::ok)};
    auto junit = formats(false, false);
    junit.erase(junit.begin(), junit.end() - 1);  // the console and JSON reports do not show tags
    expect_goldens("tagged", junit, run, false);
}

}  // namespace
