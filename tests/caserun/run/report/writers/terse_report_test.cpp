// The terse report: marks and progress, failures on lines of their own, listings and write errors.
#include "caserun/run/report/writers/terse_report.hpp"

#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::completed;
using report_test::integration_case;
using report_test::list;
using report_test::StringOutput;
using Kind = caserun::CaseResult::Kind;

// Drives a terse writer without color over an in-memory output that is not a terminal, and checks
// the exact text. The constructor already begins the run, so expected texts start with the
// "running" line and later events add to it. The writer owns the output and the raw pointer only
// watches it. The constructor uses EXPECT because ASSERT returns from the function, which a
// constructor does not allow.
struct Terse {
    explicit Terse(std::size_t total) {
        auto owned = std::make_unique<StringOutput>(false);
        out = owned.get();
        writer = caserun::make_terse_report(std::move(owned), false, false);
        EXPECT_TRUE(writer->begin_run(total, std::nullopt).ok());
    }
    void finish(Kind kind, const std::string& name = "c") {
        EXPECT_TRUE(writer->case_finished(completed(integration_case(name), kind)).ok());
    }
    StringOutput* out;
    std::unique_ptr<caserun::ReportWriter> writer;
};

// The 87th mark is followed by " 87/100" and a line feed. The 88th case, at index 87, is odd and
// so ignored, and its "i" starts the next row.
TEST(TerseReport, ProgressEndsEvery87Marks) {
    Terse terse(100);
    for (int i = 0; i < 88; ++i) terse.finish(i % 2 == 0 ? Kind::ok : Kind::ignored);
    std::string marks;
    for (int i = 0; i < 87; ++i) marks += i % 2 == 0 ? "." : "i";
    EXPECT_EQ(terse.out->text(), "\nrunning 100 tests\n" + marks + " 87/100\ni");
}

// The first failure comes at the start of a row and needs no progress before it. Before b the row
// of three marks is closed with " 4/5": a and the three passes are counted, b is not yet, and the
// slow notice counts for nothing.
TEST(TerseReport, FailuresStandOnTheirOwnLines) {
    Terse first(5);
    first.finish(Kind::failed, "a");
    first.finish(Kind::ok);
    first.finish(Kind::ok);
    first.finish(Kind::ok);
    ASSERT_TRUE(first.writer->case_slow(integration_case("s"), 90s).ok());
    first.finish(Kind::failed_time_limit, "b");
    EXPECT_EQ(first.out->text(),
              "\nrunning 5 tests\n"
              "a --- FAILED\n"
              "...test s has been running for over 90 seconds\n"
              " 4/5\n"
              "b --- FAILED\n");
}

// Unlike the pretty listing there are no totals, so an empty listing writes nothing and the
// benchmark count leaves no trace.
TEST(TerseReport, ListingsAreTheCaseLinesAlone) {
    const struct {
        std::size_t cases, benchmarks;
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {1, 1, "case_0: test\n"},
        {2, 0, "case_0: test\ncase_1: test\n"},
    };
    for (const auto& c : cases) {
        auto out = std::make_unique<StringOutput>();
        const StringOutput& text = *out;
        const auto terse = caserun::make_terse_report(std::move(out), true, false);
        list(*terse, c.cases, c.benchmarks);
        EXPECT_EQ(text.text(), c.text);
    }
}

TEST(TerseReport, FirstWriteErrorEndsTheOperation) {
    Terse terse(1);
    // Set after the constructor has written the start line, so that line stands and each write
    // from here on fails.
    terse.out->fail_from = 0;
    EXPECT_FALSE(terse.writer->case_finished(completed(integration_case("b"), Kind::failed)).ok());
    EXPECT_EQ(terse.out->text(), "\nrunning 1 test\n");
}

}  // namespace
