// Locating the tool: the path variable, the runner, the fallback beside the executable, and the
// messages that end a case when there is no tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/process.hpp"
#include "caserun/platform/system/environment.hpp"
#include "suite/hook_command.hpp"
#include "suite/locate_tool.hpp"
#include "suite/run_hook.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using suite_test::EnvOverride;
using suite_test::failure_of;
using suite_test::PrivateTmp;
using suite_test::test_program;

// Runs build_hook_command, expecting it to end the case; the message.
std::string build_failure(std::string_view home = "/home") {
    // If the build does not fail, this records a test failure and returns an empty text, so the
    // caller's own comparison fails too instead of reading an empty optional.
    auto message = failure_of([&] { (void)suite::build_hook_command(home); });
    EXPECT_TRUE(message.has_value());
    return message.value_or("");
}

// Hides every tool path variable of the test process for the object's lifetime.
class NoToolVariables {
public:
    // An override with no value removes the variable. The prefix is compared as written, so a name
    // in other letter case stays visible.
    NoToolVariables() {
        for (const auto& [name, value] : caserun::platform::list_env()) {
            if (name.starts_with(suite::kToolPathPrefix)) hidden_.push_back(std::make_unique<EnvOverride>(name, std::nullopt));
        }
    }

private:
    // Held by pointer so that the overrides stay where they are while the vector grows. Destroying
    // them puts the variables back.
    std::vector<std::unique_ptr<EnvOverride>> hidden_;
};

TEST(LocateTool, CandidateThatIsNoRegularFileEndsTheCase) {
    PrivateTmp tmp;
    const std::string missing = (tmp.path() / "no such vorn").string();
    const std::string dir = tmp.path().string();
    // A path to nothing and a path to a folder give the same NotFoundError: existing is not
    // enough, it has to be a file.
    for (const auto& candidate : {missing, dir}) {
        EnvOverride var("CASERUN_BIN_EXE_vorn", candidate);
        EXPECT_EQ(build_failure(),
                  "vorn binary must be built: LocateError { cause: Some(NotFoundError { path: " +
                      caserun::platform::debug_quote(candidate) + " }) }");
    }
}

TEST(LocateTool, UnsetVariableWithoutFallbackGivesTheTwoLineMessage) {
    // Stays in force for the whole test, so the names listed in the second half are just those set
    // below.
    NoToolVariables none;
    // Nothing named vorn lies beside this test executable.
    EXPECT_EQ(build_failure(),
              "`CASERUN_BIN_EXE_vorn` is unset\nhelp: if this is running within a unit test, move it to an integration "
              "test to gain access to `CASERUN_BIN_EXE_vorn`");

    // Three cases for the list of names: a plain one, one with a quote inside, which is printed
    // without escaping, and one whose prefix is in lower case, which is left out.
    EnvOverride alpha("CASERUN_BIN_EXE_alpha", "/x/alpha");
    EnvOverride beta("CASERUN_BIN_EXE_be\"ta", "/x/beta");
    EnvOverride lower("caserun_bin_exe_gamma", "/x/gamma");
    std::string names;
    // The expected list is built from the environment as it is enumerated, because the message
    // keeps that order. The prefix is 16 characters long, so substr(16) leaves the tool's name.
    for (const auto& [name, value] : caserun::platform::list_env()) {
        if (name.starts_with("CASERUN_BIN_EXE_")) names += (names.empty() ? "\"" : ", \"") + name.substr(16) + "\"";
    }
    // Comparing lengths checks that exactly the two expected names were found, in whichever order:
    // 7 + 2 + 7 = 16 characters.
    EXPECT_EQ(names.size(), std::string(R"("alpha", "be"ta")").size());
    EXPECT_EQ(build_failure(), "`CASERUN_BIN_EXE_vorn` is unset\nhelp: available binary names are " + names);
}

TEST(LocateTool, RunnerWordsGoBeforeTheToolPath) {
#ifdef _WIN32
    EXPECT_EQ(suite::runner_variable_name(), "CASERUN_TARGET_X86_64_PC_WINDOWS_GNU_RUNNER");
#else
    EXPECT_EQ(suite::runner_variable_name(), "CASERUN_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER");
#endif
    using Words = std::vector<std::string>;
    // The split is at single spaces and keeps empty words: two spaces in a row give an empty word
    // between them, a trailing space gives one at the end, and an empty text gives one empty word.
    EXPECT_EQ(suite::split_runner_words("one"), (Words{"one"}));
    EXPECT_EQ(suite::split_runner_words(""), (Words{""}));
    EXPECT_EQ(suite::split_runner_words("a  b"), (Words{"a", "", "b"}));
    EXPECT_EQ(suite::split_runner_words("a b "), (Words{"a", "b", ""}));

    EnvOverride vorn("CASERUN_BIN_EXE_vorn", VORN_EXE);
    const std::string dump = test_program("child_dump");
    struct Row {
        std::string runner;
        std::string args;
    };
    // The first runner word becomes the program; the others come before the tool's path and its
    // argument. In the second row the double space reaches the child as an empty argument.
    const std::vector<Row> rows = {
        {dump + " --flag", "arg:--flag\narg:" VORN_EXE "\narg:plugin-session-start\n"},
        {dump + "  --flag", "arg:\narg:--flag\narg:" VORN_EXE "\narg:plugin-session-start\n"},
        {dump, "arg:" VORN_EXE "\narg:plugin-session-start\n"},
    };
    for (const auto& row : rows) {
        EnvOverride runner(suite::runner_variable_name(), row.runner);
        const auto command = suite::build_hook_command("/h");
        EXPECT_EQ(command.program, dump);
        auto output = suite::run_hook(command);
        // Only the beginning is compared, as the child may print more after its arguments.
        EXPECT_EQ(output.stdout_bytes.substr(0, row.args.size()), row.args);
    }
    // A runner value that is not valid Unicode is treated as if there were none, and the tool
    // itself is the program.
    EnvOverride not_text(suite::runner_variable_name(), dump + suite_test::kNotUnicode);
    EXPECT_EQ(suite::build_hook_command("/h").program, VORN_EXE);
}

// A relative tool path names a file in the current folder; that very file runs, never another
// of the same name that a search of PATH would find.
TEST(LocateTool, RelativePathIsMadeAbsolute) {
    PrivateTmp tmp;
    const std::string name = std::string("vorn") + EXE_SUFFIX;
    fs::copy_file(VORN_EXE, tmp.path() / name);
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    {
        // A bare file name, which a process start could otherwise look up in PATH.
        EnvOverride var("CASERUN_BIN_EXE_vorn", name);
        // A runner set outside the test would take the program's place and hide the path being
        // checked.
        EnvOverride runner(suite::runner_variable_name(), std::nullopt);
        EXPECT_EQ(suite::build_hook_command("/h").program, caserun::platform::join_path(fs::current_path().string(), name));
    }
    // The private folder must not be the current one when it is removed.
    fs::current_path(before);
}

// The suite executable, copied into <dir>/deps, runs the vorn lying in <dir> when the tool path
// variable is unset.
TEST(LocateTool, ExecutableInDepsFindsTheToolOneLevelUp) {
    PrivateTmp tmp;
    fs::create_directories(tmp.path() / "deps");
    const fs::path suite_copy = tmp.path() / "deps" / fs::path(SUITE_EXE).filename();
    fs::copy_file(SUITE_EXE, suite_copy);
    // Runs the copy with the tool variables removed from the child's environment alone, and
    // returns its exit code and standard output. It is called twice, and just the presence of the
    // tool differs.
    const auto run_copy = [&] {
        caserun::platform::Command request{suite_copy.string(), {"emits_auto_pick_on_clean_startup"}, {}};
        for (const auto& [name, value] : caserun::platform::list_env()) {
            if (name.starts_with(suite::kToolPathPrefix)) request.remove_env(name);
        }
        auto child = std::move(caserun::platform::spawn(request).value());
        // The child sees the end of its input at once. Standard error is not examined, and closing
        // it means the child cannot block on a full pipe that nobody empties.
        child.stdin_pipe.close();
        child.stderr_pipe.close();
        std::string out;
        char buffer[4096];
        // Ends on a read error or on zero bytes, the end of the stream. The wait comes after it,
        // since a child with much to print would not exit while its output pipe is full.
        while (auto got = child.stdout_pipe.read(buffer)) {
            if (got.value() == 0) break;
            out.append(buffer, got.value());
        }
        return std::make_pair(child.wait().value().code, out);
    };

    // With nothing beside "deps" the case fails: exit code 101, and the reason in the report on
    // standard output.
    auto [missing_code, missing_out] = run_copy();
    EXPECT_EQ(missing_code, 101u);
    EXPECT_NE(missing_out.find("`CASERUN_BIN_EXE_vorn` is unset\n"), std::string::npos) << missing_out;

    // Placed in the parent of "deps", not next to the executable, so success proves the step one
    // level up.
    fs::copy_file(VORN_EXE, tmp.path() / fs::path(VORN_EXE).filename());
    auto [found_code, found_out] = run_copy();
    EXPECT_EQ(found_code, 0u) << found_out;
}

}  // namespace
