// The run loop: scheduling with one and several workers, slow-case notices, fail fast, time
// limits, ignored cases and benchmarks, and the writers it feeds.
#include "caserun/run/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "caserun/platform/files/files.hpp"
#include "tests/support/recording_writer.hpp"
#include "caserun/failure.hpp"

namespace {

using namespace std::chrono_literals;
using caserun::CaseEntry;
using caserun::CaseResult;
using caserun::TestOptions;
using testing_support::Recording;
using testing_support::RecordingWriter;
using Events = std::vector<std::string>;

// Builds a runnable table entry by passing the body through wrap_case. The default body does
// nothing and so passes, which lets a test that only needs a name leave it out. The kind is set
// here because the time limit test below configures thresholds for unit cases only.
CaseEntry make_case(std::string name, std::function<void()> body = [] {}) {
    CaseEntry entry;
    entry.desc.name = std::move(name);
    entry.desc.kind = caserun::CaseKind::unit;
    entry.function = caserun::wrap_case(std::move(body));
    return entry;
}

// Wraps the body in a BenchFunction that hands it to Bencher::iter, so the runner decides how
// often it is called: once when the benchmark runs as an ordinary case, repeatedly when it is
// measured.
CaseEntry make_bench(std::string name, std::function<void()> body) {
    CaseEntry entry;
    entry.desc.name = std::move(name);
    entry.function = caserun::BenchFunction([body = std::move(body)](caserun::Bencher& b) { b.iter(body); });
    return entry;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What one run leaves behind. The recording is shared with the writer that filled it, so it stays
// readable after the run has destroyed that writer.
struct Ran {
    // An error here means the run itself broke off, for example on a failed report write.
    // Otherwise the value is true when no case failed.
    caserun::platform::Result<bool> verdict;
    std::shared_ptr<Recording> rec;
};

// Runs the table through run_tests with a recording writer in place of a console. The 60s default
// keeps slow notices out of tests that don't ask for them. fail_on_call counts writer calls from
// zero, so 3 breaks the fourth call, and -1 matches none.
Ran run(TestOptions options, const std::vector<CaseEntry>& table, std::size_t workers,
        std::chrono::nanoseconds slow_after = 60s, int fail_on_call = -1) {
    // The options are a copy, so a test can reuse its own set for several runs with different
    // worker counts.
    options.test_threads = workers;
    auto rec = std::make_shared<Recording>();
    rec->fail_on_call = fail_on_call;
    caserun::RunSetup setup;
    setup.slow_after = slow_after;
    // The lambda holds its own reference to the recording, so the events outlive the writer it
    // makes. The count it is given is not needed.
    setup.make_writer = [rec](std::size_t) { return std::make_unique<RecordingWriter>(rec); };
    auto verdict = caserun::run_tests(options, table, setup);
    return {std::move(verdict), rec};
}

std::size_t count_of(const Events& events, const std::string& event) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

// A missing event gives events.size(), which is past every real index, so it compares as later
// than anything recorded.
std::ptrdiff_t position(const Events& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
}

TEST(Run, OneWorkerStartsAndReportsEachCaseInTableOrder) {
    const auto ran = run({}, {make_case("a"), make_case("b", [] { caserun::fail("b breaks"); }), make_case("c")}, 1);
    ASSERT_TRUE(ran.verdict.ok());
    // ok() only says that the run got to its end. The failure of b shows in the value, and c still
    // runs after it because fail_fast is off.
    EXPECT_FALSE(ran.verdict.value());
    EXPECT_EQ(ran.rec->events, (Events{"begin 3 seed=-", "start a", "finish a ok", "start b", "finish b failed",
                                       "start c", "finish c ok", "end"}));
    EXPECT_EQ(ran.rec->final_tally->passed, 2u);
    EXPECT_EQ(ran.rec->final_tally->failed, 1u);
}

// Six equal sleeps compete for two workers. Which of two running cases finishes first is left to
// the scheduler, so the test checks only what holds under any timing: the start order, the number
// pending, and each start coming before its own finish.
TEST(Run, SeveralWorkersKeepAtMostTheWorkerCountPending) {
    std::vector<CaseEntry> table;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) table.push_back(make_case(name, [] { sleep_ms(20); }));
    const auto ran = run({}, table, 2);
    ASSERT_TRUE(ran.verdict.ok());
    EXPECT_TRUE(ran.verdict.value());
    const Events& events = ran.rec->events;
    EXPECT_EQ(events.front(), "begin 6 seed=-");
    EXPECT_EQ(events.back(), "end");
    // Replays the log to find how many cases were open at once: start a gives 1, start b 2, finish
    // a 1, start c 2, so the peak stays at 2.
    int pending = 0;
    int most = 0;
    Events started;
    for (const auto& event : events) {
        if (event.starts_with("start ")) {
            most = std::max(most, ++pending);
            started.push_back(event.substr(6));
        }
        if (event.starts_with("finish ")) --pending;
    }
    // Equality checks both sides: more than 2 would break the limit, and 1 would mean the second
    // worker was never used.
    EXPECT_EQ(most, 2);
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
    EXPECT_EQ(count_of(events, "slow sluggish"), 1u);
    EXPECT_EQ(count_of(events, "slow quick"), 0u);
    EXPECT_LT(position(events, "start sluggish"), position(events, "slow sluggish"));
    EXPECT_LT(position(events, "slow sluggish"), position(events, "finish sluggish ok"));
    // The writer is also told the threshold that the run was set up with.
    EXPECT_EQ(ran.rec->slow_after, 1000ms);

    // With one worker no slow notice is given at all, even though sluggish overruns the 10ms
    // deadline by far.
    const auto serial = run({}, table, 1, 10ms);
    for (const auto& event : serial.rec->events) EXPECT_FALSE(event.starts_with("slow ")) << event;
}

TEST(Run, FailFastStopsAfterTheFirstFailure) {
    TestOptions options;
    options.fail_fast = true;
    const auto ran = run(options, {make_case("a"), make_case("b", [] { caserun::fail("stop"); }), make_case("c")}, 1);
    ASSERT_TRUE(ran.verdict.ok());
    EXPECT_FALSE(ran.verdict.value());
    // c has neither a start nor a finish, yet begin still announces all 3 selected cases and the
    // closing end is still written.
    EXPECT_EQ(ran.rec->events, (Events{"begin 3 seed=-", "start a", "finish a ok", "start b", "finish b failed", "end"}));
}

// With two workers, lingers is still asleep when fails has already stopped the run. The run must
// join it before returning, but leave its result out of the report.
TEST(Run, StoppedRunWaitsForCasesLeftRunningWithoutReportingThem) {
    TestOptions options;
    options.fail_fast = true;
    // The flag is atomic because a worker thread sets it, and shared so that the body's copy keeps
    // it alive.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const std::vector<CaseEntry> table{make_case("fails", [] { caserun::fail("stop"); }),
                                       make_case("lingers", [finished] {
                                           sleep_ms(300);
                                           *finished = true;
                                       })};
    const auto ran = run(options, table, 2);
    EXPECT_TRUE(*finished);
    EXPECT_EQ(count_of(ran.rec->events, "finish lingers ok"), 0u);
    EXPECT_EQ(ran.rec->events.back(), "end");

    // The same holds when a report write fails: the third call is the first case's result.
    *finished = false;
    // Counting from zero, begin is call 0, the two starts are 1 and 2, and the first finish is 3,
    // the one that fails.
    const auto broken = run({}, table, 2, 60s, 3);
    ASSERT_FALSE(broken.verdict.ok());
    EXPECT_EQ(broken.verdict.error().kind, caserun::platform::ErrorKind::BrokenPipe);
    EXPECT_TRUE(*finished);
    // The failed call leaves no event, and nothing is written after it, not even end.
    EXPECT_EQ(broken.rec->events, (Events{"begin 2 seed=-", "start fails", "start lingers"}));
}

TEST(Run, EnsureTimeFailsAnOkCaseThatReachedTheCriticalThreshold) {
    TestOptions options;
    options.time_options = caserun::TimeOptions{};
    // The second value is the critical one. The 60ms sleep is well past 20ms, while the empty case
    // should stay below 10ms.
    options.time_options->unit = {10ms, 20ms};
    const std::vector<CaseEntry> table{make_case("quick"), make_case("slow", [] { sleep_ms(60); })};

    const auto reported = run(options, table, 1);
    // Index 4 is the second case's finish, after begin, start quick, finish quick and start slow.
    // Without error_on_excess the overrun leaves the result ok.
    EXPECT_EQ(reported.rec->events[4], "finish slow ok");
    ASSERT_TRUE(reported.rec->results[1].run_time);
    EXPECT_GE(*reported.rec->results[1].run_time, 60ms);

    options.time_options->error_on_excess = true;
    const auto ensured = run(options, table, 1);
    EXPECT_EQ(ensured.rec->events[2], "finish quick ok");
    EXPECT_EQ(ensured.rec->events[4], "finish slow failed_time_limit");
    // A case that passed but ran over its limit fails the whole run.
    EXPECT_FALSE(ensured.verdict.value());

    // Without time options the same case is ok, whatever it took.
    const auto untimed = run({}, table, 1);
    EXPECT_EQ(untimed.rec->events[4], "finish slow ok");
}

TEST(Run, IgnoredCasesAreReportedWithoutRunning) {
    // The counter is shared with the copies of the body made for the table, so a call through any
    // of them would show here.
    auto ran_body = std::make_shared<std::atomic<int>>(0);
    auto ignored = make_case("skipped", [ran_body] { ++*ran_body; });
    ignored.desc.ignore = true;
    const auto ran = run({}, {ignored, make_case("runs")}, 2);
    EXPECT_EQ(*ran_body, 0);
    EXPECT_EQ(count_of(ran.rec->events, "finish skipped ignored"), 1u);
    EXPECT_TRUE(ran.verdict.value());
    EXPECT_EQ(ran.rec->final_tally->ignored, 1u);
}

TEST(Run, BenchOptionIgnoresPlainCasesAndRunsBenchmarksLast) {
    auto iterations = std::make_shared<std::atomic<long>>(0);
    // The benchmark stands first in the table so that its move to the end is visible below.
    const std::vector<CaseEntry> table{make_bench("bench", [iterations] { ++*iterations; }), make_case("plain")};

    const auto as_cases = run({}, table, 1);
    EXPECT_EQ(as_cases.rec->events,
              (Events{"begin 2 seed=-", "start bench", "finish bench ok", "start plain", "finish plain ok", "end"}));
    // Run as an ordinary case, the benchmark body is called exactly once and keeps its place in
    // the table.
    EXPECT_EQ(*iterations, 1);

    TestOptions options;
    options.run_benchmarks = true;
    // Turning tests off doesn't drop plain cases: they are still started and reported, as ignored.
    options.run_tests = false;
    const auto benched = run(options, table, 2);
    EXPECT_EQ(benched.rec->events,
              (Events{"begin 2 seed=-", "start plain", "finish plain ignored", "start bench", "finish bench bench", "end"}));
    // Results are stored in report order, so index 1 is the benchmark, after the ignored plain
    // case.
    EXPECT_GT(benched.rec->results[1].result.bench_ns, 0);
    EXPECT_EQ(benched.rec->final_tally->measured, 1u);
}

TEST(Run, FiltersCountTheRestAsFilteredOut) {
    TestOptions options;
    options.filters = {"a"};
    const auto ran = run(options, {make_case("a"), make_case("ab"), make_case("b")}, 1);
    // begin counts only the selected cases: "a" matches a and ab as a substring, and b goes to
    // filtered_out.
    EXPECT_EQ(ran.rec->events.front(), "begin 2 seed=-");
    EXPECT_EQ(ran.rec->final_tally->filtered_out, 1u);
}

TEST(Run, ShuffleSeedIsGivenOrDrawn) {
    TestOptions options;
    options.shuffle_seed = 42;
    EXPECT_EQ(run(options, {make_case("a")}, 1).rec->events.front(), "begin 1 seed=42");
    options.shuffle_seed.reset();
    // With no seed given, shuffle alone makes the run draw one. Its value can't be predicted, so
    // the test only checks that begin shows something other than the "-" of an unshuffled run.
    options.shuffle = true;
    const auto drawn = run(options, {make_case("a")}, 1).rec->events.front();
    EXPECT_TRUE(drawn.starts_with("begin 1 seed=")) << drawn;
    EXPECT_NE(drawn, "begin 1 seed=-");
}

// The process id keeps test processes that run at the same time from overwriting each other's
// files.
std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("run_test_" + std::to_string(caserun::platform::process_id()) + "_" + name))
        .string();
}

// The names of the testcases of a JUnit file, in the file's order.
Events testcase_names(const std::string& document) {
    Events names;
    const std::string key = "<testcase classname=\"main\" name=\"";
    // The key ends with the opening quote of the name, so the name runs from the end of the key to
    // the next quote.
    for (auto at = document.find(key); at != std::string::npos; at = document.find(key, at + 1)) {
        const auto start = at + key.size();
        names.push_back(document.substr(start, document.find('"', start) - start));
    }
    return names;
}

TEST(Run, JunitFileListsCasesInTableOrderWhateverTheWorkersAndOrder) {
    TestOptions options;
    options.junit_file = temp_path("order.xml");
    options.shuffle_seed = 7;
    // Later cases finish first.
    std::vector<CaseEntry> table;
    for (const char* name : {"a", "b", "c", "d"}) {
        // Gives a 160ms, b 120ms, c 80ms and d 40ms, so with four workers the finish order is the
        // reverse of the table.
        const int wait = 40 * ('e' - name[0]);
        table.push_back(make_case(name, [wait] { sleep_ms(wait); }));
    }
    for (const std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
        const auto ran = run(options, table, workers);
        ASSERT_TRUE(ran.verdict.ok());
        const auto document = caserun::platform::read_file(*options.junit_file);
        ASSERT_TRUE(document.ok());
        EXPECT_EQ(testcase_names(document.value()), (Events{"a", "b", "c", "d"})) << document.value();
        // Removed in each round so that the second can't pass by reading the file left by the
        // first.
        std::filesystem::remove(*options.junit_file);
    }
}

TEST(Run, ConsoleThatFailsAtTheEndLosesNoJunitFile) {
    TestOptions options;
    options.junit_file = temp_path("console_fails.xml");
    // The calls: begin, start a, finish a, end.
    const auto ran = run(options, {make_case("a")}, 1, 60s, 3);
    ASSERT_FALSE(ran.verdict.ok());
    const auto document = caserun::platform::read_file(*options.junit_file);
    // The file must be complete even though the console writer failed on its last call and the run
    // returned an error.
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(testcase_names(document.value()), Events{"a"});
    std::filesystem::remove(*options.junit_file);
}

}  // namespace
