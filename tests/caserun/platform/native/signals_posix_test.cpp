// The signal dispositions the platform sets for its own sake, and gives back to its children.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/exchange.hpp"

namespace {

// A write past the file-size limit is an I/O error, as a full disk is, and the process lives on:
// SIGXFSZ would end it. Run in a child with the signal at its default, as a shell starts one.
TEST(FileSizeLimit, AWritePastTheLimitFailsWithFileTooLargeInsteadOfEndingTheProcess) {
    const std::string path = "/tmp/signals-test-" + std::to_string(::getpid());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        auto file = caserun::platform::OutputFile::create(path);
        if (!file) ::_exit(3);
        const auto written = file.value().write_all(std::string(2000, 'x'));
        ::_exit(!written && written.error().kind == caserun::platform::ErrorKind::FileTooLarge ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::unlink(path.c_str());
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The dispositions this process ignores for its own sake are the default again in a child.
TEST(ChildDispositions, SigpipeAndSigxfszAreTheDefaultInAChild) {
    caserun::platform::Command command("/bin/cat", {"/proc/self/status"});
    // The platform's first write ignores both; a plain write of nothing is enough.
    ASSERT_TRUE(caserun::platform::OutputFile::create("/dev/null").value().write_all("").ok());
    struct sigaction pipe_action {}, size_action {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &pipe_action), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &size_action), 0);
    EXPECT_EQ(pipe_action.sa_handler, SIG_IGN);
    EXPECT_EQ(size_action.sa_handler, SIG_IGN);
    // Whatever the expectations above found, the child is judged with both ignored here.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);

    auto run = caserun::platform::run_command(command);
    ASSERT_TRUE(run.ok());
    std::istringstream lines(run.value().stdout_bytes.take());
    unsigned long long ignored = ~0ull;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    ASSERT_NE(ignored, ~0ull);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE is ignored in the child";
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ is ignored in the child";
}

}  // namespace
