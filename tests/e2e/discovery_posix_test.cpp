// caserun_discover_tests on a program of rows, fixtures, skips and tags: the tags reach
// `ctest -L`, and with XML_OUTPUT_DIR every test run at once by `ctest -j` keeps a JUnit file of
// its own. (Built where the host's cmake and ctest can start the program: not under Wine.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

// Builds a throwaway CMake project around the already compiled declared_cases program, then checks
// through ctest what the discovery script registered. Each test gets a freshly configured project
// from SetUp, and no build step follows, since the executable is imported. One test only lists
// names through listed() under label filters. The other runs the whole set in parallel and reads
// the JUnit files left in the build folder. Both go through run(), which starts each command with
// the settings cleared that could change its outcome.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; tests within one process
        // reuse the same path.
        root_ = fs::temp_directory_path() / ("caserun-discovery-" + std::to_string(caserun::platform::process_id()));
        // A run that was killed never reached TearDown, so a folder under a reused process id may
        // still hold an old CMake cache.
        fs::remove_all(root_);
        fs::create_directories(root_ / "project");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before cmake reads it.
        std::ofstream(root_ / "project" / "CMakeLists.txt")
            << "cmake_minimum_required(VERSION 3.25)\n"
               "project(declared NONE)\n"
               "include(\"" SOURCE_ROOT "/cmake/caserun_discover_tests.cmake\")\n"
               "add_executable(declared_cases IMPORTED)\n"
               "set_target_properties(declared_cases PROPERTIES IMPORTED_LOCATION \"" TEST_PROGRAM_DIR
               "/declared_cases\")\n"
               "enable_testing()\n"
               "caserun_discover_tests(declared_cases LABELS declared XML_OUTPUT_DIR junit\n"
               "                       PROPERTIES ENVIRONMENT DECLARED_MARK=kept TIMEOUT 60)\n";
        const auto configured = run(CMAKE_EXE, {"-S", (root_ / "project").string(), "-B", build().string()});
        // A fatal failure here keeps the test body from running, while TearDown still removes the
        // folder.
        ASSERT_EQ(configured.status.code, 0u) << configured.stdout_bytes << configured.stderr_bytes;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path build() const { return root_ / "build"; }

    static platform_test::CommandOutput run(const std::string& program, std::vector<std::string> args) {
        caserun::platform::Command command;
        command.program = program;
        command.args = std::move(args);
        // An inherited DECLARED_MARK could otherwise stand in for the value that the project's
        // ENVIRONMENT property sets.
        platform_test::clear_run_settings(command).remove_env("CASERUN_LIST_TAGS").remove_env("DECLARED_MARK");
        auto output = platform_test::run_to_end(command);
        EXPECT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
        // A command that could not be run has already recorded a failure above; the empty result
        // lets the caller carry on to its own checks.
        return output.ok() ? std::move(output).value() : platform_test::CommandOutput{};
    }

    // The tests `ctest -N` shows with these arguments.
    std::set<std::string> listed(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--test-dir", build().string(), "-N"});
        const auto output = run(CTEST_EXE, args);
        std::set<std::string> names;
        // From "Test  #3: tagged" this captures "tagged"; the " +" accepts the padding ctest uses
        // to align numbers. The iterators below refer to both this regex and the text, so both
        // must be named objects that outlive the loop.
        const std::regex line(R"(Test +#\d+: (\S+))");
        const std::string& text = output.stdout_bytes;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1]);
        return names;
    }

    fs::path root_;
};

using Names = std::set<std::string>;

TEST_F(Discovery, TagsAreLabelsBesideTheCallsOwn) {
    // -L takes a regular expression, so without the anchors a longer label containing "slow" would
    // match too.
    EXPECT_EQ(listed({"-L", "^slow$"}), Names{"tagged"});
    EXPECT_EQ(listed({"-L", "^db$"}), Names{"tagged"});
    EXPECT_EQ(listed({"-L", "^rows$"}), (Names{"per_row_fixture::first", "per_row_fixture::second"}));
    // Thirteen tests that run plus the disabled not_yet, which is still listed.
    EXPECT_EQ(listed({"-L", "^declared$"}).size(), 14u);
    // The 14 less tagged and the two per_row_fixture rows leaves 11.
    EXPECT_EQ(listed({"-LE", "^(slow|rows)$"}).size(), 11u);
}

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing file reads as an empty string, so the searches on it fail and name the file.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(Discovery, EachTestRunAtOnceKeepsAJunitFileOfItsOwn) {
    const auto ran = run(CTEST_EXE, {"--test-dir", build().string(), "-j", "4"});
    EXPECT_NE(ran.status.code, 0u) << "three cases fail on purpose";
    // Ten of 13 is 76.9%, rounded to 77; the two skipped tests count among the ten.
    EXPECT_NE(ran.stdout_bytes.find("77% tests passed, 3 tests failed out of 13"), std::string::npos) << ran.stdout_bytes;

    // Every test that ran, by its file: the name made file-safe, a second owner of a name numbered.
    const struct {
        // Without ".xml". Both parses::zero and parses__zero become parses__zero, so the second
        // gets "_2".
        const char* file;
        const char* testcase;  // its class name and name
        const char* outcome;   // what its testcase holds, or "" for nothing
    } expected[] = {
        {"fixture_on_fail", R"(classname="main" name="fixture_on_fail")", "<failure"},
        {"fixture_on_pass", R"(classname="main" name="fixture_on_pass")", ""},
        {"parses__negative", R"(classname="parses" name="negative")", ""},
        {"parses__wrong", R"(classname="parses" name="wrong")", "<failure"},
        {"parses__zero", R"(classname="parses" name="zero")", ""},
        {"parses__zero_2", R"(classname="main" name="parses__zero")", ""},
        {"per_row_fixture__first", R"(classname="per_row_fixture" name="first")", ""},
        {"per_row_fixture__second", R"(classname="per_row_fixture" name="second")", ""},
        {"sees_its_environment", R"(classname="main" name="sees_its_environment")", ""},
        {"set_up_fails", R"(classname="main" name="set_up_fails")", "<failure"},
        {"set_up_skips", R"(classname="main" name="set_up_skips")", R"(<skipped message="no database here"/>)"},
        {"skips_at_run_time", R"(classname="main" name="skips_at_run_time")", R"(<skipped message="no network here"/>)"},
        {"tagged", R"(classname="main" name="tagged")", ""},
    };
    std::set<std::string> files;
    // The relative XML_OUTPUT_DIR resolves against the build folder. Directory order is
    // unspecified, hence the sets.
    for (const auto& entry : fs::directory_iterator(build() / "junit")) files.insert(entry.path().filename().string());
    std::set<std::string> wanted;
    for (const auto& test : expected) wanted.insert(std::string(test.file) + ".xml");
    EXPECT_EQ(files, wanted) << "the disabled not_yet has none";

    for (const auto& test : expected) {
        const std::string xml = contents(build() / "junit" / (std::string(test.file) + ".xml"));
        // Fails if a file holds the results of more than one test.
        EXPECT_NE(xml.find(R"(tests="1")"), std::string::npos) << test.file << ":\n" << xml;
        EXPECT_NE(xml.find(std::string("<testcase ") + test.testcase), std::string::npos) << test.file << ":\n" << xml;
        // Comparing as string_view compares the text, not the pointers.
        const bool failed = std::string_view(test.outcome) == "<failure";
        // Checked both ways, so a passing or skipped test must hold no failure element.
        EXPECT_EQ(xml.find("<failure") != std::string::npos, failed) << test.file << ":\n" << xml;
        if (*test.outcome != '\0') EXPECT_NE(xml.find(test.outcome), std::string::npos) << test.file << ":\n" << xml;
        else EXPECT_EQ(xml.find("<skipped"), std::string::npos) << test.file << ":\n" << xml;
    }
}

}  // namespace
