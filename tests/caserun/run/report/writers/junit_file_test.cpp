// The JUnit file: its document in table order, put in place only when the run ends, and nothing
// left behind by a run that never ends.
#include "caserun/run/report/writers/junit_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "caserun/platform/files/files.hpp"
#include "tests/support/report_test_output.hpp"

namespace {

namespace fs = std::filesystem;
using Kind = caserun::CaseResult::Kind;
using report_test::completed;
using report_test::integration_case;

// Runs the JUnit file writer against a real folder. The fixture gives each test a fresh folder and
// a report path in it, and entries() shows what is there, temporary files included. Cases get
// their ids from with_id and are handed over in another order; after end_run the file must equal
// what junit_file_document gives for the cases in id order. Until then the path keeps its earlier
// content.
class JunitFile : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the count keeps
        // the tests within one program apart.
        static int count = 0;
        dir_ = fs::temp_directory_path() /
               ("junit-file-" + std::to_string(caserun::platform::process_id()) + "-" + std::to_string(++count));
        fs::create_directories(dir_);
        path_ = (dir_ / "report.xml").string();
    }
    // The test's local variables, an open writer among them, are destroyed before this runs, so no
    // file is still held open by them.
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // The order of a directory's entries is unspecified, so a comparison with more than one
        // name would need sorting first.
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string path_;
};

const caserun::JunitSuiteInfo kSuite{"sample_cases", "build-host", "2026-12-16T17:46:14Z"};

caserun::CompletedCase with_id(std::size_t id, caserun::CompletedCase c) {
    c.id = id;
    return c;
}

TEST_F(JunitFile, HoldsTheDocumentInTableOrderOnlyOnceTheRunEnds) {
    // Gives the path some content, so the check before end_run can tell an untouched file from a
    // replaced one.
    ASSERT_TRUE(caserun::platform::write_file(path_, "an earlier document").ok());
    auto opened = caserun::open_junit_file(path_, kSuite, false);
    ASSERT_TRUE(opened.ok()) << caserun::platform::debug_string(opened.error());
    caserun::ReportWriter& writer = *opened.value();
    // Results arrive in the order cases finish; ids give the table order.
    const std::vector<caserun::CompletedCase> arrived = {
        with_id(2, completed(integration_case("third"), Kind::ok)),
        with_id(0, completed(integration_case("first"), Kind::failed, "\nthread 'first' panicked\n")),
        with_id(1, completed(integration_case("second"), Kind::ignored)),
    };
    ASSERT_TRUE(writer.begin_run(3, std::nullopt).ok());
    caserun::RunTally tally;
    for (const auto& c : arrived) {
        ASSERT_TRUE(writer.case_finished(c).ok());
        // The writer does not fill this tally; the test keeps it and hands it to end_run.
        tally.record(c);
    }
    EXPECT_EQ(caserun::platform::read_file(path_).value(), "an earlier document");
    tally.elapsed = std::chrono::milliseconds(20);
    const auto verdict = writer.end_run(tally);
    ASSERT_TRUE(verdict.ok());
    EXPECT_FALSE(verdict.value());

    // Ids 0, 1 and 2 are at positions 1, 2 and 0 of arrived, hence this order.
    EXPECT_EQ(caserun::platform::read_file(path_).value(),
              caserun::junit_file_document(kSuite, {arrived[1], arrived[2], arrived[0]}, tally.elapsed, false));
    EXPECT_EQ(entries(), std::vector<std::string>{"report.xml"});
}

// Each element goes to the scratch file as it arrives and comes back in table order: a large
// output comes through whole, however the copying cuts it.
TEST_F(JunitFile, LargeOutputComesThroughWhole) {
    // At least 3 MiB. Each line ends with its own offset, so a lost, repeated or swapped piece
    // would change the text.
    std::string captured;
    while (captured.size() < (3 << 20)) captured += "a <line> & \xE2\x82\xAC\xFF ]]> " + std::to_string(captured.size()) + "\n";
    // The big case arrives first but has id 1, so it must be placed after the small one that
    // follows it.
    const std::vector<caserun::CompletedCase> arrived = {
        with_id(1, completed(integration_case("big"), Kind::failed, captured)),
        with_id(0, completed(integration_case("small"), Kind::ok, "quiet")),
    };
    auto opened = caserun::open_junit_file(path_, kSuite, true);
    ASSERT_TRUE(opened.ok());
    caserun::RunTally tally;
    for (const auto& c : arrived) {
        ASSERT_TRUE(opened.value()->case_finished(c).ok());
        tally.record(c);
    }
    ASSERT_TRUE(opened.value()->end_run(tally).ok());
    // Compared inside EXPECT_TRUE, so that a mismatch does not print both documents of several
    // megabytes.
    EXPECT_TRUE(caserun::platform::read_file(path_).value() ==
                caserun::junit_file_document(kSuite, {arrived[1], arrived[0]}, tally.elapsed, true));
}

TEST_F(JunitFile, RunThatNeverEndsLeavesNothingBehind) {
    {
        // The writer lives only in this inner scope and is destroyed without end_run, which has to
        // remove the temporary file as well.
        auto opened = caserun::open_junit_file(path_, kSuite, false);
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE(opened.value()->begin_run(1, std::nullopt).ok());
        EXPECT_EQ(entries().size(), 1u);  // the temporary file
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(JunitFile, FolderThatCannotBeWrittenIsAnErrorNamingThePath) {
    // "missing" is not created, so the error comes from opening the writer, before a case has run.
    const std::string path = (dir_ / "missing" / "report.xml").string();
    auto opened = caserun::open_junit_file(path, kSuite, false);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, caserun::platform::ErrorKind::NotFound);
    // rfind with position 0 tests for a prefix. What follows the colon is left open.
    EXPECT_EQ(opened.error().message.rfind("cannot write the JUnit file " + path + ": ", 0), 0u)
        << opened.error().message;
    EXPECT_TRUE(entries().empty());
}

}  // namespace
