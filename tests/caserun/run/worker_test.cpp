// One case on its worker: what it captures, how it ended, its run time, and the result rule.
#include "caserun/run/worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "caserun/capture.hpp"
#include "caserun/case_thread.hpp"
#include "caserun/check.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/skip.hpp"

namespace {

using namespace std::chrono_literals;
using caserun::CaseResult;

// Runs small cases through run_case and checks the captured output, the ending, the result and the
// run time, then tests decide_result alone with hand-made descriptors and endings. A lambda
// becomes a case function through wrap_case, and run_captured installs the output routing before
// it runs the case. The source position given here, tests/sample.cpp:7:3, is the one that reports
// fall back to when a failure brings no place of its own.
caserun::CaseDescriptor unit_case(std::string name) {
    caserun::CaseDescriptor desc;
    desc.name = std::move(name);
    desc.kind = caserun::CaseKind::unit;
    desc.source_path = "tests/sample.cpp";
    desc.start_line = 7;
    desc.start_col = 3;
    return desc;
}

// The routing must be in place before the case prints, or its stream output could not be captured.
// It is installed again on each call, so these tests rely on that being repeatable. No time
// options are passed, so no time limit plays a part.
caserun::CompletedCase run_captured(const caserun::CaseFunction& function, bool capture = true) {
    caserun::install_output_routing();
    return caserun::run_case(0, unit_case("c"), function, caserun::WorkerSettings{capture, std::nullopt});
}

TEST(Worker, CaseOutputAndItsFailureReportLandInItsCapturedOutput) {
    const auto printed = run_captured(caserun::wrap_case([] {
        std::cout << "out " << 1 << std::endl;
        std::cerr << "err\n";
        std::clog << "log\n";
        auto helper = caserun::spawn_thread("", [] { std::cout << "from helper\n"; });
        ASSERT_TRUE(helper.ok());
        // Joining inside the case puts the helper's line after the others and makes sure it is
        // there before the case ends.
        helper.value().join();
    }));
    EXPECT_EQ(printed.result.kind, CaseResult::Kind::ok);
    EXPECT_EQ(printed.captured_output, "out 1\nerr\nlog\nfrom helper\n");
    EXPECT_FALSE(printed.ending);

    const auto failed = run_captured(caserun::wrap_case([] {
        std::cout << "before\n";
        caserun::fail("it broke");
    }));
    const std::string& out = failed.captured_output;
    // The report starts with an empty line, which is why two line breaks stand between "before"
    // and "thread".
    EXPECT_TRUE(out.starts_with("before\n\nthread '")) << out;
    EXPECT_NE(out.find(") panicked at tests/caserun/run/worker_test.cpp:"), std::string::npos) << out;
    EXPECT_NE(out.find(":\nit broke\n"), std::string::npos) << out;
    ASSERT_TRUE(failed.ending);
    EXPECT_EQ(failed.ending->message, "it broke");
    EXPECT_TRUE(failed.reported_in_output);
    // Where fail() was called, as its report says.
    EXPECT_TRUE(failed.ending->location.starts_with("tests/caserun/run/worker_test.cpp:")) << failed.ending->location;
    // The ending carries line and column as well. Searching for its location in the report shows
    // that both name the same place without writing a line number into the test.
    EXPECT_NE(out.find(failed.ending->location + ":\nit broke\n"), std::string::npos) << out;

    // Without capture the report is not in the captured output, which stays empty, and
    // reported_in_output says so. The ending is filled in all the same.
    const auto uncaptured = run_captured(caserun::wrap_case([] { caserun::fail("to stderr"); }), false);
    EXPECT_EQ(uncaptured.captured_output, "");
    ASSERT_TRUE(uncaptured.ending);
    EXPECT_FALSE(uncaptured.reported_in_output);
}

// However large, a failure message with room is held once: the report is made around its own
// bytes in the captured output, and the ending refers to them there.
TEST(Worker, ALargeFailureMessageIsHeldOnceInTheCapturedOutput) {
    // One MiB is far too long for a string's internal buffer, so the bytes lie on the heap and
    // keep their address when the string is moved.
    const std::string text(1 << 20, 'x');
    const char* bytes = nullptr;
    const auto failed = run_captured(caserun::wrap_case([&] {
        std::string message = text;
        // Reserving may move the bytes, so it has to come before the address is taken. The spare
        // room is what lets the report be built around the message without a new allocation.
        message.reserve(message.size() + caserun::kReportRoom);
        bytes = message.data();
        caserun::fail(std::move(message));
    }));
    ASSERT_TRUE(failed.ending);
    EXPECT_EQ(failed.ending->message, text);
    // The same address shows that the message's own buffer became the captured output.
    EXPECT_EQ(failed.captured_output.data(), bytes);
    // The ending's message points into that buffer, at the offset where the text now stands behind
    // the report's header. It is therefore good only as long as the captured output is.
    EXPECT_EQ(failed.ending->message.data(), bytes + failed.captured_output.find(text));
}

TEST(Worker, EveryEndingReachesTheReportsWithItsText) {
    // A returned status, an escaped exception and a payload without text: each is a failure whose
    // report, at the case's declaration when nothing better is known, is in the captured output.
    const struct {
        caserun::CaseFunction function;
        std::string text;
    } rows[] = {
        {caserun::wrap_case([] { return 3; }),
         "the test returned a termination value with a non-zero status code (3) which indicates a failure"},
        {caserun::wrap_case([] { return -2; }),
         "the test returned a termination value with a non-zero status code (-2) which indicates a failure"},
        {caserun::wrap_case([]() -> int { throw std::runtime_error("escaped"); }), "escaped"},
        {caserun::wrap_case([] { throw 42; }), std::string(caserun::kNonTextPayload)},
    };
    // None of these endings knows where it happened, so each location is the declaration from
    // unit_case, 7:3.
    for (const auto& row : rows) {
        const auto completed = run_captured(row.function);
        EXPECT_EQ(completed.result.kind, CaseResult::Kind::failed) << row.text;
        ASSERT_TRUE(completed.ending) << row.text;
        EXPECT_EQ(completed.ending->message, row.text);
        EXPECT_EQ(completed.ending->location, "tests/sample.cpp:7:3");
        EXPECT_NE(completed.captured_output.find(") panicked at tests/sample.cpp:7:3:\n" + row.text + "\n"),
                  std::string::npos)
            << completed.captured_output;
    }
    // Returning zero is a pass and leaves no report.
    EXPECT_EQ(run_captured(caserun::wrap_case([] { return 0; })).captured_output, "");
}

// Non-fatal checks: the case goes on after them, and fails at its end with one report that holds
// every recorded message, at the first one's place; an escaping exception comes after them.
TEST(Worker, RecordedFailuresFailTheCaseAtItsEnd) {
    int line = 0;
    bool went_on = false;
    const auto returned = run_captured(caserun::wrap_case([&] {
        // Stores the line of the first check just below, so the expected places move along when
        // this file changes. The two checks must stay directly under this line, one line each. The
        // 9 in the expected places is their column, so their indentation counts too.
        line = __LINE__ + 1;
        CASERUN_EXPECT_EQ(1, 2);
        CASERUN_EXPECT(false);
        went_on = true;
    }));
    EXPECT_TRUE(went_on);
    EXPECT_EQ(returned.result.kind, CaseResult::Kind::failed);
    const std::string here = "tests/caserun/run/worker_test.cpp:";
    // The first message has no place of its own in this text, because the report's header names
    // it. Each later one is set off by an empty line and an "at" line with its place.
    const std::string message = "check `1 == 2` failed\n   left: 1\n  right: 2\n\nat " + here +
                                std::to_string(line + 1) + ":9:\ncheck `false` failed";
    ASSERT_TRUE(returned.ending);
    EXPECT_EQ(returned.ending->message, message);
    EXPECT_NE(returned.captured_output.find(") panicked at " + here + std::to_string(line) + ":9:\n" + message + "\n"),
              std::string::npos)
        << returned.captured_output;
    // The second search starts one character past the first hit; finding nothing there proves that
    // the two failures share one report.
    EXPECT_EQ(returned.captured_output.find("panicked", returned.captured_output.find("panicked") + 1), std::string::npos)
        << "one report";

    const auto thrown = run_captured(caserun::wrap_case([] {
        CASERUN_EXPECT_EQ(1, 2);
        throw std::runtime_error("escaped");
    }));
    ASSERT_TRUE(thrown.ending);
    // The exception has no known place, so it is listed at the case's declaration, after the check
    // that was recorded before it.
    EXPECT_EQ(thrown.ending->message,
              "check `1 == 2` failed\n   left: 1\n  right: 2\n\nat tests/sample.cpp:7:3:\nescaped");

    // The record is the case's own: the next case starts with none.
    EXPECT_EQ(run_captured(caserun::wrap_case([] {})).result.kind, CaseResult::Kind::ok);
}

// A skip is no failure: the case is ignored, its reason where an ignored case's reason stands;
// only failures recorded before it make it a failure.
TEST(Worker, SkippedCaseIsIgnoredWithItsReason) {
    const auto skipped = run_captured(caserun::wrap_case([] {
        std::cout << "looked around\n";
        caserun::skip("no network here");
    }));
    EXPECT_EQ(skipped.result.kind, CaseResult::Kind::ignored);
    // The reason is written into the descriptor that comes back with the result, while its ignore
    // flag stays false.
    EXPECT_EQ(skipped.desc.ignore_message, "no network here");
    EXPECT_FALSE(skipped.desc.ignore);
    EXPECT_FALSE(skipped.ending);
    EXPECT_EQ(skipped.captured_output, "looked around\n");  // no failure report
    // The body ran up to the skip, so there is a run time to report.
    EXPECT_TRUE(skipped.run_time);

    const auto without_reason = run_captured(caserun::wrap_case([] { caserun::skip(); }));
    EXPECT_EQ(without_reason.result.kind, CaseResult::Kind::ignored);
    // A skip without a reason leaves the message unset rather than empty.
    EXPECT_EQ(without_reason.desc.ignore_message, std::nullopt);

    // The earlier failed check outweighs the skip: the case fails with the check's message alone,
    // and the skip's reason is dropped.
    const auto after_failures = run_captured(caserun::wrap_case([] {
        CASERUN_EXPECT_EQ(1, 2);
        caserun::skip("too late");
    }));
    EXPECT_EQ(after_failures.result.kind, CaseResult::Kind::failed);
    ASSERT_TRUE(after_failures.ending);
    EXPECT_EQ(after_failures.ending->message, "check `1 == 2` failed\n   left: 1\n  right: 2");
    EXPECT_NE(after_failures.captured_output.find(") panicked at tests/caserun/run/worker_test.cpp:"), std::string::npos)
        << after_failures.captured_output;
    EXPECT_EQ(after_failures.desc.ignore_message, std::nullopt);
}

TEST(Worker, RunTimeIsMeasuredWithOrWithoutTimeOptions) {
    // sleep_for waits at least the time given, so a lower bound always holds. An upper bound is
    // not checked, since a busy machine may take longer.
    const caserun::CaseFunction sleeps = caserun::wrap_case([] { std::this_thread::sleep_for(30ms); });
    const auto untimed = caserun::run_case(0, unit_case("c"), sleeps, caserun::WorkerSettings{true, std::nullopt});
    ASSERT_TRUE(untimed.run_time);
    EXPECT_GE(*untimed.run_time, 30ms);
    const auto timed = caserun::run_case(0, unit_case("c"), sleeps, caserun::WorkerSettings{true, caserun::TimeOptions{}});
    ASSERT_TRUE(timed.run_time);
    EXPECT_GE(*timed.run_time, 30ms);
}

// The position set here comes back in the message for a case that should have failed but did not.
// The text matters just for the containing mode and may be left out for the others.
caserun::CaseDescriptor expecting(caserun::ExpectedFailure::Mode mode, std::string text = {}) {
    caserun::CaseDescriptor desc;
    desc.name = "c";
    desc.source_path = "src/c.cpp";
    desc.start_line = 7;
    desc.start_col = 3;
    desc.expected_failure = {mode, std::move(text)};
    return desc;
}

// The message is held as a view and not copied, so its text must outlive the ending. The callers
// pass string literals.
caserun::CaseEnding failed_with(std::string_view message) {
    return {caserun::CaseFailure{message, {}, nullptr}, {}, std::nullopt};
}

// A reason in the third field is what marks an ending as a skip; the failure stays empty.
caserun::CaseEnding skipped_with(std::string reason) { return {{}, {}, std::move(reason)}; }

TEST(ResultRule, ExpectedFailureAndEndingGiveTheResult) {
    using Mode = caserun::ExpectedFailure::Mode;
    using Kind = CaseResult::Kind;
    // The quotes in this text show that the search looks at the raw message; quotes are escaped
    // only where a text is printed in a result.
    const caserun::CaseEnding text = failed_with("a \"big\" boom");
    const caserun::CaseEnding fizzle = failed_with("fizzle");
    // The second field holds the type name of a payload without text. It appears in the result
    // when some text was expected: found non-string value `int`.
    const caserun::CaseEnding number{caserun::CaseFailure{caserun::kNonTextPayload, {}, nullptr}, "int", std::nullopt};
    const caserun::CaseEnding skipped = skipped_with("no network");
    struct Row {
        caserun::CaseDescriptor desc;
        std::optional<caserun::CaseEnding> ending;
        Kind kind;
        std::string message;
    };
    auto no_path = expecting(Mode::any);
    // Without a path there is no place to name, so the message must end before " at" instead of
    // showing an empty position.
    no_path.source_path.clear();
    const Row rows[] = {
        {expecting(Mode::none), std::nullopt, Kind::ok, ""},
        {expecting(Mode::none), text, Kind::failed, ""},
        {expecting(Mode::any), number, Kind::ok, ""},
        {expecting(Mode::containing, "boom"), text, Kind::ok, ""},
        {expecting(Mode::containing, "boom"), fizzle, Kind::failed_with_message,
         "panic did not contain expected string\n      panic message: \"fizzle\"\n expected substring: \"boom\""},
        {expecting(Mode::containing, "bo\"om"), number, Kind::failed_with_message,
         "expected panic with string value,\n found non-string value: `int`\n     expected substring: \"bo\\\"om\""},
        {expecting(Mode::any), std::nullopt, Kind::failed_with_message, "test did not panic as expected at src/c.cpp:7:3"},
        {no_path, std::nullopt, Kind::failed_with_message, "test did not panic as expected"},
        // A skipped case is ignored, whatever it expected.
        {expecting(Mode::none), skipped, Kind::ignored, ""},
        {expecting(Mode::any), skipped, Kind::ignored, ""},
        {expecting(Mode::containing, "boom"), skipped, Kind::ignored, ""},
    };
    for (const Row& row : rows) {
        // No run time and no time options are given, so expectation and ending alone decide.
        const auto result = caserun::decide_result(row.desc, row.ending, std::nullopt, std::nullopt);
        EXPECT_EQ(result.kind, row.kind) << row.message;
        EXPECT_EQ(result.message, row.message);
    }
}

TEST(ResultRule, TimeLimitAppliesOnlyToOkResultsAtOrAboveCritical) {
    caserun::TimeOptions times;
    times.error_on_excess = true;
    // Only the second threshold can fail a case: 19 ms is past the first and still ok, while
    // exactly 20 ms is over the limit.
    times.unit = {10ms, 20ms};
    caserun::CaseDescriptor desc;
    desc.kind = caserun::CaseKind::unit;
    // The descriptor is captured by reference, so the change of kind further down takes effect in
    // the call after it.
    const auto decide = [&](std::optional<caserun::CaseEnding> ending, std::chrono::nanoseconds took) {
        return caserun::decide_result(desc, ending, took, times).kind;
    };
    EXPECT_EQ(decide(std::nullopt, 20ms), CaseResult::Kind::failed_time_limit);
    EXPECT_EQ(decide(std::nullopt, 19ms), CaseResult::Kind::ok);
    // A failure or a skip keeps its own result even at 30 ms, well past the limit.
    EXPECT_EQ(decide(failed_with("x"), 30ms), CaseResult::Kind::failed);
    EXPECT_EQ(decide(skipped_with("skipped"), 30ms), CaseResult::Kind::ignored);
    desc.kind = caserun::CaseKind::unknown;  // always 60 s / 120 s
    EXPECT_EQ(decide(std::nullopt, 30ms), CaseResult::Kind::ok);
}

TEST(ResultRule, TheLongestThresholdIsComparedWithoutOverflow) {
    caserun::TimeOptions times;
    times.error_on_excess = true;
    // Rounding down to whole milliseconds makes this the largest threshold that still fits when
    // turned back into the clock's unit. With a 64-bit nanosecond clock it is 9223372036854 ms,
    // slightly below the clock's maximum.
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max());
    times.unit = {longest, longest};
    caserun::CaseDescriptor desc;
    desc.kind = caserun::CaseKind::unit;
    // If the comparison overflowed, the threshold could turn negative and even 1 ms would exceed
    // it.
    EXPECT_EQ(caserun::decide_result(desc, std::nullopt, 1ms, times).kind, CaseResult::Kind::ok);
    // The clock's maximum is at or above the rounded threshold, so the limit must still apply at
    // the far end.
    EXPECT_EQ(caserun::decide_result(desc, std::nullopt, std::chrono::steady_clock::duration::max(), times).kind,
              CaseResult::Kind::failed_time_limit);
}

}  // namespace
