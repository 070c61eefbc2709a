// The built suite under a low limit of open descriptors: every home goes, or is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;

struct LimitedRun {
    std::uint32_t code = 0;
    std::string err;
    std::size_t homes_left = 0;
};

// Runs the suite against the stand-in tool with at most `limit` open descriptors, its homes in a
// private temporary folder.
LimitedRun run_with_limit(int limit) {
    const fs::path temp = fs::temp_directory_path() / ("low-limits-" + std::to_string(caserun::platform::process_id()) + "-" +
                                                       std::to_string(limit));
    fs::create_directories(temp);
    caserun::platform::Command command;
    command.program = "/bin/sh";
    // Descriptors the test itself inherited (ctest leaves some open) are closed first, so that
    // the suite starts with its three standard streams alone.
    command.args = {"-c",
                    "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(limit) +
                        " && exec \"$0\" -q --test-threads 1",
                    SUITE_EXE};
    command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
    command.set_env("TMPDIR", temp.string());
    auto output = platform_test::run_to_end(command);
    EXPECT_TRUE(output.ok());
    LimitedRun run;
    if (output.ok()) {
        run.code = output.value().status.signal ? 1000 : output.value().status.code;
        run.err = caserun::platform::to_text_lossy(output.value().stderr_bytes);
    }
    run.homes_left = static_cast<std::size_t>(std::distance(fs::directory_iterator(temp), fs::directory_iterator{}));
    fs::remove_all(temp);
    return run;
}

TEST(LowDescriptorLimit, TwoFreeDescriptorsAreEnoughToRemoveEveryHome) {
    // 0, 1 and 2 are the suite's standard streams; the rest is free.
    for (int limit = 5; limit <= 8; ++limit) {
        const LimitedRun run = run_with_limit(limit);
        EXPECT_EQ(run.code, 101u) << limit;
        EXPECT_EQ(run.homes_left, 0u) << limit << "\n" << run.err;
        EXPECT_EQ(run.err, "") << limit;
    }
}

// With a single free descriptor no folder inside a home can be opened: the clear case's live
// instance stays, and the warning names it.
TEST(LowDescriptorLimit, AHomeThatStaysIsNamedOnStandardError) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs a descriptor of its own to check the suite";
#endif
    const LimitedRun run = run_with_limit(4);
    EXPECT_EQ(run.code, 101u);
    EXPECT_EQ(run.homes_left, 1u);
    EXPECT_TRUE(run.err.starts_with("warning: could not remove ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("/vornery: Too many open files (os error 24)\n")) << run.err;
}

// A file-size limit (ulimit -f) makes a write past it fail as a full disk does: the JUnit file's
// error ends the run with status 101, no kept folder is left half-written, and nothing stays: no
// temporary file, no home. Without that the limit's signal would end the suite in the middle.
TEST(FileSizeLimit, AWritePastTheLimitIsAnIoErrorAndLeavesNothing) {
    const fs::path temp = fs::temp_directory_path() / ("file-size-limit-" + std::to_string(caserun::platform::process_id()));
    fs::remove_all(temp);
    fs::create_directories(temp / "homes");
    fs::create_directories(temp / "kept");
    const struct Removal {
        fs::path path;
        ~Removal() { fs::remove_all(path); }
    } removal{temp};
    caserun::platform::Command command;
    command.program = "/bin/sh";
    // 100 blocks of 512 bytes: room for the homes' files, not for 200 kB of captured output.
    command.args = {"-c", "ulimit -f 100 && exec \"$0\" -q --test-threads 1", SUITE_EXE};
    command.set_env("CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn");
    command.set_env("FAKE_VORN_MODE", "flood").set_env("FAKE_VORN_FLOOD", "200000");
    command.set_env("CASERUN_JUNIT_FILE", (temp / "report.xml").string());
    command.set_env("CASERUN_ARTIFACT_DIR", (temp / "kept").string());
    command.set_env("TMPDIR", (temp / "homes").string());
    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok());
    const std::string err = caserun::platform::to_text_lossy(output.value().stderr_bytes);
    ASSERT_FALSE(output.value().status.signal) << "ended by signal " << *output.value().status.signal;
    EXPECT_EQ(output.value().status.code, 101u);
    EXPECT_TRUE(err.starts_with("error: io error when listing tests: ")) << err;
    EXPECT_NE(err.find("cannot write the JUnit file " + (temp / "report.xml").string() + ": File too large"),
              std::string::npos)
        << err;
    const std::string out = caserun::platform::to_text_lossy(output.value().stdout_bytes);
    EXPECT_NE(out.find("note: the run of vorn plugin-session-start could not be kept: "), std::string::npos);
    EXPECT_EQ(test_files::names_in(temp), (std::set<std::string>{"homes", "kept"}));
    EXPECT_TRUE(fs::is_empty(temp / "homes"));
    EXPECT_TRUE(fs::is_empty(temp / "kept"));
}

}  // namespace
