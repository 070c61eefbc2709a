// The suite started with SIGCHLD ignored, as some service managers and wrappers leave it: the
// children it starts can still be waited for, and every case passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

TEST(IgnoredSigchld, EveryCaseStillPasses) {
    const fs::path homes = fs::temp_directory_path() / ("ignored-sigchld-" + std::to_string(caserun::platform::process_id()));
    fs::create_directories(homes);
    caserun::platform::Command command{std::string(TEST_PROGRAM_DIR) + "/with_sigchld_ignored_posix", {SUITE_EXE}};
    platform_test::clear_run_settings(command);
    command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE).set_env("TMPDIR", homes.string());
    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
    const std::string report = caserun::platform::to_text_lossy(std::move(output.value().stdout_bytes));
    EXPECT_EQ(output.value().status.code, 0u) << report;
    EXPECT_NE(report.find("test result: ok. 4 passed"), std::string::npos) << report;
    EXPECT_EQ(output.value().stderr_bytes, "");
    EXPECT_TRUE(fs::is_empty(homes));
    fs::remove_all(homes);
}

}  // namespace
