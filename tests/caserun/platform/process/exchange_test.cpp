// Running a command through: input fed, outputs drained, the exit waited for, within the bounds,
// and nothing the command started left running afterwards.
#include "caserun/platform/process/exchange.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"
#include "tests/support/process_watch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using caserun::platform::ExchangeEnd;
using platform_test::ends_within;
using platform_test::noted_pids;

// The name always gets a folder in front, so a test that uses it starts the program built for this
// test run, whatever PATH holds.
std::string program(const std::string& name) { return std::string(TEST_PROGRAM_DIR) + "/" + name + EXE_SUFFIX; }

// A private file for the process ids a fake tool notes.
class PidFile {
public:
    PidFile() {
        // The process id keeps test processes that run at the same time apart, and the counter
        // keeps apart the PidFiles made within one process, such as one per row in a loop.
        path_ = fs::temp_directory_path() /
                ("exchange-" + std::to_string(caserun::platform::process_id()) + "-" + std::to_string(counter_++) + ".pids");
        // A file left by an earlier process with the same id would otherwise be read as the pids
        // of this run.
        fs::remove(path_);
    }
    ~PidFile() { fs::remove(path_); }
    std::string path() const { return path_.string(); }
    // The file is read anew on each call, so the result is complete only once the run that notes
    // the pids has ended.
    std::vector<std::uint64_t> pids() const { return noted_pids(path_); }

private:
    fs::path path_;
    static inline int counter_ = 0;
};

caserun::platform::Command fake_tool(const std::string& mode, const PidFile& pids) {
    caserun::platform::Command command{program("fake_vorn")};
    // A FAKE_VORN_ESCAPE in the tester's own environment would reach the tool by inheritance, so
    // it is removed here; a test that wants one sets it afterwards, and the later change wins.
    command.set_env("FAKE_VORN_MODE", mode).set_env("FAKE_VORN_PID_FILE", pids.path()).remove_env("FAKE_VORN_ESCAPE");
    return command;
}

TEST(RunCommand, FeedsTheInputAndDrainsFloodsOnBothStreams) {
    // 3 << 20 is 3145728 bytes for each stream, far more than a pipe holds. Draining one stream to
    // its end before the other would leave the child blocked on the second.
    const std::size_t size = 3 << 20;
    caserun::platform::Command command{program("child_flood"), {std::to_string(size)}};
    command.set_stdin(std::string("abc"));
    auto run = caserun::platform::run_command(command);
    ASSERT_TRUE(run.ok()) << caserun::platform::debug_string(run.error());
    EXPECT_EQ(run.value().end, ExchangeEnd::Finished);
    EXPECT_TRUE(run.value().status.success());
    const std::string out = run.value().stdout_bytes.take();
    // The 7 is the length of "read 3\n", the child's report that all three bytes of "abc" reached
    // it.
    EXPECT_EQ(out.size(), size + 7);
    EXPECT_TRUE(out.ends_with("read 3\n"));
    EXPECT_EQ(run.value().stderr_bytes.take(), std::string(size, 'x'));
    EXPECT_EQ(run.value().left_running, 0u);
}

TEST(RunCommand, WithoutInputTheChildReadsEndOfInput) {
    // No input is set, and a child left with an open input would echo on and never exit.
    auto run = caserun::platform::run_command({program("child_echo")});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value().stdout_bytes.take(), "");
    EXPECT_TRUE(run.value().status.success());
}

TEST(RunCommand, StartErrorIsReturned) {
    auto run = caserun::platform::run_command({program("no-such-program")});
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().kind, caserun::platform::ErrorKind::NotFound);
}

TEST(RunCommand, DeadlineEndsTheWholeTreeAndKeepsWhatWasRead) {
    PidFile pids;
    caserun::platform::ExchangeLimits limits;
    // The deadline is a point on the steady clock, not a duration, so it is taken just before the
    // run.
    limits.deadline = std::chrono::steady_clock::now() + 1s;
    auto run = caserun::platform::run_command(fake_tool("hang", pids), limits);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value().end, ExchangeEnd::DeadlinePassed);
    EXPECT_FALSE(run.value().status.success());
    EXPECT_EQ(run.value().stdout_bytes.take(), "working\n");
    EXPECT_EQ(run.value().stderr_bytes.take(), "still working\n");
    // The tool had not exited: nothing it left, everything it was.
    EXPECT_EQ(run.value().left_running, 0u);
    // Both noted processes must be gone, the tool and the one it started; ending the tool alone
    // would fail the loop below.
    ASSERT_EQ(pids.pids().size(), 2u);
    for (const auto pid : pids.pids()) EXPECT_TRUE(ends_within(pid, 5s)) << pid;
}

TEST(RunCommand, OutputHeldPastTheGraceEndsTheHolder) {
    PidFile pids;
    caserun::platform::ExchangeLimits limits;
    // The tool exits by itself with success while another process keeps its output open, so the
    // grace, not a deadline, has to stop the waiting.
    limits.exit_grace = 300ms;
    auto run = caserun::platform::run_command(fake_tool("leak_forever", pids), limits);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value().end, ExchangeEnd::OutputHeld);
    EXPECT_TRUE(run.value().stdout_held);
    EXPECT_TRUE(run.value().status.success());
    // Two pids are noted but one is counted: the tool had already exited by itself, unlike in the
    // deadline test, where the count is 0.
    EXPECT_EQ(run.value().left_running, 1u);
    ASSERT_EQ(pids.pids().size(), 2u);
    for (const auto pid : pids.pids()) EXPECT_TRUE(ends_within(pid, 5s)) << pid;
}

// A helper that let go of the streams is ended with the run too, wherever it went: another group,
// another session, a daemon's second fork; on Windows an attempt to leave the job. A helper whose
// main thread has exited while another thread runs is still running, and is ended and counted too.
TEST(RunCommand, HelpersLeftRunningAreEndedAndCounted) {
    struct Row {
        const char* escape;
        const char* job;
    };
#ifdef _WIN32
    const Row rows[] = {{"", "hold"}, {"breakaway", "hold"}};
#else
    const Row rows[] = {{"", "hold"},     {"setpgid", "hold"}, {"setsid", "hold"},
                        {"daemon", "hold"}, {"", "main_thread_exits"}, {"setsid", "main_thread_exits"}};
#endif
    for (const auto& [escape, job] : rows) {
        const std::string row = std::string(escape) + " " + job;
        PidFile pids;
        caserun::platform::Command command = fake_tool("leave_helper", pids);
        // For an empty escape the variable stays removed, as fake_tool left it, instead of being
        // set to an empty value.
        if (*escape != '\0') command.set_env("FAKE_VORN_ESCAPE", escape);
        command.set_env("FAKE_VORN_JOB", job).remove_env("ZAV_HOME");
        auto run = caserun::platform::run_command(command);
        ASSERT_TRUE(run.ok()) << row;
        EXPECT_EQ(run.value().end, ExchangeEnd::Finished) << row;
        EXPECT_TRUE(run.value().status.success()) << row;
        EXPECT_EQ(run.value().left_running, 1u) << row;
        EXPECT_TRUE(run.value().still_running.empty()) << row;
        const auto noted = pids.pids();
        // The daemon row notes one pid more because of its second fork, yet left_running stays 1,
        // since the process in between has exited by then.
        EXPECT_EQ(noted.size(), std::string(escape) == "daemon" ? 3u : 2u) << row;
        for (const auto pid : noted) EXPECT_TRUE(ends_within(pid, 5s)) << row << " " << pid;
    }
}

}  // namespace
