// The case's own folder: made private and fresh, written into, removed when its case passes, kept
// whole with the runs made through it when its case fails, and nothing kept for a skip.
#include "caserun/cli/case_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "caserun/expectations.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/skip.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using suite_test::EnvOverride;
using suite_test::failure_of;
using suite_test::PrivateTmp;
using suite_test::test_program;
using test_files::names_in;
using test_files::slurp;

// Gives the case name outright, so the name of the kept folder does not depend on the thread the
// test runs on.
caserun::CaseFolderOptions named(std::string case_name) {
    caserun::CaseFolderOptions options;
    options.case_name = std::move(case_name);
    return options;
}

TEST(CaseFolder, IsAFreshOwnerOnlyFolderRemovedWithItsContents) {
    PrivateTmp tmp;
    EnvOverride no_artifacts("CASERUN_ARTIFACT_DIR", std::nullopt);
    // The paths are held outside the block, so that they can still be looked up after both folders
    // have ended.
    std::string first, second;
    {
        caserun::CaseFolder one;
        // Both folders are alive at the same time, so their names have to differ; one after the
        // other they could share a name unnoticed.
        caserun::CaseFolder two;
        first = one.path();
        second = two.path();
        EXPECT_NE(first, second);
        EXPECT_EQ(fs::path(first).parent_path(), tmp.path());
        EXPECT_TRUE(fs::path(first).filename().string().starts_with(".tmp"));
#ifndef _WIN32
        // The mask leaves only the read, write and execute bits, which must be exactly those of
        // the owner (0700).
        EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
        one.write("a.json", "{}");
        // Neither data nor data/deeper exists yet: write makes the folders on the way to the file.
        one.write("data/deeper/b.txt", "b");
        one.write("a.json", "[]");  // replaced
        EXPECT_EQ(slurp(one.path("a.json")), "[]");
        EXPECT_EQ(slurp(fs::path(first) / "data" / "deeper" / "b.txt"), "b");
        EXPECT_FALSE(one.keeps());
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(tmp.entries().empty());
}

TEST(CaseFolder, AFolderThatCannotBeMadeEndsTheCase) {
    PrivateTmp tmp;
    // The folder for temporary files is set to a path that was never created, so making the case's
    // folder inside it fails with NotFound.
    suite_test::TempDirOverride gone((tmp.path() / "missing").string());
    const auto message = failure_of([] { caserun::CaseFolder folder; });
    ASSERT_TRUE(message);
    // Only the start is compared, since the path and the system's own words follow it.
    EXPECT_TRUE(message->starts_with("the case's folder could not be made: Custom { kind: NotFound, error: PathError { path: ")) << *message;
}

// A failing case as a user writes one: files in its folder, runs through it, then a failed check.
std::optional<std::string> failing_case(const std::string& name, std::string* report, std::string* folder_path) {
    // The folder is a local of the inner function, so it ends while the failure thrown by fail
    // passes through. By the time failure_of returns, the copy has been kept, if there is a place
    // for it, and the folder has been removed.
    return failure_of(
        [&] {
            caserun::CaseFolder folder(named(name));
            *folder_path = folder.path();
            folder.write("in.txt", "b\na\n");
            // Sets a standard input file, a working folder and two environment changes, because
            // the record of the command is expected to have a line for each of them.
            const auto echoed = folder.run(caserun::Run(test_program("child_echo"))
                                               .stdin_file(folder.path("in.txt"))
                                               .working_dir(folder.path())
                                               .set_env("CLI_TEST", "x")
                                               .remove_env("CLI_TEST_GONE"));
            EXPECT_EQ(echoed.out, "b\na\n");
            (void)folder.run(caserun::Run(test_program("child_exit"), {"3"}).stdin_text("ignored"));
            // Goes into the record beside the copy of the folder, not into the folder: it is found
            // later as notes/why.txt, next to "folder".
            folder.record("notes/why.txt", "the order");
            caserun::fail("the lines were not sorted");
        },
        report);
}

TEST(CaseFolder, AFailingCaseIsKeptWholeWithItsRunsAndNamed) {
    PrivateTmp tmp;
    const fs::path dir = tmp.path() / "kept";
    EnvOverride ours("CASERUN_ARTIFACT_DIR", dir.string());
    std::string report, folder;
    EXPECT_EQ(failing_case("sorts::a row", &report, &folder), "the lines were not sorted");

    // The name has to serve as a folder name, so each colon and blank becomes an underscore:
    // "sorts::a row" gives "sorts__a_row".
    const fs::path kept = dir / "sorts__a_row";
    EXPECT_TRUE(report.ends_with("note: the case's folder is kept in " + kept.string() + "\n")) << report;
    // Runs are numbered from 1 in the order they were made through the folder.
    EXPECT_EQ(names_in(kept), (std::set<std::string>{"run-1", "run-2", "notes", "folder"}));
    // There is no stdin entry, as this run read a file, which its command names; the second run
    // was given a text and has one.
    EXPECT_EQ(names_in(kept / "run-1"), (std::set<std::string>{"command", "stdout", "stderr", "exit_status"}));
    EXPECT_EQ(slurp(kept / "run-1" / "command"),
              "program " + caserun::platform::debug_quote(test_program("child_echo")) + "\n" +
                  "set \"CLI_TEST\" to \"x\"\nremove \"CLI_TEST_GONE\"\n" +
                  "working folder " + caserun::platform::debug_quote(folder) + "\n" +
                  "stdin file " + caserun::platform::debug_quote((fs::path(folder) / "in.txt").string()) + "\n");
    EXPECT_EQ(slurp(kept / "run-1" / "stdout"), "b\na\n");
    EXPECT_EQ(slurp(kept / "run-1" / "exit_status"), "ExitStatus(ExitStatus(0))\n");
    // Only what was asked for is listed: this run changed no environment and set no working
    // folder, so the program and its argument are all there is.
    EXPECT_EQ(slurp(kept / "run-2" / "command"),
              "program " + caserun::platform::debug_quote(test_program("child_exit")) + "\narg \"3\"\n");
    EXPECT_EQ(slurp(kept / "run-2" / "stdin"), "ignored");
    EXPECT_EQ(slurp(kept / "run-2" / "stdout"), "bye\n");
    // An exit code other than 0 does not end the case by itself; the case went on to its own
    // failure.
    EXPECT_EQ(slurp(kept / "run-2" / "exit_status"), "ExitStatus(ExitStatus(3))\n");
    EXPECT_EQ(slurp(kept / "notes" / "why.txt"), "the order");
    EXPECT_EQ(slurp(kept / "folder" / "in.txt"), "b\na\n");
    // The folder itself is gone as usual: only the copy stays.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"kept"});
}

TEST(CaseFolder, APassingOrSkippedCaseKeepsNothingAndSoDoesAFailureWithoutTheSetting) {
    PrivateTmp tmp;
    const fs::path dir = tmp.path() / "kept";
    {
        EnvOverride ours("CASERUN_ARTIFACT_DIR", dir.string());
        std::string report;
        EXPECT_FALSE(failure_of([] { caserun::CaseFolder folder(named("passes")); }, &report));
        bool skipped = false;
        // A skip leaves the case as an exception of its own type, so it is caught here and not by
        // failure_of. The folder is declared inside the try block, so it has already ended when
        // the handler runs.
        try {
            caserun::CaseFolder folder(named("skips"));
            caserun::skip("no database");
        } catch (const caserun::CaseSkipped&) {
            skipped = true;
        }
        EXPECT_TRUE(skipped);
        // The skip must be over once it has been caught, or it would still be in force for the
        // failing case further down.
        EXPECT_FALSE(caserun::skipping());
        EXPECT_EQ(report, "");
        // Not even the artifacts folder is made for a case that passes or skips.
        EXPECT_FALSE(fs::exists(dir));
    }
    EnvOverride ours("CASERUN_ARTIFACT_DIR", std::nullopt);
    // Both variables have to be unset: artifact_dir falls back on this one when ours is missing,
    // and the folder would then be kept there.
    EnvOverride bazels("TEST_UNDECLARED_OUTPUTS_DIR", std::nullopt);
    std::string report, folder;
    EXPECT_EQ(failing_case("fails", &report, &folder), "the lines were not sorted");
    EXPECT_EQ(report.find("note: the case's folder"), std::string::npos) << report;
    EXPECT_TRUE(names_in(tmp.path()).empty());
}

// Checks that let the case go on fail it at its end: the folder, ended before that, is kept.
TEST(CaseFolder, FailedExpectationsKeepIt) {
    PrivateTmp tmp;
    const fs::path dir = tmp.path() / "kept";
    EnvOverride ours("CASERUN_ARTIFACT_DIR", dir.string());
    // Stands in for the record of a running case. It is made current before the folder exists and
    // filled by hand, as a failed expectation would fill it.
    const auto record = std::make_shared<caserun::FailureRecord>();
    caserun::set_current_failure_record(record);
    std::string report;
    // No failure is thrown, so failure_of has no message; the record alone tells the folder to
    // stay.
    EXPECT_FALSE(failure_of(
        [&] {
            caserun::CaseFolder folder(named("expects"));
            // The entry has to be added while the folder is alive, because whether to keep it is
            // settled when it ends.
            record->add({"check `a == b` failed", "cases.cpp:1:1", nullptr});
        },
        &report));
    // Without this the record, with its failure in it, would stay current for the tests that run
    // later in this process.
    caserun::set_current_failure_record(nullptr);
    EXPECT_TRUE(fs::exists(dir / "expects" / "folder"));
    EXPECT_TRUE(report.starts_with("note: the case's folder is kept in ")) << report;
}

// The kept folder is named after the running case, that is the thread the folder is made on.
TEST(CaseFolder, ItIsKeptUnderTheRunningCasesName) {
    PrivateTmp tmp;
    EnvOverride ours("CASERUN_ARTIFACT_DIR", (tmp.path() / "kept").string());
    // A thread of its own keeps the name from staying on the test's thread. The join also makes
    // sure that the folder has ended before the kept names are read.
    std::thread([] {
        caserun::set_current_thread_name("parses_numbers::after blanks");
        (void)failure_of([] {
            // Made without a case name, so the name can only come from the thread.
            caserun::CaseFolder folder;
            caserun::fail("wrong");
        });
    }).join();
    EXPECT_EQ(names_in(tmp.path() / "kept"), std::set<std::string>{"parses_numbers__after_blanks"});
}

// A run that ended the case has what it was asked to do.
TEST(CaseFolder, ARunThatCouldNotStartIsKeptWithItsCommand) {
    PrivateTmp tmp;
    const fs::path dir = tmp.path() / "kept";
    EnvOverride ours("CASERUN_ARTIFACT_DIR", dir.string());
    const auto message = failure_of([] {
        caserun::CaseFolder folder(named("starts"));
        (void)folder.run(caserun::Run("no-such-program-here").time_limit(std::chrono::milliseconds(1500)));
    });
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->starts_with("failed to run no-such-program-here: ")) << *message;
    // The command is there although the run never started, so it is recorded whatever the run
    // comes to; there are no outputs and no status to go with it.
    EXPECT_EQ(names_in(dir / "starts" / "run-1"), std::set<std::string>{"command"});
    // The limit is written in seconds: 1500 ms reads as 1.5 s.
    EXPECT_EQ(slurp(dir / "starts" / "run-1" / "command"), "program \"no-such-program-here\"\ntime limit 1.5 s\n");
}

}  // namespace
