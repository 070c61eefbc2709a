// Building the hook command: the home set, the product's variables removed, the builder's methods.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "suite/hook_command.hpp"
#include "suite/locate_tool.hpp"
#include "tests/support/suite_support.hpp"

namespace {

using suite_test::EnvOverride;

// Builds a hook command without running it and checks the program, the arguments and the recorded
// environment changes, where a missing value means that the variable is removed. The tool variable
// is set and the runner variable unset, since a runner would take the tool's place as the program.
TEST(HookCommand, BuilderSetsTheHomeAndRemovesTheProductVariables) {
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", VORN_EXE);
    EnvOverride no_runner(suite::runner_variable_name(), std::nullopt);
    auto command = suite::build_hook_command("/tmp/a home");
    EXPECT_EQ(command.program, VORN_EXE);
    EXPECT_EQ(command.args, std::vector<std::string>{"plugin-session-start"});
    EXPECT_FALSE(command.stdin_bytes);
    using Change = std::pair<const std::string, std::optional<std::string>>;
    // Listed in name order, because the comparison goes element by element in the order
    // env_changes is iterated.
    const std::vector<Change> expected = {
        {"CLAUDE_CODE_TEAM_NAME", std::nullopt}, {"HOME", "/tmp/a home"},
        {"USERPROFILE", "/tmp/a home"},          {"VORN_ECHO_COMMUNE", std::nullopt},
        {"VORN_HANDOFF_CHILD", std::nullopt},    {"VORN_SKIP_RESUME", std::nullopt},
        {"ZAV_HOME", "/tmp/a home"},             {"ZAV_TRAMPOLINE_GUARD", std::nullopt},
    };
    EXPECT_EQ(std::vector<Change>(command.env_changes.begin(), command.env_changes.end()), expected);
    // Later calls win: "1" replaces the recorded removal, and "two" replaces "one".
    command.set_env("VORN_HANDOFF_CHILD", "1").set_stdin(std::string("one")).set_stdin(std::string_view("two"));
    EXPECT_EQ(command.env_changes.at("VORN_HANDOFF_CHILD"), "1");
    EXPECT_EQ(command.stdin_bytes, "two");
}

}  // namespace
