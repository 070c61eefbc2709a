// The runner's exit statuses and its standard streams, seen from outside a synthetic case table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "caserun/platform/process/process.hpp"
#include "tests/support/run_settings.hpp"

namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// What one run of the synthetic table left behind. A code of 1000 means the runner was ended by a
// signal. The code stays 0 when the runner could not be started or waited for, so those failures
// are reported by the expectations in run_synthetic, not by the code.
struct Outcome {
    std::uint32_t code = 0;
    std::string out;
    std::string err;
};

// Reads until the other side closes. A read error counts as the end too and returns the bytes so
// far, so it shows up only as text shorter than a test expects.
std::string drain(caserun::platform::PipeEnd& pipe) {
    std::string bytes;
    std::array<char, 4096> chunk{};
    for (;;) {
        auto got = pipe.read(chunk);
        if (!got.ok() || got.value() == 0) return bytes;
        bytes.append(chunk.data(), got.value());
    }
}

// Runs the synthetic table with the runner's own settings cleared, then `env` applied. With
// close_stdout the runner's standard output has no reader from the start.
Outcome run_synthetic(std::vector<std::string> args, Env env = {}, bool close_stdout = false) {
    caserun::platform::Command request;
    request.program = std::string(TEST_PROGRAM_DIR) + "/synthetic_cases" + EXE_SUFFIX;
    request.args = std::move(args);
    // Clearing comes first so that the entries of env have the last word.
    platform_test::clear_run_settings(request);
    for (auto& [name, value] : env) {
        // An entry without a value removes the variable, which is not the same as setting it to an
        // empty string.
        if (value) request.set_env(name, *value);
        else request.remove_env(name);
    }
    auto child = caserun::platform::spawn(request);
    EXPECT_TRUE(child.ok());
    // EXPECT_TRUE records a failure but does not leave the function, so this return keeps value()
    // from being called on a failed result.
    if (!child.ok()) return {};
    auto& c = child.value();
    // A runner or case that reads standard input meets its end at once instead of waiting for this
    // process.
    c.stdin_pipe.close();
    if (close_stdout) c.stdout_pipe.close();
    Outcome outcome;
    // Both streams must be read at the same time: a runner that fills one pipe while only the
    // other is read would block, and neither side would finish. The thread writes only outcome.out
    // and the code below only outcome.err, so no lock is needed.
    std::thread out_reader([&] {
        if (c.stdout_pipe.is_open()) outcome.out = drain(c.stdout_pipe);
    });
    outcome.err = drain(c.stderr_pipe);
    // The join must come before outcome is returned, because the thread still writes into it.
    // Waiting for the process after both streams have ended also means it cannot be stuck on a
    // full pipe.
    out_reader.join();
    auto status = c.wait();
    EXPECT_TRUE(status.ok());
    // 1000 is a code no test expects, so an ending by signal can pass for neither success nor an
    // ordinary 101.
    if (status.ok()) outcome.code = status.value().signal ? 1000 : status.value().code;
    return outcome;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(RunnerExit, StatusIsZeroExactlyWhenEverySelectedCasePassed) {
    struct Row {
        std::vector<std::string> args;
        Env env;
        std::uint32_t code;
    };
    // A selection that matches nothing passes. The worker count "abc" does no harm to a listing,
    // although the same value ends a real run with 101 in a test below. The last row leaves
    // failing cases out by parts of their names, so a new failing case that none of its four skips
    // matches would turn its 0 into 101.
    const Row rows[] = {
        {{}, {}, 101},
        {{"--test-threads", "1"}, {}, 101},
        {{"unit::adds"}, {}, 0},
        {{"no-such-case"}, {}, 0},
        {{"--help"}, {}, 0},
        {{"--list"}, {}, 0},
        {{"--list"}, {{"CASERUN_TEST_THREADS", "abc"}}, 0},
        {{"--bench"}, {}, 0},
        {{"--ignored", "ignored_with_reason"}, {}, 0},
        {{"--exact", "fails"}, {}, 101},
        {{"--exact", "std_exception"}, {}, 101},
        {{"--exact", "returns_status"}, {}, 101},
        {{"--exact", "expected::any_failure"}, {}, 0},
        {{"--exact", "expected::text_matches"}, {}, 0},
        {{"--exact", "expected::text_mismatch"}, {}, 101},
        {{"--exact", "expected::non_text_payload"}, {}, 101},
        {{"--exact", "expected::returns_normally"}, {}, 101},
        {{"prints", "doc_example", "unknown_kind", "bench_sum"}, {}, 0},
        {{"--test-threads", "3", "--skip", "expected::", "--skip", "fails", "--skip", "std_", "--skip", "returns_"},
         {},
         0},
    };
    for (const Row& row : rows) {
        // The message holds the arguments only, so the two --list rows look alike when one of them
        // fails.
        std::string line;
        for (const auto& arg : row.args) line += arg + " ";
        EXPECT_EQ(run_synthetic(row.args, row.env).code, row.code) << line;
    }
}

// CASERUN_FAIL_ON_EMPTY: an empty selection fails before the run, with a message on standard
// error; a selection of some case, a listing and a shard left empty by a good selection pass.
TEST(RunnerExit, AnEmptySelectionFailsWhenAskedTo) {
    const Env on = {{"CASERUN_FAIL_ON_EMPTY", "1"}};
    const auto empty = run_synthetic({"no-such-case"}, on);
    EXPECT_EQ(empty.code, 101u);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "error: no test matches the filters and options given, and CASERUN_FAIL_ON_EMPTY asks for at "
                         "least one\n");
    // The case "fails" is selected, so the selection is not empty, but shard 1 of 2 does not hold
    // it. The status 0 proves that it did not run, since running it gives 101.
    EXPECT_EQ(run_synthetic({"--exact", "fails"}, {{"CASERUN_FAIL_ON_EMPTY", "1"}, {"TEST_TOTAL_SHARDS", "2"},
                                                   {"TEST_SHARD_INDEX", "1"}}).code,
              0u);
    struct Row {
        std::vector<std::string> args;
        std::optional<std::string> setting;
        std::uint32_t code;
    };
    // "0", an empty value and no value leave the check off, while "yes" turns it on just as "1"
    // does. In the last row the case exists but is not an ignored one, so --ignored leaves nothing
    // to run.
    const Row rows[] = {
        {{"no-such-case"}, "0", 0},
        {{"no-such-case"}, "", 0},
        {{"no-such-case"}, std::nullopt, 0},
        {{"--list", "no-such-case"}, "1", 0},
        {{"unit::adds"}, "1", 0},
        {{"--ignored", "unit::adds"}, "yes", 101},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(run_synthetic(row.args, {{"CASERUN_FAIL_ON_EMPTY", row.setting}}).code, row.code)
            << row.args.back() << " " << row.setting.value_or("(unset)");
    }
}

TEST(RunnerExit, CommandLineErrorGoesToStandardError) {
    const auto outcome = run_synthetic({"--bogus"});
    EXPECT_EQ(outcome.code, 101u);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "error: Unrecognized option: 'bogus'\n");
}

TEST(RunnerExit, ArgumentThatIsNotUnicodeEndsTheRunnerBeforeParsing) {
#ifdef _WIN32
    const std::string bad = "\xED\xA0\x80";  // an unpaired surrogate
#else
    // The byte 0xFF occurs nowhere in valid UTF-8.
    const std::string bad = "\xFF";
#endif
    // --help alone would print the help and end with 0. It stands before the bad argument here, so
    // the empty output shows that all arguments are checked before the first one is acted on.
    const auto outcome = run_synthetic({"--help", bad});
    EXPECT_EQ(outcome.code, 101u);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("\nthread 'main' (")) << outcome.err;
}

TEST(RunnerExit, MalformedWorkerCountEndsTheRunnerBeforeAnyOutput) {
    const auto outcome = run_synthetic({}, {{"CASERUN_TEST_THREADS", "abc"}});
    EXPECT_EQ(outcome.code, 101u);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(contains(outcome.err, "panicked at "));
    EXPECT_TRUE(contains(outcome.err, ":\nCASERUN_TEST_THREADS is `abc`, should be a positive integer.\n")) << outcome.err;
}

TEST(RunnerExit, FailuresShowTheirCapturedReportsWithTheNoteOnce) {
    // With one worker the cases run one after the other, which settles which report carries the
    // single note. With several workers either case might fail first.
    const auto outcome = run_synthetic({"--test-threads", "1", "fails", "std_exception"});
    EXPECT_EQ(outcome.code, 101u);
    EXPECT_TRUE(contains(outcome.out, "---- fails stdout ----\nbefore failing\n\nthread 'fails' (")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, ":\nthis case fails\nnote: run with `CASERUN_BACKTRACE=1` environment variable "
                                      "to display a backtrace\n\n---- std_exception stdout ----\n\nthread "
                                      "'std_exception' ("))
        << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "note: run with"), 1u);
    EXPECT_EQ(outcome.err, "");

    // When backtraces are on, the trace takes the place of the note.
    const auto traced = run_synthetic({"--exact", "fails"}, {{"CASERUN_BACKTRACE", "1"}});
    EXPECT_TRUE(contains(traced.out, ":\nthis case fails\nstack backtrace:\n")) << traced.out;
    EXPECT_FALSE(contains(traced.out, "note: run with"));
}

TEST(RunnerExit, OutputOfHelperThreadsIsCapturedAndNoCaptureLetsOutputThrough) {
    // This case passes, so --show-output is given to have its captured text in the report.
    const auto captured = run_synthetic({"--show-output", "--exact", "prints_from_thread"});
    EXPECT_TRUE(contains(captured.out, "---- prints_from_thread stdout ----\nprinted by a helper thread\n"))
        << captured.out;

    // Without capture nothing is held back for the report: even with --show-output there is no
    // section for the case, and its two streams arrive separately.
    const auto direct = run_synthetic({"--no-capture", "--exact", "prints", "--show-output"});
    EXPECT_EQ(direct.code, 0u);
    EXPECT_TRUE(contains(direct.out, "printed by a case\n"));
    EXPECT_FALSE(contains(direct.out, "---- prints stdout ----"));
    EXPECT_EQ(direct.err, "to standard error\n");
}

TEST(RunnerExit, UncatchableFailureShowsCapturedOutputThenTheReport) {
    const auto outcome = run_synthetic({"--ignored", "--exact", "terminates"});
    EXPECT_EQ(outcome.code, 101u);
    // Nothing may follow the captured text, not even a result line, because the process ends while
    // the case is still running.
    EXPECT_TRUE(outcome.out.ends_with("printed before the end\n")) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with("\nthread 'terminates' (")) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, ":\nfailure while failing\n")) << outcome.err;
}

TEST(RunnerExit, IoErrorWhileReportingEndsWithItsMessage) {
    // The runner's report meets a pipe without a reader, which leaves standard error as the only
    // place for the message.
    const auto outcome = run_synthetic({"--test-threads", "1", "--exact", "slow"}, {}, true);
    EXPECT_EQ(outcome.code, 101u);
    EXPECT_TRUE(outcome.err.starts_with("error: io error when listing tests: ")) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "kind: BrokenPipe")) << outcome.err;

    // The folder in this path is not created, so opening the log file fails, for a listing as well
    // as for a run.
    const auto missing = (std::filesystem::temp_directory_path() / "runner_exit_missing" / "log.txt").string();
    for (const char* mode : {"--list", "--test"}) {
        const auto logged = run_synthetic({"--logfile", missing, mode});
        EXPECT_EQ(logged.code, 101u) << mode;
        // The warning has no line end here. In the console formats the newline comes with the
        // report, which is never reached.
        EXPECT_EQ(logged.out, "warning: `--logfile` is deprecated") << mode;
        EXPECT_TRUE(logged.err.starts_with("error: io error when listing tests: ")) << logged.err;
        EXPECT_TRUE(contains(logged.err, "kind: NotFound")) << logged.err;
    }
}

// The machine formats stay machine-readable with a log file: the warning goes to standard error,
// on a line of its own. The console formats keep it in front of their report.
TEST(RunnerExit, LogfileWarningKeepsMachineFormatsParseable) {
    const auto log = (std::filesystem::temp_directory_path() / "runner_exit_logfile.txt").string();
    const Env preview{{"CASERUN_PREVIEW", "1"}};
    const std::vector<std::string> common = {"-Z", "unstable-options", "--logfile", log, "--exact", "unit::adds"};
    const std::string warning = "warning: `--logfile` is deprecated";

    auto args = common;
    args.insert(args.end(), {"--format", "json"});
    const auto json = run_synthetic(args, preview);
    EXPECT_EQ(json.code, 0u);
    EXPECT_EQ(json.err, warning + "\n");
    std::size_t lines = 0;
    // Each line must be a JSON document by itself; an empty line would be refused. If the last
    // line has no newline, end is npos, substr stops at the end of the text and at is set to the
    // size, which ends the loop. For "{}\n{}" the lines start at 0 and 3.
    for (std::size_t at = 0; at < json.out.size(); ++lines) {
        const std::size_t end = json.out.find('\n', at);
        EXPECT_TRUE(nlohmann::json::accept(json.out.substr(at, end - at))) << json.out;
        at = end == std::string::npos ? json.out.size() : end + 1;
    }
    // Without this check an empty output would pass, since the loop above would have nothing to
    // look at.
    EXPECT_GT(lines, 2u);

    args = common;
    args.insert(args.end(), {"--format", "junit"});
    const auto junit = run_synthetic(args, preview);
    EXPECT_EQ(junit.err, warning + "\n");
    // An XML declaration is only allowed at the very start of a document, so a warning in front of
    // it would break the report.
    EXPECT_TRUE(junit.out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << junit.out;

    for (const char* format : {"pretty", "terse"}) {
        args = common;
        args.insert(args.end(), {"--format", format});
        const auto console = run_synthetic(args, preview);
        EXPECT_EQ(console.err, "");
        EXPECT_TRUE(console.out.starts_with(warning + "\nrunning 1 test\n")) << console.out;
    }
    std::filesystem::remove(log);
}

TEST(RunnerExit, TheLongestThresholdsLetEveryCasePass) {
    // A limit that wrapped to a small or negative number on its way through the runner would make
    // this quick case fail for its time.
    const Env timed{{"CASERUN_PREVIEW", "1"}, {"CASERUN_TIME_UNIT", "9223372036855,9223372036855"}};
    const auto ensured = run_synthetic({"-Z", "unstable-options", "--ensure-time", "--exact", "unit::adds"}, timed);
    EXPECT_EQ(ensured.code, 0u) << ensured.out;
    EXPECT_EQ(ensured.err, "");
}

TEST(RunnerExit, FailFastAndEnsureTimeNeedUnstableOptions) {
    const Env preview{{"CASERUN_PREVIEW", "1"}};
    // One worker keeps the order fixed: expected::non_text_payload runs and fails before the turn
    // of "fails", so the absence of the latter shows that the run stopped early.
    const auto fast = run_synthetic({"-Z", "unstable-options", "--fail-fast", "--test-threads", "1"}, preview);
    EXPECT_EQ(fast.code, 101u);
    EXPECT_TRUE(contains(fast.out, "test expected::non_text_payload")) << fast.out;
    EXPECT_FALSE(contains(fast.out, "test fails")) << fast.out;

    Env timed = preview;
    timed.emplace_back("CASERUN_TIME_UNIT", "100,200");
    // The case "slow" passes in an ordinary run, as the last row of the status table needs, so the
    // 101 here comes from the time limit alone.
    const auto ensured = run_synthetic({"-Z", "unstable-options", "--ensure-time", "--exact", "slow"}, timed);
    EXPECT_EQ(ensured.code, 101u);
    EXPECT_TRUE(contains(ensured.out, "FAILED (time limit exceeded)")) << ensured.out;
}

}  // namespace
