// A program of table rows, fixtures, skips and tags, seen from outside: listed, filtered, run and
// reported like any cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "caserun/platform/text/debug_text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/golden_file.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

// Runs a test program to its end and returns its output and status. If it cannot be run, the
// failure is noted here and an empty result returned, so callers go on to their own checks.
platform_test::CommandOutput run(const std::string& program, std::vector<std::string> args,
                                 std::vector<std::pair<std::string, std::string>> env = {}) {
    caserun::platform::Command command;
    command.program = std::string(TEST_PROGRAM_DIR) + "/" + program + EXE_SUFFIX;
    command.args = std::move(args);
    // Settings of the surrounding test run must not reach the program. The caller's own variables
    // are set after the clearing, so they stay even when they bear one of the cleared names.
    platform_test::clear_run_settings(command).remove_env("CASERUN_LIST_TAGS").remove_env("DECLARED_MARK");
    for (const auto& [name, value] : env) command.set_env(name, value);
    auto output = platform_test::run_to_end(command);
    EXPECT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
    return output.ok() ? std::move(output).value() : platform_test::CommandOutput{};
}

platform_test::CommandOutput declared(std::vector<std::string> args,
                                      std::vector<std::pair<std::string, std::string>> env = {}) {
    return run("declared_cases", std::move(args), std::move(env));
}

// Splits at newlines and keeps blank lines, but a newline at the very end adds no line: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
}

// Thread ids, places of failures and times vary with every run or edit.
std::string normalise(std::string text) {
    // For example, "' (4711) panicked at x.cpp:12:5:" becomes "' (TID) panicked at
    // x.cpp:LINE:COL:". The path part stops at a newline or a backslash, so in json, where a
    // newline is written with a backslash, a match cannot run on into the next line of a message.
    const std::pair<const char*, const char*> rules[] = {
        {R"(' \(\d+\) panicked at ([^\n\\]+):\d+:\d+:)", "' (TID) panicked at $1:LINE:COL:"},
        {R"(finished in \d+\.\d\ds)", "finished in TIME"},
        {R"("exec_time": [0-9.]+)", R"("exec_time": TIME)"},
    };
    for (const auto& [pattern, replacement] : rules) text = std::regex_replace(text, std::regex(pattern), replacement);
    return text;
}

const fs::path kGolden = fs::path(GOLDEN_DIR) / "declarations";

TEST(Declarations, RowsAreListedAndFilteredLikeAnyCase) {
    const auto listing = declared({"--list"});
    EXPECT_EQ(listing.status.code, 0u);
    golden::expect_file(kGolden / "list.pretty", listing.stdout_bytes);

    // A plain filter matches any part of a name, so "parses" also finds parses__zero, which
    // "parses::" does not. With --exact the name of the table alone finds nothing, since only its
    // rows are cases.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> listed;
    } filters[] = {
        {{"parses::"}, {"parses::negative: test", "parses::wrong: test", "parses::zero: test"}},
        {{"--exact", "parses::zero"}, {"parses::zero: test"}},
        {{"parses", "--skip", "::wrong"}, {"parses::negative: test", "parses::zero: test", "parses__zero: test"}},
        {{"--exact", "parses"}, {}},
        {{"::second"}, {"per_row_fixture::second: test"}},
    };
    for (const auto& filter : filters) {
        std::vector<std::string> args = filter.args;
        // Goes into a copy, so that filter.args[0] still names the filter in a failure message.
        args.insert(args.begin(), "--list");
        std::vector<std::string> whole = filter.listed;
        // The blank line before the count is there only when something was listed. One case gives
        // its own line, "" and "1 test, 0 benchmarks"; none gives just "0 tests, 0 benchmarks".
        if (!whole.empty()) whole.push_back("");
        const std::size_t count = filter.listed.size();
        whole.push_back(std::to_string(count) + (count == 1 ? " test" : " tests") + ", 0 benchmarks");
        EXPECT_EQ(lines(declared(args).stdout_bytes), whole) << filter.args[0];
    }
}

// Life order of the fixtures on pass and fail, the skips' reasons, the rows' failures: the whole
// report, in the pretty and json formats.
TEST(Declarations, RunReportsRowsFixturesAndSkips) {
    // One thread keeps the order of the report the same in every run, without which it could not
    // be compared with a golden file. The code 101 is expected, as some of the program's cases
    // fail on purpose.
    const auto pretty = declared({"--test-threads", "1", "--show-output"});
    EXPECT_EQ(pretty.status.code, 101u);
    EXPECT_EQ(pretty.stderr_bytes, "");
    golden::expect_file(kGolden / "run.pretty", normalise(pretty.stdout_bytes));

    const auto json = declared({"--test-threads", "1", "-Z", "unstable-options", "--format", "json"},
                               {{"CASERUN_PREVIEW", "1"}});
    EXPECT_EQ(json.status.code, 101u);
    golden::expect_file(kGolden / "run.json", normalise(json.stdout_bytes));
}

// The tags go to the json listing only when the discovery asks for them; nothing else changes.
TEST(Declarations, JsonListingGivesTagsOnlyWhenAsked) {
    // Both listings use the same arguments and differ in one environment variable, so any
    // difference between them comes from it.
    const std::vector<std::string> args = {"-Z", "unstable-options", "--list", "--format", "json"};
    const auto plain = declared(args, {{"CASERUN_PREVIEW", "1"}});
    const auto tagged = declared(args, {{"CASERUN_PREVIEW", "1"}, {"CASERUN_LIST_TAGS", "1"}});
    ASSERT_EQ(plain.status.code, 0u);
    ASSERT_EQ(tagged.status.code, 0u);
    EXPECT_EQ(plain.stdout_bytes.find("\"tags\""), std::string::npos);
    const auto plain_lines = lines(plain.stdout_bytes);
    const auto tagged_lines = lines(tagged.stdout_bytes);
    // The loop below pairs the lines by index, so it may only run when both listings have the same
    // number.
    ASSERT_EQ(plain_lines.size(), tagged_lines.size());
    std::map<std::string, std::vector<std::string>> tags;
    for (std::size_t i = 0; i < tagged_lines.size(); ++i) {
        // The ordered form keeps members as they were written, so the first key can be checked and
        // the comparison further down covers the order of the members as well.
        auto line = nlohmann::ordered_json::parse(tagged_lines[i]);
        if (line["event"] != "discovered") {
            // Lines that describe no case must be the same byte for byte, while those of cases are
            // compared as parsed json once the tags are taken out.
            EXPECT_EQ(tagged_lines[i], plain_lines[i]);
            continue;
        }
        EXPECT_EQ(line.items().begin().key(), "type");
        tags[line["name"]] = line["tags"].get<std::vector<std::string>>();
        // The same line, with the tags as its last member.
        line.erase("tags");
        EXPECT_EQ(line, nlohmann::ordered_json::parse(plain_lines[i]));
    }
    // Tags come out in the order they were declared, which is not alphabetical here.
    EXPECT_EQ(tags["tagged"], (std::vector<std::string>{"slow", "db"}));
    EXPECT_EQ(tags["per_row_fixture::first"], std::vector<std::string>{"rows"});
    EXPECT_EQ(tags["parses::zero"], std::vector<std::string>{});
}

// The empty standard output shows that the program stopped before the runner announced any test.
TEST(Declarations, TwoRowsOfOneNameEndTheProgramBeforeAnyCase) {
    const auto output = run("duplicate_rows", {});
    EXPECT_EQ(output.status.code, 101u);
    EXPECT_EQ(output.stdout_bytes, "");
    std::string path = "tests/runner_programs/duplicate_rows.cpp";
#ifdef _WIN32
    // The message shows the path with the separators of the platform, so the expected one is
    // changed to match.
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    // The 11 is the line of the table in duplicate_rows.cpp and moves with it; rows are counted
    // from 1, so the first and third share the name.
    EXPECT_EQ(output.stderr_bytes, "error: the table `spells` at " + path +
                                       ":11:15 has two rows named `one` (rows 1 and 3, counting from 1)\n");
}

}  // namespace
