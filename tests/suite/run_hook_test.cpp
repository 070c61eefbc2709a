// What run_hook gives the child and gets back: arguments, environment, payload, floods, start errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"
#include "suite/cases.hpp"
#include "suite/hook_command.hpp"
#include "suite/run_hook.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using suite_test::EnvOverride;
using suite_test::failure_of;
using suite_test::PrivateTmp;
using suite_test::test_program;

TEST(RunHook, ChildReceivesExactlyTheArgumentsEnvironmentAndPayload) {
    PrivateTmp tmp;
    const std::string home = (tmp.path() / "a home").string();
    const std::string dump_file = (tmp.path() / "dump.json").string();
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", test_program("fake_vorn"));
    EnvOverride mode("FAKE_VORN_MODE", "dump");
    EnvOverride dump("FAKE_VORN_DUMP", dump_file);
    // Variables the child must not inherit as they are: the handoff and team names have to be
    // absent, while the guard and HOME have to carry the command's values.
    EnvOverride handoff("VORN_HANDOFF_CHILD", "from the suite");
    EnvOverride guard("ZAV_TRAMPOLINE_GUARD", "from the suite");
    EnvOverride team("CLAUDE_CODE_TEAM_NAME", "team");
    EnvOverride suite_home("HOME", "/suite/home");

    auto command = suite::build_hook_command(home);
    // Set after the command is built, so "1" is the value that must arrive in place of the
    // suite's.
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
    // A list of values for each name, so that a variable passed twice shows up as two entries
    // instead of one hiding the other.
    std::map<std::string, std::vector<std::string>> env;
    for (const auto& entry : record["env"]) env[entry[0]].push_back(entry[1]);
    using Values = std::vector<std::string>;
    EXPECT_EQ(env["ZAV_HOME"], Values{home});
    EXPECT_EQ(env["HOME"], Values{home});
    EXPECT_EQ(env["USERPROFILE"], Values{home});
    EXPECT_EQ(env["ZAV_TRAMPOLINE_GUARD"], Values{"1"});
    EXPECT_EQ(env.count("VORN_HANDOFF_CHILD"), 0u);
    EXPECT_EQ(env.count("CLAUDE_CODE_TEAM_NAME"), 0u);
    // A variable the command does not mention is inherited unchanged.
    EXPECT_EQ(env["FAKE_VORN_MODE"], Values{"dump"});
#ifndef _WIN32
    // Exactly the suite's own environment with the command's changes: no variable of ours.
    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& [name, value] : caserun::platform::list_env()) expected[name].push_back(value);
    // A change replaces what was there, and one without a value removes the variable. The guard,
    // for example, loses "from the suite" and gains "1".
    for (const auto& [name, value] : command.env_changes) {
        expected.erase(name);
        if (value) expected[name].push_back(*value);
    }
    // Built anew from the record because the [] lookups above would have added an empty entry for
    // a name that was missing.
    std::map<std::string, std::vector<std::string>> received;
    for (const auto& entry : record["env"]) received[entry[0]].push_back(entry[1]);
    EXPECT_EQ(received, expected);
#endif
}

TEST(RunHook, CollectsFloodsAndToleratesAChildThatNeverReads) {
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", test_program("fake_vorn"));
    // 4 MiB on each stream, far more than a pipe holds. Reading one stream to its end before the
    // other would leave the child blocked on the second.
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
    // In flood mode standard output holds the 4194304 bytes, one more byte and the reply line. The
    // other two rows write nothing to standard error, and the last writes nothing at all.
    for (const Row& row : {Row{"flood", flood + 1 + reply_line.size(), flood}, Row{"no_read", reply_line.size(), 0},
                           Row{"exit3_silent", 0, 0}}) {
        EnvOverride mode("FAKE_VORN_MODE", row.mode);
        auto command = suite::build_hook_command("/h");
        // 2 MiB do not fit in a pipe either, so with a child that does not read, the write cannot
        // complete. run_hook must still return the child's output and exit code.
        command.set_stdin(std::string(2 << 20, 'p'));
        auto output = suite::run_hook(command);
        EXPECT_EQ(output.stdout_bytes.size(), row.stdout_size) << row.mode;
        EXPECT_EQ(output.stderr_bytes.size(), row.stderr_size) << row.mode;
        // The silent row is the one with no expected output, and its code is 3; the other two end
        // with 0.
        EXPECT_EQ(output.status.code, row.stdout_size ? 0u : 3u) << row.mode;
    }
}

TEST(RunHook, LargeOutputComesBackWholeAndInOrder) {
    // Bytes that differ with their position, more than the first read chunk and one large one.
    std::string payload((33 << 20) + 5, '\0');
    // The alphabet skips a letter at each multiple of 4093: byte 4092 is 'k' and byte 4093 is 'm',
    // not 'l'. A plain repeat of 26 letters would hide blocks swapped at a distance that is a
    // multiple of 26.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + (i + i / 4093) % 26);
    // Filled by hand instead of by build_hook_command, so neither the tool path nor a runner plays
    // a part.
    suite::HookCommand command;
    command.program = test_program("child_echo");
    command.set_stdin(payload);
    auto output = suite::run_hook(command);
    // Compared first because two sizes make a readable failure message.
    EXPECT_EQ(output.stdout_bytes.size(), payload.size());
    EXPECT_TRUE(output.stdout_bytes == payload);  // a diff of 33 MiB would help nobody
    EXPECT_EQ(output.stderr_bytes, "");
}

TEST(RunHook, StartErrorEndsTheCaseInTheToolsWords) {
    PrivateTmp tmp;
    const std::string not_executable = (tmp.path() / "vorn").string();
    // The file exists but its content is no program, so the failure comes from starting it and not
    // from finding it.
    std::ofstream(not_executable) << "not a program";
    suite::HookCommand command;
    command.program = not_executable;
    const auto message = failure_of([&] { (void)suite::run_hook(command); });
    ASSERT_TRUE(message);
    // The error code depends on the platform and comes from kNotAProgram. The words before it are
    // fixed: they name the hook's argument although this command was given none.
    EXPECT_TRUE(message->starts_with("failed to run vorn plugin-session-start: Os { code: " +
                                     std::to_string(suite_test::kNotAProgram.code) + ", kind: "))
        << *message;
}

}  // namespace
