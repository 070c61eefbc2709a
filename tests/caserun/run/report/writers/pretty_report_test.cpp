// The pretty report: the run start line, case lines with their mode words and times, results
// blocks, listings and write errors.
#include "caserun/run/report/writers/pretty_report.hpp"

#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::completed;
using report_test::integration_case;
using report_test::list;
using report_test::StringOutput;
using Kind = caserun::CaseResult::Kind;

// Builds a pretty writer over an in-memory output and compares the exact text that single events,
// a finished tally or a listing produce. The writer owns the output; the raw pointer beside it
// only observes, is valid as long as the writer lives, and also gives access to the write and
// flush counts and the failure switch. Colors show up in the text as marks: {1}, {2} or {3} opens
// one and {/} ends it. Most events can be sent without begin_run, so a test expects only the text
// of the event it sends.
struct Pretty {
    explicit Pretty(bool color = false, bool multiple = false, std::optional<caserun::TimeOptions> times = {},
                    bool terminal = true, bool show_output = false) {
        auto owned = std::make_unique<StringOutput>(terminal);
        out = owned.get();
        writer = caserun::make_pretty_report(std::move(owned), color, multiple, show_output, times);
    }
    StringOutput* out;
    std::unique_ptr<caserun::ReportWriter> writer;
};

// Only a count of exactly 1 takes the singular, so 0 reads "0 tests". The last seed is the largest
// 64-bit value and must print in full, unsigned.
TEST(PrettyReport, RunStartLineNounAndSeed) {
    const struct {
        std::size_t count;
        std::optional<std::uint64_t> seed;
        const char* line;
    } cases[] = {
        {0, std::nullopt, "\nrunning 0 tests\n"},
        {1, std::nullopt, "\nrunning 1 test\n"},
        {4, 42, "\nrunning 4 tests (shuffle seed: 42)\n"},
        {2, 18446744073709551615ull, "\nrunning 2 tests (shuffle seed: 18446744073709551615)\n"},
    };
    for (const auto& c : cases) {
        Pretty pretty;
        ASSERT_TRUE(pretty.writer->begin_run(c.count, c.seed).ok());
        EXPECT_EQ(pretty.out->text(), c.line);
    }
}

TEST(PrettyReport, PrefixStandsWhileTheCaseRunsWithOneWorkerOnly) {
    const auto desc = integration_case("emits_auto_pick_on_clean_startup");
    Pretty one;
    ASSERT_TRUE(one.writer->case_started(desc).ok());
    EXPECT_EQ(one.out->text(), "test emits_auto_pick_on_clean_startup ... ");
    // The prefix has no line feed at its end, so without a flush it could sit in a buffer while
    // the case runs.
    EXPECT_GT(one.out->flushes, 0u);

    // With several workers another case may finish in between, so nothing is written at the start
    // and the finish writes name and result together.
    Pretty several(false, true);
    ASSERT_TRUE(several.writer->case_started(desc).ok());
    EXPECT_EQ(several.out->text(), "");
    ASSERT_TRUE(several.writer->case_slow(desc, 60s).ok());
    ASSERT_TRUE(several.writer->case_finished(completed(desc, Kind::ok)).ok());
    EXPECT_EQ(several.out->text(),
              "test emits_auto_pick_on_clean_startup has been running for over 60 seconds\n"
              "test emits_auto_pick_on_clean_startup ... ok\n");
}

TEST(PrettyReport, ModeWords) {
    const auto with = [](auto change) {
        auto desc = integration_case("x");
        change(desc);
        return desc;
    };
    // The words come from the descriptor alone, as each result here is ok. Compile fail wins when
    // compile_only is set too, and an ignored case gets no mode words at all.
    const struct {
        caserun::CaseDescriptor desc;
        const char* line;
    } cases[] = {
        {with([](auto&) {}), "test x ... ok\n"},
        {with([](auto& d) { d.expected_failure.mode = caserun::ExpectedFailure::Mode::any; }),
         "test x - should panic ... ok\n"},
        {with([](auto& d) { d.compile_fail = true; d.compile_only = true; }), "test x - compile fail ... ok\n"},
        {with([](auto& d) { d.compile_only = true; }), "test x - compile ... ok\n"},
        {with([](auto& d) { d.ignore = true; d.compile_only = true; }), "test x ... ok\n"},
    };
    for (const auto& c : cases) {
        Pretty pretty(false, true);
        ASSERT_TRUE(pretty.writer->case_finished(completed(c.desc, Kind::ok)).ok());
        EXPECT_EQ(pretty.out->text(), c.line);
    }
}

// The color is chosen from the exact duration, not the printed one: 499,999,999 ns rounds to
// 0.500s but stays plain, while 500 ms gets {3} and 1000 ms gets {1} for an integration case. A
// unit case reaches {3} at 50 ms already. A case of unknown kind has {3} even at 100 s.
TEST(PrettyReport, TimeSuffixColorByThresholdsOfTheKind) {
    caserun::TimeOptions times;
    const struct {
        caserun::CaseKind kind;
        std::chrono::nanoseconds time;
        bool color;
        const char* line;
    } cases[] = {
        {caserun::CaseKind::integration, 499'999'999ns, true, "test x ... {2}ok{/} <0.500s>\n"},
        {caserun::CaseKind::integration, 500ms, true, "test x ... {2}ok{/}{3} <0.500s>{/}\n"},
        {caserun::CaseKind::integration, 1000ms, true, "test x ... {2}ok{/}{1} <1.000s>{/}\n"},
        {caserun::CaseKind::unit, 50ms, true, "test x ... {2}ok{/}{3} <0.050s>{/}\n"},
        {caserun::CaseKind::unknown, 100s, true, "test x ... {2}ok{/}{3} <100.000s>{/}\n"},
        {caserun::CaseKind::integration, 5s, false, "test x ... ok <5.000s>\n"},
    };
    for (const auto& c : cases) {
        Pretty pretty(c.color, true, times);
        auto desc = integration_case("x");
        desc.kind = c.kind;
        ASSERT_TRUE(pretty.writer->case_finished(completed(desc, Kind::ok, "", c.time)).ok());
        EXPECT_EQ(pretty.out->text(), c.line);
    }
    // Without time options the five seconds the case carries are not printed.
    Pretty untimed(true, true);
    ASSERT_TRUE(untimed.writer->case_finished(completed(integration_case("x"), Kind::ok, "", 5s)).ok());
    EXPECT_EQ(untimed.out->text(), "test x ... {2}ok{/}\n");
}

// Color is asked for, but the output is not a terminal, and that alone is enough to drop the
// marks.
TEST(PrettyReport, PlainOutputNeverColors) {
    Pretty pretty(true, true, {}, false);
    ASSERT_TRUE(pretty.writer->case_finished(completed(integration_case("x"), Kind::failed)).ok());
    EXPECT_EQ(pretty.out->text(), "test x ... FAILED\n");
}

// The blocks come as zeta, then Mid, in the order of the failures list; alpha printed nothing and
// gets no block, only its name below. The name list is sorted by bytes, so the capital M puts Mid
// before alpha. The stray byte 0xFF comes out as U+FFFD, which is EF BF BD in UTF-8.
TEST(PrettyReport, FailureBlocksKeepArrivalOrderAndSortNames) {
    caserun::RunTally tally;
    tally.failed = 3;
    tally.failures = {completed(integration_case("zeta"), Kind::failed, "z out\n"),
                      completed(integration_case("alpha"), Kind::failed, ""),
                      completed(integration_case("Mid"), Kind::failed, "bad \xff\n")};
    tally.elapsed = 0ns;
    Pretty pretty;
    ASSERT_TRUE(pretty.writer->end_run(tally).ok());
    EXPECT_EQ(pretty.out->text(),
              "\nfailures:\n\n"
              "---- zeta stdout ----\nz out\n\n"
              "---- Mid stdout ----\nbad \xEF\xBF\xBD\n\n"
              "\nfailures:\n    Mid\n    alpha\n    zeta\n"
              "\ntest result: FAILED. 0 passed; 3 failed; 0 ignored; 0 measured; 0 filtered out; "
              "finished in 0.00s\n\n");
}

TEST(PrettyReport, EmptyOutputsAndEmptyLists) {
    caserun::RunTally failed_quietly;
    failed_quietly.failed = 1;
    failed_quietly.failures = {completed(integration_case("quiet"), Kind::failed, "")};
    Pretty pretty;
    // A failed run is still a successful write: ok() speaks of the output, value() of the verdict.
    const auto verdict = pretty.writer->end_run(failed_quietly);
    ASSERT_TRUE(verdict.ok());
    EXPECT_FALSE(verdict.value());
    // With no block to print, one blank line parts the two headings, where blocks would add
    // another. The 33 characters end with the line feed that opens the result line.
    EXPECT_EQ(pretty.out->text().substr(0, 33), "\nfailures:\n\nfailures:\n    quiet\n\n");

    caserun::RunTally nothing_passed;
    nothing_passed.filtered_out = 4;
    // Showing output prints both success headings even though no case passed, and a run with
    // nothing but filtered-out cases still counts as ok.
    Pretty shown(false, false, {}, true, true);
    ASSERT_TRUE(shown.writer->end_run(nothing_passed).value());
    EXPECT_EQ(shown.out->text(),
              "\nsuccesses:\n\nsuccesses:\n"
              "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out; "
              "finished in 0.00s\n\n");
}

TEST(PrettyReport, Listings) {
    // The blank line before the totals appears only after at least one case line. Benchmarks
    // passed as a count change the totals but add no line, and asking for color leaves a listing
    // unmarked.
    const struct {
        std::size_t cases, benchmarks;
        const char* text;
    } cases[] = {
        {0, 0, "0 tests, 0 benchmarks\n"},
        {1, 1, "case_0: test\n\n1 test, 1 benchmark\n"},
        {2, 0, "case_0: test\ncase_1: test\n\n2 tests, 0 benchmarks\n"},
    };
    for (const auto& c : cases) {
        Pretty pretty(true);
        list(*pretty.writer, c.cases, c.benchmarks);
        EXPECT_EQ(pretty.out->text(), c.text);
    }
}

TEST(PrettyReport, FirstWriteErrorEndsTheOperation) {
    caserun::RunTally tally;
    tally.failed = 1;
    tally.failures = {completed(integration_case("a"), Kind::failed, "out\n")};
    // The text before the colored word is the first write; the word is the second.
    Pretty pretty(true);
    // Writes are numbered from 0, so the text up to "test result: " gets through and the word
    // FAILED does not. The mark {1} is still recorded, as setting the color comes before the write
    // of the word.
    pretty.out->fail_from = 1;
    const auto verdict = pretty.writer->end_run(tally);
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().kind, caserun::platform::ErrorKind::BrokenPipe);
    EXPECT_EQ(pretty.out->text(), "\nfailures:\n\n---- a stdout ----\nout\n\n\nfailures:\n    a\n\ntest result: {1}");
}

TEST(PrettyReport, AnEventGoesOutWholeInOneWriteAndAListingInBlocks) {
    // A whole case line in one write cannot be split by other output to the same console.
    Pretty several(false, true);
    ASSERT_TRUE(several.writer->case_finished(completed(integration_case("x"), Kind::ok)).ok());
    EXPECT_EQ(several.out->text(), "test x ... ok\n");
    EXPECT_EQ(several.out->writes(), 1u);

    Pretty listing;
    list(*listing.writer, 3, 0);
    EXPECT_EQ(listing.out->text(), "case_0: test\ncase_1: test\ncase_2: test\n\n3 tests, 0 benchmarks\n");
    // Three case lines and the totals share one write, so the listing is gathered first and then
    // flushed.
    EXPECT_EQ(listing.out->writes(), 1u);
    EXPECT_GT(listing.out->flushes, 0u);
}

}  // namespace
