// A crash removes the files listed for it, then ends the process as it would have ended without
// that: by its signal, or through the handler that was there before. Each row crashes a child.
#include "caserun/platform/cleanup/crash.hpp"
#include "tests/support/sanitizer.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform_test::kSanitized;

int* volatile nowhere = nullptr;
volatile int sink = 0;

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void make(const std::string& path) { ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)); }

// Runs body in a child; its raw wait status.
int crash_in_child(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(CrashRemoval, ACrashRemovesTheListedFilesAndEndsAsItWouldHave) {
    const std::string dir = "/tmp/crash-test-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string listed = dir + "/listed";
    const std::string unlisted = dir + "/unlisted";
    struct Row {
        std::string what;
        std::function<void()> crash;
        std::optional<int> signal;  // ended by it, or else exited with the code below
        int code = 0;
        bool handler_before = false;  // a SIGABRT handler of the program's own, installed first
    };
    const std::vector<Row> rows = {
        {"a fault", [] { sink = *nowhere; }, SIGSEGV},
        {"a signal sent", [] { ::raise(SIGBUS); }, SIGBUS},
        {"an abort", [] { std::abort(); }, SIGABRT},
        {"an abort with a handler of its own", [] { std::abort(); }, std::nullopt, 7, true},
    };
    for (const Row& row : rows) {
        make(listed);
        make(unlisted);
        const int status = crash_in_child([&] {
            if (row.handler_before) ::signal(SIGABRT, [](int) { ::_exit(7); });
            const caserun::platform::CrashRemoval removal(listed);
            { const caserun::platform::CrashRemoval taken_off(unlisted); }
            if (!removal.listed()) ::_exit(99);
            row.crash();
        });
        // The address sanitizer's runtime takes faults and SIGBUS itself, after the files went.
        const bool sanitizer_reports = kSanitized && row.signal && (*row.signal == SIGSEGV || *row.signal == SIGBUS);
        if (row.signal && !sanitizer_reports) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == *row.signal) << row.what << ": " << status;
        } else if (!row.signal) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.code) << row.what << ": " << status;
        }
        EXPECT_FALSE(exists(listed)) << row.what;
        EXPECT_TRUE(exists(unlisted)) << row.what;
    }
    ::unlink(unlisted.c_str());
    ::rmdir(dir.c_str());
}

// The list is bounded: what does not fit is not listed, and takes no place from later files. In a
// child, as listing installs the handlers, which the row above must see installed after its own.
TEST(CrashRemoval, TheListHoldsSixteenPathsOfFewerThan4096Bytes) {
    const int status = crash_in_child([] {
        int wrong = 0;
        std::vector<caserun::platform::CrashRemoval> held;
        for (int i = 0; i < 16; ++i) {
            held.emplace_back("/tmp/crash-list-" + std::to_string(i));
            wrong += held.back().listed() ? 0 : 1;
        }
        wrong += caserun::platform::CrashRemoval("/tmp/one-too-many").listed() ? 1 : 0;
        held.pop_back();
        wrong += caserun::platform::CrashRemoval("/tmp/fits-again").listed() ? 0 : 1;
        held.clear();
        wrong += caserun::platform::CrashRemoval(std::string(4096, 'x')).listed() ? 1 : 0;
        wrong += caserun::platform::CrashRemoval("/" + std::string(4094, 'x')).listed() ? 0 : 1;
        ::_exit(wrong);
    });
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "listings that came out wrong";
}

}  // namespace
