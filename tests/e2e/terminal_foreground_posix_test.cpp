// A tool that takes the terminal's foreground (tcsetpgrp) gets the terminal's Ctrl-C alone: the
// suite, started at a terminal of its own here, takes that for the user's interrupt of the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "caserun/platform/files/files.hpp"
#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits for pid at most `limit`; its wait status, or nothing (it is then killed and reaped).
std::optional<int> wait_at_most(pid_t pid, std::chrono::seconds limit) {
    const auto give_up = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < give_up) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

TEST(TerminalForeground, ACtrlCThatReachesOnlyTheToolInterruptsTheRun) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminal = ::ptsname(master);
    const fs::path temp = fs::temp_directory_path() / ("terminal-foreground-" + std::to_string(::getpid()));
    fs::remove_all(temp);
    fs::create_directories(temp / "homes");
    const struct Removal {
        fs::path path;
        int master;
        ~Removal() {
            ::close(master);
            fs::remove_all(path);
        }
    } removal{temp, master};
    const std::string pid_file = (temp / "pids").string();
    const std::string report = (temp / "report").string();

    const pid_t suite = ::fork();
    ASSERT_GE(suite, 0);
    if (suite == 0) {
        // A session of its own, with the pseudo-terminal as its controlling terminal and the
        // suite's group in its foreground, as a shell starts a command.
        if (::setsid() < 0) ::_exit(120);
        const int slave = ::open(terminal.c_str(), O_RDWR);
        if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(121);
        const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(slave, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(122);
        for (const char* name : {"CASERUN_TOOL_TIMEOUT", "CASERUN_JUNIT_FILE", "XML_OUTPUT_FILE", "CASERUN_ARTIFACT_DIR",
                                 "TEST_TMPDIR", "TEST_PREMATURE_EXIT_FILE", "CASERUN_TEST_THREADS", "TERM"}) {
            ::unsetenv(name);
        }
        ::setenv("CASERUN_BIN_EXE_vorn", (std::string(TEST_PROGRAM_DIR) + "/fake_vorn").c_str(), 1);
        ::setenv("FAKE_VORN_MODE", "take_terminal", 1);
        ::setenv("FAKE_VORN_PID_FILE", pid_file.c_str(), 1);
        ::setenv("TMPDIR", (temp / "homes").c_str(), 1);
        ::execl(SUITE_EXE, SUITE_EXE, "--exact", "emits_auto_pick_on_clean_startup", static_cast<char*>(nullptr));
        ::_exit(127);
    }

    // Once the tool holds the terminal, Ctrl-C is typed at it.
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (test_files::slurp(pid_file).empty() && Clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(test_files::slurp(pid_file).empty()) << test_files::slurp(report);
    ASSERT_EQ(::write(master, "\x03", 1), 1);

    const auto status = wait_at_most(suite, std::chrono::seconds(20));
    const std::string output = test_files::slurp(report);
    ASSERT_TRUE(status) << "the suite did not end\n" << output;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status << "\n" << output;
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_empty(temp / "homes"));
}

}  // namespace
