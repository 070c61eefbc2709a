// Locating the tool, building the hook command, and what run_hook gives the child and gets back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/files/files.hpp"
#include "suite/cases.hpp"
#include "suite/fixture.hpp"
#include "suite/hook.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using suite_test::EnvOverride;
using suite_test::failure_of;
using suite_test::PrivateTmp;
using suite_test::test_program;

// Runs build_hook_command, expecting it to end the case; the message.
std::string build_failure(std::string_view home = "/home") {
    auto message = failure_of([&] { (void)suite::build_hook_command(home); });
    EXPECT_TRUE(message.has_value());
    // With no failure the expectation above has already reported it; the empty text lets the
    // caller go on instead of reading an empty optional.
    return message.value_or("");
}

// Hides every tool path variable of the test process for the object's lifetime.
class NoToolVariables {
public:
    NoToolVariables() {
        for (const auto& [name, value] : caserun::platform::list_env()) {
            if (name.starts_with(suite::kToolPathPrefix)) hidden_.push_back(std::make_unique<EnvOverride>(name, std::nullopt));
        }
    }

private:
    // Held through pointers, so the vector can grow without moving an EnvOverride; destroying the
    // vector ends all the overrides.
    std::vector<std::unique_ptr<EnvOverride>> hidden_;
};

TEST(LocateTool, CandidateThatIsNoRegularFileEndsTheCase) {
    PrivateTmp tmp;
    const std::string missing = (tmp.path() / "no such vorn").string();
    const std::string dir = tmp.path().string();
    // The directory exists and still gives the same NotFoundError as the missing path: being there
    // is not enough, it has to be a regular file.
    for (const auto& candidate : {missing, dir}) {
        EnvOverride var("CASERUN_BIN_EXE_vorn", candidate);
        EXPECT_EQ(build_failure(),
                  "vorn binary must be built: LocateError { cause: Some(NotFoundError { path: " +
                      caserun::platform::debug_quote(candidate) + " }) }");
    }
}

TEST(LocateTool, UnsetVariableWithoutFallbackGivesTheTwoLineMessage) {
    NoToolVariables none;
    // Nothing named vorn lies beside this test executable.
    EXPECT_EQ(build_failure(),
              "`CASERUN_BIN_EXE_vorn` is unset\nhelp: if this is running within a unit test, move it to an integration "
              "test to gain access to `CASERUN_BIN_EXE_vorn`");

    // Once variables with the prefix exist, the help line lists their names instead. The quote
    // inside be"ta must appear unescaped, and the lower-case variable must not be listed.
    EnvOverride alpha("CASERUN_BIN_EXE_alpha", "/x/alpha");
    EnvOverride beta("CASERUN_BIN_EXE_be\"ta", "/x/beta");
    EnvOverride lower("caserun_bin_exe_gamma", "/x/gamma");
    // Built from list_env so that the expected names follow the environment's own order, which the
    // test does not fix.
    std::string names;
    for (const auto& [name, value] : caserun::platform::list_env()) {
        // The prefix is 16 characters long, so substr(16) leaves the bare name.
        if (name.starts_with("CASERUN_BIN_EXE_")) names += (names.empty() ? "\"" : ", \"") + name.substr(16) + "\"";
    }
    // Compares lengths because the order may vary: "alpha" and "be"ta" with their quotes take 7
    // characters each and the separator 2, 16 in all. A third name would make it longer.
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
    EXPECT_EQ(suite::split_runner_words("one"), (Words{"one"}));
    // Every single space separates, so empty words are kept: an empty text is one empty word, a
    // double space puts one in the middle, and a trailing space adds one at the end.
    EXPECT_EQ(suite::split_runner_words(""), (Words{""}));
    EXPECT_EQ(suite::split_runner_words("a  b"), (Words{"a", "", "b"}));
    EXPECT_EQ(suite::split_runner_words("a b "), (Words{"a", "b", ""}));

    EnvOverride vorn("CASERUN_BIN_EXE_vorn", VORN_EXE);
    const std::string dump = test_program("child_dump");
    struct Row {
        std::string runner;
        std::string args;
    };
    // The first word becomes the program, and the remaining words go before the tool path and its
    // argument. In the second row the double space has to reach the child as an empty argument of
    // its own.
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
        // Compares only the beginning, so anything child_dump prints after these arguments plays
        // no part.
        EXPECT_EQ(output.stdout_bytes.substr(0, row.args.size()), row.args);
    }
    // A runner value that is not valid Unicode counts as no runner at all: the tool itself is the
    // program again.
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
    // The current folder belongs to the whole process, so it is set back below, before tmp is
    // destroyed; Windows would refuse to remove a folder still in use as the current one.
    fs::current_path(tmp.path());
    {
        EnvOverride var("CASERUN_BIN_EXE_vorn", name);
        EnvOverride runner(suite::runner_variable_name(), std::nullopt);
        // Asks for the current folder again instead of using tmp.path(), because the system may
        // report it with symbolic links resolved.
        EXPECT_EQ(suite::build_hook_command("/h").program, caserun::platform::join_path(fs::current_path().string(), name));
    }
    fs::current_path(before);
}

TEST(HookCommand, BuilderSetsTheHomeAndRemovesTheProductVariables) {
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", VORN_EXE);
    // With a runner set, the program would be the runner's first word and the tool path would move
    // into the arguments.
    EnvOverride no_runner(suite::runner_variable_name(), std::nullopt);
    auto command = suite::build_hook_command("/tmp/a home");
    EXPECT_EQ(command.program, VORN_EXE);
    EXPECT_EQ(command.args, std::vector<std::string>{"plugin-session-start"});
    EXPECT_FALSE(command.stdin_bytes);
    using Change = std::pair<const std::string, std::optional<std::string>>;
    const std::vector<Change> expected = {
        {"CLAUDE_CODE_TEAM_NAME", std::nullopt}, {"HOME", "/tmp/a home"},
        {"USERPROFILE", "/tmp/a home"},          {"VORN_ECHO_COMMUNE", std::nullopt},
        {"VORN_HANDOFF_CHILD", std::nullopt},    {"VORN_SKIP_RESUME", std::nullopt},
        {"ZAV_HOME", "/tmp/a home"},             {"ZAV_TRAMPOLINE_GUARD", std::nullopt},
    };
    EXPECT_EQ(std::vector<Change>(command.env_changes.begin(), command.env_changes.end()), expected);
    // Setting a variable the builder marked for removal replaces the mark, and the second
    // set_stdin replaces the first payload instead of adding to it.
    command.set_env("VORN_HANDOFF_CHILD", "1").set_stdin(std::string("one")).set_stdin(std::string_view("two"));
    EXPECT_EQ(command.env_changes.at("VORN_HANDOFF_CHILD"), "1");
    EXPECT_EQ(command.stdin_bytes, "two");
}

TEST(RunHook, ChildReceivesExactlyTheArgumentsEnvironmentAndPayload) {
    PrivateTmp tmp;
    const std::string home = (tmp.path() / "a home").string();
    const std::string dump_file = (tmp.path() / "dump.json").string();
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", test_program("fake_vorn"));
    EnvOverride mode("FAKE_VORN_MODE", "dump");
    EnvOverride dump("FAKE_VORN_DUMP", dump_file);
    // This and the following overrides put values into the suite's own environment that the child
    // must not inherit: two are to vanish, and the guard and the home are to arrive with the
    // command's values.
    EnvOverride handoff("VORN_HANDOFF_CHILD", "from the suite");
    EnvOverride guard("ZAV_TRAMPOLINE_GUARD", "from the suite");
    EnvOverride team("CLAUDE_CODE_TEAM_NAME", "team");
    EnvOverride suite_home("HOME", "/suite/home");

    auto command = suite::build_hook_command(home);
    // The builder has recorded a removal for this name, and the suite's environment holds another
    // value; the child must see just "1".
    command.set_env("ZAV_TRAMPOLINE_GUARD", "1");
    const std::string payload = R"({"source":"startup","session_id":"s"})";
    command.set_stdin(payload);
    auto output = suite::run_hook(command);
    EXPECT_TRUE(output.status.success());
    // Running the command leaves its payload in place.
    EXPECT_EQ(command.stdin_bytes, payload);

    std::ifstream in(dump_file, std::ios::binary);
    const auto record = nlohmann::json::parse(in);
    EXPECT_EQ(record["argv"], nlohmann::json::array({test_program("fake_vorn"), "plugin-session-start"}));
    EXPECT_EQ(record["stdin"], payload);
    // Collects a list per name, so a variable handed over twice shows up as two values instead of
    // one hiding the other.
    std::map<std::string, std::vector<std::string>> env;
    for (const auto& entry : record["env"]) env[entry[0]].push_back(entry[1]);
    using Values = std::vector<std::string>;
    EXPECT_EQ(env["ZAV_HOME"], Values{home});
    EXPECT_EQ(env["HOME"], Values{home});
    EXPECT_EQ(env["USERPROFILE"], Values{home});
    EXPECT_EQ(env["ZAV_TRAMPOLINE_GUARD"], Values{"1"});
    // Uses count because indexing the map would insert the missing name.
    EXPECT_EQ(env.count("VORN_HANDOFF_CHILD"), 0u);
    EXPECT_EQ(env.count("CLAUDE_CODE_TEAM_NAME"), 0u);
    EXPECT_EQ(env["FAKE_VORN_MODE"], Values{"dump"});
#ifndef _WIN32
    // Exactly the suite's own environment with the command's changes: no variable of ours.
    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& [name, value] : caserun::platform::list_env()) expected[name].push_back(value);
    for (const auto& [name, value] : command.env_changes) {
        // Erasing first covers both kinds of change: a removal leaves the name out, and a new
        // value replaces the inherited one. HOME, for instance, goes from /suite/home to the
        // single value home.
        expected.erase(name);
        if (value) expected[name].push_back(*value);
    }
    std::map<std::string, std::vector<std::string>> received;
    for (const auto& entry : record["env"]) received[entry[0]].push_back(entry[1]);
    EXPECT_EQ(received, expected);
#endif
}

TEST(RunHook, CollectsFloodsAndToleratesAChildThatNeverReads) {
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", test_program("fake_vorn"));
    // 4 << 20 is 4194304 bytes, 4 MiB for each stream, far more than a pipe usually holds. Reading
    // one stream to its end before the other could leave both processes waiting.
    const std::size_t flood = 4 << 20;
    EnvOverride size("FAKE_VORN_FLOOD", std::to_string(flood));
    struct Row {
        const char* mode;
        std::size_t stdout_size;
        std::size_t stderr_size;
    };
    const std::string reply_line =
        R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zav-live-auto-pick>x</zav-live-auto-pick>"}})"
        "\n";
    // In flood mode stdout carries the flood, one more byte and the reply line, while stderr
    // carries the flood alone.
    for (const Row& row : {Row{"flood", flood + 1 + reply_line.size(), flood}, Row{"no_read", reply_line.size(), 0},
                           Row{"exit3_silent", 0, 0}}) {
        EnvOverride mode("FAKE_VORN_MODE", row.mode);
        auto command = suite::build_hook_command("/h");
        // 2 MiB do not fit into an ordinary pipe buffer, so with a child that does not read, the
        // write cannot complete; run_hook must still return with the output.
        command.set_stdin(std::string(2 << 20, 'p'));
        auto output = suite::run_hook(command);
        EXPECT_EQ(output.stdout_bytes.size(), row.stdout_size) << row.mode;
        EXPECT_EQ(output.stderr_bytes.size(), row.stderr_size) << row.mode;
        // The expected exit code follows from the row: the mode without any stdout is the one that
        // exits with 3.
        EXPECT_EQ(output.status.code, row.stdout_size ? 0u : 3u) << row.mode;
    }
}

TEST(RunHook, LargeOutputComesBackWholeAndInOrder) {
    // Bytes that differ with their position, more than the first read chunk and one large one.
    std::string payload((33 << 20) + 5, '\0');
    // The letters run through the alphabet and skip one every 4093 bytes: position 4092 holds 'k'
    // and position 4093 holds 'm'. Blocks of a round size therefore differ from their neighbours,
    // and a lost or swapped chunk changes the text.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + (i + i / 4093) % 26);
    // Made by hand instead of by build_hook_command, so no tool is located and no environment
    // changes are recorded.
    suite::HookCommand command;
    command.program = test_program("child_echo");
    command.set_stdin(payload);
    auto output = suite::run_hook(command);
    // Checked before the contents so that a short or overlong result is reported by its size.
    EXPECT_EQ(output.stdout_bytes.size(), payload.size());
    EXPECT_TRUE(output.stdout_bytes == payload);  // a diff of 33 MiB would help nobody
    EXPECT_EQ(output.stderr_bytes, "");
}

TEST(RunHook, StartErrorEndsTheCaseInTheToolsWords) {
    PrivateTmp tmp;
    const std::string not_executable = (tmp.path() / "vorn").string();
    std::ofstream(not_executable) << "not a program";
    suite::HookCommand command;
    // Set directly, which skips locating the tool and leaves the start itself as the step that
    // fails.
    command.program = not_executable;
    const auto message = failure_of([&] { (void)suite::run_hook(command); });
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->starts_with("failed to run vorn plugin-session-start: Os { code: " +
                                     std::to_string(suite_test::kNotAProgram.code) + ", kind: "))
        << *message;
}

// The suite executable, copied into <dir>/deps, runs the vorn lying in <dir> when the tool path
// variable is unset.
TEST(LocateTool, ExecutableInDepsFindsTheToolOneLevelUp) {
    PrivateTmp tmp;
    fs::create_directories(tmp.path() / "deps");
    const fs::path suite_copy = tmp.path() / "deps" / fs::path(SUITE_EXE).filename();
    fs::copy_file(SUITE_EXE, suite_copy);
    const auto run_copy = [&] {
        caserun::platform::Command request{suite_copy.string(), {"emits_auto_pick_on_clean_startup"}, {}};
        for (const auto& [name, value] : caserun::platform::list_env()) {
            // Removes the variables from the child's environment only; the test process keeps its
            // own.
            if (name.starts_with(suite::kToolPathPrefix)) request.remove_env(name);
        }
        auto child = std::move(caserun::platform::spawn(request).value());
        // The child gets an empty standard input. Only stdout is examined, and closing stderr
        // means that no unread pipe can fill up and stall the child.
        child.stdin_pipe.close();
        child.stderr_pipe.close();
        std::string out;
        char buffer[4096];
        // Reads to the end before waiting: a child blocked on a full stdout pipe would not exit,
        // and wait would not return. A read of 0 bytes marks the end of the output.
        while (auto got = child.stdout_pipe.read(buffer)) {
            if (got.value() == 0) break;
            out.append(buffer, got.value());
        }
        return std::make_pair(child.wait().value().code, out);
    };

    // This run has to come before the tool is copied. It shows that the copied suite finds no tool
    // by other means, so the success below is due to the copy.
    auto [missing_code, missing_out] = run_copy();
    EXPECT_EQ(missing_code, 101u);
    EXPECT_NE(missing_out.find("`CASERUN_BIN_EXE_vorn` is unset\n"), std::string::npos) << missing_out;

    // Goes beside the deps folder, not into it, and keeps the tool's file name, including any
    // suffix the platform uses.
    fs::copy_file(VORN_EXE, tmp.path() / fs::path(VORN_EXE).filename());
    auto [found_code, found_out] = run_copy();
    EXPECT_EQ(found_code, 0u) << found_out;
}

}  // namespace
