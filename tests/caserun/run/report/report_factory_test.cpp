// Choosing the writer for a format and making the color decision once.
#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"
#include "caserun/run/report/report_factory.hpp"
#include "caserun/run/report/writers/json_report.hpp"
#include "caserun/run/report/writers/junit_report.hpp"
#include "caserun/run/report/writers/pretty_report.hpp"
#include "caserun/run/report/writers/terse_report.hpp"

namespace {

using caserun::ReportFormat;

// Checks which writer make_report_writer picks, and which settings reach it, by comparing written
// text, since the writers are held only through the ReportWriter interface. This helper fills in
// the options, hands a StringOutput to the factory and can pass back a pointer to it. script_text
// then plays a listing or a run through the writer and returns what came out. The tests vary
// format, listing, color, worker count and show_output.
std::unique_ptr<caserun::ReportWriter> make(ReportFormat format, bool listing, caserun::ColorChoice color = {},
                                           std::size_t workers = 1, report_test::StringOutput** out = nullptr,
                                           bool show_output = false) {
    caserun::TestOptions options;
    options.format = format;
    options.color = color;
    options.show_output = show_output;
    auto owned = std::make_unique<report_test::StringOutput>();
    // Taken before ownership moves to the factory. The caller does not own it and may read it only
    // while the returned writer lives.
    if (out != nullptr) *out = owned.get();
    return caserun::make_report_writer(options, listing, workers, std::move(owned));
}

// What the writer writes for a listing of two cases, or for a run of a passing and a failing case:
// every writer writes something of its own for either.
std::string script_text(caserun::ReportWriter& writer, const report_test::StringOutput& out, bool listing) {
    if (listing) {
        report_test::list(writer, 2, 0);
    } else {
        report_test::RunScript run;
        // The failing case has output, so a writer that reports failures has something to show for
        // it.
        run.results = {report_test::completed(report_test::integration_case("a"), caserun::CaseResult::Kind::ok),
                       report_test::completed(report_test::integration_case("b"), caserun::CaseResult::Kind::failed,
                                              "said why")};
        report_test::play(writer, run);
    }
    return out.text();
}

// The writers are told apart by what they write: the factory's writer for a format writes what
// that format's own writer, made with color off and one worker, writes.
TEST(ReportFactory, WriterPerFormat) {
    using Out = std::unique_ptr<caserun::ReportOutput>;
    using Make = std::unique_ptr<caserun::ReportWriter> (*)(Out);
    // Lambdas without captures convert to the plain function pointer Make, which lets the table
    // below hold one per row.
    const Make pretty = [](Out out) { return caserun::make_pretty_report(std::move(out), false, false, false, {}); };
    const Make terse = [](Out out) { return caserun::make_terse_report(std::move(out), false, false); };
    const Make json = [](Out out) { return caserun::make_json_report(std::move(out), false, false); };
    const Make junit = [](Out out) { return caserun::make_junit_report(std::move(out), false, false); };
    // Each format is expected to get its own writer, for listings and runs alike, except that a
    // JUnit listing goes to the pretty writer.
    const struct {
        ReportFormat format;
        bool listing;
        Make expected;
    } cases[] = {
        {ReportFormat::pretty, false, pretty}, {ReportFormat::pretty, true, pretty},
        {ReportFormat::terse, false, terse},   {ReportFormat::terse, true, terse},
        {ReportFormat::json, false, json},     {ReportFormat::json, true, json},
        {ReportFormat::junit, false, junit},   {ReportFormat::junit, true, pretty},
    };
    for (const auto& c : cases) {
        report_test::StringOutput* made_out = nullptr;
        // Color is off and there is one worker, to match the arguments the expected writers are
        // made with; otherwise equal writers could differ in text.
        const auto made = make(c.format, c.listing, caserun::ColorChoice::never, 1, &made_out);
        auto owned = std::make_unique<report_test::StringOutput>();
        // Bound before the move below: the object stays where it is when the unique_ptr changes
        // hands, so the reference remains good while the expected writer lives.
        const report_test::StringOutput& expected_out = *owned;
        const auto expected = c.expected(std::move(owned));
        EXPECT_EQ(script_text(*made, *made_out, c.listing), script_text(*expected, expected_out, c.listing))
            << static_cast<int>(c.format) << (c.listing ? " listing" : " run");
    }
}

TEST(ReportFactory, ColorAndWorkersReachThePrettyReport) {
    const auto desc = report_test::integration_case("x");
    // The marks around "ok" appear only when color is on. With one worker the text is what follows
    // the start of the line.
    const struct {
        caserun::ColorChoice color;
        std::size_t workers;
        const char* text;
    } cases[] = {
        {caserun::ColorChoice::always, 1, "test x ... {2}ok{/}\n"},
        {caserun::ColorChoice::never, 1, "test x ... ok\n"},
        {caserun::ColorChoice::always, 3, "{2}ok{/}\n"},
    };
    for (const auto& c : cases) {
        report_test::StringOutput* out = nullptr;
        auto writer = make(ReportFormat::pretty, false, c.color, c.workers, &out);
        // With one worker the line is begun by case_started and completed by case_finished. With
        // three, no start is reported here, and case_finished alone must write the whole line,
        // name included.
        if (c.workers == 1) {
            ASSERT_TRUE(writer->case_started(desc).ok());
        }
        ASSERT_TRUE(writer->case_finished(report_test::completed(desc, caserun::CaseResult::Kind::ok)).ok());
        // Adds the line's beginning for the row with three workers, whose text holds the result
        // only. The other rows already have it.
        const std::string expected = c.workers == 1 ? c.text : std::string("test x ... ") + c.text;
        EXPECT_EQ(out->text(), expected);
    }
}

TEST(ReportFactory, ShowOutputReachesEveryFormat) {
    for (const auto format : {ReportFormat::pretty, ReportFormat::terse, ReportFormat::json, ReportFormat::junit}) {
        for (const bool show : {false, true}) {
            report_test::RunScript run;
            // The case passes on purpose: a failing one can have its output written without the
            // option, as the JSON writer does, and would not tell the two settings apart.
            run.results = {report_test::completed(report_test::integration_case("x"), caserun::CaseResult::Kind::ok,
                                                  "said hello")};
            report_test::StringOutput* out = nullptr;
            auto writer = make(format, false, caserun::ColorChoice::never, 1, &out, show);
            report_test::play(*writer, run);
            // Comparing with show checks both directions: the output must appear when asked for
            // and must be absent when not.
            EXPECT_EQ(out->text().find("said hello") != std::string::npos, show)
                << static_cast<int>(format) << ": " << out->text();
        }
    }
}

}  // namespace
