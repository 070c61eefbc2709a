// The built suite with the smallest stack settings: a failing case still reports, with a full
// backtrace, instead of the process ending on a stack overflow.
#include <gtest/gtest.h>

#include <string>

#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"

namespace {

TEST(TinyStack, AFailingCaseStillReportsWithAFullBacktrace) {
    for (const char* size : {"1", "16384"}) {
        caserun::platform::Command command;
        command.program = SUITE_EXE;
        command.args = {"--test-threads", "1", "--exact", "emits_auto_pick_on_clean_startup"};
        command.set_env("CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn" + EXE_SUFFIX);
        command.set_env("FAKE_VORN_MODE", "exit1");
        command.set_env("CASERUN_BACKTRACE", "full");
        command.set_env("CASERUN_MIN_STACK", size);
        auto output = platform_test::run_to_end(command);
        ASSERT_TRUE(output.ok());
        const std::string out = caserun::platform::to_text_lossy(output.value().stdout_bytes);
        // A process ended by a stack overflow would not exit with 101, so this status tells a
        // reported failure from a crash.
        EXPECT_EQ(caserun::platform::debug_string(output.value().status), "ExitStatus(ExitStatus(101))") << size;
        EXPECT_NE(out.find("vorn plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(1))"),
                  std::string::npos)
            << size << "\n" << out;
        EXPECT_NE(out.find("stack backtrace:\n"), std::string::npos) << size << "\n" << out;
        EXPECT_NE(out.find("test result: FAILED. 0 passed; 1 failed;"), std::string::npos) << size << "\n" << out;
    }
}

}  // namespace
