// Cases that misbehave in their own code (tests/runner_programs/misbehaving_cases.cpp), run with
// and without reruns, a process per case and a case time limit: the reports against golden files,
// the exit status, and nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/golden_file.hpp"
#include "tests/support/run_settings.hpp"
#include "tests/support/sanitizer.hpp"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string name;               // golden file stem
    std::vector<std::string> args;  // after --test-threads 1
    std::vector<std::pair<std::string, std::string>> env;
    unsigned status;
    bool junit_file = false;        // also compare the JUnit file, NAME.xml
};

using platform_test::kSanitized;

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Thread ids, failure positions, times, the host and the moment vary from run to run.
std::string normalise(std::string text) {
    const std::pair<const char*, const char*> rules[] = {
        {R"(' \(\d+\) panicked at )", "' (TID) panicked at "},
        {R"((misbehaving_cases\.cpp):\d+:\d+:)", "$1:LINE:COL:"},
        {R"(finished in \d+\.\d\ds)", "finished in TIME"},
        {R"(<\d+\.\d{3}s>)", "<TIME>"},
        {R"("exec_time": [0-9.]+)", R"("exec_time": TIME)"},
        {R"(time="\d+\.\d+")", R"(time="TIME")"},
        {R"(timestamp="[^"]+")", R"(timestamp="TIME")"},
        {R"( hostname="[^"]+")", ""},
    };
    for (const auto& [pattern, replacement] : rules) text = std::regex_replace(text, std::regex(pattern), replacement);
    return text;
}

// A row's golden file: Windows ends a crashing process with an exception code, not a signal, so
// the rows that show how a case's process ended have files of their own there (NAME.win32.EXT).
fs::path golden_path(const std::string& name, const char* extension) {
    const fs::path dir = fs::path(GOLDEN_DIR) / "misbehaving";
#ifdef _WIN32
    const fs::path own = dir / (name + ".win32" + extension);
    if (fs::exists(own)) return own;
#endif
    return dir / (name + extension);
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class Misbehaving : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        temp_ = fs::temp_directory_path() /
                ("misbehaving-" + std::to_string(caserun::platform::process_id()) + "-" + std::to_string(counter_++));
        fs::create_directories(temp_ / "state");
        fs::create_directories(temp_ / "tmp");
    }
    void TearDown() override { fs::remove_all(temp_); }

    fs::path temp_;
    static inline int counter_ = 0;
};

TEST_P(Misbehaving, MatchesGolden) {
    const Row& row = GetParam();
    // The rows of the whole table (every row but the endless one) hold a fault, which the address
    // sanitizer's runtime takes and reports itself, ending the case's process with its own status.
    if (kSanitized && std::find(row.args.begin(), row.args.end(), "--skip") != row.args.end())
        GTEST_SKIP() << "the sanitizer's runtime takes the fault";
    caserun::platform::Command command(std::string(TEST_PROGRAM_DIR) + "/misbehaving_cases" + EXE_SUFFIX,
                                       {"--test-threads", "1"});
    command.args.insert(command.args.end(), row.args.begin(), row.args.end());
    platform_test::clear_run_settings(command).set_env("CASERUN_PREVIEW", "1");
    command.set_env("MISBEHAVING_STATE_DIR", (temp_ / "state").string());
#ifdef _WIN32
    command.set_env("TMP", (temp_ / "tmp").string()).set_env("TEMP", (temp_ / "tmp").string());
#else
    command.set_env("TMPDIR", (temp_ / "tmp").string());
#endif
    const fs::path junit = temp_ / "report.xml";
    if (row.junit_file) command.set_env("CASERUN_JUNIT_FILE", junit.string());
    for (const auto& [name, value] : row.env) command.set_env(name, value);

    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
    golden::expect_file(golden_path(row.name, ".out"), normalise(output.value().stdout_bytes));
    EXPECT_EQ(output.value().status.code, row.status) << output.value().stderr_bytes;
    EXPECT_FALSE(output.value().status.signal) << output.value().stderr_bytes;
    if (row.junit_file) golden::expect_file(golden_path(row.name, ".xml"), normalise(read_file(junit)));
    // Nothing of the run is left: no temporary file beside the JUnit file, nothing in TMPDIR.
    EXPECT_TRUE(fs::is_empty(temp_ / "tmp")) << "left behind in " << temp_ / "tmp";
    for (const auto& entry : fs::directory_iterator(temp_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "state" || name == "tmp" || name == "report.xml") << "left behind: " << name;
    }
}

const std::vector<std::string> kJson = {"-Z", "unstable-options", "--format", "json"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Row kRows[] = {
    // Reruns: one case passes on its second try, one never passes; a plain pass runs once.
    {"retries_pretty", {"passes", "passes_on_second_try", "never_passes"}, {{"CASERUN_RETRIES", "2"}}, 101, true},
    {"retries_json", with(kJson, {"passes", "passes_on_second_try", "never_passes"}), {{"CASERUN_RETRIES", "2"}}, 101},
    {"retries_terse", {"-q", "--exact", "passes", "passes_on_second_try"}, {{"CASERUN_RETRIES", "1"}}, 0},
    // Without reruns the second-try case fails as any failing case does.
    {"no_retries", {"passes", "passes_on_second_try"}, {}, 101},
    // Fail fast stops only on a case that failed every try.
    {"retries_fail_fast_flaky",
     with({"-Z", "unstable-options", "--fail-fast", "--exact"}, {"passes_on_second_try", "quietly_passes"}),
     {{"CASERUN_RETRIES", "1"}},
     0},
    {"retries_fail_fast_failing",
     with({"-Z", "unstable-options", "--fail-fast", "--exact"}, {"never_passes", "passes"}),
     {{"CASERUN_RETRIES", "1"}},
     101},
    // A process per case: each misbehaving case fails alone, named by how its process ended, and
    // every report is whole.
    {"isolation_pretty", {"--skip", "loops_forever"}, {{"CASERUN_ISOLATION", "process"}}, 101, true},
    {"isolation_json", with(kJson, {"--skip", "loops_forever"}), {{"CASERUN_ISOLATION", "process"}}, 101},
    {"isolation_junit", with({"-Z", "unstable-options", "--format", "junit"}, {"--skip", "loops_forever"}),
     {{"CASERUN_ISOLATION", "process"}}, 101},
    {"isolation_terse", {"-q", "--skip", "loops_forever"}, {{"CASERUN_ISOLATION", "process"}}, 101},
    {"isolation_retries", {"--exact", "passes_on_second_try", "never_passes"},
     {{"CASERUN_ISOLATION", "process"}, {"CASERUN_RETRIES", "1"}}, 101, true},
    {"isolation_show_output", {"--show-output", "--exact", "passes", "aborts"}, {{"CASERUN_ISOLATION", "process"}}, 101},
    {"isolation_nocapture", {"--nocapture", "--exact", "passes", "exits_3"}, {{"CASERUN_ISOLATION", "process"}}, 101},
    {"isolation_shuffled", with({"-Z", "unstable-options", "--shuffle-seed", "7", "--exact"}, {"passes", "quietly_passes", "never_passes"}),
     {{"CASERUN_ISOLATION", "process"}}, 101},
    {"isolation_list", {"--list"}, {{"CASERUN_ISOLATION", "process"}}, 0},
    {"isolation_fail_fast", with({"-Z", "unstable-options", "--fail-fast"}, {"--exact", "aborts", "passes"}),
     {{"CASERUN_ISOLATION", "process"}}, 101},
    // A case time limit: without isolation the run ends at the case that ran out of time, the
    // cases not started reported as not run; with it, the case's tree is ended and the run goes on.
    {"timeout_pretty", {"--exact", "passes", "loops_forever", "quietly_passes"}, {{"CASERUN_CASE_TIMEOUT", "1"}}, 101, true},
    {"timeout_json", with(kJson, {"--exact", "passes", "loops_forever", "quietly_passes"}),
     {{"CASERUN_CASE_TIMEOUT", "1"}}, 101},
    {"timeout_isolation", {"--exact", "passes", "loops_forever", "quietly_passes"},
     {{"CASERUN_CASE_TIMEOUT", "1"}, {"CASERUN_ISOLATION", "process"}}, 101, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, Misbehaving, ::testing::ValuesIn(kRows),
                         [](const auto& row_info) { return row_info.param.name; });

// A malformed setting ends the run before any case, with its message.
TEST(MisbehavingSettings, AMalformedSettingEndsTheRunBeforeAnyCase) {
    const std::pair<std::string, std::string> rows[] = {
        {"CASERUN_RETRIES", "abc"},
        {"CASERUN_RETRIES", "-1"},
        {"CASERUN_CASE_TIMEOUT", "0"},
        {"CASERUN_CASE_TIMEOUT", "1.5"},
        {"CASERUN_ISOLATION", "thread"},
    };
    const std::pair<std::string, std::string> messages[] = {
        {"CASERUN_RETRIES", "CASERUN_RETRIES is `abc`, should be a non-negative integer."},
        {"CASERUN_RETRIES", "CASERUN_RETRIES is `-1`, should be a non-negative integer."},
        {"CASERUN_CASE_TIMEOUT", "CASERUN_CASE_TIMEOUT is `0`, should be a positive integer."},
        {"CASERUN_CASE_TIMEOUT", "CASERUN_CASE_TIMEOUT is `1.5`, should be a positive integer."},
        {"CASERUN_ISOLATION", "CASERUN_ISOLATION is `thread`, should be `process`."},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        caserun::platform::Command command(std::string(TEST_PROGRAM_DIR) + "/misbehaving_cases" + EXE_SUFFIX,
                                           {"passes"});
        platform_test::clear_run_settings(command).set_env(rows[i].first, rows[i].second);
        auto output = platform_test::run_to_end(command);
        ASSERT_TRUE(output.ok());
        EXPECT_EQ(output.value().status.code, 101u) << rows[i].second;
        EXPECT_EQ(output.value().stdout_bytes, "") << rows[i].second;
        EXPECT_NE(output.value().stderr_bytes.find(messages[i].second), std::string::npos)
            << output.value().stderr_bytes;
    }
}

}  // namespace
