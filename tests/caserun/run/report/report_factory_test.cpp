// Choosing the writer for a format and making the colour decision once.
#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"
#include "caserun/run/report/writers/json_report.hpp"
#include "caserun/run/report/writers/junit_report.hpp"
#include "caserun/run/report/writers/pretty_report.hpp"
#include "caserun/run/report/report_factory.hpp"
#include "caserun/run/report/writers/terse_report.hpp"

namespace {

using caserun::ReportFormat;

template <class Writer>
bool is(const std::unique_ptr<caserun::ReportWriter>& writer) {
    return dynamic_cast<Writer*>(writer.get()) != nullptr;
}

std::unique_ptr<caserun::ReportWriter> make(ReportFormat format, bool listing, caserun::ColorChoice colour = {},
                                           std::size_t workers = 1, report_test::StringOutput** out = nullptr,
                                           bool show_output = false) {
    caserun::TestOptions options;
    options.format = format;
    options.color = colour;
    options.show_output = show_output;
    auto owned = std::make_unique<report_test::StringOutput>();
    if (out != nullptr) *out = owned.get();
    return caserun::make_report_writer(options, listing, workers, std::move(owned));
}

TEST(ReportFactory, WriterPerFormat) {
    EXPECT_TRUE(is<caserun::PrettyReport>(make(ReportFormat::pretty, false)));
    EXPECT_TRUE(is<caserun::PrettyReport>(make(ReportFormat::pretty, true)));
    EXPECT_TRUE(is<caserun::TerseReport>(make(ReportFormat::terse, false)));
    EXPECT_TRUE(is<caserun::TerseReport>(make(ReportFormat::terse, true)));
    EXPECT_TRUE(is<caserun::JsonReport>(make(ReportFormat::json, false)));
    EXPECT_TRUE(is<caserun::JsonReport>(make(ReportFormat::json, true)));
    EXPECT_TRUE(is<caserun::JunitReport>(make(ReportFormat::junit, false)));
    EXPECT_TRUE(is<caserun::PrettyReport>(make(ReportFormat::junit, true)));
}

TEST(ReportFactory, ColourAndWorkersReachThePrettyReport) {
    const auto desc = report_test::integration_case("x");
    const struct {
        caserun::ColorChoice colour;
        std::size_t workers;
        const char* text;
    } cases[] = {
        {caserun::ColorChoice::always, 1, "test x ... {2}ok{/}\n"},
        {caserun::ColorChoice::never, 1, "test x ... ok\n"},
        {caserun::ColorChoice::always, 3, "{2}ok{/}\n"},
    };
    for (const auto& c : cases) {
        report_test::StringOutput* out = nullptr;
        auto writer = make(ReportFormat::pretty, false, c.colour, c.workers, &out);
        if (c.workers == 1) {
            ASSERT_TRUE(writer->case_started(desc).ok());
        }
        ASSERT_TRUE(writer->case_finished(report_test::completed(desc, caserun::CaseResult::Kind::ok)).ok());
        const std::string expected = c.workers == 1 ? c.text : std::string("test x ... ") + c.text;
        EXPECT_EQ(out->text(), expected);
    }
}

TEST(ReportFactory, ShowOutputReachesEveryFormat) {
    for (const auto format : {ReportFormat::pretty, ReportFormat::terse, ReportFormat::json, ReportFormat::junit}) {
        for (const bool show : {false, true}) {
            report_test::RunScript run;
            run.results = {report_test::completed(report_test::integration_case("x"), caserun::CaseResult::Kind::ok,
                                                  "said hello")};
            report_test::StringOutput* out = nullptr;
            auto writer = make(format, false, caserun::ColorChoice::never, 1, &out, show);
            report_test::play(*writer, run);
            EXPECT_EQ(out->text().find("said hello") != std::string::npos, show)
                << static_cast<int>(format) << ": " << out->text();
        }
    }
}

}  // namespace
