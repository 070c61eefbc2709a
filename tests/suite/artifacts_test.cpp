// Keeping a failing case's run: the folder's files, the copy of the home, the note, and nothing
// for a passing case or without the setting.
#include "suite/artifacts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "caserun/failure.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/suite_support.hpp"
#ifndef _WIN32
#include "tests/support/file_size_limit.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using test_files::slurp;
using test_files::names_in;
using suite_test::EnvOverride;
using suite_test::PrivateTmp;

TEST(ArtifactDir, OurSettingElseTheTestEnvironmentsElseNone) {
    struct Row {
        std::optional<std::string> ours, bazels, expected;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, std::nullopt}, {"a", std::nullopt, "a"}, {std::nullopt, "b", "b"},
        {"a", "b", "a"},                            {"", "b", "b"},           {"", "", std::nullopt},
    };
    for (const Row& row : rows) {
        EnvOverride ours("CASERUN_ARTIFACT_DIR", row.ours);
        EnvOverride bazels("TEST_UNDECLARED_OUTPUTS_DIR", row.bazels);
        EXPECT_EQ(suite::artifact_dir(), row.expected) << row.ours.value_or("-") << " " << row.bazels.value_or("-");
    }
}

TEST(KeepRun, WritesWhatWasSentAndGotAndTheHomeAndTakesANewNameOnAClash) {
    PrivateTmp tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home / "vornery" / "id");
    std::ofstream(home / "vornery" / "id" / "info.json") << "{}";
    const fs::path kept = tmp.path() / "kept" / "deeper";  // made when missing

    suite::RunRecord record;
    record.stdin_bytes = R"({"source":"startup"})";
    record.output = suite::HookOutput{caserun::platform::ExitStatus{1, {}}, std::string("out\xFF", 4), "err\n"};
    auto first = suite::keep_run(kept.string(), "a_case", home.string(), record);
    ASSERT_TRUE(first.ok()) << caserun::platform::display_string(first.error());
    EXPECT_EQ(first.value(), (kept / "a_case").string());
    EXPECT_EQ(names_in(kept / "a_case"), (std::set<std::string>{"event.json", "stdout", "stderr", "exit_status", "home"}));
    EXPECT_EQ(slurp(kept / "a_case" / "event.json"), R"({"source":"startup"})");
    EXPECT_EQ(slurp(kept / "a_case" / "stdout"), std::string("out\xFF", 4));
    EXPECT_EQ(slurp(kept / "a_case" / "stderr"), "err\n");
    EXPECT_EQ(slurp(kept / "a_case" / "exit_status"), "ExitStatus(ExitStatus(1))\n");
    EXPECT_EQ(slurp(kept / "a_case" / "home" / "vornery" / "id" / "info.json"), "{}");

    // A run that never returned keeps what there is: here only the home.
    auto second = suite::keep_run(kept.string(), "a_case", home.string(), {});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), (kept / "a_case-2").string());
    EXPECT_EQ(names_in(kept / "a_case-2"), std::set<std::string>{"home"});
    std::ofstream(kept / "a_case-3") << "taken by a file";
    EXPECT_EQ(suite::keep_run(kept.string(), "a_case", home.string(), {}).value(), (kept / "a_case-4").string());
}

TEST(KeepRun, WhatTheCopyLeftOutIsListed) {
    PrivateTmp tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home);
    fs::path deep = home;
    for (int i = 0; i < 70; ++i) deep /= "d";
    fs::create_directories(deep);
    auto kept = suite::keep_run((tmp.path() / "kept").string(), "c", home.string(), {});
    ASSERT_TRUE(kept.ok());
    const std::string cut = slurp(fs::path(kept.value()) / "home-cut.txt");
    EXPECT_TRUE(cut.starts_with("deeper than 64 folders, not copied: \"d/d/")) << cut;
}

#ifndef _WIN32
// A folder that could not be written whole goes again (here a file larger than the process may
// write, as on a full disk): nothing is left that would pass for a genuine record.
TEST(KeepRun, ARecordThatCannotBeWrittenWholeLeavesNothing) {
    PrivateTmp tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home);
    std::ofstream(home / "big") << std::string(50000, 'b');
    suite::RunRecord record;
    record.stdin_bytes = "event";
    record.output = suite::HookOutput{caserun::platform::ExitStatus{1, {}}, "out", "err"};

    auto kept = [&] {
        const platform_test::FileSizeLimit limit(20000);
        return suite::keep_run((tmp.path() / "kept").string(), "a_case", home.string(), record);
    }();

    ASSERT_FALSE(kept.ok());
    // The entry named is the one in the folder the record was being written in, under its
    // temporary name.
    const std::string error = caserun::platform::display_string(kept.error());
    EXPECT_TRUE(error.starts_with("not written: " + (tmp.path() / "kept" / ".a_case-").string())) << error;
    EXPECT_NE(error.find(".tmp/home/big: "), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(tmp.path() / "kept")) << "the record, or the folder made for it, was left";
}
#endif

// A case body as the suite writes one: the home, then the guard, then the run, then the checks.
std::optional<std::string> a_case(bool fails, std::string* report) {
    return suite_test::failure_of(
        [&] {
            auto home = suite::IsolatedHome::create();
            ASSERT_TRUE(home.ok());
            suite::KeptRun kept("some_case", home.value());
            std::ofstream(fs::path(home.value().path()) / "left") << "by the tool";
            kept.sent("event");
            kept.got(suite::HookOutput{caserun::platform::ExitStatus{3, {}}, "o", "e"});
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
