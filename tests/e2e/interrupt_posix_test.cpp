// The built suite interrupted by a signal while a tool sleeps: the tool's whole tree is ended,
// nothing is left in the temporary folder, and the suite ends by that same signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool eventually(std::chrono::seconds limit, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A process that has ended but not been reaped yet (a zombie) counts as ended.
bool alive(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const auto close = text.rfind(')');
    return close == std::string::npos || text.substr(close + 2, 1) != "Z";
}

// The line "<field>:\t<hex mask>" of /proc/<pid>/status, as a number.
std::uint64_t status_mask(long pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << "no " << field << " for " << pid;
    return 0;
}

std::uint64_t bit(int sig) { return std::uint64_t{1} << (sig - 1); }

struct Interrupt {
    int sig;
    const char* name;
    bool whole_group;  // signal the suite's process group rather than its pid
};

void PrintTo(const Interrupt& interrupt, std::ostream* out) {
    *out << interrupt.name << (interrupt.whole_group ? "_group" : "_pid");
}

class Interrupted : public ::testing::TestWithParam<Interrupt> {
protected:
    void SetUp() override {
        temp_ = fs::temp_directory_path() / ("interrupt-" + std::to_string(caserun::platform::process_id()) + "-" +
                                             std::to_string(counter_++));
        fs::create_directories(temp_ / "homes");
        // The suite inherits these dispositions; one this test was started with ignored (a
        // background job's SIGINT) would stay ignored in the suite too.
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) ::signal(sig, SIG_DFL);
    }
    void TearDown() override {
        if (suite_.native_handle() != -1) {
            ::kill(static_cast<pid_t>(suite_.native_handle()), SIGKILL);
            (void)suite_.wait();
        }
        for (long pid : tree_) {
            if (alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        fs::remove_all(temp_);
    }

    // Starts the suite, its first case's tool asleep, through `shell` when given (its words come
    // before the suite's path). The suite leads a process group of its own.
    void start(std::vector<std::string> shell = {}) {
        caserun::platform::Command request;
        request.program = shell.empty() ? SUITE_EXE : shell.front();
        if (!shell.empty()) {
            request.args.assign(shell.begin() + 1, shell.end());
            request.args.push_back(SUITE_EXE);
        }
        request.env_changes = {
            {"CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn"},
            {"FAKE_VORN_MODE", "sleep"},
            {"FAKE_VORN_PID_FILE", (temp_ / "pids").string()},
            {"TMPDIR", (temp_ / "homes").string()},
            {"CASERUN_JUNIT_FILE", (temp_ / "homes" / "report.xml").string()},
        };
        auto started = caserun::platform::spawn(request);
        ASSERT_TRUE(started.ok());
        suite_ = std::move(started).value();
        suite_.stdin_pipe.close();
        ASSERT_TRUE(eventually(60s, [&] { return fs::exists(temp_ / "pids"); })) << "the tool never started";
        std::ifstream pids(temp_ / "pids");
        for (long pid; pids >> pid;) tree_.push_back(pid);
        ASSERT_EQ(tree_.size(), 2u);
    }

    void send(const Interrupt& interrupt) {
        const auto pid = static_cast<pid_t>(suite_.native_handle());
        ASSERT_EQ(::kill(interrupt.whole_group ? -pid : pid, interrupt.sig), 0);
    }

    // The suite's end, within a bounded time; what it wrote goes with a failure.
    std::optional<caserun::platform::ExitStatus> ended(std::chrono::seconds limit) {
        std::optional<caserun::platform::ExitStatus> status;
        eventually(limit, [&] {
            auto waited = suite_.try_wait();
            if (waited.ok() && waited.value()) status = *waited.value();
            return status.has_value();
        });
        return status;
    }

    std::string output() {
        std::string text;
        for (caserun::platform::PipeEnd* pipe : {&suite_.stdout_pipe, &suite_.stderr_pipe}) {
            char buffer[4096];
            for (auto n = pipe->read(buffer); n.ok() && n.value() > 0; n = pipe->read(buffer)) {
                text.append(buffer, n.value());
            }
        }
        return text;
    }

    std::vector<std::string> left_behind() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_ / "homes")) names.push_back(entry.path().filename());
        return names;
    }

    fs::path temp_;
    caserun::platform::Child suite_;
    std::vector<long> tree_;  // the tool, then its grandchild
    static inline int counter_ = 0;
};

TEST_P(Interrupted, EndsTheToolsTreeRemovesEveryHomeAndEndsByTheSignal) {
    const Interrupt interrupt = GetParam();
    start();
    // The tool runs with the three signals neither blocked nor ignored, as if the suite were not
    // waiting for them itself.
    const std::uint64_t handled = bit(SIGHUP) | bit(SIGINT) | bit(SIGTERM);
    EXPECT_EQ(status_mask(tree_[0], "SigBlk") & handled, 0u);
    EXPECT_EQ(status_mask(tree_[0], "SigIgn") & handled, 0u);

    send(interrupt);
    const auto status = ended(30s);
    ASSERT_TRUE(status) << "the suite did not end";
    const std::string printed = output();
    EXPECT_EQ(status->signal, std::optional<int>(interrupt.sig)) << caserun::platform::debug_string(*status) << "\n" << printed;
    // The case was cut short, not failed: no verdict, and no word against its tool.
    EXPECT_EQ(printed.find("FAILED"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("panicked"), std::string::npos) << printed;
    for (long pid : tree_) EXPECT_TRUE(eventually(10s, [&] { return !alive(pid); })) << "process " << pid << " lives on";
    EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(Interrupt{SIGINT, "INT", false}, Interrupt{SIGTERM, "TERM", false},
                                           Interrupt{SIGHUP, "HUP", false}, Interrupt{SIGINT, "INT", true},
                                           Interrupt{SIGTERM, "TERM", true}, Interrupt{SIGHUP, "HUP", true}),
                         [](const auto& row) {
                             std::ostringstream name;
                             PrintTo(row.param, &name);
                             return name.str();
                         });

// One worker, output not captured: the case line stands open while the tool sleeps, and the
// failure the interrupt causes would go straight to standard error. Neither a verdict nor a
// failure report follows the interrupt.
TEST_F(Interrupted, NoVerdictAndNoFailureReportWithoutCapture) {
    start({"/bin/sh", "-c", "exec \"$0\" --test-threads 1 --nocapture"});
    send({SIGTERM, "TERM", false});
    const auto status = ended(30s);
    ASSERT_TRUE(status) << "the suite did not end";
    const std::string printed = output();
    EXPECT_EQ(status->signal, std::optional<int>(SIGTERM)) << printed;
    EXPECT_NE(printed.find("test coexists_with_velorance_reorientation_on_clear ... "), std::string::npos) << printed;
    EXPECT_EQ(printed.find("FAILED"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("panicked"), std::string::npos) << printed;
    EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

// Started with SIGHUP ignored, as nohup does: the hang-up passes the run by, a later SIGTERM does not.
TEST_F(Interrupted, ASignalIgnoredAtTheStartStaysIgnored) {
    start({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" --test-threads 1"});
    send({SIGHUP, "HUP", false});
    EXPECT_FALSE(ended(1s)) << "a hang-up the suite was started to ignore ended it";
    EXPECT_TRUE(alive(tree_[0]));

    send({SIGTERM, "TERM", false});
    const auto status = ended(30s);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_EQ(status->signal, std::optional<int>(SIGTERM)) << output();
    for (long pid : tree_) EXPECT_TRUE(eventually(10s, [&] { return !alive(pid); })) << "process " << pid << " lives on";
    EXPECT_EQ(left_behind(), std::vector<std::string>{});
}

// Killed outright, the suite removes nothing, but the tool's tree still ends with it: the run's
// keeper outlives the suite only to end that tree.
TEST_F(Interrupted, AKilledSuiteTakesTheToolsTreeAlong) {
    start();
    send({SIGKILL, "KILL", false});
    const auto status = ended(30s);
    ASSERT_TRUE(status) << "the suite did not end";
    EXPECT_EQ(status->signal, std::optional<int>(SIGKILL));
    for (long pid : tree_) EXPECT_TRUE(eventually(10s, [&] { return !alive(pid); })) << "process " << pid << " lives on";
}

}  // namespace
