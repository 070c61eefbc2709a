// Ending POSIX trees whole: what left a tree's group or session is found again by the tree's own
// keeper, and only that tree's processes are ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "caserun/platform/process/exchange.hpp"
#include "caserun/platform/process/native/tree_posix.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"
#include "tests/support/process_watch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform_test::ends_within;
using platform_test::noted_pids;
using platform_test::running;

std::string program(const std::string& name) { return std::string(TEST_PROGRAM_DIR) + "/" + name; }

fs::path temp_file(const std::string& name) {
    return fs::temp_directory_path() / ("tree-posix-" + std::to_string(caserun::platform::process_id()) + "-" + name);
}

caserun::platform::Command escaping_tool(const fs::path& pids) {
    caserun::platform::Command command{program("fake_vorn")};
    command.set_env("FAKE_VORN_MODE", "leave_helper").set_env("FAKE_VORN_ESCAPE", "setsid");
    command.set_env("FAKE_VORN_PID_FILE", pids.string());
    return command;
}

// Trees that run at once: a helper that left its tree's group and session is still its own
// tree's, whenever it started. One tree's end takes its own helper and leaves the other's running.
TEST(ProcessTree, TwoTreesAtOnceEachEndExactlyTheirOwn) {
    const fs::path other_pids = temp_file("other");
    const fs::path own_pids = temp_file("own");
    fs::remove(other_pids);
    fs::remove(own_pids);

    auto other = caserun::platform::spawn(escaping_tool(other_pids));
    ASSERT_TRUE(other.ok());
    other.value().stdin_pipe.close();
    // Its tool exits once its helper runs; the helper is in a session of its own.
    ASSERT_TRUE(ends_within(static_cast<std::uint64_t>(other.value().native_handle()), 10s));
    ASSERT_EQ(noted_pids(other_pids).size(), 2u);
    const std::uint64_t other_helper = noted_pids(other_pids)[1];

    auto own = caserun::platform::run_command(escaping_tool(own_pids));
    ASSERT_TRUE(own.ok());
    ASSERT_EQ(noted_pids(own_pids).size(), 2u);
    const std::uint64_t own_helper = noted_pids(own_pids)[1];
    EXPECT_EQ(own.value().left_running, 1u);
    EXPECT_TRUE(own.value().still_running.empty());
    EXPECT_FALSE(running(own_helper)) << "the run's own helper outlived it";
    EXPECT_TRUE(running(other_helper)) << "another tree's helper was ended";

    ASSERT_TRUE(other.value().wait().ok());
    const auto ended = other.value().end_tree();
    EXPECT_EQ(ended.ended, 1u);
    EXPECT_TRUE(ended.still_running.empty());
    EXPECT_TRUE(ends_within(other_helper, 5s));
    fs::remove(other_pids);
    fs::remove(own_pids);
}

// Eight runs at once, each tool leaving one helper out of its group or session: each run counts
// one, lists none as still running, and its own helper is gone when it returns.
TEST(ProcessTree, EightRunsAtOnceEachCountAndEndTheirOwn) {
    const char* escapes[] = {"setsid", "setpgid", "daemon", ""};
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> runs;
        std::vector<std::string> wrong(8);
        for (int i = 0; i < 8; ++i) {
            runs.emplace_back([&, i] {
                const fs::path pids = temp_file("eight-" + std::to_string(i));
                fs::remove(pids);
                caserun::platform::Command command = escaping_tool(pids);
                command.set_env("FAKE_VORN_ESCAPE", escapes[i % 4]);
                auto run = caserun::platform::run_command(command);
                std::string& text = wrong[static_cast<std::size_t>(i)];
                if (!run.ok()) {
                    text = "no run";
                    return;
                }
                if (run.value().left_running != 1) text += " left " + std::to_string(run.value().left_running);
                for (const auto pid : run.value().still_running) text += " still running " + std::to_string(pid);
                const auto noted = noted_pids(pids);
                if (noted.size() < 2) text += " noted " + std::to_string(noted.size());
                for (std::size_t p = 1; p < noted.size(); ++p) {
                    if (running(noted[p])) text += " own helper " + std::to_string(noted[p]) + " alive";
                }
                fs::remove(pids);
            });
        }
        for (auto& run : runs) run.join();
        for (int i = 0; i < 8; ++i) EXPECT_EQ(wrong[static_cast<std::size_t>(i)], "") << "round " << round << " run " << i << " (" << escapes[i % 4] << ")";
    }
}

// Runs one after another, each tool leaving a helper or not: a keeper serves a run only once the
// last one's tree is wholly reaped, so each run counts and ends exactly its own.
TEST(ProcessTree, RunsOneAfterAnotherCountOnlyTheirOwn) {
    for (int i = 0; i < 12; ++i) {
        const fs::path pids = temp_file("after-" + std::to_string(i));
        fs::remove(pids);
        caserun::platform::Command command = escaping_tool(pids);
        if (i % 3 == 2) command.set_env("FAKE_VORN_MODE", "good");
        auto run = caserun::platform::run_command(command);
        ASSERT_TRUE(run.ok());
        EXPECT_EQ(run.value().left_running, i % 3 == 2 ? 0u : 1u) << "run " << i;
        EXPECT_TRUE(run.value().still_running.empty()) << "run " << i;
        for (const auto pid : noted_pids(pids)) EXPECT_FALSE(running(pid)) << "run " << i << ": " << pid;
        fs::remove(pids);
    }
}

// On a kernel without the per-thread children lists every process is read; the same helpers are
// found and ended, the tree's own first.
TEST(ProcessTree, WithoutChildrenListsEscapeesAreStillEnded) {
    const fs::path pids = temp_file("scan");
    fs::remove(pids);
    caserun::platform::native::force_full_process_scan(true);
    auto run = caserun::platform::run_command(escaping_tool(pids));
    caserun::platform::native::force_full_process_scan(false);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run.value().left_running, 1u);
    EXPECT_TRUE(run.value().still_running.empty());
    for (const auto pid : noted_pids(pids)) EXPECT_TRUE(ends_within(pid, 5s)) << pid;
    fs::remove(pids);
}

// Descriptors the process holds without close-on-exec, inherited from its own parent say, never
// reach a child: it has its three standard streams and nothing else.
TEST(ProcessTree, OnlyTheStandardDescriptorsReachTheChild) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, on purpose
    ASSERT_GE(leaked, 3);
    const int high = ::fcntl(leaked, F_DUPFD, 251);
    ASSERT_GE(high, 251);
    const fs::path listing = temp_file("fds");
    caserun::platform::Command command{program("fake_vorn")};
    command.set_env("FAKE_VORN_MODE", "descriptors").set_env("FAKE_VORN_FD_FILE", listing.string());
    auto run = caserun::platform::run_command(command);
    ::close(leaked);
    ::close(high);
    ASSERT_TRUE(run.ok());
    std::ifstream in(listing);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "0 1 2");
    fs::remove(listing);
}

}  // namespace
