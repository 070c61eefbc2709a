// Keeping a failing case's run: the files the suite records, the copy of the home, the note, and
// nothing for a passing case or without the setting. (The keeping itself: tests/caserun/cli.)
#include "suite/artifacts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "caserun/failure.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::slurp;
using test_files::names_in;
using suite_test::EnvOverride;
using suite_test::PrivateTmp;

// A case body as the suite writes one: the home, then the guard, then the run, then the checks.
std::optional<std::string> a_case(bool fails, std::string* report) {
    return suite_test::failure_of(
        [&] {
            auto home = suite::IsolatedHome::create(suite::home_names(), "some_case");
            ASSERT_TRUE(home.ok());
            std::ofstream(fs::path(home.value().path()) / "left") << "by the tool";
            suite::record_sent(home.value(), "event");
            suite::record_got(home.value(), suite::HookOutput{caserun::platform::ExitStatus{3, {}}, "o", "e"});
            if (fails) caserun::fail("the reply was wrong");
        },
        report);
}

TEST(KeptRun, AFailingCaseIsKeptAndNamedAPassingOneLeavesNothing) {
    PrivateTmp tmp;
    const fs::path dir = tmp.path() / "kept";
    EnvOverride ours("CASERUN_ARTIFACT_DIR", dir.string());

    std::string report;
    EXPECT_FALSE(a_case(false, &report));
    EXPECT_EQ(report, "");
    EXPECT_FALSE(fs::exists(dir));

    EXPECT_EQ(a_case(true, &report), "the reply was wrong");
    const fs::path folder = dir / "some_case";
    EXPECT_NE(report.find("the reply was wrong"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("note: the run of vorn plugin-session-start is kept in " + folder.string() + "\n"))
        << report;
    EXPECT_EQ(slurp(folder / "event.json"), "event");
    EXPECT_EQ(slurp(folder / "exit_status"), "ExitStatus(ExitStatus(3))\n");
    EXPECT_EQ(slurp(folder / "home" / "left"), "by the tool");
    // The home itself is gone as usual: only the copy stays.
    EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"kept"});
}

TEST(KeptRun, WithoutTheSettingAFailingCaseKeepsNothingAndSaysNothingMore) {
    PrivateTmp tmp;
    EnvOverride ours("CASERUN_ARTIFACT_DIR", std::nullopt);
    EnvOverride bazels("TEST_UNDECLARED_OUTPUTS_DIR", std::nullopt);
    std::string report;
    EXPECT_EQ(a_case(true, &report), "the reply was wrong");
    EXPECT_EQ(report.find("note: the run of"), std::string::npos) << report;
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

TEST(KeptRun, AFolderThatCannotBeMadeIsNamedInTheNote) {
    PrivateTmp tmp;
    std::ofstream(tmp.path() / "a-file") << "x";
    EnvOverride ours("CASERUN_ARTIFACT_DIR", (tmp.path() / "a-file").string());
    std::string report;
    EXPECT_EQ(a_case(true, &report), "the reply was wrong");
    EXPECT_NE(report.find("note: the run of vorn plugin-session-start could not be kept: " + (tmp.path() / "a-file").string() + ": "),
              std::string::npos)
        << report;
}

}  // namespace
