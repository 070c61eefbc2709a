// Child processes: pipes, exit statuses, input errors, program resolution, environment, inheritance.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/process/process.hpp"

namespace {

using caserun::platform::ErrorKind;
using caserun::platform::Command;

// The suffix makes the name exact on each platform; tests of the name search pass a bare name to
// spawn instead.
std::string program(const std::string& name) { return std::string(TEST_PROGRAM_DIR) + "/" + name + EXE_SUFFIX; }

// Reads until a read of zero bytes, which comes only when every holder of the write end has closed
// it. A process that still holds that end therefore keeps this call blocked, which the inheritance
// test below relies on.
std::string read_all(caserun::platform::PipeEnd& pipe) {
    std::string bytes;
    char buffer[4096];
    while (true) {
        auto got = pipe.read(buffer);
        EXPECT_TRUE(got.ok());
        // An error stops the loop just as the end of the stream does, so a broken pipe end fails
        // the check once instead of looping forever.
        if (!got || got.value() == 0) return bytes;
        bytes.append(buffer, got.value());
    }
}

struct Finished {
    caserun::platform::ExitStatus status;
    std::string out;
    std::string err;
};

// Feeds the input and drains both outputs at once, as a caller must, then waits.
Finished run(const Command& request, const std::string& input = {}) {
    // The checks in this helper are EXPECT, not ASSERT, because the fatal kind returns without a
    // value and cannot be used in a function that returns one.
    auto spawned = caserun::platform::spawn(request);
    EXPECT_TRUE(spawned.ok()) << caserun::platform::debug_string(spawned.error());
    caserun::platform::Child child = std::move(spawned).value();
    Finished done;
    // The input gets a thread of its own: a child that fills its outputs before it reads would
    // block on them while this side blocked on the write. The result of the write is dropped,
    // since a child may rightly exit without reading.
    std::thread writer([&] {
        (void)child.stdin_pipe.write_all(input);
        // Closing is what gives the child its end of input; without it child_echo would read on
        // and the two drains would never finish.
        child.stdin_pipe.close();
    });
    std::thread err_reader([&] { done.err = read_all(child.stderr_pipe); });
    // Stdout is drained on the calling thread while stderr has its own, so neither pipe can fill
    // up unread.
    done.out = read_all(child.stdout_pipe);
    writer.join();
    err_reader.join();
    // Waiting comes after the drains, as a child blocked on a full pipe would never exit.
    auto status = child.wait();
    EXPECT_TRUE(status.ok());
    done.status = status.value();
    return done;
}

TEST(Spawn, EchoesBinaryInputExactly) {
    // The explicit length is needed because of the NUL inside: built from the bare literal, the
    // string would stop after the 12 bytes up to "NUL".
    const std::string input("line one\nNUL\0 byte \xFF\r\n", 21);
    const Finished done = run({program("child_echo"), {}, {}}, input);
    EXPECT_TRUE(done.status.success());
    EXPECT_EQ(done.out, input);
    EXPECT_EQ(done.err, "");
}

TEST(Spawn, ReportsExitCodesOfAChildThatNeverReadsItsInput) {
    // A payload far larger than a pipe buffer: the write fails with BrokenPipe, never a signal.
    const std::string payload(1 << 20, 'p');
    // 255 is the highest exit code POSIX can report, as only 8 bits are kept there.
    for (const int code : {0, 1, 3, 255}) {
        const Finished done = run({program("child_exit"), {std::to_string(code)}, {}}, payload);
        EXPECT_EQ(done.status.code, static_cast<std::uint32_t>(code));
        EXPECT_FALSE(done.status.signal);
        EXPECT_EQ(done.status.success(), code == 0);
        // The output written before the exit must still be readable, although the write on the
        // other pipe failed.
        EXPECT_EQ(done.out, "bye\n");
    }
}

TEST(Spawn, WriteToAChildGoneAwayIsBrokenPipe) {
    auto spawned = caserun::platform::spawn({program("child_exit"), {"0"}, {}});
    ASSERT_TRUE(spawned.ok());
    caserun::platform::Child child = std::move(spawned).value();
    // Reading to the end shows that the child has closed its stdout, and the wait after it that
    // the child is gone, so the late write cannot race with the exit.
    EXPECT_EQ(read_all(child.stdout_pipe), "bye\n");
    ASSERT_TRUE(child.wait().ok());
    // The status can be collected once; a second wait is an error, not a repeated answer.
    EXPECT_FALSE(child.wait().ok());
    // The input end stays open on this side after the wait, so the write reaches a pipe without a
    // reader. On POSIX that raises SIGPIPE by default, which would end the test program instead of
    // returning an error.
    auto written = child.stdin_pipe.write_all("too late");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, ErrorKind::BrokenPipe);
}

TEST(Spawn, DrainsFloodsOnBothStreamsWrittenBeforeInputIsRead) {
    const std::size_t size = 3 << 20;
    const Finished done = run({program("child_flood"), {std::to_string(size)}, {}}, "abc");
    EXPECT_TRUE(done.status.success());
    // The child writes the flood and then the 7 bytes of "read 3\n", so the report arrives only if
    // the input was still delivered after the flood.
    EXPECT_EQ(done.out.size(), size + 7);
    EXPECT_TRUE(done.out.ends_with("xx\nread 3\n") || done.out.ends_with("read 3\n"));
    EXPECT_EQ(done.err, std::string(size, 'x'));
}

#ifndef _WIN32
TEST(Spawn, ChildKilledBySignalIsNoSuccess) {
    const Finished done = run({program("child_signal"), {}, {}});
    // Fatal on failure, because the next line dereferences the optional.
    ASSERT_TRUE(done.status.signal.has_value());
    EXPECT_EQ(*done.status.signal, SIGTERM);
    EXPECT_FALSE(done.status.success());
    EXPECT_EQ(caserun::platform::debug_string(done.status), "ExitStatus(ExitStatus(signal: 15))");
}
#endif

TEST(ExitStatusText, RendersCodeOrSignal) {
    EXPECT_EQ(caserun::platform::debug_string(caserun::platform::ExitStatus{1, {}}), "ExitStatus(ExitStatus(1))");
    EXPECT_EQ(caserun::platform::debug_string(caserun::platform::ExitStatus{3221225477u, {}}), "ExitStatus(ExitStatus(3221225477))");
    // When a signal is present it is shown in place of the code, and a code of 0 beside it does
    // not count as success.
    EXPECT_EQ(caserun::platform::debug_string(caserun::platform::ExitStatus{0, 9}), "ExitStatus(ExitStatus(signal: 9))");
    EXPECT_FALSE((caserun::platform::ExitStatus{3221225477u, {}}.success()));
    EXPECT_FALSE((caserun::platform::ExitStatus{0, 9}.success()));
}

// Killed by a signal, or on Windows an exit code in the range of exception codes.
TEST(ExitStatusText, AbnormalEndingsAreSignalsAndExceptionCodes) {
    // The rows sit on both sides of the limit: 0xBFFFFFFF is the last ordinary code and 0xC0000000
    // the first abnormal one. A signal is abnormal whatever the code, as in {0, 9}.
    const std::pair<caserun::platform::ExitStatus, bool> table[] = {
        {{0, {}}, false},          {{1, {}}, false},      {{255, {}}, false}, {{0xBFFFFFFFu, {}}, false},
        {{0xC0000000u, {}}, true}, {{3221225477u, {}}, true}, {{0xFFFFFFFFu, {}}, true}, {{0, 9}, true},
    };
    for (const auto& [status, abnormal] : table) EXPECT_EQ(status.abnormal(), abnormal) << caserun::platform::debug_string(status);
}

TEST(Spawn, RejectsBadRequestsBeforeStarting) {
    // The length 3 keeps the NUL and the "b" after it; without it the string would be a plain "a"
    // and a valid request.
    const std::string nul("a\0b", 3);
    const std::string echo = program("child_echo");
    struct Row {
        Command request;
        ErrorKind kind;
        const char* message;
    };
    // The NUL is tried in each place a string can enter: program, argument, variable name and
    // value. The last row names a program that does exist, but the PATH given to the child leads
    // nowhere, so the search must use that one.
    const std::vector<Row> rows = {
        {{nul, {}, {}}, ErrorKind::InvalidInput, "nul byte found in provided data"},
        {{echo, {"ok", nul}, {}}, ErrorKind::InvalidInput, "nul byte found in provided data"},
        {{echo, {}, {{nul, "v"}}}, ErrorKind::InvalidInput, "nul byte found in provided data"},
        {{echo, {}, {{"NAME", nul}}}, ErrorKind::InvalidInput, "nul byte found in provided data"},
        {{"", {}, {}}, ErrorKind::InvalidInput, "program path has no file name"},
        {{std::string(TEST_PROGRAM_DIR) + "/", {}, {}}, ErrorKind::InvalidInput, "program path has no file name"},
        {{"no-such-program-here", {}, {}}, ErrorKind::NotFound, "program not found"},
        {{"child_echo", {}, {{"PATH", "/nonexistent-dir"}}}, ErrorKind::NotFound, "program not found"},
    };
    for (const auto& row : rows) {
        auto spawned = caserun::platform::spawn(row.request);
        ASSERT_FALSE(spawned.ok()) << row.request.program;
        // These refusals carry a message of the library's own, while the missing file below has
        // the Os form. Callers that tell the two apart depend on this.
        EXPECT_EQ(spawned.error().form, caserun::platform::IoError::Form::Message);
        EXPECT_EQ(spawned.error().kind, row.kind);
        EXPECT_EQ(spawned.error().message, row.message);
    }
    // The name has a folder in front, so there is no search through PATH, and the failure is
    // reported in the Os form instead of as "program not found".
    auto missing = caserun::platform::spawn({std::string(TEST_PROGRAM_DIR) + "/no-such-file", {}, {}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().form, caserun::platform::IoError::Form::Os);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

// Blanks, quotes, backslashes and empty arguments: the Windows command-line quoting must undo
// exactly; elsewhere they travel as they are.
TEST(Spawn, ArgumentsArriveUnchanged) {
    // The hard cases for Windows quoting are backslashes before a quote or at the end of a quoted
    // argument, which must be doubled, and empty arguments, which vanish unless quoted. Two empty
    // ones are included, so a lost one shifts the list.
    const std::vector<std::string> arguments = {
        "plugin-session-start", "", "two words", " ", "\t", "say \"hi\"", "\"", "trail\\", "trail two\\\\",
        "\\\"", "a\\\\b", "a\\\\\"b", "C:\\my dir\\", "caf\xC3\xA9", "", "end",
    };
    const Finished done = run({program("win_argv_dump"), arguments, {}});
    EXPECT_TRUE(done.status.success());
    std::vector<std::string> received;
    std::istringstream hex_lines(done.out);
    // The child prints each argument as one line of hex, so blanks and tabs survive the trip and
    // an empty argument is an empty line, which getline still delivers.
    for (std::string line; std::getline(hex_lines, line);) {
        std::string bytes;
        // Two digits make one byte, so "7478" becomes "tx". The bound i + 1 also drops a lone
        // carriage return at the end: in "78\r" only the first pair is read.
        for (std::size_t i = 0; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        received.push_back(bytes);
    }
    EXPECT_EQ(received, arguments);
}

TEST(Spawn, FindsABareNameInTheChildsPath) {
    // The bare name has no suffix and no folder, so the program can only be found through the PATH
    // set for the child.
    const Finished done = run({"child_dump", {"x"}, {{"PATH", TEST_PROGRAM_DIR}}});
    EXPECT_TRUE(done.status.success());
    EXPECT_EQ(done.out.substr(0, 6), "arg:x\n");
}

// The child starts in the working folder; a program named by a relative path is still the one
// the caller's folder names, and a folder that cannot be entered is the start's error.
TEST(Spawn, StartsInTheWorkingFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("spawn-cwd-" + std::to_string(caserun::platform::process_id()));
    fs::create_directories(folder / "a dir");
    Command in_folder{program("child_cwd"), {}, {}};
    in_folder.working_dir = (folder / "a dir").string();
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link, and the child may print the resolved path.
    EXPECT_EQ(fs::canonical(run(in_folder).out), fs::canonical(folder / "a dir"));

    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is changed only around this one run
    // and put back before any check.
    fs::current_path(TEST_PROGRAM_DIR);
    // "./child_cwd" exists in the program folder but not in the child's working folder, so the run
    // succeeds only if the name is resolved against the caller's folder.
    Command relative{(fs::path(".") / ("child_cwd" + std::string(EXE_SUFFIX))).string(), {}, {}};
    relative.working_dir = folder.string();
    const Finished done = run(relative);
    fs::current_path(before);
    EXPECT_TRUE(done.status.success());
    EXPECT_EQ(fs::canonical(done.out), fs::canonical(folder));

    Command missing{program("child_cwd"), {}, {}};
    missing.working_dir = (folder / "missing").string();
    auto refused = caserun::platform::spawn(missing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().form, caserun::platform::IoError::Form::Os);
#ifdef _WIN32
    EXPECT_EQ(refused.error().kind, ErrorKind::NotADirectory);  // ERROR_DIRECTORY
#else
    EXPECT_EQ(refused.error().kind, ErrorKind::NotFound);
#endif
    Command nul{program("child_cwd"), {}, {}};
    nul.working_dir = std::string("a\0b", 3);
    EXPECT_EQ(caserun::platform::spawn(nul).error().message, "nul byte found in provided data");
    fs::remove_all(folder);
}

TEST(Spawn, AppliesEnvironmentChangesOnTopOfTheLiveEnvironment) {
    // These are set in the test process itself, so the child can see them only by inheritance;
    // they are removed again after the run, which must still find them.
    ASSERT_TRUE(caserun::platform::set_env("PROCESS_TEST_INHERITED", "kept").ok());
    ASSERT_TRUE(caserun::platform::set_env("PROCESS_TEST_REMOVED", "gone").ok());
    Command command{program("child_dump"), {"", "two words"}};
    // The same name is set twice and the last value must win; the value has an "=" and blanks in
    // it to show that only the first "=" ends the name. Removing a variable that does not exist
    // must do no harm.
    command.set_env("PROCESS_TEST_SET", "first")
        .remove_env("PROCESS_TEST_REMOVED")
        .remove_env("PROCESS_TEST_ABSENT")
        .set_env("PROCESS_TEST_SET", "a value = with blanks");
    const Finished done = run(command);
    (void)caserun::platform::remove_env("PROCESS_TEST_INHERITED");
    (void)caserun::platform::remove_env("PROCESS_TEST_REMOVED");
    EXPECT_TRUE(done.status.success());
    std::vector<std::string> ours;
    std::size_t start = 0;
    while (start < done.out.size()) {
        const auto end = done.out.find('\n', start);
        const std::string line = done.out.substr(start, end - start);
        // Only arguments and this test's own variables are kept, as the rest of the environment
        // differs from machine to machine.
        if (line.starts_with("arg:") || line.starts_with("env:PROCESS_TEST_")) ours.push_back(line);
        start = end + 1;
    }
    // The first two entries are the arguments, whose order is part of the check; the variables
    // after them may come in any order, so only they are sorted.
    std::sort(ours.begin() + 2, ours.end());
    EXPECT_EQ(ours, (std::vector<std::string>{"arg:", "arg:two words", "env:PROCESS_TEST_INHERITED=kept",
                                              "env:PROCESS_TEST_SET=a value = with blanks"}));
}

// Only the intended child may hold a pipe: if the second child inherited the first one's input
// end, the first would never see end of input while the second lives.
TEST(Spawn, ChildStartedLaterDoesNotHoldEarlierPipes) {
    auto first = caserun::platform::spawn({program("child_echo"), {}, {}});
    auto second = caserun::platform::spawn({program("child_echo"), {}, {}});
    ASSERT_TRUE(first.ok() && second.ok());
    caserun::platform::Child a = std::move(first).value();
    caserun::platform::Child b = std::move(second).value();
    ASSERT_TRUE(a.stdin_pipe.write_all("first").ok());
    // The second child is still alive here with its own input open. Had it inherited the first
    // one's write end, this close would bring no end of input and the read below would block.
    a.stdin_pipe.close();
    EXPECT_EQ(read_all(a.stdout_pipe), "first");
    EXPECT_TRUE(a.wait().value().success());
    // Closed only after the first child has finished, since a second child that had exited earlier
    // would hide an inherited pipe.
    b.stdin_pipe.close();
    EXPECT_EQ(read_all(b.stdout_pipe), "");
    EXPECT_TRUE(b.wait().value().success());
}

TEST(Spawn, ConcurrentSpawnsKeepTheirPipesApart) {
    auto loop = [](char tag) {
        for (int i = 0; i < 40; ++i) {
            // Each thread sends 100 bytes of its own letter, so a mixed-up pipe shows as a wrong
            // letter or length, and an end inherited across threads as a read that waits for the
            // other child.
            const std::string input(100, tag);
            const Finished done = run({program("child_echo"), {}, {}}, input);
            EXPECT_EQ(done.out, input);
        }
    };
    std::thread a(loop, 'a'), b(loop, 'b');
    a.join();
    b.join();
}

TEST(Child, DestroyingAnUnwaitedChildWaitsForIt) {
    // The child blocks reading its input; destruction closes our ends first, so it can end.
    for (int i = 0; i < 3; ++i) {
        // The child goes out of scope unwaited at the end of each pass, so the destructor has to
        // deal with it before the next one starts.
        auto spawned = caserun::platform::spawn({program("child_echo"), {}, {}});
        ASSERT_TRUE(spawned.ok());
    }
    // A default-made Child holds no process, so the first assignment has nothing to clean up. The
    // second replaces a child nobody waited for, and the end of the scope does the same for the
    // echo child, which ends only once its input is closed.
    caserun::platform::Child moved_into;
    moved_into = std::move(caserun::platform::spawn({program("child_exit"), {"0"}, {}}).value());
    moved_into = std::move(caserun::platform::spawn({program("child_echo"), {}, {}}).value());
}

}  // namespace
