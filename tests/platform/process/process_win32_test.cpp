// Starting children the Windows way: the quoted command line, the environment block, program
// resolution and 32-bit exit codes.
#include "platform/process/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/system/environment.hpp"
#include "platform/files/files.hpp"

namespace {

// Starts small helper programs through platform::spawn and checks which arguments, environment and
// exit codes get through. run() does the starting, reading and waiting; the dump helpers print
// hex, one item a line, which lines() and unhex() turn back into exact bytes. Tests that need an
// inherited variable set it in this process before the spawn and remove it afterwards.
std::string program(const std::string& name) { return std::string(TEST_PROGRAM_DIR) + "/" + name + EXE_SUFFIX; }

// What run() hands back; after a failed spawn it holds only default values, next to the test
// failure already recorded.
struct Finished {
    platform::ExitStatus status;
    std::string out;
};

// Runs the request to its end; the helper programs write little, so stdout is read first.
Finished run(const platform::SpawnRequest& request) {
    auto child = platform::spawn(request);
    EXPECT_TRUE(child.ok()) << (child.ok() ? "" : platform::debug_string(child.error()));
    if (!child) return {};
    // A child that reads its input sees the end of it at once instead of waiting for data.
    child.value().stdin_pipe.close();
    Finished finished;
    std::array<char, 4096> buffer{};
    while (true) {
        auto n = child.value().stdout_pipe.read(buffer);
        // A read of 0 bytes is the end of the output; a failed read ends the loop too and keeps
        // what came before.
        if (!n || n.value() == 0) break;
        finished.out.append(buffer.data(), n.value());
    }
    // The wait comes after the reading, because a child blocked on a full pipe would never exit.
    auto status = child.value().wait();
    EXPECT_TRUE(status.ok());
    if (status) finished.status = status.value();
    return finished;
}

// Takes the digits in pairs, so "78" gives the single byte 'x'; an odd last digit is dropped.
std::string unhex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// Splits at \n and drops a \r before it. Empty lines are kept, so an empty argument would still
// count, but a final newline adds no extra line: "78\r\n" gives just "78".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        // Without a last newline, end is the text's size, so start moves past it and the loop
        // stops.
        start = end + 1;
    }
    return out;
}

// name -> value pairs of every variable the env dump child saw.
std::vector<std::pair<std::string, std::string>> child_environment(const platform::SpawnRequest& request) {
    std::vector<std::pair<std::string, std::string>> vars;
    for (const auto& line : lines(run(request).out)) {
        // The search starts at 1 because Windows keeps variables whose names begin with '=', such
        // as "=C:"; a search from 0 would give them an empty name.
        const auto split = line.find('=', 1);
        vars.emplace_back(line.substr(0, split), unhex(line.substr(split + 1)));
    }
    return vars;
}

TEST(Win32Process, UnpairedSurrogateInAnArgumentSurvives) {
    // These bytes are the surrogates U+D800 and U+DFFF in three-byte form, which strict UTF-8
    // forbids but Windows' 16-bit strings can hold.
    const std::vector<std::string> arguments = {"lone \xED\xA0\x80 high", "\xED\xBF\xBF"};
    const auto result = run({program("win_argv_dump"), arguments, {}});
    std::vector<std::string> received;
    for (const auto& line : lines(result.out)) received.push_back(unhex(line));
    EXPECT_EQ(received, arguments);
}

TEST(Win32Process, SetReplacesAnInheritedNameOfAnyLetterCase) {
    ASSERT_TRUE(platform::set_env("Win32ProcessTest_home", "inherited").ok());
    const auto vars = child_environment({program("win_env_dump"), {}, {{"WIN32PROCESSTEST_HOME", "C:\\homes\\one two"}}});
    (void)platform::remove_env("Win32ProcessTest_home");

    std::vector<std::pair<std::string, std::string>> matching;
    std::copy_if(vars.begin(), vars.end(), std::back_inserter(matching),
                 [](const auto& var) { return platform::env_name_equal(var.first, "win32processtest_home"); });
    // Two matches would mean that the inherited spelling was passed on beside the new one.
    ASSERT_EQ(matching.size(), 1u);
    EXPECT_EQ(matching[0].second, "C:\\homes\\one two");
}

TEST(Win32Process, RemovalTakesAnyLetterCaseAndLaterChangesWin) {
    ASSERT_TRUE(platform::set_env("WIN32PROCESSTEST_GONE", "inherited").ok());
    ASSERT_TRUE(platform::set_env("WIN32PROCESSTEST_BACK", "inherited").ok());
    // The order of the changes matters: BACK is removed under one spelling and then set under
    // another, so the later value must win. Removing ABSENT, which this test never set, must do no
    // harm.
    const auto vars = child_environment({program("win_env_dump"),
                                         {},
                                         {{"win32processtest_gone", std::nullopt},
                                          {"Win32ProcessTest_Back", std::nullopt},
                                          {"WIN32PROCESSTEST_BACK", "case value"},
                                          {"WIN32PROCESSTEST_ABSENT", std::nullopt}}});
    (void)platform::remove_env("WIN32PROCESSTEST_GONE");
    (void)platform::remove_env("WIN32PROCESSTEST_BACK");

    std::vector<std::string> names;
    for (const auto& [name, value] : vars) {
        EXPECT_FALSE(platform::env_name_equal(name, "WIN32PROCESSTEST_GONE"));
        if (platform::env_name_equal(name, "WIN32PROCESSTEST_BACK")) {
            EXPECT_EQ(value, "case value");
        }
        names.push_back(name);
    }
    // The value check in the loop would also pass if the variable were missing, so the count has
    // to be exactly one.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const auto& name) { return platform::env_name_equal(name, "WIN32PROCESSTEST_BACK"); }),
              1);
}

TEST(Win32Process, AppendsExeWhenOnlyTheNameWithItExists) {
    const auto result = run({std::string(TEST_PROGRAM_DIR) + "\\win_argv_dump", {"x"}, {}});
    EXPECT_TRUE(result.status.success());
    EXPECT_EQ(lines(result.out), std::vector<std::string>{"78"});
}

TEST(Win32Process, ExitCodesKeepAllThirtyTwoBits) {
    const auto crashed = run({program("win_exit_code"), {"3221225477"}, {}});
    EXPECT_FALSE(crashed.status.success());
    // 3221225477 is 0xC0000005, above the signed 32-bit maximum of 2147483647, so the code has to
    // stay unsigned.
    EXPECT_EQ(crashed.status.code, 3221225477u);
    EXPECT_EQ(platform::debug_string(crashed.status), "ExitStatus(ExitStatus(3221225477))");
    EXPECT_EQ(run({program("win_exit_code"), {"0"}, {}}).status.code, 0u);
}

}  // namespace
