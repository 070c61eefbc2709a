// Keeping a failing case's folder: where (the artifacts folder), the record's files and the copy,
// a new name on a clash, what the copy left out, and nothing left of a record not written whole.
#include "caserun/cli/kept_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/file_contents.hpp"
#include "tests/support/suite_support.hpp"
#ifndef _WIN32
#include "tests/support/file_size_limit.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using suite_test::EnvOverride;
using suite_test::PrivateTmp;
using test_files::names_in;
using test_files::slurp;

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
        EXPECT_EQ(caserun::artifact_dir(), row.expected) << row.ours.value_or("-") << " " << row.bazels.value_or("-");
    }
}

// The files the hook suite records, as it records them.
std::vector<caserun::KeptFile> a_run() {
    return {{"event.json", R"({"source":"startup"})"},
            {"stdout", std::string("out\xFF", 4)},
            {"stderr", "err\n"},
            {"exit_status", "ExitStatus(ExitStatus(1))\n"}};
}

TEST(KeepFolder, WritesTheFilesAndTheCopyAndTakesANewNameOnAClash) {
    PrivateTmp tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home / "vornery" / "id");
    std::ofstream(home / "vornery" / "id" / "info.json") << "{}";
    const fs::path kept = tmp.path() / "kept" / "deeper";  // made when missing

    auto first = caserun::keep_folder(kept.string(), "a_case", home.string(), "home", a_run());
    ASSERT_TRUE(first.ok()) << caserun::platform::display_string(first.error());
    EXPECT_EQ(first.value(), (kept / "a_case").string());
    EXPECT_EQ(names_in(kept / "a_case"), (std::set<std::string>{"event.json", "stdout", "stderr", "exit_status", "home"}));
    EXPECT_EQ(slurp(kept / "a_case" / "event.json"), R"({"source":"startup"})");
    EXPECT_EQ(slurp(kept / "a_case" / "stdout"), std::string("out\xFF", 4));
    EXPECT_EQ(slurp(kept / "a_case" / "stderr"), "err\n");
    EXPECT_EQ(slurp(kept / "a_case" / "exit_status"), "ExitStatus(ExitStatus(1))\n");
    EXPECT_EQ(slurp(kept / "a_case" / "home" / "vornery" / "id" / "info.json"), "{}");

    // A run that never returned keeps what there is: here only the home.
    auto second = caserun::keep_folder(kept.string(), "a_case", home.string(), "home", {});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), (kept / "a_case-2").string());
    EXPECT_EQ(names_in(kept / "a_case-2"), std::set<std::string>{"home"});
    std::ofstream(kept / "a_case-3") << "taken by a file";
    EXPECT_EQ(caserun::keep_folder(kept.string(), "a_case", home.string(), "home", {}).value(),
              (kept / "a_case-4").string());
}

TEST(KeepFolder, FilesGoIntoTheFoldersTheirNamesGoThrough) {
    PrivateTmp tmp;
    fs::create_directories(tmp.path() / "folder");
    const std::vector<caserun::KeptFile> files = {
        {"run-1/command", "program \"jq\"\n"}, {"run-1/stdout", "1\n"}, {"notes", "n"}, {"run-2/a/b", "deep"}};
    auto kept = caserun::keep_folder((tmp.path() / "kept").string(), "c", (tmp.path() / "folder").string(), "folder", files);
    ASSERT_TRUE(kept.ok()) << caserun::platform::display_string(kept.error());
    const fs::path at(kept.value());
    EXPECT_EQ(names_in(at), (std::set<std::string>{"run-1", "run-2", "notes", "folder"}));
    EXPECT_EQ(names_in(at / "run-1"), (std::set<std::string>{"command", "stdout"}));
    EXPECT_EQ(slurp(at / "run-1" / "stdout"), "1\n");
    EXPECT_EQ(slurp(at / "run-2" / "a" / "b"), "deep");
}

TEST(KeepFolder, WhatTheCopyLeftOutIsListed) {
    PrivateTmp tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home);
    fs::path deep = home;
    for (int i = 0; i < 70; ++i) deep /= "d";
    fs::create_directories(deep);
    auto kept = caserun::keep_folder((tmp.path() / "kept").string(), "c", home.string(), "home", {});
    ASSERT_TRUE(kept.ok());
    const std::string cut = slurp(fs::path(kept.value()) / "home-cut.txt");
    EXPECT_TRUE(cut.starts_with("deeper than 64 folders, not copied: \"d/d/")) << cut;
}

#ifndef _WIN32
// A folder that could not be written whole goes again (here a file larger than the process may
// write, as on a full disk): nothing is left that would pass for a genuine record.
TEST(KeepFolder, ARecordThatCannotBeWrittenWholeLeavesNothing) {
    PrivateTmp tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home);
    std::ofstream(home / "big") << std::string(50000, 'b');
    const std::vector<caserun::KeptFile> files = {
        {"event.json", "event"}, {"stdout", "out"}, {"stderr", "err"}, {"exit_status", "ExitStatus(ExitStatus(1))\n"}};

    auto kept = [&] {
        const platform_test::FileSizeLimit limit(20000);
        return caserun::keep_folder((tmp.path() / "kept").string(), "a_case", home.string(), "home", files);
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

}  // namespace
