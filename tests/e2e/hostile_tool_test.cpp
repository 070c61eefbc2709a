// The built suite against tools that abuse the machine: each run ends in bounded time with the
// right verdict and message, leaves no home behind and no process of the tool's tree alive.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "platform/files/files.hpp"
#include "platform/text/text.hpp"
#include "tests/support/command_output.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether a process of that id is still running; an ended one left as a zombie counts as ended.
bool running(std::uint64_t pid) {
#ifdef _WIN32
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return alive;
#else
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.rfind(')');
    return state == std::string::npos || state + 2 >= line.size() || line[state + 2] != 'Z';
#endif
}

struct Row {
    std::string name;
    std::string mode;                 // the fake tool's FAKE_VORN_MODE, or "" for the file below
    std::vector<std::pair<std::string, std::string>> env;
    std::uint32_t status;             // the suite's exit code
    std::string message;              // a text the report must hold ("" for none)
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

#ifdef _WIN32
constexpr const char* kDepth = "300";  // deep enough for paths far past the old length limit
#else
constexpr const char* kDepth = "6000";
#endif

const Row kRows[] = {
    {"deep_tree", "deep_tree", {{"FAKE_VORN_DEPTH", kDepth}}, 0, ""},
    {"read_only_folder", "read_only", {}, 0, ""},
    {"stream_held_briefly", "leak_brief", {}, 0, ""},
    {"stream_held_forever", "leak_forever", {}, 101,
     "vorn plugin-session-start exited, but a process it started still holds its standard output open"},
    {"hang_past_the_deadline", "hang", {{"CASERUN_TOOL_TIMEOUT", "1"}}, 101,
     "vorn plugin-session-start did not finish within 1 s; it and every process it started were ended; "
     "stdout:\nworking\n\nstderr:\nstill working\n"},
#ifndef _WIN32
    {"kill_own_group", "kill_group", {}, 101,
     "vorn plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(signal: 15))"},
#endif
    {"not_a_program", "", {}, 101, "failed to run vorn plugin-session-start: Os { code: "},
    {"deadline_beyond_the_clock", "good", {{"CASERUN_TOOL_TIMEOUT", "99999999999999999999"}}, 0, ""},
};

class HostileTool : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        temp_ = fs::temp_directory_path() / ("hostile-" + std::to_string(platform::process_id()) + "-" + GetParam().name);
        fs::remove_all(temp_);
        fs::create_directories(temp_ / "homes");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(temp_, ignored);
    }

    std::vector<std::uint64_t> tool_pids() const {
        std::vector<std::uint64_t> pids;
        std::ifstream file(temp_ / "pids");
        for (std::uint64_t pid; file >> pid;) pids.push_back(pid);
        return pids;
    }

    fs::path temp_;
};

TEST_P(HostileTool, EndsWithTheVerdictAndLeavesNothingBehind) {
    const Row& row = GetParam();
    platform::Command command;
    command.program = SUITE_EXE;
    command.args = {"--exact", "emits_auto_pick_on_clean_startup", "--test-threads", "1"};
    std::string tool = std::string(TEST_PROGRAM_DIR) + "/fake_vorn" + EXE_SUFFIX;
    if (row.mode.empty()) {
        // A file that is no program the system can start.
        tool = (temp_ / (std::string("vorn") + EXE_SUFFIX)).string();
        std::ofstream(tool) << "not a program\n";
    }
    command.set_env("CASERUN_BIN_EXE_vorn", tool);
    command.set_env("FAKE_VORN_MODE", row.mode);
    command.set_env("FAKE_VORN_PID_FILE", (temp_ / "pids").string());
    const std::string homes = (temp_ / "homes").string();
#ifdef _WIN32
    command.set_env("TMP", homes).set_env("TEMP", homes);
#else
    command.set_env("TMPDIR", homes);
#endif
    command.remove_env("CASERUN_TOOL_TIMEOUT");
    for (const auto& [name, value] : row.env) command.set_env(name, value);

    const auto started = Clock::now();
    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok()) << platform::debug_string(output.error());
    // A guard against a hang, not a measure of speed: the longest rows wait out the 5 s grace once
    // or remove 6,000 folders, which a busy disk can make take half a minute.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(120));

    const std::string report = platform::to_text_lossy(std::move(output.value().stdout_bytes));
    const std::string errors = platform::to_text_lossy(std::move(output.value().stderr_bytes));
    EXPECT_FALSE(output.value().status.signal);
    EXPECT_EQ(output.value().status.code, row.status) << report << errors;
    if (!row.message.empty()) EXPECT_NE(report.find(row.message), std::string::npos) << report;
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(fs::is_empty(homes)) << "left behind in " << homes;

    // An ended process may take a moment to go; one still there after five seconds was left.
    for (const std::uint64_t pid : tool_pids()) {
        const auto give_up = Clock::now() + std::chrono::seconds(5);
        while (running(pid) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(running(pid)) << "process " << pid << " of the tool's tree is still alive";
    }
}

// A deadline that cannot be read stops the run before any case has made anything.
TEST(ToolTimeoutSetting, MalformedValueEndsTheRunBeforeAnyCase) {
    const fs::path homes = fs::temp_directory_path() / ("bad-timeout-" + std::to_string(platform::process_id()));
    fs::create_directories(homes);
    for (const std::string value : {"0", "-1", "1.5", "ten", " 5"}) {
        platform::Command command;
        command.program = SUITE_EXE;
        command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
        command.set_env("CASERUN_TOOL_TIMEOUT", value);
#ifdef _WIN32
        command.set_env("TMP", homes.string()).set_env("TEMP", homes.string());
#else
        command.set_env("TMPDIR", homes.string());
#endif
        auto output = platform_test::run_to_end(command);
        ASSERT_TRUE(output.ok());
        EXPECT_EQ(output.value().status.code, 101u) << value;
        EXPECT_EQ(output.value().stdout_bytes, "") << value;
        EXPECT_EQ(output.value().stderr_bytes,
                  "error: CASERUN_TOOL_TIMEOUT must be a positive whole number of seconds, not \"" + value + "\"\n");
        EXPECT_TRUE(fs::is_empty(homes)) << value;
    }
    fs::remove_all(homes);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileTool, ::testing::ValuesIn(kRows),
                         [](const auto& test) { return test.param.name; });

}  // namespace
