// Whole runs of the built suite against scripted tools, in every report format, against golden files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/golden_file.hpp"
#include "caserun/platform/files/files.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

struct Scenario {
    std::string name;                // golden file stem
    std::string tool;                // "vorn" (the stand-in) or a fake_vorn mode
    std::vector<std::string> args;   // after the common ones
    std::vector<std::pair<std::string, std::string>> env;
};

struct Format {
    std::string extension;
    std::vector<std::string> args;
};

// Test names show the scenario and format, not their bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
void PrintTo(const Format& format, std::ostream* out) { *out << format.extension; }

// Thread ids, the line and column of a failure and measured times vary from run to run, or with
// every edit of the cases; nothing else may, the file a failure is blamed on included.
std::string normalise(std::string text) {
    const std::pair<const char*, const char*> rules[] = {
        {R"(' \(\d+\) panicked at ([^\n\\]+):\d+:\d+:)", "' (TID) panicked at $1:LINE:COL:"},
        {R"(finished in \d+\.\d\ds)", "finished in TIME"},
        {R"(<\d+\.\d{3}s>)", "<TIME>"},
        {R"("exec_time": [0-9.]+)", R"("exec_time": TIME)"},
        {R"(time="\d+\.\d+")", R"(time="TIME")"},
    };
    for (const auto& [pattern, replacement] : rules) text = std::regex_replace(text, std::regex(pattern), replacement);
    return text;
}

class WholeRun : public ::testing::TestWithParam<std::tuple<Scenario, Format>> {
protected:
    void SetUp() override {
        temp_ = fs::temp_directory_path() / ("whole-run-" + std::to_string(caserun::platform::process_id()) + "-" +
                                             std::to_string(counter_++));
        fs::create_directories(temp_);
    }
    void TearDown() override { fs::remove_all(temp_); }

    fs::path temp_;
    static inline int counter_ = 0;
};

TEST_P(WholeRun, MatchesGolden) {
    const auto& [scenario, format] = GetParam();
    caserun::platform::Command command;
    command.program = SUITE_EXE;
    command.args = {"--test-threads", "1"};
    command.args.insert(command.args.end(), format.args.begin(), format.args.end());
    command.args.insert(command.args.end(), scenario.args.begin(), scenario.args.end());
    if (scenario.tool == "vorn") {
        command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
    } else {
        command.set_env("CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn" + EXE_SUFFIX);
        command.set_env("FAKE_VORN_MODE", scenario.tool);
    }
    platform_test::clear_run_settings(command).set_env("CASERUN_PREVIEW", "1");
    // The isolated homes go into the system's temporary folder: TMPDIR on POSIX, TMP (then TEMP)
    // on Windows.
#ifdef _WIN32
    command.set_env("TMP", temp_.string()).set_env("TEMP", temp_.string());
#else
    command.set_env("TMPDIR", temp_.string());
#endif
    for (const auto& [name, value] : scenario.env) command.set_env(name, value);

    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());

    const fs::path golden_path = fs::path(GOLDEN_DIR) / "runs" / (scenario.name + "." + format.extension);
    golden::expect_file(golden_path, normalise(output.value().stdout_bytes));
    EXPECT_EQ(output.value().stderr_bytes, "");

    const bool should_pass = scenario.name == "all_pass" || scenario.name == "ignored" || scenario.name == "shuffled" ||
                             scenario.name == "show_output";
    EXPECT_EQ(output.value().status.code, should_pass ? 0u : 101u);
    // Every isolated home is gone, whatever the outcome.
    EXPECT_TRUE(fs::is_empty(temp_)) << "left behind in " << temp_;
}

const Scenario kScenarios[] = {
    {"all_pass", "vorn", {}, {}},
    {"one_fails", "exit1", {}, {}},
    {"ignored", "vorn", {"--bench"}, {}},
    {"show_output", "vorn", {"--show-output"}, {}},
    {"time_limit", "vorn", {"--ensure-time", "rejects_quenna"}, {{"CASERUN_TIME_INTEGRATION", "0,0"}}},
    {"shuffled", "vorn", {"--shuffle-seed", "42"}, {}},
};

const Format kFormats[] = {
    {"pretty", {"-Z", "unstable-options"}},
    {"terse", {"-Z", "unstable-options", "--format", "terse"}},
    {"json", {"-Z", "unstable-options", "--format", "json"}},
    {"junit", {"-Z", "unstable-options", "--format", "junit"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, WholeRun, ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::ValuesIn(kFormats)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + "_" + std::get<1>(test.param).extension;
                         });

}  // namespace
