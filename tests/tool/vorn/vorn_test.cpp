// The stand-in vorn against the hook contract, and its answers to bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "caserun/platform/process/process.hpp"
#include "suite/live_instance.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;

// The result of one finished run: both streams are read to their end before the status is taken,
// so a test may compare whole outputs.
struct Ran {
    caserun::platform::ExitStatus status;
    std::string out;
    std::string err;
};

// Runs the real executable once with `input` as its entire standard input. In `env` a string sets
// the variable and nullopt removes it, applied in list order.
Ran run_vorn(std::vector<std::string> args, const std::string& input,
             std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
    // The removal goes in front so that an entry passed by a test is applied later and wins.
    // Without it, a "1" set around the test run would silence the start-up replies.
    env.insert(env.begin(), {"VORN_HANDOFF_CHILD", std::nullopt});
    caserun::platform::Command command{VORN_EXE, std::move(args)};
    for (const auto& [name, value] : env) {
        if (value) command.set_env(name, *value);
        else command.remove_env(name);
    }
    auto child = std::move(caserun::platform::spawn(command).value());
    (void)child.stdin_pipe.write_all(input);
    // The tool reads standard input until end of file, so without this close the child would keep
    // waiting and the reads below would never finish.
    child.stdin_pipe.close();
    const auto read_all = [](caserun::platform::PipeEnd& pipe) {
        std::string bytes;
        char buffer[4096];
        // A zero-byte read marks the end of the stream. A failed read also leaves the loop, and
        // the bytes gathered so far are returned.
        while (auto got = pipe.read(buffer)) {
            if (got.value() == 0) break;
            bytes.append(buffer, got.value());
        }
        return bytes;
    };
    Ran ran;
    // The pipes are drained one after the other, which works only while the child can write all of
    // its standard error before anyone reads it.
    ran.out = read_all(child.stdout_pipe);  // the replies are far smaller than a pipe buffer
    ran.err = read_all(child.stderr_pipe);
    ran.status = child.wait().value();
    return ran;
}

TEST(Vorn, CleanStartupRepliesWithOneCompactLine) {
    const Ran ran = run_vorn({"plugin-session-start"}, R"({"source":"startup","session_id":"s-1"})");
    EXPECT_TRUE(ran.status.success());
    EXPECT_EQ(ran.err, "");
    ASSERT_TRUE(ran.out.ends_with("\n"));
    // The first newline is also the last byte, so the reply is exactly one line.
    EXPECT_EQ(ran.out.find('\n'), ran.out.size() - 1);
    // The pattern has no space after the colon, so indented or spaced JSON would fail here.
    EXPECT_NE(ran.out.find(R"("hookEventName":"SessionStart")"), std::string::npos);
    EXPECT_NE(ran.out.find("<zav-live-auto-pick>"), std::string::npos);
    const auto reply = nlohmann::json::parse(ran.out);
    EXPECT_TRUE(reply["hookSpecificOutput"]["additionalContext"].get<std::string>().ends_with("</zav-live-auto-pick>"));
}

TEST(Vorn, StaysSilentAboutAutoPickWhereTheContractSaysSo) {
    struct Row {
        std::string input;
        std::optional<std::string> handoff;
    };
    // Each row is silenced by a different rule: the first by its agent type, the second by the
    // handoff variable despite a plain startup, the third because a clear event never leads to the
    // auto-pick reply.
    const std::vector<Row> rows = {
        {R"({"source":"startup","agent_type":"quenna","session_id":"s"})", std::nullopt},
        {R"({"source":"startup","session_id":"s"})", "1"},
        {R"({"source":"clear","session_id":"s"})", std::nullopt},
    };
    for (const auto& row : rows) {
        // A nullopt handoff just repeats the default removal, while "1" overrides it.
        const Ran ran = run_vorn({"plugin-session-start"}, row.input, {{"VORN_HANDOFF_CHILD", row.handoff}});
        EXPECT_TRUE(ran.status.success()) << row.input;
        // Only the auto-pick text is ruled out, not all output: `run_vorn` leaves ZAV_HOME as it
        // finds it, and the clear row depends on that variable.
        EXPECT_EQ(ran.out.find("auto-pick"), std::string::npos) << row.input;
        EXPECT_EQ(ran.err, "") << row.input;
    }
}

TEST(Vorn, ClearWithALiveInstanceOfTheSessionPrintsReorientation) {
    suite_test::PrivateTmp tmp;
    const std::string home = tmp.path().string();
    // Two live instances under one home, attached to different sessions, so the output shows
    // whether the scan filters by session.
    ASSERT_FALSE(suite_test::failure_of([&] {
        suite::write_live_instance(home, "phase33-test-clear", "sess");
        suite::write_live_instance(home, "other-session", "another");
    }));
    // This folder has neither marker nor descriptor; the scan has to pass over it without failing
    // the run.
    fs::create_directories(tmp.path() / "vornery" / "not-ready");
    const std::string input = R"({"source":"clear","session_id":"sess"})";
    const Ran ran = run_vorn({"plugin-session-start"}, input, {{"ZAV_HOME", home}});
    EXPECT_TRUE(ran.status.success());
    // The tag must be the very first output, so a clear event is answered in plain text rather
    // than JSON. The newline is a separate literal because a raw string would keep the backslash.
    EXPECT_TRUE(ran.out.starts_with(R"(<velorance-reorientation vorn_id="phase33-test-clear" session_id="sess">)" "\n"))
        << ran.out;
    EXPECT_TRUE(ran.out.ends_with("</velorance-reorientation>\n"));
    EXPECT_EQ(ran.out.find("other-session"), std::string::npos);
    EXPECT_EQ(ran.out.find("auto-pick"), std::string::npos);
}

TEST(Vorn, BadInputIsAClearErrorNeverACrash) {
    struct Row {
        std::vector<std::string> args;
        std::string input;
        std::uint32_t code;
        std::string err_start;
    };
    // Exit code 1 stands for an unusable event and 2 for a wrong command line. The \xFF row needs
    // an ordinary literal to hold the real byte, which is not valid UTF-8 and so makes the whole
    // input invalid JSON.
    const std::vector<Row> rows = {
        {{"plugin-session-start"}, "not json", 1, "vorn plugin-session-start: hook input is not valid JSON\n"},
        {{"plugin-session-start"}, "", 1, "vorn plugin-session-start: hook input is not valid JSON\n"},
        {{"plugin-session-start"}, "[1]", 1, "vorn plugin-session-start: hook input must be a JSON object\n"},
        {{"plugin-session-start"}, R"({"session_id":"s"})", 1, "vorn plugin-session-start: hook input lacks the field `source`\n"},
        {{"plugin-session-start"}, R"({"source":"startup","session_id":7})", 1,
         "vorn plugin-session-start: hook input field `session_id` must be a string\n"},
        {{"plugin-session-start"}, "{\"source\":\"startup\",\"session_id\":\"\xFF\"}", 1,
         "vorn plugin-session-start: hook input is not valid JSON\n"},
        {{"plugin-session-start", "extra"}, "", 2, "vorn: plugin-session-start takes no arguments\n"},
        {{}, "", 2, "vorn: missing subcommand\n\nUsage: vorn <subcommand>\n"},
        {{"session-start"}, "", 2, "vorn: unknown subcommand `session-start`\n"},
    };
    for (const auto& row : rows) {
        const Ran ran = run_vorn(row.args, row.input);
        // A set signal would mean the child was killed rather than returning a code of its own.
        EXPECT_FALSE(ran.status.signal) << row.input;
        EXPECT_EQ(ran.status.code, row.code) << row.input;
        // Only the start is compared, since command-line errors go on with the full usage text.
        EXPECT_TRUE(ran.err.starts_with(row.err_start)) << ran.err;
        EXPECT_EQ(ran.out, "");
    }
    const Ran help = run_vorn({"--help"}, "");
    EXPECT_TRUE(help.status.success());
    EXPECT_TRUE(help.out.starts_with("Usage: vorn <subcommand>\n"));
}

}  // namespace
