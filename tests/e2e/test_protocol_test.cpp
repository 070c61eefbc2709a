// The built suite under the test-environment protocol: the name filter, the premature-exit
// file, homes in the scratch folder, and failing runs kept for inspection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/command.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"
#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::slurp;
using test_files::names_in;

// The complete list of the suite's cases. One test compares it with the folders left when every
// case fails, so a case added to or renamed in the suite must be changed here too. Another test
// relies on exactly two names containing "rejects".
const std::vector<std::string> kCases = {"coexists_with_velorance_reorientation_on_clear",
                                         "emits_auto_pick_on_clean_startup", "rejects_quenna_wrapper_agent_type",
                                         "rejects_silently_when_handoff_child"};

// Runs the built suite as a separate process and looks at its output and at the files it leaves.
// Each test has a folder of its own, and the suite's temporary folder is "homes" inside it, so a
// test can check that no home was left behind.
class TestProtocol : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart, and the counter does
        // the same for the tests within one process.
        temp_ = fs::temp_directory_path() / ("test-protocol-" + std::to_string(caserun::platform::process_id()) + "-" +
                                             std::to_string(counter_++));
        fs::create_directories(temp_ / "homes");
    }
    void TearDown() override { fs::remove_all(temp_); }

    // Runs the suite with one worker against `tool` ("vorn" or a fake_vorn mode); settings of
    // the protocol the test process may have are removed first, then `env` applies.
    platform_test::CommandOutput run(const std::string& tool, std::vector<std::string> args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
        caserun::platform::Command command;
        command.program = SUITE_EXE;
        command.args = {"--test-threads", "1"};
        command.args.insert(command.args.end(), args.begin(), args.end());
        if (tool == "vorn") {
            command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
        } else {
            command.set_env("CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn" + EXE_SUFFIX);
            command.set_env("FAKE_VORN_MODE", tool);
        }
#ifdef _WIN32
        command.set_env("TMP", (temp_ / "homes").string()).set_env("TEMP", (temp_ / "homes").string());
#else
        command.set_env("TMPDIR", (temp_ / "homes").string());
#endif
        // This comes after the tool and the temporary folder are set, so clear_run_settings must
        // leave those variables alone. It comes before env, whose entries would otherwise be at
        // risk of being removed again.
        platform_test::clear_run_settings(command);
        for (const auto& [name, value] : env) command.set_env(name, value);
        auto output = platform_test::run_to_end(command);
        EXPECT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
        // The expectation above does not leave the function, so a run that could not be carried
        // out gives an empty output to the checks that follow.
        return output.ok() ? std::move(output).value() : platform_test::CommandOutput{};
    }

    fs::path temp_;
    static inline int counter_ = 0;
};

TEST_F(TestProtocol, TheProtocolsFilterRunsOnlyTheNamedCaseUnlessTheCommandLineNamesSome) {
    const auto only = run("vorn", {}, {{"TESTBRIDGE_TEST_ONLY", "emits_auto_pick_on_clean_startup"}});
    EXPECT_NE(only.stdout_bytes.find("running 1 test\n"), std::string::npos) << only.stdout_bytes;
    EXPECT_NE(only.stdout_bytes.find("test emits_auto_pick_on_clean_startup ... ok"), std::string::npos);

    // The count tells how the two filters relate: "rejects" matches two cases and the variable
    // names a third. Joining both would run three, requiring both would run none, and two means
    // that the command line replaces the variable.
    const auto given = run("vorn", {"rejects"}, {{"TESTBRIDGE_TEST_ONLY", "emits_auto_pick_on_clean_startup"}});
    EXPECT_NE(given.stdout_bytes.find("running 2 tests\n"), std::string::npos) << given.stdout_bytes;
    EXPECT_EQ(given.stdout_bytes.find("emits_auto_pick"), std::string::npos);
}

TEST_F(TestProtocol, ThePrematureExitFileStaysOnlyWhenTheRunDidNotEndNormally) {
    const fs::path marker = temp_ / "premature";
    struct Row {
        const char* what;
        std::string tool;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::uint32_t status;
        bool stays;
    };
    // All four are normal endings, even those with status 101: a failed case and a refused command
    // line also take the file away.
    const Row rows[] = {
        {"every case passed", "vorn", {}, {}, 0, false},
        {"a case failed", "exit1", {}, {}, 101, false},
        {"help", "vorn", {"--help"}, {}, 0, false},
        {"a command-line error", "vorn", {"--bogus"}, {}, 101, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto env = row.env;
        env.emplace_back("TEST_PREMATURE_EXIT_FILE", marker.string());
        const auto output = run(row.tool, row.args, env);
        EXPECT_EQ(output.status.code, row.status) << output.stdout_bytes << output.stderr_bytes;
        EXPECT_EQ(fs::exists(marker), row.stays);
        // A file left by one row must not be there when the next row is checked.
        fs::remove(marker);
    }
    // A bad shuffle seed setting ends the runner abnormally while it reads its settings.
    const auto abnormal =
        run("vorn", {"-Z", "unstable-options"}, {{"CASERUN_PREVIEW", "1"}, {"CASERUN_SHUFFLE_SEED", "x"},
                                                 {"TEST_PREMATURE_EXIT_FILE", marker.string()}});
    // The status is the same 101 that a failed case gives, so only the file that stays behind
    // tells the two endings apart.
    EXPECT_EQ(abnormal.status.code, 101u);
    EXPECT_NE(abnormal.stderr_bytes.find("CASERUN_SHUFFLE_SEED is `x`, should be a number."), std::string::npos)
        << abnormal.stderr_bytes;
    EXPECT_TRUE(fs::exists(marker)) << "an abnormal ending is no normal end";
}

TEST_F(TestProtocol, HomesAreMadeInTheScratchFolder) {
    fs::create_directories(temp_ / "scratch");
    // The dump lies outside the scratch folder, so it outlives the home and does not disturb the
    // check that the folder is empty.
    const fs::path dump = temp_ / "dump.json";
    const auto output = run("dump", {"--exact", "emits_auto_pick_on_clean_startup"},
                            {{"TEST_TMPDIR", (temp_ / "scratch").string()}, {"FAKE_VORN_DUMP", dump.string()}});
    EXPECT_EQ(output.status.code, 0u) << output.stdout_bytes;
    std::string home;
    const nlohmann::json received = nlohmann::json::parse(slurp(dump));
    // The environment is stored as a list of name and value pairs, so the variable has to be
    // searched for. If it is missing, home stays empty and the comparison below fails.
    for (const auto& pair : received["env"]) {
        if (pair[0] == "ZAV_HOME") home = pair[1];
    }
    // The home was made directly in the scratch folder, and the next checks show that it is gone
    // after a passing run and that the ordinary temporary folder was not used instead.
    EXPECT_EQ(fs::path(home).parent_path(), temp_ / "scratch");
    EXPECT_TRUE(fs::is_empty(temp_ / "scratch"));
    EXPECT_TRUE(fs::is_empty(temp_ / "homes"));
}

TEST_F(TestProtocol, EveryFailingCaseIsKeptInTheUndeclaredOutputsAndNamedInTheReport) {
    const fs::path outputs = temp_ / "outputs";
    fs::create_directories(outputs);
    // The word the silence checks look for, on standard error: every case fails.
    const auto output = run("stderr_word", {}, {{"TEST_UNDECLARED_OUTPUTS_DIR", outputs.string()}});
    EXPECT_EQ(output.status.code, 101u);
    EXPECT_EQ(names_in(outputs), std::set<std::string>(kCases.begin(), kCases.end()));
    for (const std::string& name : kCases) {
        const fs::path kept = outputs / name;
        // The full path and the line end are part of the search, so a note that names a folder
        // with a suffix such as "-2" does not match.
        EXPECT_NE(output.stdout_bytes.find("note: the run of vorn plugin-session-start is kept in " + kept.string() + "\n"),
                  std::string::npos)
            << name << "\n" << output.stdout_bytes;
        // The sets are compared whole, so a file added to what is kept must be added here.
        EXPECT_EQ(names_in(kept), (std::set<std::string>{"event.json", "exit_status", "home", "stderr", "stdout"}));
        EXPECT_EQ(slurp(kept / "stderr"), "note: auto-pick skipped\n");
        EXPECT_EQ(slurp(kept / "stdout"), "");
        // The tool itself ended with 0: the cases fail because of what it wrote, not because of
        // its status.
        EXPECT_EQ(slurp(kept / "exit_status"), "ExitStatus(ExitStatus(0))\n");
    }
    const fs::path clear = outputs / "coexists_with_velorance_reorientation_on_clear";
    EXPECT_EQ(slurp(clear / "event.json"),
              R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})");
    // The home is kept with the files the case works with, while the clean startup case below has
    // an empty one.
    EXPECT_EQ(names_in(clear / "home" / "vornery" / "phase33-test-clear"), (std::set<std::string>{"info.json", "ready"}));
    EXPECT_TRUE(fs::is_empty(outputs / "emits_auto_pick_on_clean_startup" / "home"));
    // Keeping a run must not leave a second copy of its home in the temporary folder.
    EXPECT_TRUE(fs::is_empty(temp_ / "homes"));
}

TEST_F(TestProtocol, OurFolderWinsAndOnlyFailingCasesLeaveOne) {
    // This folder is not created here, unlike outputs, so the suite has to make it when the first
    // failing case needs it.
    const fs::path ours = temp_ / "ours";
    const fs::path outputs = temp_ / "outputs";
    fs::create_directories(outputs);
    // Two runs into the same folder show that the second one neither replaces nor mixes with what
    // the first one kept.
    for (int run_number = 1; run_number <= 2; ++run_number) {
        const auto output =
            run("exit1", {}, {{"CASERUN_ARTIFACT_DIR", ours.string()}, {"TEST_UNDECLARED_OUTPUTS_DIR", outputs.string()}});
        EXPECT_EQ(output.status.code, 101u);
    }
    // Only the case that wants exit 0 fails; the second run's folder takes the next name.
    EXPECT_EQ(names_in(ours), (std::set<std::string>{"emits_auto_pick_on_clean_startup",
                                                     "emits_auto_pick_on_clean_startup-2"}));
    EXPECT_EQ(slurp(ours / "emits_auto_pick_on_clean_startup-2" / "exit_status"), "ExitStatus(ExitStatus(1))\n");
    // With both variables set, the protocol's folder gets nothing at all, not a second copy.
    EXPECT_TRUE(fs::is_empty(outputs));

    const auto passing = run("vorn", {}, {{"CASERUN_ARTIFACT_DIR", (temp_ / "unused").string()}});
    EXPECT_EQ(passing.status.code, 0u);
    // The folder is made only when there is something to keep, so a passing run does not even
    // create it.
    EXPECT_FALSE(fs::exists(temp_ / "unused"));
    EXPECT_EQ(passing.stdout_bytes.find("note: the run of"), std::string::npos);
}

// A JUnit path that can never become a file is refused at the start, not after the run, in the
// words a folder setting that cannot be used gets.
TEST_F(TestProtocol, AJunitPathThatCannotBeAFileStopsTheRunBeforeAnyCase) {
    fs::create_directories(temp_ / "a-folder");
    struct Row {
        std::string variable;
        std::string path;
    };
    const std::string sep(1, caserun::platform::path_separator());
    // The paths cover an existing folder, the root, a name that does not exist but ends in a
    // separator and so can only mean a folder, and a folder reached through a final ".". The last
    // row shows that the other variable gets the same check under its own name.
    for (const Row& row : {Row{"CASERUN_JUNIT_FILE", (temp_ / "a-folder").string()}, Row{"CASERUN_JUNIT_FILE", "/"},
                           Row{"CASERUN_JUNIT_FILE", (temp_ / "missing").string() + sep},
                           Row{"CASERUN_JUNIT_FILE", (temp_ / "a-folder").string() + sep + "."},
                           Row{"XML_OUTPUT_FILE", (temp_ / "a-folder").string()}}) {
        const auto output = run("vorn", {}, {{row.variable, row.path}});
        EXPECT_EQ(output.status.code, 101u) << row.path;
        EXPECT_EQ(output.stdout_bytes, "") << row.path;
        // The path is repeated exactly as it was given, with its trailing separator or ".", so the
        // user can recognize the setting.
        EXPECT_EQ(output.stderr_bytes,
                  "error: cannot write the JUnit file " + row.path + " (" + row.variable + "): a folder, not a file\n");
    }
    // Nothing was made beside them, and no case ran.
    EXPECT_EQ(names_in(temp_), (std::set<std::string>{"a-folder", "homes"}));
    EXPECT_TRUE(fs::is_empty(temp_ / "a-folder"));
    EXPECT_TRUE(fs::is_empty(temp_ / "homes"));
}

}  // namespace
