// The run loop: scheduling with one and several workers, slow-case notices, fail fast, time
// limits, ignored cases and benchmarks, capture, and the result rule.
#include "runner/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "tests/support/recording_writer.hpp"
#include "runner/capture.hpp"
#include "runner/failure.hpp"
#include "runner/worker.hpp"

namespace {

using namespace std::chrono_literals;
using runner::CaseEntry;
using runner::CaseResult;
using runner::TestOptions;
using testing_support::Recording;
using testing_support::RecordingWriter;
using Events = std::vector<std::string>;

// The default body does nothing and so passes. The kind is unit, so the limits a test puts in
// TimeOptions::unit apply to these cases.
CaseEntry make_case(std::string name, std::function<void()> body = [] {}) {
    CaseEntry entry;
    entry.desc.name = std::move(name);
    entry.desc.kind = runner::CaseKind::unit;
    entry.function = runner::wrap_case(std::move(body));
    return entry;
}

// The body is what Bencher::iter repeats, so a counter in it counts iterations. The kind keeps its
// default, unlike in make_case.
CaseEntry make_bench(std::string name, std::function<void()> body) {
    CaseEntry entry;
    entry.desc.name = std::move(name);
    entry.function = runner::BenchFunction([body = std::move(body)](runner::Bencher& b) { b.iter(body); });
    return entry;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The recording is shared with the writer that run_tests is given, so it can still be read after
// that writer is gone.
struct Ran {
    platform::Result<bool> verdict;
    std::shared_ptr<Recording> rec;
};

// Runs the table against a recording instead of real output. The options come by value because the
// worker count is written into them. The 60 s default for slow_after keeps slow notices out of
// tests that do not ask for them; fail_on_call makes a chosen report write fail.
Ran run(TestOptions options, const std::vector<CaseEntry>& table, std::size_t workers,
        std::chrono::nanoseconds slow_after = 60s, int fail_on_call = -1) {
    options.test_threads = workers;
    auto rec = std::make_shared<Recording>();
    rec->fail_on_call = fail_on_call;
    runner::RunSetup setup;
    setup.slow_after = slow_after;
    // Answers every lookup with no value, so no setting from the surroundings can change a run.
    setup.settings = [](std::string_view) { return std::optional<std::string>(); };
    setup.make_writer = [rec](std::size_t) { return std::make_unique<RecordingWriter>(rec); };
    auto verdict = runner::run_tests(options, table, setup);
    return {std::move(verdict), rec};
}

std::size_t count_of(const Events& events, const std::string& event) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

// An event that was not recorded gets events.size(). In EXPECT_LT a missing left side therefore
// fails, while a missing right side counts as later than every recorded event.
std::ptrdiff_t position(const Events& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
}

TEST(Run, OneWorkerStartsAndReportsEachCaseInTableOrder) {
    const auto ran = run({}, {make_case("a"), make_case("b", [] { runner::fail("b breaks"); }), make_case("c")}, 1);
    // The verdict has two layers: ok() says the run itself went through, value() says whether the
    // cases passed. A failing case leaves the first true and makes only the second false.
    ASSERT_TRUE(ran.verdict.ok());
    EXPECT_FALSE(ran.verdict.value());
    // With one worker each finish comes before the next start, and b's failure does not hold back
    // c because fail_fast is off. The dash after seed= means the order was not shuffled.
    EXPECT_EQ(ran.rec->events, (Events{"begin 3 seed=-", "start a", "finish a ok", "start b", "finish b failed",
                                       "start c", "finish c ok", "end"}));
    EXPECT_EQ(ran.rec->final_tally->passed, 2u);
    EXPECT_EQ(ran.rec->final_tally->failed, 1u);
}

TEST(Run, SeveralWorkersKeepAtMostTheWorkerCountPending) {
    std::vector<CaseEntry> table;
    // The 20 ms of sleep keep each case busy long enough for the two workers to overlap.
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) table.push_back(make_case(name, [] { sleep_ms(20); }));
    const auto ran = run({}, table, 2);
    ASSERT_TRUE(ran.verdict.ok());
    EXPECT_TRUE(ran.verdict.value());
    const Events& events = ran.rec->events;
    EXPECT_EQ(events.front(), "begin 6 seed=-");
    EXPECT_EQ(events.back(), "end");
    // Replays the events as a counter: "start a", "start b" bring it to 2, and a third start is in
    // order only after a finish has taken it back to 1.
    int pending = 0;
    int most = 0;
    Events started;
    for (const auto& event : events) {
        if (event.starts_with("start ")) {
            most = std::max(most, ++pending);
            // Six is the length of "start ", so only the case's name is kept.
            started.push_back(event.substr(6));
        }
        if (event.starts_with("finish ")) --pending;
    }
    // Checks both bounds: 3 would mean more cases pending than workers, 1 would mean the cases ran
    // one after another.
    EXPECT_EQ(most, 2);
    // Starts follow the table even with two workers; the order of the finishes is left open, so
    // below each finish is only compared with its own start.
    EXPECT_EQ(started, (Events{"a", "b", "c", "d", "e", "f"}));
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        EXPECT_LT(position(events, std::string("start ") + name), position(events, std::string("finish ") + name + " ok"));
    }
}

TEST(Run, SlowNoticeComesOnceForACaseStillRunningAfterItsDeadline) {
    // The deadline leaves a trivial case ample time even on a loaded machine under a sanitizer.
    const std::vector<CaseEntry> table{make_case("quick"), make_case("sluggish", [] { sleep_ms(2500); })};
    const auto ran = run({}, table, 2, 1000ms);
    const Events& events = ran.rec->events;
    // The case runs 2500 ms against a deadline of 1000 ms, so a notice repeated every deadline
    // would come again at 2000 ms and make this count 2.
    EXPECT_EQ(count_of(events, "slow sluggish"), 1u);
    EXPECT_EQ(count_of(events, "slow quick"), 0u);
    EXPECT_LT(position(events, "start sluggish"), position(events, "slow sluggish"));
    EXPECT_LT(position(events, "slow sluggish"), position(events, "finish sluggish ok"));
    // run() puts the value only into the setup, so finding it in the recording shows that the
    // runner passed it on.
    EXPECT_EQ(ran.rec->slow_after, 1000ms);

    // With one worker there are no slow notices at all, although the sluggish case runs far past
    // this 10 ms deadline.
    const auto serial = run({}, table, 1, 10ms);
    for (const auto& event : serial.rec->events) EXPECT_FALSE(event.starts_with("slow ")) << event;
}

TEST(Run, FailFastStopsAfterTheFirstFailure) {
    TestOptions options;
    options.fail_fast = true;
    const auto ran = run(options, {make_case("a"), make_case("b", [] { runner::fail("stop"); }), make_case("c")}, 1);
    ASSERT_TRUE(ran.verdict.ok());
    EXPECT_FALSE(ran.verdict.value());
    // The begin line still counts all three cases, c is never started, and the end is written even
    // though the run stopped early.
    EXPECT_EQ(ran.rec->events, (Events{"begin 3 seed=-", "start a", "finish a ok", "start b", "finish b failed", "end"}));
}

TEST(Run, StoppedRunWaitsForCasesLeftRunningWithoutReportingThem) {
    TestOptions options;
    options.fail_fast = true;
    // Shared with the case body, which runs on a worker and holds its own reference to the flag.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const std::vector<CaseEntry> table{make_case("fails", [] { runner::fail("stop"); }),
                                       make_case("lingers", [finished] {
                                           sleep_ms(300);
                                           *finished = true;
                                       })};
    const auto ran = run(options, table, 2);
    // Read straight after run() returns, with no wait here: it can only be true if the run waited
    // the 300 ms for the lingering case.
    EXPECT_TRUE(*finished);
    EXPECT_EQ(count_of(ran.rec->events, "finish lingers ok"), 0u);
    EXPECT_EQ(ran.rec->events.back(), "end");

    // The same holds when a report write fails: the third call is the first case's result.
    *finished = false;
    // fail_fast is off here, so only the failed write can stop the run. "fails" ends at once and
    // "lingers" takes 300 ms, so the write that breaks is the result of "fails".
    const auto broken = run({}, table, 2, 60s, 3);
    ASSERT_FALSE(broken.verdict.ok());
    EXPECT_EQ(broken.verdict.error().kind, platform::ErrorKind::BrokenPipe);
    EXPECT_TRUE(*finished);
    // Three events were recorded before the failing write, and nothing follows it, not even the
    // end.
    EXPECT_EQ(broken.rec->events, (Events{"begin 2 seed=-", "start fails", "start lingers"}));
}

TEST(Run, EnsureTimeFailsAnOkCaseThatReachedTheCriticalThreshold) {
    TestOptions options;
    options.time_options = runner::TimeOptions{};
    // The pair is the warning threshold, then the critical one. The slow case sleeps 60 ms, past
    // both.
    options.time_options->unit = {10ms, 20ms};
    const std::vector<CaseEntry> table{make_case("quick"), make_case("slow", [] { sleep_ms(60); })};

    const auto reported = run(options, table, 1);
    // Index 4 is the second case's finish: begin, then start and finish of quick, then start and
    // finish of slow. Without error_on_excess, passing the critical threshold leaves the result ok
    // and only the time is recorded.
    EXPECT_EQ(reported.rec->events[4], "finish slow ok");
    ASSERT_TRUE(reported.rec->results[1].exec_time);
    EXPECT_GE(*reported.rec->results[1].exec_time, 60ms);

    options.time_options->error_on_excess = true;
    const auto ensured = run(options, table, 1);
    EXPECT_EQ(ensured.rec->events[2], "finish quick ok");
    EXPECT_EQ(ensured.rec->events[4], "finish slow failed_time_limit");
    EXPECT_FALSE(ensured.verdict.value());

    // Without time_options no execution time is recorded at all.
    const auto untimed = run({}, table, 1);
    EXPECT_FALSE(untimed.rec->results[1].exec_time);
}

TEST(Run, IgnoredCasesAreReportedWithoutRunning) {
    // The entry is copied into the table, so the counter is shared: a call through any copy would
    // show here.
    auto ran_body = std::make_shared<std::atomic<int>>(0);
    auto ignored = make_case("skipped", [ran_body] { ++*ran_body; });
    ignored.desc.ignore = true;
    const auto ran = run({}, {ignored, make_case("runs")}, 2);
    EXPECT_EQ(*ran_body, 0);
    EXPECT_EQ(count_of(ran.rec->events, "finish skipped ignored"), 1u);
    // An ignored case does not turn the verdict false.
    EXPECT_TRUE(ran.verdict.value());
    EXPECT_EQ(ran.rec->final_tally->ignored, 1u);
}

TEST(Run, BenchOptionIgnoresPlainCasesAndRunsBenchmarksLast) {
    auto iterations = std::make_shared<std::atomic<long>>(0);
    const std::vector<CaseEntry> table{make_bench("bench", [iterations] { ++*iterations; }), make_case("plain")};

    // Without run_benchmarks a benchmark is treated as a case: it keeps its place in the table and
    // its body runs exactly once. The count must be checked before the second run, which adds to
    // the same counter.
    const auto as_cases = run({}, table, 1);
    EXPECT_EQ(as_cases.rec->events,
              (Events{"begin 2 seed=-", "start bench", "finish bench ok", "start plain", "finish plain ok", "end"}));
    EXPECT_EQ(*iterations, 1);

    TestOptions options;
    options.run_benchmarks = true;
    options.run_tests = false;
    const auto benched = run(options, table, 2);
    // The benchmark is first in the table but starts only after the plain case has been reported
    // as ignored. In "finish bench bench" the first word is the case's name, the second its
    // result.
    EXPECT_EQ(benched.rec->events,
              (Events{"begin 2 seed=-", "start plain", "finish plain ignored", "start bench", "finish bench bench", "end"}));
    // Results are in order of finishing, so index 1 is the benchmark although it is row 0 of the
    // table.
    EXPECT_GT(benched.rec->results[1].result.bench_ns, 0);
    EXPECT_EQ(benched.rec->final_tally->measured, 1u);
}

TEST(Run, FiltersCountTheRestAsFilteredOut) {
    TestOptions options;
    // Keeps "a" and "ab", since a filter need not match the whole name. Only "b" is left out, so
    // begin announces 2 cases, not 3.
    options.filters = {"a"};
    const auto ran = run(options, {make_case("a"), make_case("ab"), make_case("b")}, 1);
    EXPECT_EQ(ran.rec->events.front(), "begin 2 seed=-");
    EXPECT_EQ(ran.rec->final_tally->filtered_out, 1u);
}

TEST(Run, ShuffleSeedIsGivenOrDrawn) {
    TestOptions options;
    options.shuffle_seed = 42;
    EXPECT_EQ(run(options, {make_case("a")}, 1).rec->events.front(), "begin 1 seed=42");
    // The given seed has to go, so that the one seen next can only have been drawn.
    options.shuffle_seed.reset();
    options.shuffle = true;
    // auto copies the string here; a reference would dangle, because the recording dies with the
    // temporary result at the end of the statement.
    const auto drawn = run(options, {make_case("a")}, 1).rec->events.front();
    EXPECT_TRUE(drawn.starts_with("begin 1 seed=")) << drawn;
    EXPECT_NE(drawn, "begin 1 seed=-");
}

TEST(Run, MalformedWorkerCountSettingEndsTheRunnerBeforeAnyOutput) {
    // The setup is built by hand because run() fixes the worker count and answers every setting
    // with no value, so the malformed one would never be met.
    runner::RunSetup setup;
    setup.settings = [](std::string_view) { return std::optional<std::string>("abc"); };
    bool made = false;
    setup.make_writer = [&made](std::size_t) {
        made = true;
        return std::make_unique<RecordingWriter>(std::make_shared<Recording>());
    };
    EXPECT_THROW((void)runner::run_tests({}, {make_case("a")}, setup), runner::CaseFailure);
    // The writer factory was never called, so the count is read before anything can be reported.
    EXPECT_FALSE(made);
}

TEST(Capture, CaseOutputAndItsFailureReportLandInItsCapturedOutput) {
    // Must come before the run, so that what the cases write to the standard streams reaches their
    // captured output.
    runner::install_output_routing();
    const std::vector<CaseEntry> table{
        make_case("prints",
                  [] {
                      std::cout << "out " << 1 << std::endl;
                      std::cerr << "err\n";
                      std::clog << "log\n";
                      // The thread is started through the runner so that its output counts as the
                      // case's own. Joining it before the body ends fixes its line as the last
                      // one.
                      auto helper = runner::spawn_thread("", [] { std::cout << "from helper\n"; });
                      ASSERT_TRUE(helper.ok());
                      helper.value().join();
                  }),
        make_case("fails", [] {
            std::cout << "before\n";
            runner::fail("it broke");
        })};
    const auto ran = run({}, table, 2);
    // Two workers may finish in either order, so results are found by name, not by index.
    for (const auto& completed : ran.rec->results) {
        if (completed.desc.name == "prints") {
            EXPECT_EQ(completed.stdout_bytes, "out 1\nerr\nlog\nfrom helper\n");
        }
        if (completed.desc.name == "fails") {
            const std::string& out = completed.stdout_bytes;
            // The blank line belongs to the failure report, which follows the case's own output.
            // What stands in the parentheses varies, so the text is checked in pieces around it.
            EXPECT_TRUE(out.starts_with("before\n\nthread 'fails' (")) << out;
            // The report names the place of the fail call, so this path must change if the file is
            // moved.
            EXPECT_NE(out.find(") panicked at tests/runner/run_test.cpp:"), std::string::npos) << out;
            EXPECT_NE(out.find(":\nit broke\n"), std::string::npos) << out;
        }
    }

    TestOptions options;
    options.nocapture = true;
    const auto uncaptured = run(options, {make_case("quiet", [] { std::cout << "\n"; })}, 1);
    // With nocapture the output is not kept with the result, although the case did print.
    EXPECT_EQ(uncaptured.rec->results[0].stdout_bytes, "");
}

TEST(Capture, ExceptionEscapingACaseIsAFailureWithItsReport) {
    const auto ran = run({}, {make_case("throws", [] { throw std::runtime_error("escaped"); })}, 1);
    EXPECT_EQ(ran.rec->events[2], "finish throws failed");
    EXPECT_NE(ran.rec->results[0].stdout_bytes.find("\nthread 'throws' ("), std::string::npos)
        << ran.rec->results[0].stdout_bytes;
    // The exception's what() text takes the place that the message of runner::fail has in a
    // report.
    EXPECT_NE(ran.rec->results[0].stdout_bytes.find(":\nescaped\n"), std::string::npos) << ran.rec->results[0].stdout_bytes;
}

// The source position is set because the message for a missing failure quotes it, here as
// src/c.cpp:7:3.
runner::CaseDescriptor expecting(runner::ExpectedFailure::Mode mode, std::string text = {}) {
    runner::CaseDescriptor desc;
    desc.name = "c";
    desc.source_path = "src/c.cpp";
    desc.start_line = 7;
    desc.start_col = 3;
    desc.expected_failure = {mode, std::move(text)};
    return desc;
}

TEST(ResultRule, ExpectedFailureAndEndingGiveTheResult) {
    using Mode = runner::ExpectedFailure::Mode;
    using Kind = CaseResult::Kind;
    // The flag says whether the failure carried a string. If so the text is in the second field;
    // if not, the third names the type of the value, as in "int" below.
    const runner::Ending text{true, "a \"big\" boom", {}};
    const runner::Ending fizzle{true, "fizzle", {}};
    const runner::Ending number{false, {}, "int"};
    struct Row {
        runner::CaseDescriptor desc;
        std::optional<runner::Ending> ending;
        Kind kind;
        std::string message;
    };
    // Without a source path the message drops the whole " at src/c.cpp:7:3" part.
    auto no_path = expecting(Mode::any);
    no_path.source_path.clear();
    // Mode::any accepts whatever the failure carried, even a non-string. Mode::containing needs a
    // string with the text in it: "boom" is found in a "big" boom but not in fizzle. Quotes inside
    // either text are escaped in the message.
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
    };
    for (const Row& row : rows) {
        // No time and no time options are passed, so only the expected failure and the ending
        // decide.
        const auto result = runner::decide_result(row.desc, row.ending, std::nullopt, std::nullopt);
        EXPECT_EQ(result.kind, row.kind) << row.message;
        EXPECT_EQ(result.message, row.message);
    }
}

TEST(ResultRule, TimeLimitAppliesOnlyToOkResultsAtOrAboveCritical) {
    runner::TimeOptions times;
    times.error_on_excess = true;
    times.unit = {10ms, 20ms};
    runner::CaseDescriptor desc;
    desc.kind = runner::CaseKind::unit;
    // Takes desc by reference, so the change of kind further down affects the calls after it.
    const auto decide = [&](std::optional<runner::Ending> ending, std::chrono::nanoseconds took) {
        return runner::decide_result(desc, ending, took, times).kind;
    };
    // The limit includes its own value: 20 ms fails, while 19 ms passes although it is over the 10
    // ms warning threshold.
    EXPECT_EQ(decide(std::nullopt, 20ms), CaseResult::Kind::failed_time_limit);
    EXPECT_EQ(decide(std::nullopt, 19ms), CaseResult::Kind::ok);
    // The case took longer than critical but had already failed, and keeps that plain failure
    // instead of a time-limit one.
    EXPECT_EQ(decide(runner::Ending{true, "x", {}}, 30ms), CaseResult::Kind::failed);
    desc.kind = runner::CaseKind::unknown;  // always 60 s / 120 s
    EXPECT_EQ(decide(std::nullopt, 30ms), CaseResult::Kind::ok);
}

TEST(ResultRule, TheLongestThresholdIsComparedWithoutOverflow) {
    runner::TimeOptions times;
    times.error_on_excess = true;
    // The cast rounds down to whole milliseconds. With 64-bit nanosecond ticks the largest
    // duration, 9223372036854775807 ns, becomes 9223372036854 ms, which still fits when turned
    // back into nanoseconds and lies 775807 ns below the maximum used in the last check.
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max());
    times.unit = {longest, longest};
    runner::CaseDescriptor desc;
    desc.kind = runner::CaseKind::unit;
    // A threshold that wrapped round to a negative value would make even this 1 ms case fail.
    EXPECT_EQ(runner::decide_result(desc, std::nullopt, 1ms, times).kind, CaseResult::Kind::ok);
    EXPECT_EQ(runner::decide_result(desc, std::nullopt, std::chrono::steady_clock::duration::max(), times).kind,
              CaseResult::Kind::failed_time_limit);
}

}  // namespace
