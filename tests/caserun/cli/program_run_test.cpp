// Running a program in a case: what reaches the program (arguments, input, environment, working
// folder), what comes back (status, outputs), a time limit that ends the whole tree, and the
// messages that end the case when the program cannot be run.
#include "caserun/cli/program_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "caserun/platform/text/debug_text.hpp"
#include "tests/support/process_watch.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using suite_test::EnvOverride;
using suite_test::failure_of;
using suite_test::PrivateTmp;
using suite_test::test_program;

// The "arg:" lines and the "env:" lines of the variables named CLI_TEST_..., as child_dump prints them.
std::vector<std::string> ours(const std::string& dump) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < dump.size()) {
        const auto end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        // The rest of the environment depends on the machine the test runs on, so it is dropped
        // before anything is compared.
        if (line.starts_with("arg:") || line.starts_with("env:CLI_TEST_")) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

TEST(ProgramRun, TheProgramGetsItsArgumentsAndTheEnvironmentWithTheChanges) {
    EnvOverride kept("CLI_TEST_INHERITED", "kept");
    // Set in the parent, so that its absence from the child's list shows that remove_env took it
    // away.
    EnvOverride removed("CLI_TEST_REMOVED", "gone");
    // The empty argument must arrive as an argument and not vanish. CLI_TEST_SET is set twice and
    // the later value counts; the '=' inside that value must not cut it short.
    const caserun::RunResult result = caserun::run(caserun::Run(test_program("child_dump"), {"", "two words"})
                                                       .arg("-x")
                                                       .args({"a", "b"})
                                                       .set_env("CLI_TEST_SET", "first")
                                                       .remove_env("CLI_TEST_REMOVED")
                                                       .set_env("CLI_TEST_SET", "a value = with blanks"));
    EXPECT_TRUE(result.success());
    std::vector<std::string> lines = ours(result.out);
    // The first five lines are the arguments, whose order is part of the test. The order of the
    // environment is not, so only the lines after them are sorted.
    std::sort(lines.begin() + 5, lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"arg:", "arg:two words", "arg:-x", "arg:a", "arg:b",
                                               "env:CLI_TEST_INHERITED=kept", "env:CLI_TEST_SET=a value = with blanks"}));
    EXPECT_EQ(result.err, "");
}

TEST(ProgramRun, StandardInputIsTheTextOrTheFilesBytesWhicheverCameLast) {
    PrivateTmp tmp;
    // The length is passed because the text holds a NUL, at which a string made from the literal
    // alone would end.
    const std::string text("line one\nNUL\0 byte \xFF\r\n", 21);
    const fs::path file = tmp.path() / "input.bin";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a child reads it.
    std::ofstream(file, std::ios::binary) << "from the file\n";
    const std::string echo = test_program("child_echo");

    EXPECT_EQ(caserun::run(caserun::Run(echo).stdin_text(text)).out, text);
    EXPECT_EQ(caserun::run(caserun::Run(echo).stdin_file(file.string())).out, "from the file\n");
    // Text and file replace each other: the call made last decides, here and, the other way round,
    // in the next line.
    EXPECT_EQ(caserun::run(caserun::Run(echo).stdin_text(text).stdin_file(file.string())).out, "from the file\n");
    EXPECT_EQ(caserun::run(caserun::Run(echo).stdin_file(file.string()).stdin_text("x")).out, "x");
    EXPECT_EQ(caserun::run(caserun::Run(echo)).out, "");  // end of input at once

    const std::string missing = (tmp.path() / "missing").string();
    // The message names the run by its label and gives the path of the file; the system's reason
    // after it is not compared.
    const auto message = failure_of([&] { (void)caserun::run(caserun::Run(echo).stdin_file(missing).label("echo")); });
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->starts_with("failed to read the standard input of echo from " + missing + ": ")) << *message;
}

TEST(ProgramRun, TheProgramStartsInTheWorkingFolder) {
    PrivateTmp tmp;
    fs::create_directory(tmp.path() / "a folder");
    const auto result = caserun::run(caserun::Run(test_program("child_cwd")).working_dir((tmp.path() / "a folder").string()));
    // Both sides are resolved, since the folder for temporary files may be reached through a link.
    // canonical needs a path that exists, so the child has to print the bare path with no line
    // break after it.
    EXPECT_EQ(fs::canonical(result.out), fs::canonical(tmp.path() / "a folder"));
    EXPECT_EQ(fs::canonical(caserun::run(caserun::Run(test_program("child_cwd"))).out), fs::canonical(fs::current_path()));
}

TEST(ProgramRun, ExitCodesAndSignalsComeBack) {
    const auto three = caserun::run(caserun::Run(test_program("child_exit"), {"3"}));
    // Code and signal are optional values of which only one is set, so a program that exits by
    // itself has no signal.
    EXPECT_EQ(three.exit_code, 3u);
    EXPECT_FALSE(three.signal);
    EXPECT_FALSE(three.success());
    EXPECT_EQ(three.out, "bye\n");
    EXPECT_EQ(caserun::platform::debug_string(three.status()), "ExitStatus(ExitStatus(3))");
    // The same run in pieces, for a caller that converts them chunk by chunk.
    caserun::RunPieces pieces = caserun::run_pieces(caserun::Run(test_program("child_exit"), {"3"}));
    EXPECT_EQ(pieces.exit_code, 3u);
    EXPECT_EQ(pieces.out.take(), "bye\n");
    EXPECT_EQ(pieces.err.take(), "");

    const auto killed = caserun::run(caserun::Run(test_program("child_signal")));
    EXPECT_FALSE(killed.success());
#ifndef _WIN32
    EXPECT_EQ(killed.signal, SIGTERM);
#endif
}

// A program that cannot be started ends the case, in the words of the run's label, with where it
// was to run when that was set.
TEST(ProgramRun, AProgramThatCannotBeStartedEndsTheCase) {
    // Each row fails before the program runs: nothing of that name, a file that is no program, a
    // working folder that does not exist, and an argument with a NUL inside.
    PrivateTmp tmp;
    const std::string not_a_program = (tmp.path() / "tool").string();
    std::ofstream(not_a_program) << "not a program";
    const std::string missing_dir = (tmp.path() / "nowhere").string();
    // Holds only the start of the message, as the rest is worded by the system.
    struct Row {
        caserun::Run run;
        std::string starts;
    };
    // Without a label the program's name stands in the message; the folder is added after "in"
    // only where one was set. The two "Os" rows carry an error code from the system, while the
    // first and last have a kind and a message but no code.
    const std::vector<Row> rows = {
        {caserun::Run("no-such-program-here"),
         R"(failed to run no-such-program-here: Error { kind: NotFound, message: "program not found" })"},
        {caserun::Run(not_a_program).label("the tool"),
         "failed to run the tool: Os { code: " + std::to_string(suite_test::kNotAProgram.code) + ", kind: "},
        {caserun::Run(test_program("child_cwd")).working_dir(missing_dir).label("cwd"),
         "failed to run cwd in " + missing_dir + ": Os { code: "},
        {caserun::Run(test_program("child_echo")).arg(std::string("a\0b", 3)),
         "failed to run " + test_program("child_echo") + R"(: Error { kind: InvalidInput, message: "nul byte found)"},
    };
    for (const Row& row : rows) {
        const auto message = failure_of([&] { (void)caserun::run(row.run); });
        ASSERT_TRUE(message) << row.starts;
        EXPECT_TRUE(message->starts_with(row.starts)) << *message;
    }
}

// A private file for the process ids a fake tool notes.
class PidFile {
public:
    // Only works out the path; the fake tool makes the file. The PrivateTmp has to outlive the
    // last call of pids(), as the file lies in its folder.
    explicit PidFile(const PrivateTmp& tmp) : path_(tmp.path() / "pids") {}
    std::string path() const { return path_.string(); }
    // Reads the file anew on each call, so it is to be asked after the run has ended.
    std::vector<std::uint64_t> pids() const { return platform_test::noted_pids(path_); }

private:
    fs::path path_;
};

// Past the limit the tool and what it started are ended, a helper that left its session too;
// what they wrote until then comes back.
TEST(ProgramRun, APassedTimeLimitEndsTheWholeTree) {
    PrivateTmp tmp;
    const PidFile pids(tmp);
    caserun::Run hanging(test_program("fake_vorn"));
    hanging.set_env("FAKE_VORN_MODE", "hang").set_env("FAKE_VORN_PID_FILE", pids.path()).time_limit(700ms);
#ifndef _WIN32
    // A helper in a new session is also in a new process group, so a signal to the tool's group
    // would not reach it.
    hanging.set_env("FAKE_VORN_ESCAPE", "setsid");
#endif
    const auto start = std::chrono::steady_clock::now();
    const caserun::RunResult result = caserun::run(hanging);
    // Far above the 700 ms limit, to allow for a slow machine; it is there to catch a run that
    // waits for the hanging tool.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_TRUE(result.timed_out);
    EXPECT_FALSE(result.success());
    EXPECT_EQ(result.out, "working\n");
    EXPECT_EQ(result.err, "still working\n");
    EXPECT_TRUE(result.still_running.empty());
    // One id is the tool's and one the helper's. Asserted first, because an empty list would let
    // the loop below pass without looking at anything.
    ASSERT_EQ(pids.pids().size(), 2u);
    // A process that was ended may take a moment to disappear, hence the wait of up to 5 s for
    // each.
    for (const std::uint64_t pid : pids.pids()) EXPECT_TRUE(platform_test::ends_within(pid, 5s)) << pid;

    // Within its limit a run is no different.
    EXPECT_FALSE(caserun::run(caserun::Run(test_program("child_exit")).time_limit(30s)).timed_out);
    // The longest number of hours does not fit into 64 bits as nanoseconds, so a limit added
    // plainly to the current time would overflow and could seem to have passed already.
    EXPECT_FALSE(caserun::run(caserun::Run(test_program("child_exit")).time_limit(std::chrono::hours::max())).timed_out);
}

// What the tool left running when it exited is ended, and the case's output says so.
TEST(ProgramRun, WhatTheToolLeftRunningIsEndedAndNoted) {
    PrivateTmp tmp;
    const PidFile pids(tmp);
    std::string report;
    // Used here for the report it collects; the case itself is not expected to fail.
    const auto message = failure_of(
        [&] {
            // FAKE_VORN_ESCAPE is removed so that a value inherited from the outer environment
            // cannot change what the helper does.
            const auto result = caserun::run(caserun::Run(test_program("fake_vorn"))
                                                 .set_env("FAKE_VORN_MODE", "leave_helper")
                                                 .set_env("FAKE_VORN_PID_FILE", pids.path())
                                                 .remove_env("FAKE_VORN_ESCAPE")
                                                 .label("the tool"));
            // A process left behind does not turn the run into a failure; it is only counted and
            // noted.
            EXPECT_TRUE(result.success());
            EXPECT_EQ(result.left_running, 1u);
        },
        &report);
    EXPECT_FALSE(message);
    // The noun is not fitted to the count, so a single process reads "1 processes" too.
    EXPECT_EQ(report, "note: the tool left 1 processes running; they were ended\n");
    ASSERT_EQ(pids.pids().size(), 2u);
    // The second id is the helper's; the tool, noted first, had already exited by itself.
    EXPECT_TRUE(platform_test::ends_within(pids.pids()[1], 5s));
}

TEST(ProgramRun, ALabelNamesTheRunAndTheProgramIsTheDefault) {
    // Without an argument label() reads the name, with one it sets it and returns the run, so it
    // can stand in a chain.
    EXPECT_EQ(caserun::Run("jq").label(), "jq");
    EXPECT_EQ(caserun::Run("/usr/bin/jq").label("jq filter").label(), "jq filter");
}

TEST(LossyText, ValidTextStaysAndEachIllFormedSequenceIsOneReplacement) {
    EXPECT_EQ(caserun::lossy_text("caf\xC3\xA9\n"), "caf\xC3\xA9\n");
    // The literal is split because a hex escape takes in all the hex digits after it: "\xFFcd"
    // would be read as one number. The stray byte becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(caserun::lossy_text("ab\xFF" "cd"), "ab\xEF\xBF\xBD" "cd");
    // E2 82 is the start of a three-byte character with its last byte missing; the two bytes
    // together give one replacement, not one each.
    EXPECT_EQ(caserun::lossy_text("\xE2\x82"), "\xEF\xBF\xBD");
}

}  // namespace
