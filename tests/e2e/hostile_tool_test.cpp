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

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/process_watch.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Row {
    std::string name;
    std::string mode;                 // the fake tool's FAKE_VORN_MODE, or "" for the file below
    std::vector<std::pair<std::string, std::string>> env;
    std::uint32_t status;             // the suite's exit code
    std::string message;              // a text the report must hold ("" for none)
    bool left_one = false;            // the case's output says one process was left and ended
    bool leaked_descriptors = false;  // the suite is started holding descriptors 10 and 251
};

constexpr const char* kHeld =
    "vorn plugin-session-start exited, but a process it started still holds its standard output open";
constexpr const char* kLeftOne = "note: vorn plugin-session-start left 1 processes running; they were ended\n";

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
    {"stream_held_forever", "leak_forever", {}, 101, kHeld, true},
    // What a tool leaves behind ends with its run, wherever it went; a passing case stays passed.
    {"helper_writing_into_the_home", "leave_helper", {{"FAKE_VORN_JOB", "write_home"}}, 0, "", true},
#ifdef _WIN32
    {"holder_leaving_the_job", "escape_holder", {{"FAKE_VORN_ESCAPE", "breakaway"}}, 101, kHeld, true},
#else
    {"setsid_holder", "escape_holder", {{"FAKE_VORN_ESCAPE", "setsid"}}, 101, kHeld, true},
    {"setpgid_holder", "escape_holder", {{"FAKE_VORN_ESCAPE", "setpgid"}}, 101, kHeld, true},
    {"double_forked_daemon", "leave_helper", {{"FAKE_VORN_ESCAPE", "daemon"}}, 0, "", true},
    {"helper_swapping_folders_for_links", "leave_helper",
     {{"FAKE_VORN_JOB", "swap_links"}, {"FAKE_VORN_ESCAPE", "setsid"}}, 0, "", true},
    {"inherited_descriptors", "descriptors", {}, 0, "", false, true},
    // Nothing a process carries tells whose it is: a forged or emptied environment changes nothing.
    {"helper_with_a_forged_variable", "leave_helper", {{"FAKE_VORN_HELPER_ENV", "forged"}}, 0, "", true},
    {"helper_without_an_environment", "leave_helper", {{"FAKE_VORN_HELPER_ENV", "empty"}}, 0, "", true},
    {"held_past_the_grace_forged", "escape_holder",
     {{"FAKE_VORN_ESCAPE", "setsid"}, {"FAKE_VORN_HELPER_ENV", "forged"}}, 101, kHeld, true},
    // Asked to end first, killed after the grace.
    {"helper_ignoring_sigterm", "leave_helper", {{"FAKE_VORN_JOB", "ignore_term"}}, 0, "", true},
    // A tool built on the same runner, its own tool hanging: ended in turn, it ends that tool and
    // removes its own home.
    {"nested_runner_past_the_deadline", "nested",
     {{"CASERUN_TOOL_TIMEOUT", "1"}, {"FAKE_VORN_SUITE", SUITE_EXE}, {"FAKE_VORN_INNER_MODE", "hang"}}, 101,
     "vorn plugin-session-start did not finish within 1 s; it and every process it started were ended; "},
    // Its main thread has exited, so /proc shows it as a zombie; a second thread writes on.
    {"helper_whose_main_thread_exited_past_the_deadline", "hang",
     {{"CASERUN_TOOL_TIMEOUT", "1"}, {"FAKE_VORN_JOB", "main_thread_exits"}, {"FAKE_VORN_ESCAPE", "setsid"}}, 101,
     "vorn plugin-session-start did not finish within 1 s; it and every process it started were ended; "},
#endif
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
        temp_ = fs::temp_directory_path() / ("hostile-" + std::to_string(caserun::platform::process_id()) + "-" + GetParam().name);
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
    caserun::platform::Command command;
    command.program = SUITE_EXE;
    command.args = {"--exact", "emits_auto_pick_on_clean_startup", "--test-threads", "1", "--show-output"};
    if (row.leaked_descriptors) {
        // Descriptors the suite's own parent leaked to it, as a careless launcher would.
        command.args.insert(command.args.begin(), SUITE_EXE);
        command.args.insert(command.args.begin(), {"-c", "exec 10</dev/null 251</dev/null; exec \"$@\"", "sh"});
        command.program = "/bin/bash";
    }
    std::string tool = std::string(TEST_PROGRAM_DIR) + "/fake_vorn" + EXE_SUFFIX;
    if (row.mode.empty()) {
        // A file that is no program the system can start.
        tool = (temp_ / (std::string("vorn") + EXE_SUFFIX)).string();
        std::ofstream(tool) << "not a program\n";
    }
    command.set_env("CASERUN_BIN_EXE_vorn", tool);
    command.set_env("FAKE_VORN_MODE", row.mode);
    command.set_env("FAKE_VORN_PID_FILE", (temp_ / "pids").string());
    command.set_env("FAKE_VORN_FD_FILE", (temp_ / "fds").string());
    // Where a removal that followed a planted link would do harm.
    fs::create_directories(temp_ / "outside");
    std::ofstream(temp_ / "outside" / "precious") << "keep";
    command.set_env("FAKE_VORN_OUTSIDE", (temp_ / "outside").string());
    const std::string homes = (temp_ / "homes").string();
#ifdef _WIN32
    command.set_env("TMP", homes).set_env("TEMP", homes);
#else
    command.set_env("TMPDIR", homes);
#endif
    for (const char* name : {"CASERUN_TOOL_TIMEOUT", "FAKE_VORN_ESCAPE", "FAKE_VORN_JOB", "FAKE_VORN_HELPER_ENV",
                             "FAKE_VORN_INNER_MODE", "FAKE_VORN_SUITE"}) {
        command.remove_env(name);
    }
    for (const auto& [name, value] : row.env) command.set_env(name, value);

    const auto started = Clock::now();
    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
    // A guard against a hang, not a measure of speed: the longest rows wait out the 5 s grace once
    // or remove 6,000 folders, which a busy disk can make take half a minute.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(120));

    const std::string report = caserun::platform::to_text_lossy(std::move(output.value().stdout_bytes));
    const std::string errors = caserun::platform::to_text_lossy(std::move(output.value().stderr_bytes));
    EXPECT_FALSE(output.value().status.signal);
    EXPECT_EQ(output.value().status.code, row.status) << report << errors;
    if (!row.message.empty()) {
        EXPECT_NE(report.find(row.message), std::string::npos) << report;
    }
    EXPECT_EQ(report.find(kLeftOne) != std::string::npos, row.left_one) << report;
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(fs::is_empty(homes)) << "left behind in " << homes;
    EXPECT_TRUE(fs::exists(temp_ / "outside" / "precious")) << "a removal went through a link";
    if (row.leaked_descriptors) {
        std::ifstream listing(temp_ / "fds");
        std::string line;
        std::getline(listing, line);
        EXPECT_EQ(line, "0 1 2") << "the tool inherited more than its standard streams";
    }

    // An ended process may take a moment to go; one still there after five seconds was left.
    for (const std::uint64_t pid : tool_pids()) {
        EXPECT_TRUE(platform_test::ends_within(pid, std::chrono::seconds(5)))
            << "process " << pid << " of the tool's tree is still alive";
    }
}

// A deadline that cannot be read stops the run before any case has made anything.
TEST(ToolTimeoutSetting, MalformedValueEndsTheRunBeforeAnyCase) {
    const fs::path homes = fs::temp_directory_path() / ("bad-timeout-" + std::to_string(caserun::platform::process_id()));
    fs::create_directories(homes);
    for (const std::string value : {"0", "-1", "1.5", "ten", " 5"}) {
        caserun::platform::Command command;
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
