// A program built on the library, its cases at once: tool runs through the process API beside
// cases that start children of their own by other means. Every case must pass: each run counts
// and ends exactly its own processes, and nothing of the other cases is signalled, reaped or left
// a zombie.
#include <gtest/gtest.h>

#include <string>

#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"

namespace {

TEST(OtherChildren, ToolRunsTouchOnlyWhatTheyStarted) {
    caserun::platform::Command command{std::string(TEST_PROGRAM_DIR) + "/other_children_posix",
                                       {"--test-threads", "4"}};
    platform_test::clear_run_settings(command);
    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
    const std::string report = caserun::platform::to_text_lossy(std::move(output.value().stdout_bytes));
    EXPECT_EQ(output.value().status.code, 0u) << report;
    EXPECT_FALSE(output.value().status.signal) << report;
    EXPECT_NE(report.find("test result: ok. 4 passed"), std::string::npos) << report;
}

}  // namespace
